#include "metadata/programs/DDDPUFUN.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"

DIR_LOADER(UserFunction)

namespace {
const wchar_t* const kSource = L"DDDPUFUN";
}  // namespace

UserFunction::UserFunction() {
  objType = DIRBase::UserFunctionType;
  longDescription.name = L"UserFunction";
  UserFun_TO_SecGr_Rel.reset(
      new RelationCollectionBase(this, L"UserFun_TO_SecGr_Rel", 0, SecurityGroupType, 0));
}

UserFunction::~UserFunction() = default;

KXSTRING UserFunction::tableName() { return dirTableName(L"UserFunction"); }

KXRC UserFunction::retrieve(const KXSTRING& nameparm) {
  // Whatever the read finds, the long description is read again on next use.
  longDescription.markNotLoaded();
  DIRSelect sel(tableName(), L"WHERE   name = ?");
  DIRRecord buffer;
  buffer.textParm(sel, 1, nameparm, SQL_VARCHAR, 80, 80);
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  KXRC rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(L"Called from UserFunction::retrieve");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"UserFunction::retrieve",
                         {L"UserFunction", nameparm});
  }
  isStored = 1;
  return rc;
}

KXRC UserFunction::retrieveId(DIRId& ufnid) {
  longDescription.markNotLoaded();
  DIRSelect sel(tableName());
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  KXRC rc = SQLSelectId(sel, ufnid, cursor);
  if (!rc.ok()) return rc;
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"UserFunction::retrieveId",
                         {L"UserFunction", ufnid.toString()});
  }
  isStored = 1;
  return rc;
}
