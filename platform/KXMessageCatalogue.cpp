/*
 * Parses message catalogues into a map from msgid to text and answers lookups by path from a
 * process-wide cache. lookupMessage compares a fresh stat with the one stored beside the cached
 * catalogue and calls load, which hands the bytes to parse, only when they differ. One mutex
 * guards the cache, including the reading of a file. systemMessage stands apart and asks the C
 * library instead.
 */
#include "platform/KXMessageCatalogue.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace kxplat {

namespace {

constexpr uint32_t kMagic = 0x950412DEu;
constexpr uint32_t kMagicSwapped = 0xDE120495u;

uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

int MessageCatalogue::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno ? errno : ENOENT;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return EIO;
  return parse(bytes);
}

int MessageCatalogue::parse(const std::string& bytes) {
  texts_.clear();
  const size_t total = bytes.size();
  bool swapped = false;
  auto word = [&](size_t at, uint32_t& out) {
    // The first test keeps total - at from wrapping below zero. memcpy is used because the file
    // may place a word at an unaligned offset.
    if (at > total || total - at < 4) return false;
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    out = swapped ? swap32(v) : v;
    return true;
  };
  uint32_t magic = 0, revision = 0, count = 0, originals = 0, translations = 0;
  if (!word(0, magic)) return EINVAL;
  if (magic == kMagicSwapped) {
    swapped = true;
  } else if (magic != kMagic) {
    return EINVAL;
  }
  if (!word(4, revision) || !word(8, count) || !word(12, originals) || !word(16, translations))
    return EINVAL;
  if ((revision >> 16) > 1) return EINVAL;  // a major revision we do not know
  // Each table entry is (length, offset); every string must lie in the file
  // and be followed by its NUL.
  auto entryText = [&](uint32_t table, uint32_t i, std::string& out) {
    uint32_t length = 0, offset = 0;
    size_t entry = static_cast<size_t>(table) + static_cast<size_t>(i) * 8;
    if (!word(entry, length) || !word(entry + 4, offset)) return false;
    // Demands length + 1 bytes from offset, the last being the NUL. With total 100 and offset 90,
    // length 9 passes if byte 99 is NUL, while length 10 is refused.
    if (offset > total || total - offset <= length || bytes[offset + length] != '\0') return false;
    out.assign(bytes, offset, length);
    return true;
  };
  for (uint32_t i = 0; i < count; ++i) {
    std::string id, text;
    if (!entryText(originals, i, id) || !entryText(translations, i, text)) {
      texts_.clear();
      return EINVAL;
    }
    // Plural entries hold their forms NUL-separated; the first one serves.
    text.resize(std::strlen(text.c_str()));
    id.resize(std::strlen(id.c_str()));
    // emplace keeps the first text when an id occurs twice.
    texts_.emplace(std::move(id), std::move(text));
  }
  return 0;
}

const std::string* MessageCatalogue::find(const std::string& id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? nullptr : &it->second;
}

int lookupMessage(const std::string& path, const std::string& id, std::string& text) {
  struct Cached {
    struct timespec modified {};
    // No file has size -1, so a new entry always loads on its first lookup.
    off_t size = -1;
    ino_t inode = 0;
    int error = 0;
    MessageCatalogue catalogue;
  };
  static std::mutex guard;
  static std::map<std::string, Cached> cache;

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  std::lock_guard<std::mutex> hold(guard);
  Cached& c = cache[path];
  if (c.size != st.st_size || c.inode != st.st_ino || c.modified.tv_sec != st.st_mtim.tv_sec ||
      c.modified.tv_nsec != st.st_mtim.tv_nsec) {
    // The stamp stored below was taken before this read, so a file changed in between differs
    // again at the next lookup. An error is cached too: a malformed file is not read again until
    // it changes.
    c.error = c.catalogue.load(path);
    c.size = st.st_size;
    c.inode = st.st_ino;
    c.modified = st.st_mtim;
  }
  if (c.error != 0) return c.error;
  const std::string* found = c.catalogue.find(id);
  if (!found) return ENOMSG;
  // Copied while the lock is held, because a later reload clears the map that found points into.
  text = *found;
  return 0;
}

bool systemMessage(int number, std::string& text) {
  // Only numbers that have a name are known to the system; strerror_r
  // would invent "Unknown error" for the others.
  if (!::strerrorname_np(number)) return false;
  char buffer[512];
  // The GNU strerror_r may return a static string and leave buffer untouched, so only its result
  // counts.
  text = ::strerror_r(number, buffer, sizeof buffer);
  return true;
}

}  // namespace kxplat
