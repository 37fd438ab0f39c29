#include "platform/KXPosixNamedObject.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace kxplat {

namespace {

constexpr const char* kDirectory = "/dev/shm";
constexpr uint32_t kMagic = 0x5A454C32;  // "ZEL2"
constexpr size_t kHeader = 64;           // keeps the payload cache-line aligned

struct Header {
  uint32_t magic;
  uint32_t kind;
  uint64_t size;
};

int lockRetrying(int fd, int op) {
  while (::flock(fd, op) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool sameFile(int fd, const std::string& path) {
  struct stat byFd {}, byPath {};
  if (::fstat(fd, &byFd) != 0 || ::stat(path.c_str(), &byPath) != 0) return false;
  return byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

}  // namespace

std::string NamedObject::pathOf(const KXSTRING& name) {
  // Names may hold any character; the file name keeps letters, digits and
  // "-_." and writes every other byte of the UTF-8 form as %XX.
  static const char hex[] = "0123456789ABCDEF";
  std::string file = "zel2.";
  for (unsigned char c : kx::toUtf8(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.') {
      file.push_back(static_cast<char>(c));
    } else {
      file.push_back('%');
      file.push_back(hex[c >> 4]);
      file.push_back(hex[c & 15]);
    }
  }
  return std::string(kDirectory) + "/" + file;
}

int NamedObject::open(const KXSTRING& name, Kind kind, size_t size,
                      const std::function<int(void*)>& init, bool readOnly) {
  close();
  std::string path = pathOf(name);
  if (path.size() - std::string(kDirectory).size() - 1 > NAME_MAX) return ENAMETOOLONG;
  readOnly_ = readOnly;
  // A name can vanish between our open and our lock when its last holder
  // closes at that moment; then we start over.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int rc = openExisting(path, kind, size);
    if (rc == 0) {
      path_ = path;
      return 0;
    }
    if (rc == EAGAIN) continue;
    if (rc != ENOENT || readOnly) return rc;
    rc = createNew(path, kind, size, init);
    if (rc == 0) {
      path_ = path;
      return 0;
    }
    if (rc != EEXIST) return rc;
  }
  return EAGAIN;
}

int NamedObject::openExisting(const std::string& path, Kind kind, size_t size) {
  int fd = ::open(path.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  int rc = lockRetrying(fd, LOCK_SH);
  if (rc != 0) {
    ::close(fd);
    return rc;
  }
  if (!sameFile(fd, path)) {  // removed by its last holder meanwhile
    ::close(fd);
    return EAGAIN;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(kHeader + size)) {
    ::close(fd);
    return EEXIST;  // some other object owns the name
  }
  int prot = readOnly_ ? PROT_READ : (PROT_READ | PROT_WRITE);
  void* map = ::mmap(nullptr, kHeader + size, prot, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    rc = errno;
    ::close(fd);
    return rc;
  }
  const auto* header = static_cast<const Header*>(map);
  if (header->magic != kMagic || header->kind != kind || header->size != size) {
    ::munmap(map, kHeader + size);
    ::close(fd);
    return EEXIST;
  }
  fd_ = fd;
  map_ = map;
  mapSize_ = kHeader + size;
  payload_ = static_cast<char*>(map) + kHeader;
  return 0;
}

int NamedObject::createNew(const std::string& path, Kind kind, size_t size,
                           const std::function<int(void*)>& init) {
  // The block is prepared under a private name and linked into place, so
  // nobody sees it half made.
  static std::atomic<unsigned> counter{0};
  char tmp[128];
  std::snprintf(tmp, sizeof tmp, "%s/zel2.tmp.%ld.%u", kDirectory, static_cast<long>(::getpid()),
                counter.fetch_add(1));
  int fd = ::open(tmp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int rc = 0;
  void* map = MAP_FAILED;
  if (::ftruncate(fd, static_cast<off_t>(kHeader + size)) != 0) {
    rc = errno;
  } else {
    map = ::mmap(nullptr, kHeader + size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) rc = errno;
  }
  if (rc == 0) {
    auto* header = static_cast<Header*>(map);
    header->magic = kMagic;
    header->kind = kind;
    header->size = size;
    rc = init ? init(static_cast<char*>(map) + kHeader) : 0;
  }
  if (rc == 0) rc = lockRetrying(fd, LOCK_SH);
  if (rc == 0 && ::link(tmp, path.c_str()) != 0) rc = errno;
  ::unlink(tmp);
  if (rc != 0) {
    if (map != MAP_FAILED) ::munmap(map, kHeader + size);
    ::close(fd);
    return rc;
  }
  fd_ = fd;
  map_ = map;
  mapSize_ = kHeader + size;
  payload_ = static_cast<char*>(map) + kHeader;
  return 0;
}

void NamedObject::close() {
  if (map_) ::munmap(map_, mapSize_);
  if (fd_ >= 0) {
    // Whoever gets the lock alone is the last holder and removes the name,
    // unless the name already belongs to a newer block.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && sameFile(fd_, path_)) ::unlink(path_.c_str());
    ::close(fd_);
  }
  fd_ = -1;
  map_ = nullptr;
  mapSize_ = 0;
  payload_ = nullptr;
  path_.clear();
}

}  // namespace kxplat
