#include "tagexport/TAGXPORT.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <strings.h>

#include "metadata/framework/MSGFRAME.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "runtime/KXStop.h"
#include "tagexport/ExportRun.h"
#include "tagexport/MSGXPGM.h"
#include "tagexport/SourceExport.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/ProcessExport.h"
#include "tagexport/ProgramExport.h"
#include "tagexport/BlockLines.h"
#include "tag/MSGRUNF.h"
#include "tag/KeyTable.h"
#include "tag/Vocabulary.h"
#include "tagexport/StepExport.h"
#include "tagexport/StepPartExport.h"
#include "tagexport/tagxlist.h"
#include "tag/RUNFILES.h"
#include "tag/TAGPARMS.h"

namespace {

// An exporter that returns a failure (a list that broke off) has left
// objects out: the run ends with it, as with a thrown one.
using tagrc::check;

const KXSTRING kSource = L"TAGXPORT";
const KXSTRING kMethod = L"export_tagfile";

KXRC runError(KXINT number) {
  KXRC rc;
  set_import_error(rc, number, kSource, kMethod);
  return rc;
}

// The objects of one list-file section are handed to its exporter by name.
// Steps are not exported on their own, only with their process: their names
// are passed over with a warning.
// Each reads the name into the run's object of its section.
using NameExporter = void (*)(ExportRun& run, const KXSTRING& name, const ExportFlags& flags);

void exportDatabase(ExportRun& run, const KXSTRING& name, const ExportFlags&) {
  KXRC rc = run.database.retrieve(name);
  check(rc);
  export_DatabaseTables(run, run.database);
}

void exportProcess(ExportRun& run, const KXSTRING& name, const ExportFlags& flags) {
  KXRC rc = run.process.retrieve(name);
  check(rc);
  export_Process(run, run.process, flags);
}

void exportStarSchema(ExportRun& run, const KXSTRING& name, const ExportFlags& flags) {
  KXRC rc = run.starSchema.retrieve(name);
  check(rc);
  export_StarSchema(run, run.starSchema, flags);
}

void exportProgramGroup(ExportRun& run, const KXSTRING& name, const ExportFlags&) {
  KXRC rc = run.programGroup.retrieve(name);
  check(rc);
  export_UDPGroup(run, run.programGroup);
}

struct Section {
  const char* line;
  const wchar_t* startComment;  // null: no line
  const wchar_t* nameComment;
  const char* kind;  // named in the warning when the names are passed over
  NameExporter exporter;
};

const Section kSections[] = {
    {"<IR>", L":COMMENT. Start IR export", L":COMMENT. Exporting Database ", "database",
     &exportDatabase},
    {"<PROC>", L":COMMENT. Start Process export", L":COMMENT. Exporting Process ", "process",
     &exportProcess},
    {"<BV>", nullptr, nullptr, "step (<BV>)", nullptr},
    {"<SCHEMA>", L":COMMENT. Start Star Schema export", L":COMMENT. Exporting StarSchema ",
     "star schema", &exportStarSchema},
    {"<UDP>", L":COMMENT. Start UDP export", L":COMMENT. Exporting UDP group ", "UDP group",
     &exportProgramGroup},
};

// A line written like a section line that names none of them: its names
// are passed over, each with a warning, rather than taken for the section
// before it.
const Section kUnknownSection = {"", nullptr, nullptr, "name under an unknown section", nullptr};

// Section lines are matched without regard to case: <ir> is <IR>.
const Section* sectionOf(const std::string& line) {
  for (const Section& s : kSections)
    if (::strcasecmp(line.c_str(), s.line) == 0) return &s;
  if (line.size() >= 2 && line.front() == '<' && line.back() == '>') return &kUnknownSection;
  return nullptr;
}

// The passes over everything exported, after the last name: the cascade
// links of all steps (which may bring further processes, and with them
// tables), then the foreign keys of all tables.
struct EndPass {
  const wchar_t* comment;  // null: no line
  void (*run)(ExportRun& run, const ExportFlags& flags);
};

void foreignKeys(ExportRun& run, const ExportFlags&) { export_ForeignKeys(run); }
void staleRows(ExportRun& run, const ExportFlags&) { run.tellStaleRowsOfWrittenObjects(); }

const EndPass kEndPasses[] = {
    {nullptr, &export_StepCascades},
    {L":COMMENT. Exporting Foreign Keys", &foreignKeys},
    {nullptr, &staleRows},
};

// No object name is longer than 80 bytes: a line of the list is kept only
// to this many bytes (cut at a character), and the rest of a longer one is
// passed over unread into memory. Such a name is not found, as ever.
constexpr size_t kListLineKept = 4096;

// One line of the list file, without its line end; a CR before it (a list
// written on Windows) is dropped.
bool readListLine(std::ifstream& in, std::string& line) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  bool cut = false;
  bool any = false;
  for (;;) {
    const int c = buffer == nullptr ? std::char_traits<char>::eof() : buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      if (!any) return false;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() < kListLineKept) {
      line.push_back(static_cast<char>(c));
    } else {
      cut = true;
    }
  }
  if (cut) {
    // Not in the middle of a character.
    size_t end = line.size();
    while (end > 0 && (static_cast<unsigned char>(line[end - 1]) & 0xC0) == 0x80) --end;
    if (end > 0 && static_cast<unsigned char>(line[end - 1]) >= 0xC0) --end;
    line.resize(end);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// After a failure the tag file holds the header, the report as comment
// lines, and a tagset the import refuses before it reads anything else; no
// trailer: what was written is a part of what the list asked for, and the
// import commits at every checkpoint. The run's side files are dropped.
// When even that cannot be written, no tag file of that name is left.
void writeFailedTagFile(Tag_File& file, const std::string& tagFile, bool headerWritten,
                        const KXSTRING& dataSource, const std::vector<KXSTRING>& report,
                        const KeptFiles& keep) {
  file.discard();
  KXRC rc = file.init(tagFile, keep);
  if (rc == kSameFile) return;  // never over a file the run keeps
  try {
    check(rc);
    if (headerWritten) file.writeHeader(dataSource);
    file.writeLine(L":COMMENT. The export failed; this tag file is not complete.");
    for (const KXSTRING& line : report) file.writeLine(L":COMMENT. " + kx::escapeControls(line));
    file.writeLine(L":ACTION.RELATION(ADD)");
    file.writeLine(L":RELTYPE.EXPORT(FAILED)");
    rc = file.finish();
  } catch (const KXRC& thrown) {
    rc = thrown;
  }
  if (rc.ok()) return;
  file.discard();
  bool kept = false;
  for (const auto& k : keep) kept = kept || same_file(tagFile, k.first);
  if (!kept) (void)std::remove(tagFile.c_str());
}

}  // namespace

std::string export_tagfile_name(const std::string& listFile) {
  const size_t slash = listFile.rfind('/');
  const size_t dot = listFile.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) return listFile + ".tag";
  const std::string after = listFile.substr(dot + 1);
  return listFile.substr(0, dot + 1) + "tag" + (after.size() > 99 ? after.substr(99) : "");
}

KeptFiles export_kept_files(const std::string& listFile, const KXSTRING& feedbackFile) {
  KeptFiles keep = {{listFile, L"list"}};
  if (!feedbackFile.empty()) keep.emplace_back(kx::toUtf8(feedbackFile), L"feedback");
  return keep;
}

KXRC export_tagfile(ExportRun& run, const std::string& listFile, const KXSTRING& dataSource,
                    const KXSTRING& feedbackFile, const ExportFlags& flags,
                    const ExportTexts& texts) {
  KXResolveMessage resolver;
  const auto keep = export_kept_files(listFile, feedbackFile);
  std::string tagFile;
  bool tagOpen = false;
  bool headerWritten = false;
  KXRC result;
  try {
    // Only a regular file is read: a FIFO would wait for a writer for ever.
    std::ifstream list;
    check(open_regular_file(listFile, list, kListNotOpened, kSource, kMethod));
    tagFile = export_tagfile_name(listFile);
    result = run.tagFile.init(tagFile, keep);
    check(result);
    tagOpen = true;
    run.list.checkRelations(flags.nonWarehouseTables == 0, flags.childSteps == 0);

    std::string line;
    if (!readListLine(list, line)) throw runError(list.eof() ? kListEmpty : kListFirstLineNotRead);
    // A list saved by an editor that marks UTF-8 starts with the mark.
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    run.tagFile.writeHeader(dataSource);
    headerWritten = true;

    const Section* section = nullptr;
    bool named = false;  // some name handed to an exporter
    bool first = true;
    long long lineNumber = 0;
    while (list.good() || first) {
      if (!first && !readListLine(list, line)) break;
      first = false;
      ++lineNumber;
      check(stop_requested(kSource, kMethod));
      if (line.empty()) continue;
      // No name holds a NUL byte: read as a C string the entry would name
      // what stands before it.
      if (line.find('\0') != std::string::npos) {
        KXRC refused = runError(kListLineWithNul);
        refused.tokens[0] = kx::toWString(lineNumber);
        throw refused;
      }
      if (const Section* sectionLine = sectionOf(line)) {
        section = sectionLine;
        if (section == &kUnknownSection) {
          KXRC warning = runError(kNoSectionLine);
          warning.tokens[0] = kx::fromUtf8(line);
          run.warn(warning);
        }
        if (section->startComment != nullptr) run.tagFile.writeLine(section->startComment);
        continue;
      }
      if (section == nullptr) continue;  // a name before any section
      const KXSTRING name = kx::fromUtf8(line);
      if (section->exporter == nullptr) {
        KXRC warning = runError(kListNamePassedOver);
        warning.tokens[0] = kx::fromUtf8(section->kind);
        warning.tokens[1] = name;
        run.warn(warning);
        continue;
      }
      run.tagFile.writeLine(section->nameComment + kx::escapeControls(name));
      try {
        section->exporter(run, name, flags);
      } catch (KXRC& refused) {
        // The name as the list gives it, quoted: a blank at its end shows.
        if (refused.code == kObjectNotFound && refused.tokens[1] == name)
          refused.tokens[1] = L"\"" + name + L"\"";
        throw;
      }
      named = true;
    }
    // An empty tag file reported as success would hide a list that is not
    // what was meant.
    if (!named) throw runError(kListNamesNothing);

    for (const EndPass& pass : kEndPasses) {
      if (pass.comment != nullptr) run.tagFile.writeLine(pass.comment);
      pass.run(run, flags);
    }
    check(stop_requested(kSource, kMethod));
    run.tagFile.writeTrailer();
    check(run.tagFile.finish());
    tagOpen = false;
  } catch (const KXRC& thrown) {
    result = thrown;
  } catch (const std::bad_alloc&) {
    result = runError(kExportUnexpected);
  } catch (const std::exception& e) {
    result = runError(kExportUnexpected);
    result.addContext(kx::fromUtf8(e.what()));
  }
  // A stop signal that came while the export waited on the server
  // cancelled the statement: the export ends as stopped.
  if (!result.ok() && result.code != kRunStopped && kx::stopSignal() != 0)
    result = stop_requested(kSource, kMethod);

  if (result.ok()) {
    // The tag file is complete; a feedback file that cannot be written
    // still fails the run, since a caller reads the result there. A run
    // with warnings gives the last one there, as the import does.
    result = write_feedback_file(feedbackFile,
                                 feedback_lines(tagFile, tagFile, run.lastWarning(), resolver,
                                                false, nullptr, &run.lastWarningText()));
    if (result.ok()) return KXRC();
    const KXSTRING text = run_message_text(resolver, result);
    std::cout << kx::toUtf8(texts.message + text) << '\n';
    std::cout.flush();
    return result;
  }

  // The metadata's class names become the words of the list and tag file.
  in_tag_words(result);
  const KXSTRING text = run_message_text(resolver, result);
  const std::vector<KXSTRING> report = {
      texts.method + result.getMethod(), texts.message + text,
      texts.code + kx::toWString(result.code) + L"/" + kx::toWString(result.nativeCode)};
  // The console tells the failure in plain words; the method, for whoever
  // traces it, stands with them in the tag file's report.
  std::cout << kx::toUtf8(report[1]) << '\n' << kx::toUtf8(report[2]) << '\n';
  std::cout.flush();
  if (tagOpen) writeFailedTagFile(run.tagFile, tagFile, headerWritten, dataSource, report, keep);
  const std::string reported = tagFile.empty() ? listFile : tagFile;
  const KXRC written =
      write_feedback_file(feedbackFile, feedback_lines(reported, reported, result, resolver));
  if (!written.ok()) {
    std::cout << kx::toUtf8(texts.message + run_message_text(resolver, written)) << '\n';
    std::cout.flush();
  }
  return result;
}
