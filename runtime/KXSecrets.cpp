#include "runtime/KXSecrets.h"

#include <fcntl.h>
#include <string.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/KXRC.h"

namespace kx {

namespace {

const wchar_t kMask[] = L"********";

// Wipes every block it gives back, so that a buffer that a string or a
// vector outgrows or drops leaves no copy of a secret behind.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept {
    ::explicit_bzero(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const WipingAllocator<U>&) const noexcept { return false; }
};

// The whole buffer of a string, past its length too, and the characters a
// short string keeps inside the string object itself.
template <class S>
void wipe(S& s) {
  ::explicit_bzero(s.data(), (s.capacity() + 1) * sizeof(typename S::value_type));
  s.clear();
}

// A text that may hold a secret: wiped when it goes, wherever it lives.
template <class Char>
class Wiped : public std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>> {
  using Base = std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>>;

 public:
  using Base::Base;
  Wiped() = default;
  Wiped(const Wiped&) = default;
  Wiped& operator=(const Wiped& other) {
    if (this != &other) {
      wipe(static_cast<Base&>(*this));
      Base::operator=(other);
    }
    return *this;
  }
  ~Wiped() { wipe(static_cast<Base&>(*this)); }
};

using SecretText = Wiped<wchar_t>;
using SecretBytes = Wiped<char>;
using SecretList = std::vector<SecretText, WipingAllocator<SecretText>>;

struct Registry {
  std::mutex lock;
  SecretList secrets;  // longest first, so that no shorter one breaks a longer one up
};

// Never destroyed: error records made while other static objects are torn
// down are still masked; the secrets themselves are wiped at exit.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Registered while the runtime's objects are initialised, before main, so
// the wipe runs after the destruction of every object made later.
[[maybe_unused]] const int kWipeAtExit = std::atexit([] { forgetSecrets(); });

// Letters, digits, combining marks and the underscore make up words,
// whatever the process locale.
bool wordCharacter(wchar_t c) {
  const auto u = static_cast<UChar32>(c);
  if (u < 0 || u > 0x10FFFF) return false;
  return c == L'_' || u_isalnum(u) || (U_GET_GC_MASK(u) & U_GC_M_MASK) != 0;
}

// The free-text rule for one secret (see KXSecrets.h).
void maskInside(SecretText& text, const SecretText& secret) {
  if (secret.empty() || text.size() < secret.size()) return;
  const bool anywhere = secret.size() >= kMaskAnywhereLength;
  SecretText out;
  size_t from = 0;
  bool masked = false;
  for (size_t at = text.find(secret); at != SecretText::npos; at = text.find(secret, at + 1)) {
    if (at < from) continue;  // overlaps an occurrence already masked
    const size_t end = at + secret.size();
    if (!anywhere && ((at > 0 && wordCharacter(text[at - 1])) ||
                      (end < text.size() && wordCharacter(text[end]))))
      continue;
    if (!masked) out.reserve(text.size() + sizeof kMask / sizeof kMask[0]);
    out.append(text, from, at - from);
    out.append(kMask);
    from = end;
    masked = true;
  }
  if (!masked) return;
  out.append(text, from, SecretText::npos);
  text.swap(out);  // `out` wipes the unmasked text as it goes
}

KXSTRING plain(const SecretText& text) { return KXSTRING(text.begin(), text.end()); }

// The command-line rule over arguments that may hold secrets.
KXSTRING maskArgumentList(const SecretList& arguments) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  SecretText line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += L' ';
    bool whole = false;
    for (const SecretText& secret : r.secrets)
      if (arguments[i] == secret) whole = true;
    if (whole) {
      line += kMask;
      continue;
    }
    SecretText argument = arguments[i];
    for (const SecretText& secret : r.secrets) maskInside(argument, secret);
    line += argument;
  }
  return plain(line);
}

// The arguments of this process, read anew each time (a program may have
// overwritten its own arguments since it started).
SecretList readArguments() {
  SecretList arguments;
  SecretBytes raw;
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return arguments;
  char chunk[512];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(chunk, static_cast<size_t>(n));
  }
  ::explicit_bzero(chunk, sizeof chunk);
  ::close(fd);
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  if (raw.empty()) return arguments;
  size_t start = 0;
  for (;;) {
    size_t end = raw.find('\0', start);
    if (end == SecretBytes::npos) end = raw.size();
    KXSTRING decoded = fromUtf8(raw.data() + start, end - start);
    arguments.emplace_back(decoded.begin(), decoded.end());
    wipe(decoded);
    if (end == raw.size()) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace

void registerSecret(const KXSTRING& secret) {
  if (secret.empty()) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  SecretText copy(secret.begin(), secret.end());
  for (const SecretText& known : r.secrets)
    if (known == copy) return;
  auto at = std::find_if(r.secrets.begin(), r.secrets.end(),
                         [&](const SecretText& known) { return known.size() < copy.size(); });
  r.secrets.insert(at, copy);
}

void forgetSecrets() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  SecretList none;
  r.secrets.swap(none);  // `none` wipes every secret and the list's buffer
}

KXSTRING maskedCommandLine() { return maskArgumentList(readArguments()); }

KXSTRING commandLine() {
  const SecretList arguments = readArguments();
  KXSTRING line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += L' ';
    line.append(arguments[i].begin(), arguments[i].end());
  }
  return line;
}

KXSTRING maskArguments(const std::vector<KXSTRING>& arguments) {
  SecretList copies;
  copies.reserve(arguments.size());
  for (const KXSTRING& a : arguments) copies.emplace_back(a.begin(), a.end());
  return maskArgumentList(copies);
}

KXSTRING maskText(const KXSTRING& text) {
  SecretText work(text.begin(), text.end());
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const SecretText& secret : r.secrets) maskInside(work, secret);
  return plain(work);
}

}  // namespace kx
