// A temporary installation tree for tests: $KXSPATH points at it while the
// object lives, with msg/ryxqel.mo from this build and empty bin/, etc/ and
// data/ folders. The tree is removed and KXSPATH restored on destruction.
#pragma once

#include <optional>
#include <string>

namespace zeltest {

class TempInstallation {
 public:
  explicit TempInstallation(bool withCatalogue = true);
  ~TempInstallation();
  TempInstallation(const TempInstallation&) = delete;
  TempInstallation& operator=(const TempInstallation&) = delete;

  const std::string& root() const { return root_; }
  // root() + "/" + relative
  std::string path(const std::string& relative) const;
  // Writes a file below the tree (folders are made as needed).
  void writeFile(const std::string& relative, const std::string& contents) const;

  // The compiled catalogue of the build.
  static std::string builtCatalogue();

 private:
  std::string root_;
  std::optional<std::string> oldKxspath_;
};

}  // namespace zeltest
