/*
 * Checks the DES code at two levels: the block cipher on raw byte buffers, and the password
 * functions that take their key from a file in the installation. The raw tests go through small
 * helpers that build a key schedule and run the cipher on a copy of the data. The password tests
 * set up a temporary installation first, write its key file, and then compare the stored bytes
 * with the raw cipher run over the password's layout. A failure in the raw tests therefore usually
 * explains failures in the password tests as well.
 */
#include "dbaccess/KXDES.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TempInstallation.h"

namespace {

// Takes two digits at a time, so "0E32" gives the bytes 0x0E and 0x32. The bound i + 1 < size
// leaves out a last unpaired digit, and empty text gives an empty vector.
std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Both directions must start from the same chain, or the first block would not decipher to its
// plaintext.
const uint8_t kZeroChain[8] = {0, 0, 0, 0, 0, 0, 0, 0};

// Only a pointer reaches desKeySchedule, so the key's length is not checked here: pass eight
// bytes, that is sixteen hex digits.
struct Schedule {
  uint32_t words[64];
  explicit Schedule(const std::vector<uint8_t>& key) { desKeySchedule(key.data(), words); }
};

// The data is taken by value because desCrypt works in place; the caller's vector stays as it was
// and can be compared with the result. Pass 1 to encipher and 0 to decipher.
std::vector<uint8_t> crypt(int encipher, const Schedule& s, std::vector<uint8_t> data) {
  desCrypt(encipher, s.words, kZeroChain, static_cast<uint32_t>(data.size()), data.data());
  return data;
}

// A key file of the installation, as the setup script writes it.
void writeKey(const zeltest::TempInstallation& inst, const std::vector<uint8_t>& key,
              mode_t mode = 0600) {
  // The string is built from iterators, so a zero byte in the key does not end it. The chmod
  // afterwards sets the exact mode whatever the umask, which the test with mode 0644 depends on.
  inst.writeFile("etc/password.key", std::string(key.begin(), key.end()));
  ::chmod(inst.path("etc/password.key").c_str(), mode);
}

}  // namespace

// One block with the all-zero chain is plain DES: published test vectors.
TEST(KXDES, SingleBlockGivesPublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Schedule s(hex(c.key));
    EXPECT_EQ(crypt(1, s, hex(c.plain)), hex(c.cipher));
    EXPECT_EQ(crypt(0, s, hex(c.cipher)), hex(c.plain));
  }
}

TEST(KXDES, RoundTripForEveryLengthUpTo512) {
  const Schedule s(hex("133457799BBCDFF1"));
  // Covers zero to 64 whole blocks with every residual of 0 to 7 bytes; length 13, for example, is
  // one block and five residual bytes.
  for (uint32_t length = 0; length <= 512; ++length) {
    std::vector<uint8_t> plain(length);
    for (uint32_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 7 + length);
    const std::vector<uint8_t> enciphered = crypt(1, s, plain);
    ASSERT_EQ(enciphered.size(), length);
    // Shorter data is only XORed with a few keystream bytes. One of these may be zero and leave
    // its byte unchanged, and at length 0 both vectors are empty, so a difference is not demanded.
    if (length >= 8) {
      ASSERT_NE(enciphered, plain) << length;
    }
    ASSERT_EQ(crypt(0, s, enciphered), plain) << length;
  }
}

// Fewer than eight bytes: only the residual step runs, an XOR with the
// first bytes of E(chain), in both directions.
TEST(KXDES, ResidualStepAloneXorsWithEncipheredChain) {
  const Schedule s(hex("133457799BBCDFF1"));
  // Zero plaintext XORed with the chain is the chain itself, so enciphering eight zero bytes
  // yields E(chain).
  const std::vector<uint8_t> keystream = crypt(1, s, std::vector<uint8_t>(8, 0));
  const std::vector<uint8_t> plain = {'p', 'a', 's', 's', 'w'};
  const std::vector<uint8_t> enciphered = crypt(1, s, plain);
  ASSERT_EQ(enciphered.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(enciphered[i], plain[i] ^ keystream[i]) << i;
  EXPECT_EQ(crypt(0, s, enciphered), plain);
}

TEST(KXDES, ChainingAndResidualFollowTheLastCipherBlock) {
  const Schedule s(hex("0E329232EA6D0D73"));
  // 21 bytes make two whole blocks and a residual of five, so both chaining and the residual step
  // run.
  std::vector<uint8_t> plain(21, 0x41);
  const std::vector<uint8_t> enciphered = crypt(1, s, plain);
  // Equal plaintext blocks give different ciphertext blocks.
  EXPECT_NE(std::vector<uint8_t>(enciphered.begin(), enciphered.begin() + 8),
            std::vector<uint8_t>(enciphered.begin() + 8, enciphered.begin() + 16));
  // The first block is plain DES; the residual is E(last cipher block).
  EXPECT_EQ(std::vector<uint8_t>(enciphered.begin(), enciphered.begin() + 8),
            crypt(1, s, std::vector<uint8_t>(plain.begin(), plain.begin() + 8)));
  // crypt starts again from the zero chain, which leaves the cipher block unchanged before it is
  // enciphered; the result is the keystream for bytes 16 to 20.
  const std::vector<uint8_t> k =
      crypt(1, s, std::vector<uint8_t>(enciphered.begin() + 8, enciphered.begin() + 16));
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(enciphered[16 + i], plain[16 + i] ^ k[i]);
  // Nothing outside the given length changes.
  std::vector<uint8_t> guarded(24, 0xEE);
  // The buffer is three bytes longer than the length passed. A residual step that wrote a whole
  // block would overwrite bytes 21 to 23.
  desCrypt(1, s.words, kZeroChain, 21, guarded.data());
  EXPECT_EQ(guarded[21], 0xEE);
  EXPECT_EQ(guarded[23], 0xEE);
}

TEST(KXDES, ByteOrderHelpers) {
  EXPECT_EQ(byteSwap32(0x01020304u), 0x04030201u);
  EXPECT_EQ(isLittleEndian(), 1);  // x86-64 and arm64 Linux
}

// U+1F600 shows the surrogate arithmetic: less 0x10000 it is 0xF600, whose upper ten bits give
// 0xD83D and lower ten bits 0xDE00, each stored low byte first. An empty text still has its
// closing zero unit.
TEST(KXDES, PasswordLayoutIsUtf16LittleEndianWithZeroUnit) {
  EXPECT_EQ(kx::passwordLayout(L"abc"), (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  EXPECT_EQ(kx::passwordLayout(L""), (std::vector<uint8_t>{0, 0}));
  // A character outside the basic plane takes two code units.
  EXPECT_EQ(kx::passwordLayout(L"\u00e9\U0001F600"),
            (std::vector<uint8_t>{0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
}

TEST(KXDES, StoredPasswordHasTheLayoutLengthAndReadsBack) {
  zeltest::TempInstallation inst(false);
  const std::vector<uint8_t> key = hex("133457799BBCDFF1");
  writeKey(inst, key);
  struct Case {
    const wchar_t* password;
    size_t bytes;
  };
  // The size is two bytes for each code unit plus two for the zero unit: three letters give 8,
  // five give 12, eight give 18. No padding to a whole block is added.
  for (const Case& c :
       {Case{L"abc", 8}, Case{L"abcde", 12}, Case{L"p\u00e4\u00dfw\u00f6rt!", 18}}) {
    SCOPED_TRACE(kx::toUtf8(c.password));
    std::vector<uint8_t> stored;
    ASSERT_TRUE(kx::encipherPassword(c.password, stored).ok());
    ASSERT_EQ(stored.size(), c.bytes);
    // Exactly DES-CBC of the layout under the installation's key.
    EXPECT_EQ(stored, crypt(1, Schedule(key), kx::passwordLayout(c.password)));
    KXSTRING back;
    ASSERT_TRUE(kx::decipherPassword(stored.data(), stored.size(), back).ok());
    EXPECT_EQ(back, c.password);
  }
  // "abcde": 12 bytes, the last 4 from the residual step.
  std::vector<uint8_t> five;
  ASSERT_TRUE(kx::encipherPassword(L"abcde", five).ok());
  const std::vector<uint8_t> layout = kx::passwordLayout(L"abcde");
  const std::vector<uint8_t> k =
      crypt(1, Schedule(key), std::vector<uint8_t>(five.begin(), five.begin() + 8));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(five[8 + i], layout[8 + i] ^ k[i]);
}

TEST(KXDES, EmptyPasswordNeedsNoKey) {
  zeltest::TempInstallation inst(false);  // no key file
  // Both outputs start with old content, so the test also proves that an empty password clears
  // them.
  std::vector<uint8_t> stored = {1, 2, 3};
  EXPECT_TRUE(kx::encipherPassword(L"", stored).ok());
  EXPECT_TRUE(stored.empty());
  KXSTRING back = L"old";
  EXPECT_TRUE(kx::decipherPassword(nullptr, 0, back).ok());
  EXPECT_TRUE(back.empty());
}

TEST(KXDES, UnusableKeyFileFailsWithClearMessage) {
  zeltest::TempInstallation inst(false);
  std::vector<uint8_t> stored;
  KXSTRING back;
  const uint8_t some[8] = {1, 2, 3, 4, 5, 6, 7, 8};

  KXRC rc = kx::encipherPassword(L"secret", stored);  // missing
  EXPECT_EQ(rc.code, kx::kPasswordKeyMessage);
  EXPECT_EQ(rc.tokens[0], kx::fromUtf8(inst.path("etc/password.key")));
  EXPECT_EQ(rc.tokens[1], L"the file does not exist");
  EXPECT_EQ(rc.source, L"KXDES");
  EXPECT_EQ(kx::decipherPassword(some, 8, back).code, kx::kPasswordKeyMessage);

  writeKey(inst, hex("133457799BBCDFF1"), 0644);  // readable by others
  rc = kx::encipherPassword(L"secret", stored);
  EXPECT_EQ(rc.code, kx::kPasswordKeyMessage);
  EXPECT_NE(rc.tokens[1].find(L"chmod 600"), KXSTRING::npos);

  // Ten digits make five bytes. The mode is back at 0600 so that the size is what fails, not the
  // permissions.
  writeKey(inst, hex("1334577999"), 0600);  // wrong size
  rc = kx::encipherPassword(L"secret", stored);
  EXPECT_EQ(rc.code, kx::kPasswordKeyMessage);
  EXPECT_EQ(rc.tokens[1], L"it does not hold exactly 8 bytes");

  ::unsetenv("KXSPATH");
  // This case comes last because the earlier ones need the variable to locate the key file.
  rc = kx::encipherPassword(L"secret", stored);
  EXPECT_EQ(rc.code, kx::kPasswordKeyMessage);
  EXPECT_EQ(rc.tokens[1], L"KXSPATH is not set");
}
