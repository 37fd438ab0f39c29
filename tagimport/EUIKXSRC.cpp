#include "tagimport/EUIKXSRC.h"

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "tagimport/EUITLIST.h"

namespace euikx {

const wchar_t* const kSource = L"EUIKXOBJ";

KXSTRING unquoted(const Euit_Parm& p) {
  KXSTRING v = p.getValue();
  return unquote_parens(v);
}

KXLONG number(const Euit_Parm& p) {
  return static_cast<KXLONG>(std::atol(kx::toUtf8(p.valueRef()).c_str()));
}

namespace {

struct NewDatabase {
  Euit_ParmList key;
  const DIRBase* object;
};

// By database name: the key and object of the list entry whose lookup did
// not find it. The note holds only while that entry is in the list with that
// object, so a note left by an earlier run in the same process is never
// believed.
std::unordered_map<KXSTRING, NewDatabase>& newDatabases() {
  static std::unordered_map<KXSTRING, NewDatabase> m;
  return m;
}

std::unordered_set<const DIRBase*>& newTables() {
  static std::unordered_set<const DIRBase*> s;
  return s;
}

}  // namespace

void noteDatabase(const Euit_ParmList& key, const KXSTRING& name, const DIRBase* object,
                  bool found) {
  if (found) {
    newDatabases().erase(name);
    return;
  }
  NewDatabase& n = newDatabases()[name];
  n.key.copyFrom(key);
  n.object = object;
}

bool databaseIsNew(const KXSTRING& name) {
  auto it = newDatabases().find(name);
  if (it == newDatabases().end()) return false;
  const Euit_ListEntry* e =
      Euit_List::getInstance().find(DIRBase::InformationResourceType, it->second.key);
  return e != nullptr && e->dirObj == it->second.object;
}

void noteTable(const DIRBase* table, bool found) {
  if (found)
    newTables().erase(table);
  else
    newTables().insert(table);
}

bool tableIsNew(const DIRBase* table) { return newTables().count(table) != 0; }

}  // namespace euikx
