// A block of shared memory that every process of the machine reaches by
// name, our stand-in for named kernel objects. The block lives while some
// process has it open: each holder keeps a shared lock on its file, and the
// last one to close removes the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/KXTypes.h"

namespace kxplat {

class NamedObject {
 public:
  // What a block holds; opening a name of another kind fails with EEXIST.
  enum Kind : uint32_t { Mutex = 1, Event = 2 };

  NamedObject() = default;
  ~NamedObject() { close(); }
  NamedObject(const NamedObject&) = delete;
  NamedObject& operator=(const NamedObject&) = delete;

  // Opens the block of that name, or creates it with `size` payload bytes
  // that `init` prepares before any other process can see them. Returns 0 or
  // an errno value. With readOnly the block is only opened, never created.
  int open(const KXSTRING& name, Kind kind, size_t size, const std::function<int(void*)>& init,
           bool readOnly = false);
  void close();

  void* payload() const { return payload_; }
  bool readOnly() const { return readOnly_; }

  // Where a name lives in the file system (for diagnostics and tests).
  static std::string pathOf(const KXSTRING& name);

 private:
  int openExisting(const std::string& path, Kind kind, size_t size);
  int createNew(const std::string& path, Kind kind, size_t size,
                const std::function<int(void*)>& init);

  int fd_ = -1;
  void* map_ = nullptr;
  size_t mapSize_ = 0;
  void* payload_ = nullptr;
  bool readOnly_ = false;
  std::string path_;
};

}  // namespace kxplat
