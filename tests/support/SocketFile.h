// A file of the test's own folder that is no regular file, FIFO or
// folder: a Unix-domain socket bound there and closed again (the name
// stays). It stands in for a device, which tests never reach for.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace zeltest {

// False when the socket cannot be made (a name too long for it, say).
inline bool makeSocketFile(const std::string& path) {
  sockaddr_un at{};
  if (path.size() >= sizeof at.sun_path) return false;
  at.sun_family = AF_UNIX;
  std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
  ::close(fd);
  return bound;
}

}  // namespace zeltest
