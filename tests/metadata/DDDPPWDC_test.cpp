#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbaccess/KXDES.h"
#include "metadata/framework/DDDPPWDC.h"
#include "support/TempInstallation.h"

namespace {

const uint8_t kKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

const PasswordColumn kSource{L"DDDPIR", L"InformationResource", L"BinaryPassword", 512};
const PasswordColumn kParm{L"DDDPPARM", L"ProgParm", L"BinaryPassword", 150};

// An installation tree with a known password key.
class PasswordColumnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.writeFile("etc/password.key", std::string(reinterpret_cast<const char*>(kKey), 8));
    ASSERT_EQ(::chmod(tree.path("etc/password.key").c_str(), 0600), 0);
  }

  // The stored form computed here from the cipher's primitives: UTF-16LE
  // units, a zero unit, enciphered from the all-zero chain.
  static std::string expectedBytes(const KXSTRING& text) {
    std::vector<uint8_t> plain = kx::passwordLayout(text);
    plain.resize((plain.size() + 3) / 4 * 4 + 4, 0);  // room for word-wise work
    uint32_t schedule[64];
    desKeySchedule(kKey, schedule);
    const uint8_t chain[8] = {};
    const size_t n = 2 * kx::toUtf16(text).size() + 2;
    desCrypt(1, schedule, chain, static_cast<uint32_t>(n), plain.data());
    return std::string(plain.begin(), plain.begin() + static_cast<long>(n));
  }

  zeltest::TempInstallation tree{false};
};

TEST_F(PasswordColumnTest, WritesTheStoredFormByteForByteAndReadsItBack) {
  struct Case {
    KXSTRING text;
    size_t bytes;
  };
  // 1 character: a partial block only; 3: one block; 7: two blocks;
  // 255: the longest value of a 512-byte column; a non-ASCII text.
  const Case cases[] = {{L"a", 4},
                        {L"abc", 8},
                        {L"secret7", 16},
                        {L"p\u00e4ss\u20ac", 12},
                        {std::wstring(255, L'x'), 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.text).substr(0, 20));
    StoredPassword stored;
    std::string bytes;
    ASSERT_TRUE(
        stored.write(kSource, c.text, L"InformationResource::create", bytes, L"N").ok());
    EXPECT_EQ(bytes.size(), c.bytes);
    EXPECT_EQ(bytes, expectedBytes(c.text));
    EXPECT_EQ(stored.flagToWrite(c.text, 0), PasswordForm::current);

    KXSTRING back = L"old";
    StoredPassword reader;
    ASSERT_TRUE(reader.read(bytes, PasswordForm::current, back).ok());
    EXPECT_EQ(back, c.text);
  }
}

TEST_F(PasswordColumnTest, EmptyValueWritesNoBytesAndKeepsTheFlag) {
  StoredPassword stored;
  std::string bytes = "left over";
  ASSERT_TRUE(stored.write(kSource, L"", L"m", bytes, L"N").ok());
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(stored.flagToWrite(L"", 0), 0);
  EXPECT_EQ(stored.flagToWrite(L"", 7), 7);

  // Reading a value of length 0 leaves the member as it was.
  KXSTRING value = L"kept";
  ASSERT_TRUE(stored.read(std::string(), PasswordForm::current, value).ok());
  EXPECT_EQ(value, L"kept");
}

TEST_F(PasswordColumnTest, RefusesWhatDoesNotFitItsColumn) {
  struct Case {
    const PasswordColumn* col;
    KXSTRING text;
    bool fits;
  };
  const std::wstring astral = L"\U0001F600";  // two UTF-16 units
  const Case cases[] = {
      {&kSource, std::wstring(255, L'x'), true},
      {&kSource, std::wstring(256, L'x'), false},
      {&kSource, std::wstring(254, L'x') + astral, false},
      {&kParm, std::wstring(74, L'x'), true},
      {&kParm, std::wstring(75, L'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    KXRC check = checkPasswordLength(*c.col, c.text, L"Cls::op", L"N");
    StoredPassword stored;
    std::string bytes;
    KXRC rc = stored.write(*c.col, c.text, L"Cls::op", bytes, L"N");
    if (c.fits) {
      EXPECT_TRUE(check.ok());
      EXPECT_TRUE(rc.ok());
      EXPECT_LE(bytes.size(), c.col->width);
      continue;
    }
    for (const KXRC* r : {&check, &rc}) {
      EXPECT_EQ(r->code, 3110);
      EXPECT_EQ(r->nativeKind, KXRC::KindMetadata);
      EXPECT_EQ(r->source, c.col->source);
      EXPECT_EQ(r->method, L"Cls::op");
      EXPECT_EQ(r->tokens[0], c.col->column);
      EXPECT_EQ(r->tokens[1], c.col->className);
      // The object is named; the password itself is never shown.
      EXPECT_EQ(r->tokens[2], L"N");
      EXPECT_EQ(r->tokens[3], kx::kHiddenValue);
    }
    EXPECT_TRUE(bytes.empty());
  }
}

TEST_F(PasswordColumnTest, ReadingNeverGoesBeyondTheFetchedBytes) {
  // A value without a zero unit: the text ends with the bytes.
  std::vector<uint8_t> plain = {'a', 0, 'b', 0, 'c', 0, 0, 0};
  uint32_t schedule[64];
  desKeySchedule(kKey, schedule);
  const uint8_t chain[8] = {};
  desCrypt(1, schedule, chain, 6, plain.data());
  KXSTRING value;
  StoredPassword stored;
  ASSERT_TRUE(stored.read(std::string(plain.begin(), plain.begin() + 6), 2, value).ok());
  EXPECT_EQ(value, L"abc");
  // With a zero unit the text ends there.
  ASSERT_TRUE(stored.read(expectedBytes(L"abcd"), 2, value).ok());
  EXPECT_EQ(value, L"abcd");
}

TEST_F(PasswordColumnTest, OlderFormStaysReadableAndGoesBackUnchanged) {
  // An odd byte count is not a layout this system writes: the older form is
  // read as far as whole units go and written back as it was read.
  std::vector<uint8_t> plain = {'o', 0, 'l', 0, 'd', 0, 0, 0, 0x5A};
  uint32_t schedule[64];
  desKeySchedule(kKey, schedule);
  const uint8_t chain[8] = {};
  desCrypt(1, schedule, chain, 9, plain.data());
  const std::string older(plain.begin(), plain.end());

  StoredPassword stored;
  KXSTRING value;
  ASSERT_TRUE(stored.read(older, PasswordForm::older, value).ok());
  EXPECT_EQ(value, L"old");

  std::string bytes;
  ASSERT_TRUE(stored.write(kSource, value, L"m", bytes, L"N").ok());
  EXPECT_EQ(bytes, older);
  EXPECT_EQ(stored.flagToWrite(value, PasswordForm::older), PasswordForm::older);

  // A changed value is written in the current form.
  ASSERT_TRUE(stored.write(kSource, L"new", L"m", bytes, L"N").ok());
  EXPECT_EQ(bytes, expectedBytes(L"new"));
  EXPECT_EQ(stored.flagToWrite(L"new", PasswordForm::older), PasswordForm::current);

  // Reading a value of the current form forgets the older bytes.
  ASSERT_TRUE(stored.read(expectedBytes(L"old"), PasswordForm::current, value).ok());
  EXPECT_EQ(stored.flagToWrite(L"old", PasswordForm::older), PasswordForm::current);
}

TEST_F(PasswordColumnTest, WithoutTheKeyNonEmptyValuesFail) {
  const std::string bytes = expectedBytes(L"abc");
  ASSERT_EQ(::unlink(tree.path("etc/password.key").c_str()), 0);
  StoredPassword stored;
  std::string out;
  EXPECT_EQ(stored.write(kSource, L"abc", L"m", out, L"N").code, kx::kPasswordKeyMessage);
  KXSTRING value = L"kept";
  EXPECT_EQ(stored.read(bytes, 2, value).code, kx::kPasswordKeyMessage);
  EXPECT_EQ(value, L"kept");
  // An empty value needs no key.
  EXPECT_TRUE(stored.write(kSource, L"", L"m", out, L"N").ok());
}

}  // namespace
