#include "tagexport/TAGXOBJ.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <memory>
#include <unordered_map>

#include "platform/KXDurableFiles.h"
#include "runtime/KXStop.h"
#include "tag/MSGTAG.h"
#include "tag/RUNFILES.h"
#include "tag/Vocabulary.h"

namespace {

const KXSTRING kSource = L"TAGXOBJ";
const KXSTRING kRule = L":COMMENT.------------------------------";
const std::string kRuleLine = ":COMMENT.------------------------------\n";

// Lines gather here and go to the file in blocks of about this size.
constexpr size_t kFlushAt = 64 * 1024;

// The last checkpoint number written. The one state the writers share:
// the numbers rise over the whole process, whichever run writes them.
std::atomic<KXINT> lastCheckpoint{0};

// The object-type keyword of a code, else its relation keyword.
KXSTRING typeKeyword(KXINT code) {
  KXSTRING k = objtype_to_keyword(code);
  if (k == L"None") k = reltype_to_keyword(code);
  return k;
}

// A new, empty file beside `finalName` whose hidden name (a leading ".",
// the process id and a number) the import never takes for a tag or side
// file; its name, or empty with errno set. With `fd` the file stays open
// there for writing: what is written is the file made, whatever is put
// under its name since.
std::string makePartFile(const std::string& finalName, int* fd = nullptr) {
  const size_t slash = finalName.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string part = dir + "." + base + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(attempt) + ".part";
    const int made = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made >= 0) {
      if (fd != nullptr) {
        *fd = made;
      } else {
        ::close(made);
      }
      return part;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

KXRC keptError(const KXSTRING& what, const std::string& name, const KXSTRING& other,
               const wchar_t* method) {
  return same_file_error(what, name, other, kSource, method);
}

// Writes `s` at `d` (room for 4 bytes a character): UTF-8, each line feed
// as LF "\n" and each carriage return as LF "\r", so that the piece after
// a break begins a line that tells the break; with `quoted`, "(" as "'('"
// and ")" as "')'".
char* putText(char* d, const wchar_t* s, size_t n, bool quoted) {
  for (size_t i = 0; i < n; ++i) {
    const wchar_t c = s[i];
    // Every character with a meaning here is ")" or below.
    if (c > L')' && c < 0x80) {
      *d++ = static_cast<char>(c);
    } else if (c == L'\n' || c == L'\r') {
      *d++ = '\n';
      *d++ = '\\';
      *d++ = c == L'\n' ? 'n' : 'r';
    } else if (quoted && (c == L'(' || c == L')')) {
      *d++ = '\'';
      *d++ = static_cast<char>(c);
      *d++ = '\'';
    } else {
      d = kx::putUtf8(d, c);
    }
  }
  return d;
}

}  // namespace

void TagPendingBytes::grow(size_t atLeast) {
  size_t grown = capacity == 0 ? kFlushAt + 4096 : capacity * 2;
  while (grown < atLeast) grown *= 2;
  char* more = new char[grown];
  if (used != 0) std::memcpy(more, data, used);
  delete[] data;
  data = more;
  capacity = grown;
}

// The file the run keeps that `name` would write over, or null.
const std::pair<std::string, KXSTRING>* Tag_File::keptFile(const std::string& name) const {
  for (const auto& k : keep_)
    if (same_file(name, k.first)) return &k;
  return nullptr;
}

void Tag_File::writeBytes() {
  const size_t count = pending_.used;
  pending_.used = 0;
  if (writeError_ == 0) writeError_ = fd_ < 0 ? EBADF : kx::writeAll(fd_, pending_.data, count);
  if (writeError_ != 0) throw file_write_error(name_, writeError_, kSource, L"Tag_File::writeLine");
}

// The bytes go out at once when there is no file to take them or the file
// failed already, so that such a write fails where it did line by line.
void Tag_File::lineEnded() {
  if (pending_.used >= kFlushAt || fd_ < 0 || writeError_ != 0) writeBytes();
}

KXRC Tag_File::init(const std::string& fileName,
                    const std::vector<std::pair<std::string, KXSTRING>>& keep) {
  discard();
  sideFiles_ = 0;
  keep_ = keep;
  name_ = fileName;
  if (const auto* k = keptFile(fileName)) return keptError(L"tag", fileName, k->second, L"Tag_File::init");
  partName_ = makePartFile(fileName, &fd_);
  if (fd_ < 0) {
    // The system's reason, as the import gives it for the files it opens.
    const int why = errno;
    discard();
    KXRC rc;
    set_import_error(rc, kFileNotOpened, kSource, L"Tag_File::init");
    rc.tokens[0] = kx::fromUtf8(fileName);
    rc.nativeText = kx::fromUtf8(std::strerror(why));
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
  // A comment is one line: a name's control characters (a line break in a
  // folder's name) are written as escapes, which the import reads over.
  writeLine(L":COMMENT. Source Database name: " + kx::escapeControls(sourceDatabase));
  writeLine(kx::fromUtf8(kTagOutputFileLine) + kx::escapeControls(kx::fromUtf8(name_)));
  writeLine(L":COMMENT. Time: " + now);
  writeLine(kRule);
}

void Tag_File::writeTrailer() {
  const KXSTRING now = tag_time_text();
  writeLine(kRule);
  writeLine(L":COMMENT. End of Tag file: " + kx::escapeControls(kx::fromUtf8(name_)));
  writeLine(L":COMMENT. Time:  " + now);
  writeLine(kRule);
}

KXRC Tag_File::finish() {
  if (partName_.empty()) return KXRC();
  const KXSTRING method = L"Tag_File::finish";
  int error = writeError_;
  if (error == 0) error = kx::writeAll(fd_, pending_.data, pending_.used);
  pending_.used = 0;
  // On disk before they take their names: a power loss must not leave an
  // empty or short file under one. The side files share the tag file's
  // file system: one sync of it covers them all (one per file would cost
  // a disk flush per table or step).
  if (error == 0)
    error = sides_.empty() ? kx::syncFile(fd_, partName_) : kx::syncFileSystemOf(fd_, partName_);
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    discard();
    return file_write_error(name_, error, kSource, method);
  }
  // The names are looked at again: a file the run keeps may have been put
  // there since.
  for (const auto& side : sides_) {
    if (const auto* k = keptFile(side.second)) {
      const KXRC rc = keptError(L"side", side.second, k->second, method.c_str());
      discard();
      return rc;
    }
  }
  if (const auto* k = keptFile(name_)) {
    const KXRC rc = keptError(L"tag", name_, k->second, method.c_str());
    discard();
    return rc;
  }
  // An earlier tag file goes first: it must not meet this run's side files.
  if (::unlink(name_.c_str()) != 0 && errno != ENOENT) {
    const KXRC rc = file_write_error(name_, errno, kSource, method);
    discard();
    return rc;
  }
  for (auto& side : sides_) {
    if (const int failed = kx::renameFile(side.first, side.second); failed != 0) {
      const KXRC rc = file_write_error(side.second, failed, kSource, method);
      discard();
      return rc;
    }
    side.first.clear();
  }
  if (const int failed = kx::renameFile(partName_, name_); failed != 0) {
    const KXRC rc = file_write_error(name_, failed, kSource, method);
    discard();
    return rc;
  }
  partName_.clear();
  sides_.clear();
  // The new names last only once the folder is on disk too.
  if (const int failed = kx::syncFolderOf(name_); failed != 0)
    return file_write_error(name_, failed, kSource, method);
  return KXRC();
}

void Tag_File::close() { (void)finish(); }

void Tag_File::discard() {
  pending_.used = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writeError_ = 0;
  if (!partName_.empty()) (void)::unlink(partName_.c_str());
  partName_.clear();
  for (const auto& side : sides_)
    if (!side.first.empty()) (void)::unlink(side.first.c_str());
  sides_.clear();
}

void Tag_File::writeLine(const KXSTRING& text) { Line(*this).text(text).end(); }

Tag_File::Line& Tag_File::Line::text(const wchar_t* s, size_t n) {
  TagPendingBytes& p = file_.pending_;
  p.used = static_cast<size_t>(putText(p.room(4 * n), s, n, false) - p.data);
  return *this;
}

Tag_File::Line& Tag_File::Line::text(const wchar_t* s) { return text(s, std::wcslen(s)); }

Tag_File::Line& Tag_File::Line::quoted(const KXSTRING& s) {
  TagPendingBytes& p = file_.pending_;
  p.used = static_cast<size_t>(putText(p.room(4 * s.size()), s.data(), s.size(), true) - p.data);
  return *this;
}

Tag_File::Line& Tag_File::Line::number(long long n) {
  char digits[21];
  char* d = digits;
  if (n < 0) *d++ = '-';
  d = kx::putDecimal(d, n < 0 ? 0ULL - static_cast<unsigned long long>(n)
                              : static_cast<unsigned long long>(n));
  return bytes(digits, static_cast<size_t>(d - digits));
}

void Tag_File::Line::end() {
  bytes("\n", 1);
  ended_ = true;
  file_.lineEnded();
}

void Tag_File::writePrepared(const std::string& lines) {
  std::memcpy(pending_.room(lines.size()), lines.data(), lines.size());
  pending_.used += lines.size();
  lineEnded();
}

void Tag_File::writeCheckpoint() {
  Line(*this).bytes(":COMMIT.CHKPID(").number(lastCheckpoint += 10).bytes(")").end();
}

std::string Tag_File::sideFileName() {
  // Only the file name is cut at its first ".", so that a point in a
  // folder name cannot send the side file elsewhere.
  const size_t slash = name_.rfind('/');
  const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name_.find('.', fileStart);
  std::string side = dot == std::string::npos ? name_ + "." : name_.substr(0, dot + 1);
  return side + std::to_string(++sideFiles_);
}

KXRC Tag_File::writeSideFile(const void* bytes, size_t length, KXINT& number) {
  const KXSTRING method = L"Tag_File::writeSideFile";
  const std::string name = sideFileName();
  number = sideFiles_;
  if (const auto* k = keptFile(name)) return keptError(L"side", name, k->second, method.c_str());
  int fd = -1;
  const std::string part = makePartFile(name, &fd);
  if (part.empty()) return file_write_error(name, errno, kSource, method);
  sides_.emplace_back(part, name);
  int error = kx::writeAll(fd, bytes, length);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return file_write_error(name, error, kSource, method);
  return KXRC();
}

// Ctrl-C, SIGTERM and SIGHUP end the export between two blocks.
void stopIfAsked(const wchar_t* method) {
  // Asked before every block: the failure is made only when it is one.
  if (kx::stopSignal() == 0) return;
  const KXRC rc = stop_requested(kSource, method);
  tagrc::check(rc);
}

// The keyword is kept per code: the vocabulary never changes.
const std::string& Tag_Blocks::keyword(KXINT code) {
  auto it = keywords_.find(code);
  if (it == keywords_.end()) it = keywords_.emplace(code, kx::toUtf8(typeKeyword(code))).first;
  return it->second;
}

const std::string& Tag_Blocks::beginLines(KXINT typeCode) {
  auto it = begins_.find(typeCode);
  if (it == begins_.end()) {
    const std::string& k = keyword(typeCode);
    it = begins_
             .emplace(typeCode, kRuleLine + ":COMMENT.  Begin " + k +
                                    " Instance\n:COMMENT.\n:ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(" +
                                    k + ")\n:INSTANCE.\n")
             .first;
  }
  return it->second;
}

const std::string& Tag_Blocks::endLines(KXINT typeCode) {
  auto it = ends_.find(typeCode);
  if (it == ends_.end()) {
    it = ends_
             .emplace(typeCode,
                      ":COMMENT.\n:COMMENT.  End " + keyword(typeCode) + " Instance\n" + kRuleLine)
             .first;
  }
  return it->second;
}

const std::string& Tag_Blocks::relationHead(KXINT sourceType, KXINT targetType, KXBOOL contain) {
  const uint64_t kind = (static_cast<uint64_t>(static_cast<uint32_t>(sourceType)) << 33) |
                        (static_cast<uint64_t>(static_cast<uint32_t>(targetType)) << 1) |
                        (contain ? 1u : 0u);
  auto it = heads_.find(kind);
  if (it == heads_.end()) {
    const std::string& sk = keyword(sourceType);
    const std::string& tk = keyword(targetType);
    it = heads_
             .emplace(kind, kRuleLine + ":COMMENT.  Relation: " + sk + " to " + tk +
                                "\n:COMMENT.\n:ACTION.RELATION(ADD)\n:RELTYPE.TYPE(" +
                                (contain ? "CONTAIN" : "LINK") + ") SOURCETYPE(" + sk +
                                ") TARGETYPE(" + tk + ")\n:INSTANCE.\n")
             .first;
  }
  return it->second;
}

void begin_instance(Tag_File& file, Tag_Blocks& blocks, KXINT typeCode) {
  stopIfAsked(L"begin_instance");
  // The six lines depend on the type alone: made once per type.
  file.writePrepared(blocks.beginLines(typeCode));
}

void end_instance(Tag_File& file, Tag_Blocks& blocks, KXINT typeCode) {
  file.writePrepared(blocks.endLines(typeCode));
}

namespace {

// A key inside a relation line: NAME(value) and a blank for each parameter,
// "NAME() " for a nested one (Euit_ParmList::toString).
void keyPieces(Tag_File::Line& line, const Euit_ParmList& key) {
  for (size_t i = 0; i < key.count(); ++i) {
    const Euit_Parm& p = *key.at(i);
    line.text(p.nameRef()).bytes("(");
    if (!p.isNested()) line.text(p.valueRef());
    line.bytes(") ");
  }
}

}  // namespace

void export_relation(Tag_File& file, Tag_Blocks& blocks, KXINT sourceType,
                     const Euit_ParmList& sourceKey, KXINT targetType,
                     const Euit_ParmList& targetKey, KXBOOL contain) {
  const std::string& sk = blocks.keyword(sourceType);
  const std::string& tk = blocks.keyword(targetType);
  stopIfAsked(L"export_relation");
  if (sk == "None" || tk == "None") {
    KXRC rc;
    set_import_error(rc, kRelationTypeNoKeyword, kSource, L"export_relation");
    throw rc;
  }
  // A relation that names what the file lacks would end the import (13224).
  blocks.check(sourceType, sourceKey, targetType, targetKey);
  // The lines before the keys depend on the two types and the kind alone.
  file.writePrepared(blocks.relationHead(sourceType, targetType, contain));
  {
    Tag_File::Line line(file);
    line.bytes("    SOURCEKEY(");
    keyPieces(line, sourceKey);
    line.bytes(")").end();
  }
  {
    Tag_File::Line line(file);
    line.bytes("    TARGETKEY(");
    keyPieces(line, targetKey);
    line.bytes(")").end();
  }
  file.writePrepared(kRuleLine);
}
