// The list of the programs that hold an information resource as their
// stored-procedure database.
#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPPROG.h"

namespace {

KXRC error(const wchar_t* source, int32_t code, const KXSTRING& method,
           std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, source, method, tokens);
}

}  // namespace

KXRC ProgFunc::fetchListRow(const KXSTRING& endMethod, bool firstRow) {
  KXRC rc;
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;  // the list stays as it is
    list.close();
    if (firstRow) return error(L"DDDPPROG", 3142, endMethod, {L"ProgFunc", getName()});
    return error(L"DDDPPROG", 3142, endMethod);
  }
  populateProxy(*list.buffer);
  return rc;
}

KXRC ProgFunc::listFirstByIR(DIRId& irId) {
  const KXSTRING prefix = KXConfiguration::getInstance()->getTablePrefix();
  list.open(prefix + L".PROGFUNC2",
            L" where zelid in (select source_zelid from " + prefix +
                L".relationship where relation_name='UDP_TO_IR' and target_zelid = ?) order by name");
  list.buffer->idParm(*list.select, 1, irId);
  KXRC rc;
  if (rc.ok()) rc = buildSelect(*list.select, *list.buffer);
  if (rc.ok()) rc = SQLSelect(*list.select, *list.cursor);
  if (!rc.ok()) return rc.addContext(L"ProgFunc::listFirstByIR");
  return fetchListRow(L"ProgFunc::listFirstByIR", true);
}

KXRC ProgFunc::listNext() {
  if (!list.cursor) return error(L"DDDPPPROG", 3116, L"ProgFunc::listNext");
  if (!list.buffer) return error(L"DDDPPPROG", 3711, L"ProgFunc::listNext");
  if (!list.select) return error(L"DDDPPPROG", 3712, L"ProgFunc::listNext");
  longDescription.markNotLoaded();
  makeCollections();
  return fetchListRow(L"ProgFunc::ListNext", false);
}
