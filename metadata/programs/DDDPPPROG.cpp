// The list of the programs that hold an information resource as their
// stored-procedure database.
#include "metadata/programs/DDDPPROG.h"

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"

// The miss of listOpen goes through ownMiss, so an empty list is reported under this class's
// module.
KXRC ProgFunc::listFirstByIR(DIRId& irId) {
  return ownMiss(listOpen(L" where" + dirRelated(L"UDP_TO_IR", DIRRelByTarget) + L" order by name COLLATE \"C\"",
                          {DIRParm::id(irId)},
                          {L"ProgFunc::listFirstByIR", L"ProgFunc::listFirstByIR",
                           {L"ProgFunc", getName()}}));
}

KXRC ProgFunc::listNext() {
  // Stepping without an open list is refused under kListModule, while a miss of the step itself
  // comes back under kModule.
  if (!list.isOpen()) return errorOf(kListModule, 3116, L"ProgFunc::listNext");
  return ownMiss(listStep(L"ProgFunc::ListNext"));
}

KXRC ProgFunc::listFirstByGrp(DIRId& groupId) {
  const wchar_t* const method = L"ProgFunc::listFirstByGrp";
  // A failure here returns before any select is opened, and an earlier list is not touched.
  KXRC rc = kx::plainPrefix(method);
  if (!rc.ok()) return rc;
  return ownMiss(listOpen(L" where" + dirRelated(L"UDP_TO_Grouping", DIRRelByTarget) +
                              L" order by name COLLATE \"C\"",
                          {DIRParm::id(groupId)}, {method, method, {L"ProgFunc", getName()}}));
}
