#include "runtime/KXSecrets.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <string.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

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

struct ViewHash {
  size_t operator()(const SecretText& s) const noexcept {
    return std::hash<std::wstring_view>()(std::wstring_view(s.data(), s.size()));
  }
};

// Secrets are found by looking up each piece of a text of a secret's length:
// the cost does not grow with the number of secrets.
struct Registry {
  std::mutex lock;
  // Node-based: the views below point into the nodes, which never move.
  std::unordered_set<SecretText, ViewHash> secrets;
  std::unordered_set<std::wstring_view> views;
  std::map<size_t, size_t, std::greater<size_t>> lengths;  // length -> secrets, longest first
  std::unordered_set<wchar_t> firsts;                       // first characters of secrets
  int takenArgument = -1;  // the own argument overwritten by takeSecretArgument
  const wchar_t* taken = nullptr;  // its registered text, until forgetTakenSecret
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

// The free-text rule for every registered secret (see KXSecrets.h), with
// the registry locked: at each position the longest secret that may be
// masked there; occurrences that overlap become one mask.
// Writes `text` with every registered secret masked into `out` and returns
// true; returns false, and leaves `out` alone, when nothing is masked (most
// texts: they are then not copied at all).
bool maskInto(const Registry& r, std::wstring_view text, SecretText& out) {
  if (r.secrets.empty() || text.empty()) return false;
  const size_t n = text.size();
  size_t from = 0;     // first character not yet copied
  size_t maskEnd = 0;  // end of the mask being built
  bool masking = false;
  bool masked = false;
  for (size_t at = 0; at < n; ++at) {
    if (r.firsts.count(text[at]) == 0) continue;
    for (const auto& length : r.lengths) {
      const size_t len = length.first;
      if (len > n - at) continue;
      if (r.views.count(std::wstring_view(text.data() + at, len)) == 0) continue;
      const size_t end = at + len;
      if (len < kMaskAnywhereLength && ((at > 0 && wordCharacter(text[at - 1])) ||
                                        (end < n && wordCharacter(text[end]))))
        continue;
      if (!masked) {
        out.clear();
        out.reserve(n + sizeof kMask / sizeof kMask[0]);
      }
      masked = true;
      if (masking && at < maskEnd) {
        maskEnd = std::max(maskEnd, end);
      } else {
        if (masking) {
          out.append(kMask);
          from = maskEnd;
        }
        out.append(text.data() + from, at - from);
        masking = true;
        maskEnd = end;
      }
      break;
    }
  }
  if (!masked) return false;
  out.append(kMask);
  out.append(text.data() + maskEnd, n - maskEnd);
  return true;
}

void maskInside(const Registry& r, SecretText& text) {
  SecretText out;
  if (maskInto(r, std::wstring_view(text.data(), text.size()), out))
    text.swap(out);  // `out` wipes the unmasked text as it goes
}

KXSTRING plain(const SecretText& text) { return KXSTRING(text.begin(), text.end()); }

// The command-line rule over arguments that may hold secrets; `own` when
// they are this process's arguments.
KXSTRING maskArgumentList(const SecretList& arguments, bool own) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  SecretText line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += L' ';
    const bool taken = own && r.takenArgument >= 0 && i == static_cast<size_t>(r.takenArgument);
    if (taken || r.views.count(std::wstring_view(arguments[i].data(), arguments[i].size())) != 0) {
      line += kMask;
      continue;
    }
    SecretText argument = arguments[i];
    maskInside(r, argument);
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
  if (r.views.count(std::wstring_view(secret)) != 0) return;
  const auto stored = r.secrets.emplace(secret.begin(), secret.end()).first;
  r.views.emplace(stored->data(), stored->size());
  ++r.lengths[stored->size()];
  r.firsts.insert((*stored)[0]);
}

void keepOutOfCoreFiles() {
  const rlimit none{0, 0};
  (void)::setrlimit(RLIMIT_CORE, &none);
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void wipeText(KXSTRING& text) {
  if (!text.empty()) explicit_bzero(&text[0], text.size() * sizeof(wchar_t));
  text.clear();
}

void forgetTakenSecret() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto at = r.secrets.begin();
  while (at != r.secrets.end() && at->data() != r.taken) ++at;
  if (r.taken != nullptr && at != r.secrets.end()) {
    r.views.erase(std::wstring_view(at->data(), at->size()));
    if (--r.lengths[at->size()] == 0) r.lengths.erase(at->size());
    r.secrets.erase(at);  // wipes itself
    // The first characters stand for every secret left.
    r.firsts.clear();
    for (const SecretText& secret : r.secrets) r.firsts.insert(secret[0]);
  }
  r.taken = nullptr;
}

void forgetSecrets() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.views.clear();
  r.lengths.clear();
  r.firsts.clear();
  r.secrets.clear();  // every secret wipes itself
  r.secrets.rehash(0);
  r.taken = nullptr;
  r.takenArgument = -1;
}

KXSTRING maskedCommandLine() { return maskArgumentList(readArguments(), true); }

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
  return maskArgumentList(copies, false);
}

KXSTRING maskText(const KXSTRING& text) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  // Read where it is: a text without secrets is copied once, and one with
  // secrets only into wiped memory until they are masked.
  SecretText out;
  if (!maskInto(r, std::wstring_view(text.data(), text.size()), out)) return text;
  return plain(out);
}

KXSTRING maskText(KXSTRING&& text) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  SecretText out;
  if (!maskInto(r, std::wstring_view(text.data(), text.size()), out)) return std::move(text);
  return plain(out);
}

KXSTRING takeSecretArgument(int argc, char** argv, int index) {
  if (index < 0 || index >= argc || argv[index] == nullptr) return KXSTRING();
  char* argument = argv[index];
  const size_t length = std::strlen(argument);
  KXSTRING secret = fromUtf8(argument, length);
  registerSecret(secret);
  // The same length, so that the arguments after it stay where they are.
  std::memset(argument, 'x', length);
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.takenArgument = index;
  const auto at = r.secrets.find(SecretText(secret.begin(), secret.end()));
  r.taken = at == r.secrets.end() ? nullptr : at->data();
  return secret;
}

namespace {

bool asciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

}  // namespace

bool namesPassword(const KXSTRING& key) {
  size_t end = key.size();
  while (end > 0 && !asciiLetter(key[end - 1])) --end;
  size_t begin = end;
  // Every ending below ends in D: most names are told by their last letter.
  if (end == 0 || (key[end - 1] != L'D' && key[end - 1] != L'd')) return false;
  while (begin > 0 && asciiLetter(key[begin - 1])) --begin;
  // The last word's ending, compared in upper case where it is (the word is
  // ASCII letters only): no copy for every parameter name.
  for (const char* ending : {"PWD", "PASSWD", "PASSWORD"}) {
    const size_t e = std::strlen(ending);
    if (end - begin < e) continue;
    bool same = true;
    for (size_t i = 0; i < e && same; ++i) {
      wchar_t c = key[end - e + i];
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
      same = c == static_cast<wchar_t>(ending[i]);
    }
    if (same) return true;
  }
  return false;
}

namespace {

// A password part: its key [keyBegin, the "=") and its value [begin, end).
struct SecretPart {
  size_t keyBegin, begin, end;
};

std::vector<SecretPart> secretParts(const KXSTRING& text) {
  std::vector<SecretPart> spans;
  size_t p = 0;  // where the next key may begin
  // The first ";" at or after a position, found once for every position
  // before it: a text of many "=" and no ";" is read once, not once per "=".
  size_t semiAfter = 0;
  size_t nextSemi = KXSTRING::npos;
  auto semicolonFrom = [&](size_t from) {
    if (from < semiAfter && (nextSemi == KXSTRING::npos || nextSemi >= from)) return nextSemi;
    nextSemi = text.find(L';', from);
    semiAfter = nextSemi == KXSTRING::npos ? text.size() + 1 : nextSemi + 1;
    return nextSemi;
  };
  while (p < text.size()) {
    const size_t eq = text.find(L'=', p);
    if (eq == KXSTRING::npos) break;
    // The key begins after the last ";" before the "=", looked for back to
    // p only.
    size_t keyStart = eq;
    while (keyStart > p && text[keyStart - 1] != L';') --keyStart;
    const size_t v = eq + 1;
    const bool braced = v < text.size() && text[v] == L'{';
    size_t valueEnd = v;
    if (braced) {
      ++valueEnd;
      while (valueEnd < text.size()) {
        if (text[valueEnd] == L'}') {
          if (valueEnd + 1 < text.size() && text[valueEnd + 1] == L'}') {
            valueEnd += 2;
            continue;
          }
          ++valueEnd;
          break;
        }
        ++valueEnd;
      }
    }
    const size_t next = semicolonFrom(valueEnd);
    valueEnd = next == KXSTRING::npos ? text.size() : next;
    if (namesPassword(text.substr(keyStart, eq - keyStart))) {
      spans.push_back({keyStart, v, valueEnd});
      p = valueEnd;
    } else {
      p = braced ? valueEnd : v;
    }
  }
  return spans;
}

// The key of a part as compared: without blanks around it, in upper case.
KXSTRING partKey(const KXSTRING& text, const SecretPart& part) {
  size_t b = part.keyBegin;
  size_t e = part.begin - 1;  // the "="
  while (b < e && text[b] == L' ') ++b;
  while (e > b && text[e - 1] == L' ') --e;
  KXSTRING key = text.substr(b, e - b);
  for (wchar_t& c : key)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return key;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> connectStringSecrets(const KXSTRING& text) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (const SecretPart& part : secretParts(text)) spans.emplace_back(part.begin, part.end);
  return spans;
}

KXSTRING withStoredConnectSecrets(const KXSTRING& given, const KXSTRING& stored) {
  const std::vector<SecretPart> empty = [&] {
    std::vector<SecretPart> out;
    for (const SecretPart& part : secretParts(given))
      if (part.begin == part.end) out.push_back(part);
    return out;
  }();
  if (empty.empty() || stored.empty()) return given;
  std::vector<SecretPart> kept = secretParts(stored);
  std::vector<bool> used(kept.size(), false);
  KXSTRING out;
  size_t copied = 0;
  for (const SecretPart& part : empty) {
    const KXSTRING key = partKey(given, part);
    for (size_t i = 0; i < kept.size(); ++i) {
      if (used[i] || partKey(stored, kept[i]) != key) continue;
      used[i] = true;
      out.append(given, copied, part.begin - copied);
      out.append(stored, kept[i].begin, kept[i].end - kept[i].begin);
      copied = part.begin;
      break;
    }
  }
  out.append(given, copied, KXSTRING::npos);
  return out;
}

KXSTRING withoutConnectSecrets(const KXSTRING& text) {
  KXSTRING out;
  size_t copied = 0;
  for (const auto& span : connectStringSecrets(text)) {
    out.append(text, copied, span.first - copied);
    copied = span.second;
  }
  out.append(text, copied, KXSTRING::npos);
  return out;
}

}  // namespace kx
