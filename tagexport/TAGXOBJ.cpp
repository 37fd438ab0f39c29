#include "tagexport/TAGXOBJ.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "tagimport/RUNFILES.h"
#include "tagimport/TAGVOCAB.h"

namespace {

const KXSTRING kSource = L"TAGXOBJ";
const KXSTRING kRule = L":COMMENT.------------------------------";

struct WriterState {
  std::ofstream out;
  std::string name;      // the final name
  std::string partName;  // the file written, beside it; empty when none
  // Side files written: (written name, final name).
  std::vector<std::pair<std::string, std::string>> sides;
  std::vector<std::pair<std::string, KXSTRING>> keep;
  KXINT sideFiles = 0;
  std::string sideName;
  KXINT checkpoint = 0;  // never reset: numbers rise over the whole process
  std::string line;      // the bytes of the line being written
};

WriterState& writer() {
  static WriterState s;
  return s;
}

// The object-type keyword of a code, else its relation keyword.
KXSTRING typeKeyword(KXINT code) {
  KXSTRING k = objtype_to_keyword(code);
  if (k == L"None") k = reltype_to_keyword(code);
  return k;
}

// A new, empty file beside `finalName` whose hidden name (a leading ".",
// the process id and a counter) the import never takes for a tag or side
// file; its name, or empty with errno set.
std::string makePartFile(const std::string& finalName) {
  static unsigned counter = 0;
  const size_t slash = finalName.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string part = dir + "." + base + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(++counter) + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return part;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

// The file the run keeps that `name` would write over, or null.
const std::pair<std::string, KXSTRING>* keptFile(const std::string& name) {
  for (const auto& k : writer().keep)
    if (same_file(name, k.first)) return &k;
  return nullptr;
}

KXRC keptError(const KXSTRING& what, const std::string& name, const KXSTRING& other,
               const wchar_t* method) {
  return same_file_error(what, name, other, kSource, method);
}

// The bytes gathered in the writer's line buffer, written out.
void writeBytes() {
  WriterState& s = writer();
  s.out.write(s.line.data(), static_cast<std::streamsize>(s.line.size()));
  if (!s.out) throw file_write_error(s.name, errno, kSource, L"Tag_File::writeLine");
}

}  // namespace

KXRC Tag_File::init(const std::string& fileName,
                    const std::vector<std::pair<std::string, KXSTRING>>& keep) {
  discard();
  WriterState& s = writer();
  s.sideFiles = 0;
  s.keep = keep;
  s.name = fileName;
  if (const auto* k = keptFile(fileName)) return keptError(L"tag", fileName, k->second, L"Tag_File::init");
  s.partName = makePartFile(fileName);
  if (!s.partName.empty()) s.out.open(s.partName, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!s.out.is_open()) {
    discard();
    KXRC rc;
    set_import_error(rc, 13001, kSource, L"Tag_File::init");
    rc.tokens[0] = kx::fromUtf8(fileName);
    return rc;
  }
  return KXRC();
}

void Tag_File::writeHeader(const KXSTRING& sourceDatabase) {
  const KXSTRING now = tag_time_text();
  writeLine(L":DISKCNTL.SEQUENCE( 1,-)");
  writeLine(L":COMMENT.SYSTEM(V7.2.0)");
  writeLine(kx::fromUtf8(kTagLineBreaksLine));
  writeLine(kRule);
  writeLine(L":COMMENT. RYX Vantor 7.2 ");
  writeLine(L":COMMENT. Source Database name: " + sourceDatabase);
  writeLine(kx::fromUtf8(kTagOutputFileLine) + kx::fromUtf8(writer().name));
  writeLine(L":COMMENT. Time: " + now);
  writeLine(kRule);
}

void Tag_File::writeTrailer() {
  const KXSTRING now = tag_time_text();
  writeLine(kRule);
  writeLine(L":COMMENT. End of Tag file: " + kx::fromUtf8(writer().name));
  writeLine(L":COMMENT. Time:  " + now);
  writeLine(kRule);
}

KXRC Tag_File::finish() {
  WriterState& s = writer();
  if (s.partName.empty()) return KXRC();
  const KXSTRING method = L"Tag_File::finish";
  s.out.flush();
  const bool written = static_cast<bool>(s.out);
  const int writeErrno = errno;
  s.out.close();
  if (!written || !s.out) {
    const int error = written ? errno : writeErrno;
    discard();
    return file_write_error(s.name, error, kSource, method);
  }
  // The names are looked at again: a file the run keeps may have been put
  // there since.
  for (const auto& side : s.sides) {
    if (const auto* k = keptFile(side.second)) {
      const KXRC rc = keptError(L"side", side.second, k->second, method.c_str());
      discard();
      return rc;
    }
  }
  if (const auto* k = keptFile(s.name)) {
    const KXRC rc = keptError(L"tag", s.name, k->second, method.c_str());
    discard();
    return rc;
  }
  // An earlier tag file goes first: it must not meet this run's side files.
  if (::unlink(s.name.c_str()) != 0 && errno != ENOENT) {
    const KXRC rc = file_write_error(s.name, errno, kSource, method);
    discard();
    return rc;
  }
  for (auto& side : s.sides) {
    if (std::rename(side.first.c_str(), side.second.c_str()) != 0) {
      const KXRC rc = file_write_error(side.second, errno, kSource, method);
      discard();
      return rc;
    }
    side.first.clear();
  }
  if (std::rename(s.partName.c_str(), s.name.c_str()) != 0) {
    const KXRC rc = file_write_error(s.name, errno, kSource, method);
    discard();
    return rc;
  }
  s.partName.clear();
  s.sides.clear();
  return KXRC();
}

void Tag_File::close() { (void)finish(); }

void Tag_File::discard() {
  WriterState& s = writer();
  if (s.out.is_open()) s.out.close();
  s.out.clear();
  if (!s.partName.empty()) (void)::unlink(s.partName.c_str());
  s.partName.clear();
  for (const auto& side : s.sides)
    if (!side.first.empty()) (void)::unlink(side.first.c_str());
  s.sides.clear();
}

void Tag_File::writeLine(const KXSTRING& text) {
  std::string& line = writer().line;
  line.clear();
  bool breaks = false;
  for (const wchar_t c : text) {
    if (c == L'\n' || c == L'\r') {
      breaks = true;
      break;
    }
  }
  // Most lines hold no break: converted as they are, into the kept buffer.
  if (!breaks) {
    kx::appendUtf8(line, text);
    line += '\n';
    writeBytes();
    return;
  }
  size_t start = 0;
  wchar_t lead = 0;  // the break before the current piece, if any
  for (;;) {
    const size_t brk = text.find_first_of(L"\r\n", start);
    if (lead != 0) line += lead == L'\n' ? "\\n" : "\\r";
    kx::appendUtf8(line, text.substr(start, brk == KXSTRING::npos ? KXSTRING::npos : brk - start));
    line += '\n';
    if (brk == KXSTRING::npos) break;
    lead = text[brk];
    start = brk + 1;
  }
  writeBytes();
}

void Tag_File::writeCheckpoint() {
  WriterState& s = writer();
  s.checkpoint += 10;
  writeLine(L":COMMIT.CHKPID(" + kx::toWString(s.checkpoint) + L")");
}

std::string Tag_File::sideFileName() {
  // Only the file name is cut at its first ".", so that a point in a
  // folder name cannot send the side file elsewhere.
  WriterState& s = writer();
  const size_t slash = s.name.rfind('/');
  const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = s.name.find('.', fileStart);
  s.sideName = dot == std::string::npos ? s.name + "." : s.name.substr(0, dot + 1);
  s.sideName += std::to_string(++s.sideFiles);
  return s.sideName;
}

KXRC Tag_File::writeSideFile(const void* bytes, size_t length, KXINT& number) {
  WriterState& s = writer();
  const KXSTRING method = L"Tag_File::writeSideFile";
  const std::string name = sideFileName();
  number = s.sideFiles;
  if (const auto* k = keptFile(name)) return keptError(L"side", name, k->second, method.c_str());
  const std::string part = makePartFile(name);
  if (part.empty()) return file_write_error(name, errno, kSource, method);
  s.sides.emplace_back(part, name);
  std::ofstream side(part, std::ios::out | std::ios::trunc | std::ios::binary);
  side.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  const bool written = static_cast<bool>(side);
  const int writeErrno = errno;
  side.close();
  if (!written || !side) return file_write_error(name, written ? errno : writeErrno, kSource, method);
  return KXRC();
}

KXINT Tag_File::sideFileCount() { return writer().sideFiles; }

const std::string& Tag_File::name() { return writer().name; }

// Ctrl-C and SIGTERM end the export between two blocks.
void stopIfAsked(const wchar_t* method) {
  const KXRC rc = stop_requested(kSource, method);
  tagrc::check(rc);
}

void begin_instance(KXINT typeCode) {
  stopIfAsked(L"begin_instance");
  const KXSTRING k = typeKeyword(typeCode);
  Tag_File::writeLine(kRule);
  Tag_File::writeLine(L":COMMENT.  Begin " + k + L" Instance");
  Tag_File::writeLine(L":COMMENT.");
  Tag_File::writeLine(L":ACTION.OBJINST(MERGE)");
  Tag_File::writeLine(L":OBJECT.TYPE(" + k + L")");
  Tag_File::writeLine(L":INSTANCE.");
}

void end_instance(KXINT typeCode) {
  const KXSTRING k = typeKeyword(typeCode);
  Tag_File::writeLine(L":COMMENT.");
  Tag_File::writeLine(L":COMMENT.  End " + k + L" Instance");
  Tag_File::writeLine(kRule);
}

void export_relation(KXINT sourceType, const Euit_ParmList& sourceKey, KXINT targetType,
                     const Euit_ParmList& targetKey, KXBOOL contain) {
  const KXSTRING sk = typeKeyword(sourceType);
  const KXSTRING tk = typeKeyword(targetType);
  stopIfAsked(L"export_relation");
  if (sk == L"None" || tk == L"None") {
    KXRC rc;
    set_import_error(rc, 13105, kSource, L"export_relation");
    throw rc;
  }
  Tag_File::writeLine(kRule);
  Tag_File::writeLine(L":COMMENT.  Relation: " + sk + L" to " + tk);
  Tag_File::writeLine(L":COMMENT.");
  Tag_File::writeLine(L":ACTION.RELATION(ADD)");
  Tag_File::writeLine(L":RELTYPE.TYPE(" + KXSTRING(contain ? L"CONTAIN" : L"LINK") +
                      L") SOURCETYPE(" + sk + L") TARGETYPE(" + tk + L")");
  Tag_File::writeLine(L":INSTANCE.");
  Tag_File::writeLine(L"    SOURCEKEY(" + sourceKey.toString() + L")");
  Tag_File::writeLine(L"    TARGETKEY(" + targetKey.toString() + L")");
  Tag_File::writeLine(kRule);
}
