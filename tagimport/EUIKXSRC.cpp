#include "tagimport/EUIKXSRC.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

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
  auto failed = [&](const KXSTRING& why) {
    KXRC rc = kx_import_error(13001, kSource, method, {kx::fromUtf8(name)});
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
    return kx_import_error(13257, kSource, method,
                           {kx::fromUtf8(name), kx::toWString(held),
                            kx::toWString(static_cast<long long>(length))});
  };
  if (st.st_size < static_cast<off_t>(length)) throw shorter(static_cast<long long>(st.st_size));
  std::vector<char> bytes(static_cast<size_t>(length));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw failed(kx::fromUtf8(std::strerror(errno)));
    if (n == 0) throw shorter(static_cast<long long>(got));
    got += static_cast<size_t>(n);
  }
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
  } else if (p.nameRef() == numberName) {
    side.number = p.valueRef();
    side.numberGiven = true;
  } else {
    return false;
  }
  side.lengthName = lengthName;
  side.numberName = numberName;
  if (!side.lengthGiven || !side.numberGiven) return true;
  if (side.length <= 0) {
    throw kx_import_error(13255, kSource, method,
                          {numberName, side.number, lengthName, side.lengthValue});
  }
  self.blobLength = side.length;
  bytes = readSideFile(side.number, side.length, method);
  ready = true;
  return true;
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

void forgetTable(const DIRBase* table) { newTables().erase(table); }

}  // namespace euikx
