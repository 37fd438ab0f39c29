/*
 * Makes a new folder tree in the system's temporary directory and points KXSPATH at it until
 * destruction. The variable belongs to the whole process, so objects whose lives overlap must be
 * destroyed in reverse order, or the wrong value is restored.
 */
#include "TempInstallation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zeltest {

std::string TempInstallation::builtCatalogue() {
  const char* fromEnv = std::getenv("ZEL_BINARY_DIR");
  std::string build = fromEnv && *fromEnv ? fromEnv : ZEL_BINARY_DIR;
  return build + "/msg/ryxqel.mo";
}

TempInstallation::TempInstallation(bool withCatalogue) {
  std::string pattern = (fs::temp_directory_path() / "zel-kxspath-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  root_ = pattern;
  for (const char* dir : {"bin", "msg", "etc", "data"}) fs::create_directories(path(dir));
  if (withCatalogue) {
    if (!fs::exists(builtCatalogue()))
      throw std::runtime_error("no compiled catalogue at " + builtCatalogue());
    fs::copy_file(builtCatalogue(), path("msg/ryxqel.mo"));
  }
  // Done last: a constructor that throws gets no destructor call, so a failure above leaves
  // KXSPATH unchanged.
  if (const char* old = std::getenv("KXSPATH")) oldKxspath_ = old;
  ::setenv("KXSPATH", root_.c_str(), 1);
}

TempInstallation::~TempInstallation() {
  // An earlier value that was empty is set again as empty, not unset.
  if (oldKxspath_)
    ::setenv("KXSPATH", oldKxspath_->c_str(), 1);
  else
    ::unsetenv("KXSPATH");
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TempInstallation::path(const std::string& relative) const {
  return root_ + "/" + relative;
}

void TempInstallation::writeFile(const std::string& relative, const std::string& contents) const {
  fs::path p = path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace zeltest
