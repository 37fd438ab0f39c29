// The syncs and renames that code under test makes, recorded through the
// platform's observer, and what they must be for a file to outlast a
// power loss.
#pragma once

#include <string>
#include <vector>

#include "platform/KXDurableFiles.h"

namespace zeltest {

class FileSteps {
 public:
  FileSteps() {
    kx::observeFileSteps([this](const kx::FileStep& step) { steps_.push_back(step); });
  }
  ~FileSteps() { kx::observeFileSteps({}); }
  FileSteps(const FileSteps&) = delete;
  FileSteps& operator=(const FileSteps&) = delete;

  // The names given their final names, in order.
  std::vector<std::string> renamedTo() const {
    std::vector<std::string> names;
    for (const kx::FileStep& s : steps_)
      if (s.kind == kx::FileStep::Rename) names.push_back(s.to);
    return names;
  }

  // Empty when every file renamed was synced (alone, or by a sync of its
  // file system) before its rename and its folder was synced after the
  // rename; else what was not.
  std::string fault() const {
    for (size_t i = 0; i < steps_.size(); ++i) {
      const kx::FileStep& rename = steps_[i];
      if (rename.kind != kx::FileStep::Rename) continue;
      bool synced = false;
      for (size_t j = 0; j < i; ++j)
        synced = synced || steps_[j].kind == kx::FileStep::SyncFileSystem ||
                 (steps_[j].kind == kx::FileStep::Sync && steps_[j].name == rename.name);
      if (!synced) return rename.name + " renamed unsynced";
      const std::string folder = rename.to.substr(0, rename.to.rfind('/'));
      bool folderSynced = false;
      for (size_t j = i + 1; j < steps_.size(); ++j)
        folderSynced = folderSynced ||
                       (steps_[j].kind == kx::FileStep::SyncFolder && steps_[j].name == folder);
      if (!folderSynced) return "folder of " + rename.to + " not synced after its rename";
    }
    return std::string();
  }

 private:
  std::vector<kx::FileStep> steps_;
};

}  // namespace zeltest
