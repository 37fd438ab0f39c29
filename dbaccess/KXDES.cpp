/*
 * Enciphers and deciphers stored passwords with DES under the key read from the installation's key
 * file. encipherPassword lays a password out as bytes, passes them through encodePasswordValue and
 * then desCrypt; decipherPassword walks the same path backwards. desKeySchedule must fill the
 * schedule before desCrypt runs, and both directions have to start from the same chaining value.
 * Underneath, desBlock takes one 64-bit block through lookup tables that are built on first use
 * and only read afterwards.
 */
#include "dbaccess/KXDES.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/KXPasswordHooks.h"

namespace {

// Bit positions count from 1 at the most significant bit, as FIPS 46 writes
// its tables.
const uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of the initial permutation: that one sends input bit 58 to output bit 1, and here
// entry 58 is 1. The two must stay a pair, or deciphering no longer undoes enciphering.
const uint8_t kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

const uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                  26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                  3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Multiples of 8, the lowest bit of each key byte, do not occur here, so two keys that differ only
// in those bits give the same schedule. The first 28 entries fill c in desKeySchedule, the last 28
// fill d.
const uint8_t kChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const uint8_t kChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The rotations add up to 28, the width of c and d, so both halves are back at their starting
// value after the last round.
const uint8_t kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Output bit i (from the most significant of `outBits`) is input bit
// table[i] (from the most significant of `inBits`).
uint64_t permute(uint64_t in, const uint8_t* table, int outBits, int inBits) {
  uint64_t out = 0;
  for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
  return out;
}

// A permutation looked up a byte of input at a time: each output bit comes
// from one input bit, so the output is the OR of what every input byte gives
// alone. The lookups are made from the tables above.
class BytePermutation {
 public:
  // inBits must be a multiple of 8 and at most 64, since whole bytes are tabulated and bytes_ has
  // eight rows. For 32 bits, row 0 stands for the byte at shift 24 and row 3 for the one at shift
  // 0.
  BytePermutation(const uint8_t* table, int outBits, int inBits) : inBits_(inBits) {
    for (int k = 0; k < inBits / 8; ++k)
      for (uint64_t v = 0; v < 256; ++v)
        bytes_[k][v] = permute(v << (inBits - 8 * (k + 1)), table, outBits, inBits);
  }
  uint64_t operator()(uint64_t in) const {
    uint64_t out = 0;
    for (int k = 0; k < inBits_ / 8; ++k)
      out |= bytes_[k][(in >> (inBits_ - 8 * (k + 1))) & 0xFFu];
    return out;
  }

 private:
  int inBits_;
  uint64_t bytes_[8][256] = {};
};

struct Tables {
  BytePermutation initial{kInitialPermutation, 64, 64};
  BytePermutation final{kFinalPermutation, 64, 64};
  BytePermutation expansion{kExpansion, 48, 32};
  BytePermutation choice1{kChoice1, 56, 64};
  BytePermutation choice2{kChoice2, 48, 56};
  // Per S-box and six input bits, its four output bits already through P
  // (P moves each bit alone, so the parts of the boxes OR up).
  uint32_t boxes[8][64] = {};
  Tables() {
    for (int box = 0; box < 8; ++box)
      for (unsigned six = 0; six < 64; ++six) {
        // The outer two of the six bits choose the row, the inner four the column. For six = 45
        // (binary 101101) the row is 2 | 1 = 3 and the column 22 & 15 = 6, hence entry 54 of the
        // box.
        const unsigned row = ((six & 0x20u) >> 4) | (six & 1u);
        const unsigned col = (six >> 1) & 0xFu;
        const uint64_t bits = static_cast<uint64_t>(kSBoxes[box][row * 16 + col]) << (28 - 4 * box);
        boxes[box][six] = static_cast<uint32_t>(permute(bits, kPermutation, 32, 32));
      }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

uint32_t feistel(const Tables& t, uint32_t right, uint64_t subkey) {
  const uint64_t mixed = t.expansion(right) ^ subkey;
  uint32_t out = 0;
  for (int box = 0; box < 8; ++box) out |= t.boxes[box][(mixed >> (42 - 6 * box)) & 0x3Fu];
  return out;
}

// One block through sixteen rounds with the subkeys of `keys` (32 words:
// the 48-bit subkey of a round as its upper and lower 24 bits).
uint64_t desBlock(uint64_t block, const uint32_t* keys) {
  const Tables& t = tables();
  const uint64_t ip = t.initial(block);
  uint32_t left = static_cast<uint32_t>(ip >> 32);
  uint32_t right = static_cast<uint32_t>(ip);
  for (int round = 0; round < 16; ++round) {
    const uint64_t subkey = (static_cast<uint64_t>(keys[2 * round]) << 24) | keys[2 * round + 1];
    const uint32_t next = left ^ feistel(t, right, subkey);
    left = right;
    right = next;
  }
  // The halves go back in swapped order, which undoes the exchange of the last round. That lets
  // the same routine decipher when it gets the subkeys in reverse order.
  return t.final((static_cast<uint64_t>(right) << 32) | left);
}

// Blocks are read and written most significant byte first, whatever the
// machine's byte order.
uint64_t load(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

void store(uint64_t v, uint8_t* p) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

}  // namespace

void desKeySchedule(const uint8_t key[8], uint32_t schedule[64]) {
  const Tables& t = tables();
  const uint64_t chosen = t.choice1(load(key));
  uint32_t c = static_cast<uint32_t>(chosen >> 28) & 0x0FFFFFFFu;
  uint32_t d = static_cast<uint32_t>(chosen) & 0x0FFFFFFFu;
  for (int round = 0; round < 16; ++round) {
    for (int r = 0; r < kRotations[round]; ++r) {
      // A rotation within 28 bits: the top bit returns at the bottom and the mask drops what was
      // shifted out, so 0x8000001 becomes 0x0000003.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFFu;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFFu;
    }
    const uint64_t subkey = t.choice2((static_cast<uint64_t>(c) << 28) | d);
    const uint32_t high = static_cast<uint32_t>(subkey >> 24) & 0xFFFFFFu;
    const uint32_t low = static_cast<uint32_t>(subkey) & 0xFFFFFFu;
    // Round k (1-based) enciphers at position k and deciphers at 17 - k.
    schedule[2 * round] = high;
    schedule[2 * round + 1] = low;
    schedule[32 + 2 * (15 - round)] = high;
    schedule[32 + 2 * (15 - round) + 1] = low;
  }
}

void desCrypt(int32_t encipher, const uint32_t schedule[64], const uint8_t chain[8],
              uint32_t length, uint8_t* data) {
  const uint32_t blocks = length / 8;
  const uint32_t rest = length % 8;
  const uint32_t* enc = schedule;
  const uint32_t* dec = schedule + 32;
  if (encipher) {
    uint64_t v = load(chain);
    for (uint32_t b = 0; b < blocks; ++b) {
      // Each block is mixed with the ciphertext before it, the first with the chaining value. Of
      // 13 bytes this loop handles 8 and the step below the other 5.
      v = desBlock(load(data + 8 * b) ^ v, enc);
      store(v, data + 8 * b);
    }
    if (rest) {
      uint8_t k[8];
      // The rest is XORed with the enciphered last ciphertext block, so the length does not grow.
      // With no whole block, v is still the chaining value.
      store(desBlock(v, enc), k);
      for (uint32_t i = 0; i < rest; ++i) data[8 * blocks + i] ^= k[i];
    }
    return;
  }
  // The residual step enciphers in both directions, from the last whole
  // ciphertext block, so it runs before that block is deciphered.
  if (rest) {
    const uint64_t v = blocks ? load(data + 8 * (blocks - 1)) : load(chain);
    uint8_t k[8];
    store(desBlock(v, enc), k);
    for (uint32_t i = 0; i < rest; ++i) data[8 * blocks + i] ^= k[i];
  }
  // Runs from the last block to the first because data is overwritten in place: each block needs
  // the ciphertext before it, which a forward pass would already have replaced.
  for (uint32_t b = blocks; b-- > 0;) {
    const uint64_t previous = b ? load(data + 8 * (b - 1)) : load(chain);
    store(desBlock(load(data + 8 * b), dec) ^ previous, data + 8 * b);
  }
}

uint32_t byteSwap32(uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

int32_t isLittleEndian() {
  const uint32_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 1 ? 1 : 0;
}

namespace kx {

namespace {

// A non-zero err marks the failure as the operating system's and is kept as the native code; 0
// means that a check made here refused the file.
KXRC keyError(const std::string& path, const KXSTRING& reason, int err) {
  KXRC rc = makeError(kPasswordKeyMessage, err ? KXRC::KindOS : KXRC::KindNone, L"KXDES",
                      L"kx::readPasswordKey", {fromUtf8(path), reason});
  rc.nativeCode = err;
  return rc;
}

// Owns one descriptor, so that each early return of readPasswordKey closes it. Copies are
// forbidden, as two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

KXRC readPasswordKey(uint8_t key[8]) {
  const char* home = std::getenv("KXSPATH");
  if (!home || !*home) return keyError("$KXSPATH/etc/password.key", L"KXSPATH is not set", 0);
  const std::string path = std::string(home) + "/etc/password.key";
  // O_NOFOLLOW makes the open fail if the last path component is a symbolic link. The checks below
  // ask the open descriptor, not the path, so they concern the very file that is read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    return keyError(path, err == ENOENT ? L"the file does not exist" : L"the file cannot be opened",
                    err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return keyError(path, L"the file cannot be read", errno);
  if (!S_ISREG(st.st_mode)) return keyError(path, L"it is not a plain file", 0);
  // Any permission bit for group or others is refused, not just reading: 0600 and 0400 pass, 0640
  // and 0601 do not.
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    return keyError(path, L"others than its owner may read it (chmod 600)", 0);
  if (st.st_size != 8) return keyError(path, L"it does not hold exactly 8 bytes", 0);
  size_t got = 0;
  // A read may be interrupted or bring fewer bytes than asked, so it continues behind what has
  // arrived. After a failure the key may be partly filled and must not be used.
  while (got < 8) {
    const ssize_t n = ::read(fd.get(), key + got, 8 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return keyError(path, L"the file cannot be read", n < 0 ? errno : 0);
    got += static_cast<size_t>(n);
  }
  return KXRC();
}

// Puts the low byte of each unit first, whatever the machine's byte order: "ab" gives 61 00 62 00
// 00 00. The reserve is exact, so the growing vector never moves the clear text to another buffer.
std::vector<uint8_t> passwordLayout(const KXSTRING& password) {
  const std::u16string units = toUtf16(password);
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * units.size() + 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Empties bytes first, so a failure leaves nothing in them. Three characters are laid out as 8
// bytes, exactly one block; four give 10, one block and a rest of 2.
KXRC encipherPassword(const KXSTRING& password, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (password.empty()) return KXRC();
  uint8_t key[8];
  KXRC rc = readPasswordKey(key);
  if (!rc.ok()) return rc.addContext(L"kx::encipherPassword");
  std::vector<uint8_t> plain = passwordLayout(password);
  int32_t length = static_cast<int32_t>(plain.size());
  rc = encodePasswordValue(length, plain.data());
  if (!rc.ok()) {
    explicit_bzero(key, sizeof key);
    explicit_bzero(plain.data(), plain.size());
    return rc.addContext(L"kx::encipherPassword");
  }
  // A length outside the buffer falls back to the buffer's size: a larger one would make resize
  // append bytes, and a negative one would become a huge unsigned size.
  if (length < 0 || static_cast<size_t>(length) > plain.size()) length = static_cast<int32_t>(plain.size());
  plain.resize(static_cast<size_t>(length));
  uint32_t schedule[64];
  desKeySchedule(key, schedule);
  const uint8_t chain[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  desCrypt(1, schedule, chain, static_cast<uint32_t>(plain.size()), plain.data());
  explicit_bzero(key, sizeof key);
  explicit_bzero(schedule, sizeof schedule);
  bytes.swap(plain);
  return KXRC();
}

// Undoes encipherPassword in reverse order: desCrypt first, then decodePasswordValue. The password
// is set only when both the key and the decoding succeed, and is empty otherwise.
KXRC decipherPassword(const uint8_t* data, size_t length, KXSTRING& password) {
  password.clear();
  if (!data || length == 0) return KXRC();
  uint8_t key[8];
  KXRC rc = readPasswordKey(key);
  if (!rc.ok()) return rc.addContext(L"kx::decipherPassword");
  std::vector<uint8_t> plain(data, data + length);
  uint32_t schedule[64];
  desKeySchedule(key, schedule);
  const uint8_t chain[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  desCrypt(0, schedule, chain, static_cast<uint32_t>(plain.size()), plain.data());
  explicit_bzero(key, sizeof key);
  explicit_bzero(schedule, sizeof schedule);
  int32_t count = static_cast<int32_t>(plain.size());
  rc = decodePasswordValue(count, plain.data());
  if (rc.ok()) {
    if (count < 0 || static_cast<size_t>(count) > plain.size()) count = static_cast<int32_t>(plain.size());
    std::u16string units;
    // Takes two bytes a unit, low byte first, up to the first zero unit; a single odd byte at the
    // end is ignored.
    for (int32_t i = 0; i + 1 < count; i += 2) {
      const char16_t u = static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
      if (u == 0) break;
      units.push_back(u);
    }
    password = fromUtf16(units);
    explicit_bzero(&units[0], units.size() * sizeof(char16_t));
  }
  // The clear text is not left behind in freed memory.
  explicit_bzero(plain.data(), plain.size());
  if (!rc.ok()) return rc.addContext(L"kx::decipherPassword");
  return KXRC();
}

}  // namespace kx
