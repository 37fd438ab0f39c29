// The tag-file writer of the export: header and trailer, object and relation
// blocks, commit checkpoints and the names of the binary side files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tagimport/TAGPARMS.h"

// One tag file per run; the state belongs to the module.
//
// The tag file and its side files are written beside their final names,
// under hidden names of their own, and put in place only by finish(): the
// side files first, the tag file last. Until then no file of the run
// stands under a name the import takes, whatever ends the run (a failure,
// kill -9); discard() removes what was written.
class Tag_File {
 public:
  // Begins the tag file `name`: its file is made beside it; the side-file
  // counter starts again. `keep` names files the run must never write over
  // (the list file, the feedback file), with what each is: a tag or side
  // file that is one of them, by file identity, gives 13264. 13001 with the
  // name as token 1 when the file cannot be made.
  static KXRC init(const std::string& name,
                   const std::vector<std::pair<std::string, KXSTRING>>& keep = {});
  static void writeHeader(const KXSTRING& sourceDatabase);
  static void writeTrailer();
  // Completes the tag file: every write and the close checked (13262), an
  // earlier tag file of that name removed, the side files and then the tag
  // file put under their names. On any failure nothing of the run is left.
  static KXRC finish();
  // finish() for callers that read the file afterwards and need no result.
  static void close();
  // Drops the tag file and side files of the run (nothing is put in place).
  static void discard();

  // Writes one line and its line end (LF). A line break inside the text
  // never starts a line of its own: each piece after a line feed is written
  // on a line that begins with "\n", after a carriage return on one that
  // begins with "\r" (backslash and letter); the reader joins them back.
  // No line therefore ends in a CR that a reader on Windows would drop, and
  // no piece of a value can be read as a tag. A write that fails throws
  // 13262.
  static void writeLine(const KXSTRING& text);
  // ":COMMIT.CHKPID(n)" with n = 10, 20, 30 ... over the whole process.
  static void writeCheckpoint();
  // The next side file: the tag file's name up to and including its first
  // ".", then the counter, in the tag file's folder.
  static std::string sideFileName();
  // Writes the next side file (sideFileName) with `bytes` and gives its
  // number; 13262 when it cannot be written, 13264 when its name is a
  // file the run keeps.
  static KXRC writeSideFile(const void* bytes, size_t length, KXINT& number);
  // The side-file counter: the number of the side file named last.
  static KXINT sideFileCount();

  static const std::string& name();
};

// The first six lines of an object block (an OBJINST tagset).
void begin_instance(KXINT typeCode);
// The last three lines of an object block.
void end_instance(KXINT typeCode);
// One relation block; "CONTAIN" when contain is non-zero, else "LINK".
// Throws 13105 when either type code has no keyword.
void export_relation(KXINT sourceType, const Euit_ParmList& sourceKey, KXINT targetType,
                     const Euit_ParmList& targetKey, KXBOOL contain);
