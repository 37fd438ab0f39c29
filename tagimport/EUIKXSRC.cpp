#include "tagimport/EUIKXSRC.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"
#include "tag/TAGPROPS.h"

namespace euikx {

bool setDescription(DIRBase& o, const Euit_Parm& p) {
  const bool shortText = p.nameRef() == tagprop::kShortDescription;
  if (!shortText && p.nameRef() != tagprop::kLongDescription) return false;
  if (p.valueRef().empty()) return true;
  if (shortText)
    check(o.setShortDescription(text(p)));
  else
    o.longDescription.setValue(text(p));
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
  size_t transaction;  // the transaction that last found the note true
  long long tables;    // the tables it holds: those this run found new in it
};

// What a lookup learned holds in its transaction: once that commits,
// another writer may add tables or columns, and after a rollback the
// objects are made anew.
size_t transaction() { return Euit_List::getInstance().transaction(); }

// The tables of database `name` in the control database as committed, or -1
// when the count cannot be read.
long long committedTables(const KXSTRING& name) {
  KXOdbcConnect* connection = KXOdbc::getConnection(0);
  const KXSTRING sql = L"SELECT count(*) FROM " +
                       KXConfiguration::getInstance()->getTablePrefix() +
                       L".DataResource WHERE IRName = ?";
  KXOdbcCursor& cursor = connection->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  const std::string value = kx::toUtf8(name);
  if (rc.ok())
    rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, value.size() + 1, 0,
                              const_cast<char*>(value.data()),
                              static_cast<SQLLEN>(value.size()), nullptr);
  SQLBIGINT n = -1;
  SQLLEN ind = 0;
  if (rc.ok()) rc = cursor.bindCol(1, SQL_C_SBIGINT, &n, 0, &ind);
  if (rc.ok()) rc = cursor.execute();
  if (rc.ok() && cursor.fetch(rc) != 1) n = -1;
  const KXRC freed = cursor.free();
  return rc.ok() && freed.ok() ? static_cast<long long>(n) : -1;
}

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
  n.tables = 0;
}

bool databaseIsNew(const KXSTRING& name) {
  auto it = newDatabases().find(name);
  if (it == newDatabases().end()) return false;
  const Euit_ListEntry* e =
      Euit_List::getInstance().find(DIRBase::InformationResourceType, it->second.key);
  if (e == nullptr || e->dirObj != it->second.object) return false;
  NewDatabase& n = it->second;
  if (n.transaction == transaction()) return true;
  // In a later transaction the note holds while the database holds only the
  // tables this run made in it: one count for the transaction instead of
  // the lookups of every table.
  if (committedTables(name) != n.tables) {
    newDatabases().erase(it);
    return false;
  }
  n.transaction = transaction();
  return true;
}

void noteNewTable(const KXSTRING& database) {
  auto it = newDatabases().find(database);
  if (it != newDatabases().end()) ++it->second.tables;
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
