// The export run: reads the list file, writes the tag file named after it,
// hands each named object to its exporter, runs the end passes and writes
// the feedback file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tag/RUNFILES.h"

class ExportRun;

// The texts the run prints: the leads of the failure report's method,
// message and code lines.
struct ExportTexts {
  KXSTRING method, message, code;
};

struct ExportFlags {
  KXINT s = 0;  // schedules and notified groups too
  KXINT nonWarehouseTables = 1;  // 0 under /r: tables of other than warehouse databases only linked
  KXINT childSteps = 1;  // 0 under /b: child steps only linked
};

// The tag file's name: in the list file's folder, the list file's name
// with what follows its first "." replaced by "tag"; ".tag" appended to a
// name without a point.
std::string export_tagfile_name(const std::string& listFile);

// The files the run never writes over, with what each is: the list file
// and the feedback file.
KeptFiles export_kept_files(const std::string& listFile, const KXSTRING& feedbackFile);

// Success after a completed run; otherwise the failure, already reported on
// standard output, in the tag file and in the feedback file. The tag file
// and its side files stand under their names only once complete; a failed
// run leaves a tag file that holds only the report and that the import
// refuses, or none. A feedback file that cannot be written fails the run.
// `run` is made for this run alone and handed to every exporter.
KXRC export_tagfile(ExportRun& run, const std::string& listFile, const KXSTRING& dataSource,
                    const KXSTRING& feedbackFile, const ExportFlags& flags,
                    const ExportTexts& texts);
