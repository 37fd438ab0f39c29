#include "tagimport/EUIKXSRC.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"

namespace euikx {

const wchar_t* const kSource = L"EUIKXOBJ";

KXSTRING unquoted(const Euit_Parm& p) {
  KXSTRING v = p.getValue();
  return unquote_parens(v);
}

KXLONG number(const Euit_Parm& p) { return parm_number(p, kSource); }

bool setDescription(DIRBase& o, const Euit_Parm& p) {
  const bool shortText = p.nameRef() == L"SHRTDESC";
  if (!shortText && p.nameRef() != L"LONGDESC") return false;
  if (p.valueRef().empty()) return true;
  if (shortText)
    check(o.setShortDescription(unquoted(p)));
  else
    o.longDescription.setValue(unquoted(p));
  return true;
}

std::vector<char> readSideFile(const KXSTRING& number, KXINT length, const wchar_t* method) {
  const std::string tag = Euit_Tagfile::tagfile_name();
  const size_t slash = tag.rfind('/');
  const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = tag.find('.', fileStart);
  std::string name = dot == std::string::npos ? tag + "." : tag.substr(0, dot + 1);
  const std::string digits = kx::toUtf8(number);
  name += digits;
  auto failed = [&] { return kx_import_error(13001, kSource, method, {kx::fromUtf8(name)}); };
  const bool digitsOnly = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
  if (!digitsOnly || name.size() > 259 || length < 0) throw failed();

  std::error_code ec;
  const std::filesystem::path path(name);
  if (!std::filesystem::is_regular_file(path, ec)) throw failed();
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < static_cast<std::uintmax_t>(length)) throw failed();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw failed();
  std::vector<char> bytes(static_cast<size_t>(length));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) throw failed();
  return bytes;
}

namespace {

struct NewDatabase {
  Euit_ParmList key;
  const DIRBase* object;
  size_t transaction;
};

// A note holds only in the transaction of the lookup that made it: once that
// commits, another writer may add tables or columns, and after a rollback
// the objects are made anew.
size_t transaction() { return Euit_List::getInstance().transaction(); }

// By database name: the key and object of the list entry whose lookup did
// not find it. The note holds only while that entry is in the list with that
// object, so a note left by an earlier run in the same process is never
// believed.
std::unordered_map<KXSTRING, NewDatabase>& newDatabases() {
  static std::unordered_map<KXSTRING, NewDatabase> m;
  return m;
}

std::unordered_map<const DIRBase*, size_t>& newTables() {
  static std::unordered_map<const DIRBase*, size_t> s;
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
  n.transaction = transaction();
}

bool databaseIsNew(const KXSTRING& name) {
  auto it = newDatabases().find(name);
  if (it == newDatabases().end() || it->second.transaction != transaction()) return false;
  const Euit_ListEntry* e =
      Euit_List::getInstance().find(DIRBase::InformationResourceType, it->second.key);
  return e != nullptr && e->dirObj == it->second.object;
}

void noteTable(const DIRBase* table, bool found) {
  if (found)
    newTables().erase(table);
  else
    newTables()[table] = transaction();
}

bool tableIsNew(const DIRBase* table) {
  const auto it = newTables().find(table);
  return it != newTables().end() && it->second == transaction();
}

void forgetTable(const DIRBase* table) { newTables().erase(table); }

}  // namespace euikx
