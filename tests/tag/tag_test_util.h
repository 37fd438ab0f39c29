// Helpers of the tag tests: a scratch folder, a commit target that records
// its calls, and compact text forms of parameters and tagsets.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/KXRC.h"
#include "tagimport/EUITAGS.h"
#include "tag/TAGPARMS.h"

namespace tagtest {

inline std::string fixture(const std::string& name) {
  return std::string(ZEL_SOURCE_DIR) + "/tests/tag/fixtures/" + name;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// A fresh folder below the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zeltag-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string narrow(const KXSTRING& s) { return kx::toUtf8(s); }

// Collects what the code under test writes to std::cout while it lives
// (test failures still reach the real standard output).
// While it lives, no file this process writes grows past `bytes`: a write
// past the limit fails (EFBIG) as on a full disk, with its signal
// ignored. Made in the test's own files, in place of a full device.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*signal_)(int);
  rlimit old_{};
};

class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  // What was written since the last take.
  std::string take() {
    std::string out = buffer_.str();
    buffer_.str(std::string());
    return out;
  }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

// NAME=value; nested parameters as NAME{SUB=value;SUB=value;}
inline std::string dumpParm(const Euit_Parm& p) {
  std::string out = narrow(p.getName());
  if (p.isNested()) {
    out += "{";
    for (size_t i = 0; i < p.subParmCount(); ++i) out += dumpParm(*p.getSubParm(i));
    out += "}";
  } else {
    out += "=" + narrow(p.getValue());
  }
  return out + ";";
}

inline std::string dumpParms(const Euit_ParmList& list) {
  std::string out;
  for (size_t i = 0; i < list.count(); ++i) out += dumpParm(*list.at(i));
  return out;
}

inline const char* tagTypeName(KXINT type) {
  static const char* const names[] = {"DISKCNTL", "COMMENT",  "ACTION", "OBJECT", "RELTYPE",
                                      "INSTANCE", "PROPERTY", "COMMIT", "NONE"};
  return type >= 0 && type <= 8 ? names[type] : "?";
}

// ACTION[OBJINST=MERGE;] OBJECT[TYPE=ZELSAVU;] ...
inline std::string dumpTagset(const Euit_Tagset& set) {
  std::string out;
  for (size_t i = 0; i < set.tag_count(); ++i) {
    const Euit_Tag& t = *set.tag_at(i);
    if (i) out += " ";
    out += std::string(tagTypeName(t.getType())) + "[" + dumpParms(t.getParms()) + "]";
  }
  return out;
}

// Records each commit of `reader`; can be told to fail on its n-th call.
class RecordingCommitTarget : public Euit_CommitTarget {
 public:
  explicit RecordingCommitTarget(const Euit_Tagfile& reader,
                                 std::vector<std::string>* events = nullptr)
      : reader_(reader), events_(events) {}
  void commit_checkpoint() override {
    ++calls;
    lastCommittedBefore.push_back(reader_.last_chkpid());
    if (events_) events_->push_back("commit");
    if (calls == failOnCall) {
      KXRC failure(2013, -1, KXRC::KindDatabase);
      failure.method = L"KXOdbcConnect::commit";
      throw failure;
    }
  }
  // The transaction after the commit fails to begin on the n-th call.
  void begin_next() override {
    if (++begins == failBeginOnCall) {
      KXRC failure(2013, -1, KXRC::KindDatabase);
      failure.method = L"ImportRun::begin_next";
      throw failure;
    }
  }
  // "13277 at 5: 10 10 3": each warning told, its line and tokens.
  void warn_read(const KXRC& warning, size_t line) override {
    std::string told = std::to_string(warning.code) + " at " + std::to_string(line) + ":";
    for (int i = 0; i < 3; ++i) told += " " + kx::toUtf8(warning.tokens[i]);
    warnings.push_back(told);
  }
  int calls = 0;
  int failOnCall = 0;
  int begins = 0;
  int failBeginOnCall = 0;
  std::vector<KXINT> lastCommittedBefore;
  std::vector<std::string> warnings;

 private:
  const Euit_Tagfile& reader_;
  std::vector<std::string>* events_;
};

// What a whole read gives: "tagset ..." and "commit" events in order, and
// the error that ended it (0 after the end of the file); the reader's log,
// and where it stood at the end.
struct ReadResult {
  std::vector<std::string> events;
  KXRC end;
  bool thrown = false;
  std::string stdoutText;
  std::string log;
  std::string logName;
  KXINT lastChkpid = 0;
  size_t tagLine = 0;
};

inline ReadResult readAll(const std::string& tagFile, const std::string& logDir,
                          KXINT restart = 0, int failOnCommit = 0,
                          Euit_TagsetObserver* observer = nullptr) {
  ReadResult r;
  Euit_Tagfile reader;
  RecordingCommitTarget t(reader, &r.events);
  t.failOnCall = failOnCommit;
  CoutCapture capture;
  try {
    KXRC rc = reader.init(kx::fromUtf8(tagFile), kx::fromUtf8(logDir), t);
    if (rc != 0) throw rc;
    reader.readFirst(restart, observer);
    for (;;) {
      std::unique_ptr<Euit_Tagset> set;
      rc = reader.get_next_tagset(set);
      if (rc == 13004) break;
      if (rc != 0) throw rc;
      r.events.push_back("tagset " + dumpTagset(*set));
    }
  } catch (const KXRC& e) {
    r.end = e;
    r.thrown = true;
  }
  reader.close();
  r.lastChkpid = reader.last_chkpid();
  r.tagLine = reader.tag_line();
  r.stdoutText = capture.take();
  r.logName = narrow(reader.log_file_name());
  r.log = readFile(r.logName);
  return r;
}

}  // namespace tagtest
