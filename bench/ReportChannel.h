// The report channel of a measured run (zelbench --child): the parent names
// it on the child's command line, and it must be a pipe. A descriptor taken
// for granted may be anything the child inherited: a database file, a
// server connection.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace bench {

// The descriptor named by "--report-fd N" among argv[first..argc), when it
// is open and a pipe; -1 otherwise (no such option, not a number, standard
// input, output or error, or not a pipe).
inline int childReportChannel(int argc, char** argv, int first) {
  const char* value = nullptr;
  for (int i = first; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--report-fd") == 0) value = argv[i + 1];
  if (value == nullptr) return -1;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || fd < 3 || fd > 1023) return -1;
  struct stat st {};
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
  return static_cast<int>(fd);
}

}  // namespace bench
