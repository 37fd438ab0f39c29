// Shared pieces of the import program's tests: tag-file text, the program
// started as a process, and reading its log and feedback file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace importtest {

// A tagset of one object with its key and properties as written.
inline std::string objinst(const std::string& keyword, const std::string& parms) {
  return ":COMMENT.------------------------------\n:ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(" +
         keyword + ")\n:INSTANCE.\n    " + parms + "\n";
}

// A relation tagset; keys as written ("NAME(A)", "USRID(u1)").
inline std::string relation(const std::string& sourceType, const std::string& sourceKey,
                            const std::string& targetType, const std::string& targetKey) {
  return ":COMMENT.------------------------------\n:ACTION.RELATION(ADD)\n"
         ":RELTYPE.TYPE(LINK) SOURCETYPE(" + sourceType + ") TARGETYPE(" + targetType +
         ")\n:INSTANCE.\n    SOURCEKEY(" + sourceKey + " )\n    TARGETKEY(" + targetKey + " )\n";
}

// Tag-file text in the layout the export writes.
class TagText {
 public:
  TagText() { text_ = ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n"; }
  TagText& object(const std::string& keyword, const std::string& name,
                  const std::string& more = std::string()) {
    text_ += objinst(keyword, "NAME(" + name + ")" + (more.empty() ? "" : "\n    " + more));
    return *this;
  }
  TagText& relation(const std::string& sourceType, const std::string& source,
                    const std::string& targetType, const std::string& target) {
    text_ += importtest::relation(sourceType, "NAME(" + source + ")", targetType,
                                  "NAME(" + target + ")");
    return *this;
  }
  TagText& checkpoint(int number) {
    text_ += ":COMMIT.CHKPID(" + std::to_string(number) + ")\n";
    return *this;
  }
  TagText& raw(const std::string& lines) {
    text_ += lines;
    return *this;
  }
  std::string str() const {
    return text_ + ":COMMENT.------------------------------\n:COMMENT. End of Tag file\n";
  }

 private:
  std::string text_;
};

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

inline bool hasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : linesOf(text))
    if (l == line) return true;
  return false;
}

inline size_t countLines(const std::string& text, const std::string& start) {
  size_t n = 0;
  for (const std::string& l : linesOf(text))
    if (l.compare(0, start.size(), start) == 0) ++n;
  return n;
}

// Whether the log tells checkpoint `n` committed, by whichever run.
inline bool tellsCommitted(const std::string& log, int n) {
  const std::string line = "Commit checkpoint " + std::to_string(n) + " is committed (run ";
  for (const std::string& l : linesOf(log))
    if (l.rfind(line, 0) == 0 && l.back() == '.') return true;
  return false;
}

// The name of the last run whose header the log holds (the "Run NAME."
// line after it); empty when there is none.
inline std::string lastRunOf(const std::string& log) {
  std::string name;
  for (const std::string& l : linesOf(log))
    if (l.rfind("Run ", 0) == 0 && l.find(" starts after ") == std::string::npos)
      name = l.substr(4, l.size() - 5);
  return name;
}

// The checkpoint that the log shows the run `name` committed last, read as
// the README tells: its last "Commit checkpoint N is committed (run NAME)."
// line; without one, the checkpoint its "Run NAME starts after commit
// checkpoint N." line names; else 0. Lines of other runs sharing the log do
// not count. Without a name, the last run's.
inline int committedCheckpoint(const std::string& log, std::string name = std::string()) {
  if (name.empty()) name = lastRunOf(log);
  int committed = 0;
  const std::string start = "Run " + name + " starts after commit checkpoint ";
  const std::string done = "Commit checkpoint ";
  const std::string by = " is committed (run " + name + ").";
  for (const std::string& l : linesOf(log)) {
    if (l.rfind(start, 0) == 0) committed = std::stoi(l.substr(start.size()));
    if (l.rfind(done, 0) == 0 && l.size() > by.size() &&
        l.compare(l.size() - by.size(), by.size(), by) == 0)
      committed = std::stoi(l.substr(done.size()));
  }
  return committed;
}

// A child process whose standard output and error go to a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
        const std::string& outputFile) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> args = argv;
    std::vector<char*> envp, argp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (std::string& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      std::FILE* out = std::fopen(outputFile.c_str(), "w");
      if (out == nullptr) ::_exit(126);
      ::dup2(fileno(out), 1);
      ::dup2(fileno(out), 2);
      ::execve(argp[0], argp.data(), envp.data());
      ::_exit(127);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit status; 128 + the signal for a process ended by one.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

// A run of a program whose log the test reads while it is written: the log
// is a pipe (a FIFO at the log's path), so the test can wait for a line,
// such as a checkpoint's commit, without timing. When the run ends a last
// line says so, so a wait never outlasts the run.
class WatchedRun {
 public:
  WatchedRun(const std::vector<std::string>& argv, const std::string& logPath,
             const std::string& outputFile) {
    ::unlink(logPath.c_str());
    // Opened for reading and writing: the open waits for no writer, and no
    // end of file comes before the line that says the run ended.
    if (::mkfifo(logPath.c_str(), 0600) == 0) fd_ = ::open(logPath.c_str(), O_RDWR | O_CLOEXEC);
    child_ = std::make_unique<Child>(argv, std::vector<std::string>{}, outputFile);
    reaper_ = std::thread([this] {
      status_ = child_->wait();
      reaped_ = true;
      const std::string end = std::string("\n") + kEnded + "\n";
      if (fd_ >= 0) (void)!::write(fd_, end.data(), end.size());
    });
  }
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;
  // A run the test left early (a failed assertion) may wait on the test's
  // own transaction: it is ended.
  ~WatchedRun() {
    if (!reaped_) ::kill(child_->pid(), SIGKILL);
    if (!ended_) (void)waitFor(kEnded);
    reaper_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads the log up to a line that starts with `start`: false when the run
  // ended first.
  bool waitFor(const std::string& start) {
    for (;;) {
      size_t eol;
      while ((eol = log_.find('\n', scanned_)) != std::string::npos) {
        const size_t lineStart = scanned_;
        const std::string line = log_.substr(lineStart, eol - lineStart);
        scanned_ = eol + 1;
        if (line == kEnded) {
          ended_ = true;
          log_.erase(lineStart);
          return start == kEnded;
        }
        if (line.compare(0, start.size(), start) == 0) return true;
      }
      if (ended_ || fd_ < 0) return false;
      char buf[4096];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      log_.append(buf, static_cast<size_t>(n));
    }
  }
  // Waits for the end of the run: its exit status (-1 when its log could
  // not be watched).
  int finish() {
    if (!ended_ && !waitFor(kEnded)) return -1;
    return status_;
  }
  // The log as read so far.
  const std::string& log() const { return log_; }

 private:
  static constexpr const char* kEnded = "<<the run has ended>>";
  std::unique_ptr<Child> child_;
  std::thread reaper_;
  int fd_ = -1;
  std::atomic<int> status_{-1};
  std::atomic<bool> reaped_{false};
  bool ended_ = false;
  std::string log_;
  size_t scanned_ = 0;
};

}  // namespace importtest
