// Our reader of GNU message catalogues (.mo files). Texts are looked up by
// their exact msgid; the catalogue's header entry and plural forms are not
// needed. The locale plays no part.
#pragma once

#include <string>
#include <unordered_map>

namespace kxplat {

class MessageCatalogue {
 public:
  // Reads the whole file. Returns 0, an errno value of the failed read, or
  // EINVAL for a file that is not a well-formed catalogue.
  int load(const std::string& path);
  // Parses catalogue bytes already in memory; 0 or EINVAL.
  int parse(const std::string& bytes);

  // The text of msgid `id`, or null.
  const std::string* find(const std::string& id) const;
  size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<std::string, std::string> texts_;
};

// The text of `id` in the catalogue at `path`. The catalogue is read on first
// use and again when the file changes. Returns 0 when found, ENOMSG when the
// catalogue lacks the id, or the error of reading the catalogue (ENOENT: no
// such file).
int lookupMessage(const std::string& path, const std::string& id, std::string& text);

// The operating system's text for an errno value; false for a number the
// system does not know.
bool systemMessage(int number, std::string& text);

}  // namespace kxplat
