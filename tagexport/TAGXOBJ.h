// The tag-file writer of the export: header and trailer, object and relation
// blocks, commit checkpoints and the names of the binary side files.
#pragma once

#include <string>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tagimport/TAGPARMS.h"

// One tag file per run; the state belongs to the module.
class Tag_File {
 public:
  // Opens (creates or empties) the tag file and resets the side-file
  // counter; 13001 with the name as token 1.
  static KXRC init(const std::string& name);
  static KXRC writeHeader(const KXSTRING& sourceDatabase);
  static void writeTrailer();
  static void close();

  // Writes one line and its line end (LF). A line break inside the text
  // never starts a line of its own: each piece after a line feed is written
  // on a line that begins with "\n", after a carriage return on one that
  // begins with "\r" (backslash and letter); the reader joins them back.
  // No line therefore ends in a CR that a reader on Windows would drop, and
  // no piece of a value can be read as a tag.
  static void writeLine(const KXSTRING& text);
  // ":COMMIT.CHKPID(n)" with n = 10, 20, 30 ... over the whole process.
  static void writeCheckpoint();
  // The next side file: the tag file's name up to and including its first
  // ".", then the counter, in the tag file's folder.
  static std::string sideFileName();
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
