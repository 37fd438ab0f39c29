#include "tag/RUNFILES.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/KXDurableFiles.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "runtime/KXStop.h"
#include "tag/TAGPARMS.h"

namespace {

const KXSTRING kSource = L"RUNFILES";

const char kNoReader[] = "it is a FIFO that no program reads";

KXRC runFilesError(KXINT code, const KXSTRING& source, const KXSTRING& method) {
  KXRC rc;
  set_import_error(rc, code, source, method);
  return rc;
}

// `code` (the caller's "cannot be opened" message) for `name`, `why` its
// cause.
KXRC notOpened(KXINT code, const KXSTRING& source, const KXSTRING& method, const std::string& name,
               const std::string& why) {
  KXRC rc = runFilesError(code, source, method);
  rc.tokens[0] = kx::fromUtf8(name);
  rc.nativeText = kx::fromUtf8(why);
  return rc;
}

// Opens `stream` on the very file `fd` is open on (without /proc, on the
// name); `fd` is closed. Empty, or the system's text for the failure.
template <class Stream>
std::string openThrough(int fd, const std::string& name, Stream& stream, std::ios::openmode mode) {
  stream.clear();
  stream.open("/proc/self/fd/" + std::to_string(fd), mode);
  if (!stream.is_open()) {
    stream.clear();
    stream.open(name, mode);
  }
  const int openError = errno;
  ::close(fd);
  return stream.is_open() ? std::string() : std::strerror(openError);
}

}  // namespace

namespace {

// The absolute name that `name` leads to, links followed; for a file that
// does not exist yet, the name it would be made under (the folder's
// resolved name and the last part, a dangling link's target followed).
// Empty when the folder cannot be found either.
std::string resolvedName(std::string name) {
  for (int links = 0; links < 40; ++links) {
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      std::string resolved = real;
      std::free(real);
      return resolved;
    }
    const size_t slash = name.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                   : name.substr(0, slash);
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
    if (n > 0) {
      // A link to a file not made yet: written through, it makes its target.
      const std::string to(target, static_cast<size_t>(n));
      name = to[0] == '/' ? to : folder + "/" + to;
      continue;
    }
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr || last.empty() || last == "." || last == "..") {
      std::free(real);
      return std::string();
    }
    std::string resolved = real;
    std::free(real);
    return (resolved == "/" ? resolved : resolved + "/") + last;
  }
  return std::string();
}

}  // namespace

namespace {

// `text` as the whole of the file `path`: 0 or errno. A reader finds the
// file as it was or as it is now, never empty or in part, also after a
// power loss: the text goes to a new file beside it (beside the file a
// link leads to: the link stays), which is synced and renamed over it, and
// the folder is synced. A device, or anything else not a regular file, is
// written in place.
int replaceWhole(const std::string& path, const std::string& text) {
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  const std::string target = exists && !S_ISREG(old.st_mode) ? std::string() : resolvedName(path);
  if (target.empty()) {
    // A FIFO without a reader fails at once rather than holding the run;
    // the write itself then blocks as on any device.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return errno;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    int error = kx::writeAll(fd, text.data(), text.size());
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
  }
  const size_t slash = target.rfind('/');
  const std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + "." +
                           std::to_string(::getpid()) + ".new";
  (void)::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  // The file keeps the permissions it had.
  if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  if (error == 0) error = kx::writeAll(fd, text.data(), text.size());
  if (error == 0) error = kx::syncFile(fd, temp);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = kx::renameFile(temp, target);
  if (error != 0) {
    (void)::unlink(temp.c_str());
    return error;
  }
  return kx::syncFolderOf(target);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa;
  struct stat sb;
  const bool aExists = ::stat(a.c_str(), &sa) == 0;
  const bool bExists = ::stat(b.c_str(), &sb) == 0;
  if (aExists && bExists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // One is not made yet (a run's first log): the names they lead to tell.
  if (aExists != bExists) return false;
  const std::string ra = resolvedName(a);
  return !ra.empty() && ra == resolvedName(b);
}

KXRC open_regular_file(const std::string& name, std::ifstream& in, KXINT code,
                       const KXSTRING& source, const KXSTRING& method) {
  auto refused = [&](const std::string& why) { return notOpened(code, source, method, name, why); };
  // Looked at through what is opened, so that no other file takes its
  // place between the look and the open; O_NONBLOCK keeps a FIFO from
  // waiting for a writer.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refused(std::strerror(errno));
  struct stat st {};
  const bool looked = ::fstat(fd, &st) == 0;
  const int error = errno;
  if (!looked || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refused(!looked                                    ? std::strerror(error)
                   : S_ISDIR(st.st_mode)                       ? std::strerror(EISDIR)
                   : S_ISFIFO(st.st_mode)                      ? "it is a FIFO"
                   : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device"
                                                                : "it is not a regular file");
  }
  // The stream opens the very file looked at.
  const std::string failed = openThrough(fd, name, in, std::ios::in | std::ios::binary);
  return failed.empty() ? KXRC() : refused(failed);
}

KXRC open_append_file(const std::string& name, std::ofstream& out, KXINT code,
                      const KXSTRING& source, const KXSTRING& method) {
  auto refused = [&](const std::string& why) { return notOpened(code, source, method, name, why); };
  // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) where a
  // plain open would wait for one for ever.
  const int fd =
      ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return refused(errno == ENXIO ? kNoReader : std::strerror(errno));
  const std::string failed =
      openThrough(fd, name, out, std::ios::out | std::ios::app | std::ios::binary);
  return failed.empty() ? KXRC() : refused(failed);
}

KXRC file_write_error(const std::string& name, int error, const KXSTRING& source,
                      const KXSTRING& method) {
  KXRC rc = runFilesError(kFileNotWritten, source, method);
  rc.tokens[0] = kx::fromUtf8(name);
  rc.tokens[1] = kx::fromUtf8(error != 0 ? std::strerror(error) : "the write was not completed");
  rc.nativeCode = error;
  return rc;
}

KXRC same_file_error(const KXSTRING& what, const std::string& name, const KXSTRING& other,
                     const KXSTRING& source, const KXSTRING& method) {
  KXRC rc = runFilesError(kSameFile, source, method);
  rc.tokens[0] = what;
  rc.tokens[1] = kx::fromUtf8(name);
  rc.tokens[2] = other;
  return rc;
}

KXRC stop_requested(const KXSTRING& source, const KXSTRING& method) {
  const int signal = kx::stopSignal();
  if (signal == 0) return KXRC();
  KXRC rc = runFilesError(kRunStopped, source, method);
  rc.tokens[0] = kx::fromUtf8(kx::stopSignalName(signal));
  rc.nativeCode = signal;
  return rc;
}

KXSTRING feedback_option(int argc, char** argv, int first) {
  KXSTRING name;
  for (int i = first; i < argc; ++i)
    if (::strncasecmp(argv[i], "feedback=", 9) == 0) name = kx::fromUtf8(argv[i] + 9);
  return name;
}

KXSTRING run_message_text(KXResolveMessage& resolver, const KXRC& rc) {
  return resolver.shownText(rc);
}

std::vector<std::string> feedback_lines(const std::string& file, const std::string& log,
                                        const KXRC& result, KXResolveMessage& resolver,
                                        bool withMessage, const KXINT* checkpoint,
                                        const KXSTRING* text) {
  // Whatever a field holds, it stays on its line.
  auto field = [](const std::string& value) {
    return kx::toUtf8(kx::escapeControls(kx::fromUtf8(value)));
  };
  std::vector<std::string> lines = {
      ":FILE." + field(file), ":LOG." + field(log),
      ":RC." + std::to_string(result.code) + "/" + std::to_string(result.nativeCode)};
  if (withMessage || checkpoint != nullptr || result.code != 0)
    lines.push_back(":MESSAGE." + kx::toUtf8(kx::escapeControls(
                                      text != nullptr ? *text : run_message_text(resolver, result))));
  if (checkpoint != nullptr) lines.push_back(":CHKPID." + std::to_string(*checkpoint));
  return lines;
}

KXRC write_feedback_file(const KXSTRING& name, const std::vector<std::string>& lines,
                         const KeptFiles& keep) {
  if (name.empty()) return KXRC();
  const std::string path = kx::toUtf8(name);
  const KXSTRING method = L"write_feedback_file";
  for (const auto& [kept, what] : keep)
    if (same_file(path, kept)) return same_file_error(L"feedback", path, what, kSource, method);
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  const int error = replaceWhole(path, text);
  if (error != 0) {
    KXRC rc = file_write_error(path, error, kSource, method);
    struct stat st {};
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      rc.tokens[1] = kx::fromUtf8(kNoReader);
    return rc;
  }
  return KXRC();
}

KXRC begin_feedback_file(const KXSTRING& name, const std::string& file, const std::string& log,
                         const KeptFiles& keep, KXResolveMessage& resolver) {
  const KXRC notEnded = runFilesError(kRunNotEnded, kSource, L"begin_feedback_file");
  return write_feedback_file(name, feedback_lines(file, log, notEnded, resolver), keep);
}
