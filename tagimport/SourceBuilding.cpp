#include "tagimport/SourceBuilding.h"

#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/ImportRun.h"
#include "tagimport/MSGISRC.h"
#include "tag/MSGTAG.h"
#include "tag/PropertyTable.h"

namespace euikx {

std::vector<char> readSideFile(const Euit_Tagfile& reader, const KXSTRING& number, KXINT length,
                               const wchar_t* method) {
  const std::string tag = reader.tagfile_name();
  const size_t slash = tag.rfind('/');
  const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = tag.find('.', fileStart);
  std::string name = dot == std::string::npos ? tag + "." : tag.substr(0, dot + 1);
  const std::string digits = kx::toUtf8(number);
  name += digits;
  auto failed = [&](const KXSTRING& why) {
    KXRC rc = kx_import_error(kFileNotOpened, kSource, method, {kx::fromUtf8(name)});
    rc.nativeText = why;
    return rc;
  };
  const bool digitsOnly = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
  if (!digitsOnly || name.size() > 259 || length < 0)
    throw failed(L"a side file is named by a number of decimal digits beside the tag file");

  // What is opened is what is looked at: no name is checked first and
  // opened later. No link is followed, and a FIFO does not hold the open.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } file{::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    const int error = errno;
    throw failed(error == ELOOP ? KXSTRING(L"it is a symbolic link")
                                : kx::fromUtf8(std::strerror(error)));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) throw failed(kx::fromUtf8(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) {
    throw failed(S_ISDIR(st.st_mode)  ? L"it is a folder"
                 : S_ISFIFO(st.st_mode) ? L"it is a FIFO"
                 : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? L"it is a device"
                                                              : L"it is not a regular file");
  }
  auto shorter = [&](long long held) {
    return kx_import_error(kSideFileWrongLength, kSource, method,
                           {kx::fromUtf8(name), kx::toWString(held),
                            kx::toWString(static_cast<long long>(length))});
  };
  // A file longer than announced is refused as a shorter one is: taking
  // its beginning would store a part of what it holds.
  if (st.st_size != static_cast<off_t>(length)) throw shorter(static_cast<long long>(st.st_size));
  // One byte of room beyond the length tells a file that grew meanwhile.
  std::vector<char> bytes(static_cast<size_t>(length) + 1);
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw failed(kx::fromUtf8(std::strerror(errno)));
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got == bytes.size()) break;
  }
  if (got != static_cast<size_t>(length)) throw shorter(static_cast<long long>(got));
  bytes.pop_back();
  return bytes;
}

bool sideFileParm(KX_Obj& self, const Euit_Parm& p, const wchar_t* lengthName,
                  const wchar_t* numberName, const wchar_t* method, std::vector<char>& bytes,
                  bool& ready) {
  ready = false;
  KX_SideFile& side = self.sideFile;
  if (p.nameRef() == lengthName) {
    side.length = static_cast<KXINT>(number(p));
    side.lengthValue = p.valueRef();
    side.lengthGiven = true;
    // Refused before any file is looked at: so long a value is no
    // statement or value that the control database keeps.
    if (side.length > kSideFileLongest)
      throw kx_import_error(kSideFileTooLong, kSource, method,
                            {lengthName, p.valueRef(), kx::toWString(kSideFileLongest)});
  } else if (p.nameRef() == numberName) {
    // A number as every number of the file: blanks around it allowed,
    // anything else and more than 32 bits refused (13241). Its digits name
    // the file as written (002 is the file .002).
    (void)number(p);
    const KXSTRING& value = p.valueRef();
    const size_t first = value.find_first_not_of(L" \t\r\n\v\f");
    side.number = first == KXSTRING::npos
                      ? KXSTRING()
                      : value.substr(first, value.find_last_not_of(L" \t\r\n\v\f") - first + 1);
    side.numberGiven = true;
  } else {
    return false;
  }
  side.lengthName = lengthName;
  side.numberName = numberName;
  if (!side.lengthGiven || !side.numberGiven) return true;
  if (side.length <= 0) {
    throw kx_import_error(kSideFileZeroLength, kSource, method,
                          {numberName, side.number, lengthName, side.lengthValue});
  }
  bytes = readSideFile(self.run().tagfile(), side.number, side.length, method);
  ready = true;
  return true;
}

namespace {

struct NewDatabase {
  Euit_ParmList key;
  const DIRBase* object;
  size_t transaction;  // the transaction of the lookup
};

// What the run's lookups learned of databases and tables they did not find.
struct NewSources {
  // By database name: the key and object of the list entry whose lookup
  // did not find it. The note holds only while that entry is in the list
  // with that object: after a rollback the objects are made anew.
  std::unordered_map<KXSTRING, NewDatabase> databases;
  // By the table's key as the list indexes it: the tables whose lookup in
  // transaction `tablesIn` did not find them. Emptied in the next one,
  // where the notes no longer hold: a large file does not keep one per table.
  std::unordered_map<std::string, size_t> tables;
  size_t tablesIn = 0;
};

// The number of the tables of database `database` that have one of the
// (schema, table) names of `parts` (at most kParts; -1 when it cannot be
// read). Each name is one look-up of the table names' unique index, so the
// work does not depend on the tables the database holds.
constexpr size_t kParts = 5;

long long tablesNamed(KXOdbcConnect& connection, const KXSTRING& database,
                      const std::vector<std::pair<KXSTRING, KXSTRING>>& parts) {
  if (parts.empty() || parts.size() > kParts) return -1;
  const KXSTRING table = KXConfiguration::getInstance()->getTablePrefix() + L".DataResource";
  // One sub-select per name given: a driver that parses the text at every
  // execute pays for each, and most lookups try one name.
  KXSTRING sql = L"SELECT ";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) sql += L" + ";
    sql += L"(SELECT count(*) FROM " + table +
           L" WHERE IRName = ? AND largeSchemaName = ? AND largeTableName = ?)";
  }
  KXOdbcCursor& cursor = connection.keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  std::vector<std::string> values;
  values.reserve(3 * parts.size());
  for (const auto& part : parts) {
    values.push_back(kx::toUtf8(database));
    values.push_back(kx::toUtf8(part.first));
    values.push_back(kx::toUtf8(part.second));
  }
  std::vector<SQLLEN> lengths(values.size());
  for (size_t i = 0; rc.ok() && i < values.size(); ++i) {
    lengths[i] = static_cast<SQLLEN>(values[i].size());
    rc = cursor.bindParameter(static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                              SQL_VARCHAR, values[i].size() + 1, 0,
                              const_cast<char*>(values[i].data()), lengths[i], &lengths[i]);
  }
  SQLBIGINT n = -1;
  SQLLEN ind = 0;
  if (rc.ok()) rc = cursor.bindCol(1, SQL_C_SBIGINT, &n, 0, &ind);
  if (rc.ok()) rc = cursor.execute();
  if (rc.ok() && cursor.fetch(rc) != 1) n = -1;
  // Closed, not freed: the kept statement stays prepared for the next table.
  const KXRC closed = cursor.closeResult();
  return rc.ok() && closed.ok() ? static_cast<long long>(n) : -1;
}

}  // namespace

// What a lookup learned holds in its transaction (Euit_List::transaction):
// once that commits, another writer may add tables or columns, and after a
// rollback the objects are made anew.

void noteDatabase(ImportRun& run, const Euit_ParmList& key, const KXSTRING& name,
                  const DIRBase* object, bool found) {
  std::unordered_map<KXSTRING, NewDatabase>& databases = run.kept<NewSources>().databases;
  if (found) {
    databases.erase(name);
    return;
  }
  NewDatabase& n = databases[name];
  n.key.copyFrom(key);
  n.object = object;
  n.transaction = run.objects().transaction();
}

bool noTableNamed(ImportRun& run, const KXSTRING& database, const KXSTRING& owner,
                  const std::vector<KXSTRING>& spellings) {
  std::unordered_map<KXSTRING, NewDatabase>& databases = run.kept<NewSources>().databases;
  auto it = databases.find(database);
  if (it == databases.end()) return false;
  const NewDatabase& n = it->second;
  const Euit_ListEntry* e = run.objects().find(DIRBase::InformationResourceType, n.key);
  const auto* ir = e == nullptr || e->dirObj != n.object
                       ? nullptr
                       : dynamic_cast<const InformationResource*>(n.object);
  if (ir == nullptr) return false;
  if (n.transaction == run.objects().transaction()) return true;
  // Once committed, another writer may have added tables to it: asked of
  // the names the lookup would try, not by counting the database's tables,
  // which grow with every checkpoint of a large file.
  std::vector<std::pair<KXSTRING, KXSTRING>> parts;
  for (size_t i = 0; i < spellings.size(); ++i) {
    std::pair<KXSTRING, KXSTRING> part;
    DataResource::namedParts(ir->getDbType(), spellings[i], i == 0 ? &owner : nullptr, part.first,
                             part.second);
    // Spellings that name the same parts (the schema given and the name
    // written whole) are asked once.
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(std::move(part));
  }
  return tablesNamed(run.connection(), database, parts) == 0;
}

void noteTable(ImportRun& run, const Euit_ParmList& key, bool found) {
  NewSources& notes = run.kept<NewSources>();
  const size_t transaction = run.objects().transaction();
  if (notes.tablesIn != transaction) {
    notes.tables.clear();
    notes.tablesIn = transaction;
  }
  const std::string indexed = euit_index_key(DIRBase::DataResourceType, key);
  if (found) {
    notes.tables.erase(indexed);
    return;
  }
  notes.tables[indexed] = transaction;
}

bool tableIsNew(ImportRun& run, const Euit_ParmList& key) {
  const std::unordered_map<std::string, size_t>& tables = run.kept<NewSources>().tables;
  const auto it = tables.find(euit_index_key(DIRBase::DataResourceType, key));
  return it != tables.end() && it->second == run.objects().transaction();
}

}  // namespace euikx
