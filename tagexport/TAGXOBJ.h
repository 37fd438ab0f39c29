// The tag-file writer of the export: header and trailer, object and relation
// blocks, commit checkpoints and the names of the binary side files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tag/TAGPARMS.h"

class DIRBase;

// The bytes a tag-file writer holds for its file and has not yet written
// (in the header so that the writing of pieces is inline).
struct TagPendingBytes {
  TagPendingBytes() = default;
  TagPendingBytes(const TagPendingBytes&) = delete;
  TagPendingBytes& operator=(const TagPendingBytes&) = delete;
  ~TagPendingBytes() { delete[] data; }

  char* data = nullptr;
  size_t used = 0;
  size_t capacity = 0;
  // Room for `n` more bytes at the end.
  char* room(size_t n) {
    if (used + n > capacity) grow(used + n);
    return data + used;
  }
  void grow(size_t atLeast);
};

// The writer of one tag file and its side files at a time; the export run
// owns one (ExportRun::tagFile). Only the checkpoint numbers are shared by
// every writer of the process.
//
// The tag file and its side files are written beside their final names,
// under hidden names of their own, and put in place only by finish(): the
// side files first, the tag file last. Until then no file of the run
// stands under a name the import takes, whatever ends the run (a failure,
// kill -9); discard() removes what was written.
class Tag_File {
 public:
  Tag_File() = default;
  Tag_File(const Tag_File&) = delete;
  Tag_File& operator=(const Tag_File&) = delete;
  // What is not finished is discarded.
  ~Tag_File() { discard(); }

  // Where a line's writer tells a warning (the run's); none: not told.
  std::function<void(const KXRC&)> warn;
  // An object's key in the file's words, for a warning that names it; none:
  // its name.
  std::function<KXSTRING(const DIRBase&)> keyText;

  // Begins the tag file `name`: its file is made beside it; the side-file
  // counter starts again. `keep` names files the run must never write over
  // (the list file, the feedback file), with what each is: a tag or side
  // file that is one of them, by file identity, gives 13264. 13001 with the
  // name as token 1 when the file cannot be made.
  KXRC init(const std::string& name,
            const std::vector<std::pair<std::string, KXSTRING>>& keep = {});
  void writeHeader(const KXSTRING& sourceDatabase);
  void writeTrailer();
  // Completes the tag file: every write, the sync to disk and the close
  // checked (13262), an earlier tag file of that name removed, the side
  // files and then the tag file put under their names, and the folder
  // synced, so that after a power loss the names stand for whole files. On
  // any failure nothing of the run is left.
  KXRC finish();
  // finish() for callers that read the file afterwards and need no result.
  void close();
  // Drops the tag file and side files of the run (nothing is put in place).
  void discard();

  // Writes one line and its line end (LF). A line break inside the text
  // never starts a line of its own: each piece after a line feed is written
  // on a line that begins with "\n", after a carriage return on one that
  // begins with "\r" (backslash and letter); the reader joins them back.
  // No line therefore ends in a CR that a reader on Windows would drop, and
  // no piece of a value can be read as a tag. A write that fails throws
  // 13262.
  void writeLine(const KXSTRING& text);

  // One line written in pieces straight into `file`'s bytes, with no
  // text of the whole line built first; end() ends it as writeLine does.
  // A text piece has its line breaks written as writeLine writes them;
  // bytes are written as they stand and must hold no line break. A line
  // left without end() (a throw while it is built) writes nothing.
  class Line {
   public:
    explicit Line(Tag_File& file) : file_(file), start_(file.pending_.used) {}
    ~Line() {
      if (!ended_) file_.pending_.used = start_;
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    Line& text(const wchar_t* s, size_t n);
    Line& text(const KXSTRING& s) { return text(s.data(), s.size()); }
    Line& text(const wchar_t* s);
    // The text with "(" as "'('" and ")" as "')'" (quote_parens).
    Line& quoted(const KXSTRING& s);
    Line& bytes(const char* s, size_t n) {
      std::memcpy(file_.pending_.room(n), s, n);
      file_.pending_.used += n;
      return *this;
    }
    template <size_t N>
    Line& bytes(const char (&literal)[N]) {
      return bytes(literal, N - 1);
    }
    Line& bytes(const std::string& s) { return bytes(s.data(), s.size()); }
    Line& number(long long n);
    void end();

   private:
    Tag_File& file_;
    size_t start_;
    bool ended_ = false;
  };

  // Whole lines prepared as UTF-8, each with its LF, no line break inside.
  void writePrepared(const std::string& lines);
  // ":COMMIT.CHKPID(n)" with n = 10, 20, 30 ... over the whole process,
  // whichever writer writes it.
  void writeCheckpoint();
  // The next side file: the tag file's name up to and including its first
  // ".", then the counter, in the tag file's folder.
  std::string sideFileName();
  // Writes the next side file (sideFileName) with `bytes` and gives its
  // number; 13262 when it cannot be written, 13264 when its name is a
  // file the run keeps.
  KXRC writeSideFile(const void* bytes, size_t length, KXINT& number);
  // The side-file counter: the number of the side file named last.
  KXINT sideFileCount() const { return sideFiles_; }

  const std::string& name() const { return name_; }

 private:
  // The gathered bytes, written out.
  void writeBytes();
  // After a whole line: the bytes go out once they make a block.
  void lineEnded();
  const std::pair<std::string, KXSTRING>* keptFile(const std::string& name) const;

  TagPendingBytes pending_;
  int fd_ = -1;        // the file written; -1 when none
  int writeError_ = 0;  // the errno of a write that failed; the file is then spoilt
  std::string name_;      // the final name
  std::string partName_;  // the file written, beside it; empty when none
  // Side files written: (written name, final name).
  std::vector<std::pair<std::string, std::string>> sides_;
  std::vector<std::pair<std::string, KXSTRING>> keep_;
  KXINT sideFiles_ = 0;
};

// The lines of a run's blocks that depend on their types alone, made once
// per type in the run, and the check the run makes before each relation
// block. The writer stays free of the run's list of written objects: the
// check is handed in.
class Tag_Blocks {
 public:
  // What a run checks before each relation block it writes (it throws when
  // the relation names what the file lacks); none: nothing is checked.
  using RelationCheck = std::function<void(KXINT sourceType, const Euit_ParmList& sourceKey,
                                           KXINT targetType, const Euit_ParmList& targetKey)>;
  explicit Tag_Blocks(RelationCheck check = nullptr) : check_(std::move(check)) {}

  // The UTF-8 keyword of a type code: its object keyword, else its
  // relation keyword.
  const std::string& keyword(KXINT code);
  const std::string& beginLines(KXINT typeCode);
  const std::string& endLines(KXINT typeCode);
  // The lines of a relation block before its keys.
  const std::string& relationHead(KXINT sourceType, KXINT targetType, KXBOOL contain);
  void check(KXINT sourceType, const Euit_ParmList& sourceKey, KXINT targetType,
             const Euit_ParmList& targetKey) const {
    if (check_) check_(sourceType, sourceKey, targetType, targetKey);
  }

 private:
  RelationCheck check_;
  std::unordered_map<KXINT, std::string> keywords_, begins_, ends_;
  std::unordered_map<uint64_t, std::string> heads_;
};

// The first six lines of an object block (an OBJINST tagset).
void begin_instance(Tag_File& file, Tag_Blocks& blocks, KXINT typeCode);
// The last three lines of an object block.
void end_instance(Tag_File& file, Tag_Blocks& blocks, KXINT typeCode);
// One relation block; "CONTAIN" when contain is non-zero, else "LINK".
// Throws 13105 when either type code has no keyword; what the run's check
// throws, before anything of the block is written.
void export_relation(Tag_File& file, Tag_Blocks& blocks, KXINT sourceType,
                     const Euit_ParmList& sourceKey, KXINT targetType,
                     const Euit_ParmList& targetKey, KXBOOL contain);
