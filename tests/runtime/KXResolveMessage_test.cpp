/*
 * Checks how an error record becomes readable text. Most tests write a small message catalogue,
 * built in memory by makeMo, into a temporary installation and let KXResolveMessage look numbers
 * up in it. A record's code selects the primary text, its native kind decides where the secondary
 * text comes from, and substitute fills the numbered inserts. The remaining tests cover lookups
 * that fail, the catalogue parser itself, and the one-line form in which secrets are masked.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

#include "support/TempInstallation.h"
#include "platform/KXMessageCatalogue.h"
#include "runtime/KXResolveMessage.h"

namespace {

// Lays out a GNU .mo file (little-endian, or byte-swapped) from id/text pairs.
std::string makeMo(const std::map<std::string, std::string>& entries, bool swapped = false) {
  // Appends the bytes in host order, which is little-endian on a little-endian machine; swapped
  // reverses them to imitate a catalogue made on a host of the other byte order.
  auto put = [&](std::string& out, uint32_t v) {
    if (swapped) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    out.append(reinterpret_cast<const char*>(&v), 4);
  };
  const auto n = static_cast<uint32_t>(entries.size());
  // Seven header words take 28 bytes and each table entry takes 8. With two entries the id table
  // starts at 28, the text table at 44 and the strings at 60.
  const uint32_t originals = 28, translations = originals + 8 * n;
  uint32_t offset = translations + 8 * n;
  std::string head, ids, texts, strings;
  put(head, 0x950412DEu);
  put(head, 0);
  put(head, n);
  put(head, originals);
  put(head, translations);
  put(head, 0);
  put(head, 0);
  std::string idTable, textTable;
  // The format wants ids in ascending byte order for binary search, and the std::map delivers them
  // that way, so "11001" comes before "4711". Both loops must walk the same order, since entry i
  // of one table belongs to entry i of the other.
  for (const auto& [id, text] : entries) {
    // The stored length leaves out the closing NUL, although the NUL is written after the string.
    put(idTable, static_cast<uint32_t>(id.size()));
    put(idTable, offset + static_cast<uint32_t>(strings.size()));
    strings += id + '\0';
  }
  for (const auto& [id, text] : entries) {
    put(textTable, static_cast<uint32_t>(text.size()));
    put(textTable, offset + static_cast<uint32_t>(strings.size()));
    strings += text + '\0';
  }
  return head + idTable + textTable + strings;
}

// One letter per insert shows which value landed where. {13}, {0} and {x} name no insert and must
// come through unchanged.
const char* kAllInserts =
    "A={1} B={2} C={3} D={4} E={5} F={6} G={7} H={8} I={9} J={10} K={11} L={12} M={13} N={0} O={x}";

KXRC recordWithTokens() {
  KXRC rc(4711, 0, KXRC::KindMetadata);
  rc.setTokens(L"t1", L"t2", L"t3", L"t4", L"t5", L"t6", L"t7", L"t8", L"t9", L"t10");
  return rc;
}

}  // namespace

TEST(KXResolveMessage, InsertsFollowTokensExtraTextAndNumber) {
  zeltest::TempInstallation tree(false);
  tree.writeFile("msg/ryxqel.mo", makeMo({{"4711", kAllInserts}, {"4712", "nested {1}"}}));
  KXResolveMessage resolver;
  KXSTRING primary, secondary = L"old";

  // Tokens 1 to 7 fill {1} to {7}, the extra text fills {8}, the number fills {9}, and tokens 8 to
  // 10 move on to {10} to {12}.
  KXRC rc = recordWithTokens();
  rc.nativeText = L"native";
  ASSERT_TRUE(resolver.ResolveMsgs(rc, secondary, primary, L"extra", -5).ok());
  EXPECT_EQ(primary,
            L"A=t1 B=t2 C=t3 D=t4 E=t5 F=t6 G=t7 H=extra I=-5 J=t8 K=t9 L=t10 M={13} N={0} O={x}");
  EXPECT_EQ(secondary, L"native");

  // All tokens empty: "?" everywhere but insert 9, which is "0".
  ASSERT_TRUE(resolver.ResolveMsgs(KXRC(4711, 0, 3), secondary, primary, L"", 0).ok());
  EXPECT_EQ(primary, L"A=? B=? C=? D=? E=? F=? G=? H=? I=0 J=? K=? L=? M={13} N={0} O={x}");
  // An empty native text still overwrites the "native" left from the call before.
  EXPECT_EQ(secondary, L"");

  // An insert that looks like a placeholder is not expanded again.
  KXRC nested(4712, 0, 3);
  nested.tokens[0] = L"{1}";
  ASSERT_TRUE(resolver.ResolveMsgs(nested, secondary, primary, L"", 0).ok());
  EXPECT_EQ(primary, L"nested {1}");
}

TEST(KXResolveMessage, LongInsertIsCutAt512Bytes) {
  KXResolveMessage::Inserts inserts;
  // The limit applies to each insert, not to the whole message: 600 characters shrink to 512, and
  // the angle brackets stay outside the count.
  inserts[0] = KXSTRING(600, L'x');
  EXPECT_EQ(KXResolveMessage::substitute(L"<{1}>", inserts), L"<" + KXSTRING(512, L'x') + L">");
  // Two-byte characters: 256 of them fill 512 bytes; a leading one-byte
  // character leaves room for 255 only, never half a character.
  inserts[0] = KXSTRING(300, L'\u00e9');
  EXPECT_EQ(KXResolveMessage::substitute(L"{1}", inserts), KXSTRING(256, L'\u00e9'));
  // 1 + 255 * 2 = 511 bytes; one more two-byte character would make 513.
  inserts[0] = L"a" + KXSTRING(300, L'\u00e9');
  EXPECT_EQ(KXResolveMessage::substitute(L"{1}", inserts), L"a" + KXSTRING(255, L'\u00e9'));
}

TEST(KXResolveMessage, SecondaryTextByNativeKind) {
  zeltest::TempInstallation tree(false);
  tree.writeFile("msg/ryxqel.mo",
                 makeMo({{"4711", "main {1}"}, {"11001", "native of {1} and {9}"}}, true));
  KXResolveMessage resolver;
  KXSTRING primary, secondary;

  // For these kinds the secondary text is the record's native text, even though the catalogue has
  // an entry for native code 11001. Unassigned values such as -1 are handled the same way.
  for (int kind : {1, 2, 3, 11, 7, -1}) {
    KXRC rc = recordWithTokens();
    rc.nativeKind = kind;
    rc.nativeCode = 11001;
    rc.nativeText = L"driver says";
    secondary = L"old";
    ASSERT_TRUE(resolver.ResolveMsgs(rc, secondary, primary, L"", 0).ok()) << kind;
    EXPECT_EQ(primary, L"main t1");
    EXPECT_EQ(secondary, L"driver says") << kind;
  }

  // With this kind the native code is itself a message number, and its text takes the same inserts
  // as the primary one: {1} is t1 and {9} is 42.
  KXRC fromCatalogue = recordWithTokens();
  fromCatalogue.nativeKind = KXRC::KindCatalogue;
  fromCatalogue.nativeCode = 11001;
  ASSERT_TRUE(resolver.ResolveMsgs(fromCatalogue, secondary, primary, L"", 42).ok());
  EXPECT_EQ(secondary, L"native of t1 and 42");

  // Here the native code is an errno value and the operating system supplies the text, with no
  // native text set.
  KXRC fromSystem = recordWithTokens();
  fromSystem.nativeKind = KXRC::KindOS;
  fromSystem.nativeCode = ENOENT;
  ASSERT_TRUE(resolver.ResolveMsgs(fromSystem, secondary, primary, L"", 0).ok());
  EXPECT_EQ(secondary, L"No such file or directory");
}

TEST(KXResolveMessage, UnknownSystemErrorGives9152) {
  zeltest::TempInstallation tree;
  KXResolveMessage resolver;
  KXRC rc(9010, 99999, KXRC::KindOS);
  KXSTRING primary, secondary = L"kept";
  // The primary text is filled in although the call reports a failure, and the secondary text
  // keeps its old value, so a caller can still show the main message.
  KXRC result = resolver.ResolveMsgs(rc, secondary, primary, L"", 0);
  EXPECT_EQ(result.code, 9152);
  EXPECT_EQ(result.nativeKind, 0);
  EXPECT_EQ(result.method, L"KXResolveMessage::LookupSysMsg");
  EXPECT_EQ(result.source, kx::maskedCommandLine());
  EXPECT_EQ(result.tokens[0], L"99999");
  EXPECT_EQ(result.tokens[1], L"");
  EXPECT_EQ(primary, L"The mutex semaphore could not be acquired.");
  EXPECT_EQ(secondary, L"kept");

  // The failure itself resolves through the real catalogue.
  KXSTRING again;
  KXResolveMessage::Inserts inserts;
  inserts[0] = result.tokens[0];
  ASSERT_TRUE(KXResolveMessage::LookupFileMsg(9152, again, inserts).ok());
  EXPECT_EQ(again, L"The system message for error 99999 could not be found.");
}

TEST(KXResolveMessage, MissingCatalogueOrNumberStillGivesText) {
  KXResolveMessage::Inserts inserts;
  KXSTRING text;
  {
    zeltest::TempInstallation tree(false);
    ASSERT_TRUE(KXResolveMessage::LookupFileMsg(3142, text, inserts).ok());
    EXPECT_NE(text.find(L"3142"), KXSTRING::npos);
    EXPECT_NE(text.find(L"does not exist"), KXSTRING::npos) << kx::toUtf8(text);

    // The same installation now has a file that is no catalogue. The changed wording shows that
    // the earlier failed lookup was not remembered.
    tree.writeFile("msg/ryxqel.mo", "not a catalogue");
    ASSERT_TRUE(KXResolveMessage::LookupFileMsg(3142, text, inserts).ok());
    EXPECT_NE(text.find(L"3142"), KXSTRING::npos);
    EXPECT_NE(text.find(L"cannot be read"), KXSTRING::npos) << kx::toUtf8(text);
  }
  {
    zeltest::TempInstallation tree;
    ASSERT_TRUE(KXResolveMessage::LookupFileMsg(987654, text, inserts).ok());
    EXPECT_EQ(text, L"Message 987654 is not in the message catalogue " +
                        kx::fromUtf8(tree.path("msg/ryxqel.mo")) + L".");
  }
  ::unsetenv("KXSPATH");
  // Without the variable there is no path to name, so the text names the variable instead, and the
  // lookup still answers success.
  ASSERT_TRUE(KXResolveMessage::LookupFileMsg(3142, text, inserts).ok());
  EXPECT_NE(text.find(L"KXSPATH"), KXSTRING::npos);
}

TEST(MessageCatalogue, RejectsDamagedFiles) {
  kxplat::MessageCatalogue catalogue;
  std::string good = makeMo({{"1", "one"}, {"2", "two"}});
  ASSERT_EQ(catalogue.parse(good), 0);
  ASSERT_NE(catalogue.find("2"), nullptr);
  EXPECT_EQ(*catalogue.find("2"), "two");
  EXPECT_EQ(catalogue.find("3"), nullptr);
  // Cut anywhere inside the tables or strings, the file is refused.
  for (size_t cut : {size_t(3), size_t(20), size_t(40), good.size() - 1}) {
    EXPECT_EQ(catalogue.parse(good.substr(0, cut)), EINVAL) << cut;
    // A failed parse also drops the entries of the good catalogue loaded before it.
    EXPECT_EQ(catalogue.size(), 0u);
  }
  std::string badOffset = good;
  // This is the low byte of that offset: 60 becomes 127, while the file has only 72 bytes.
  badOffset[32] = '\x7f';  // offset of the first id far outside the file
  EXPECT_EQ(catalogue.parse(badOffset), EINVAL);
}

TEST(MessageCatalogue, BuiltCatalogueHasEveryRuntimeNumber) {
  kxplat::MessageCatalogue catalogue;
  ASSERT_EQ(catalogue.load(zeltest::TempInstallation::builtCatalogue()), 0);
  for (int n : {6100, 6101, 6113, 6114, 6116, 9001, 9002, 9003, 9004, 9005, 9006, 9007, 9008, 9009,
                9010, 9012, 9014, 9015, 9016, 9017, 9018, 9021, 9022, 9152, 11001, 11002, 11003,
                11004}) {
    const std::string* text = catalogue.find(std::to_string(n));
    ASSERT_NE(text, nullptr) << n;
    EXPECT_FALSE(text->empty()) << n;
  }
}

// What a run shows: the catalogue's text and the cause the record carries,
// on one line, with the password masked.
TEST(KXResolveMessage, ShownTextCarriesTheDriversCause) {
  zeltest::TempInstallation tree(false);
  tree.writeFile("msg/ryxqel.mo", makeMo({{"2013", "Commit failed."}, {"13001", "No file {1}."}}));
  KXResolveMessage resolver;
  // Registered secrets outlive the resolver, so they are cleared at the end. The loop uses EXPECT,
  // which carries on after a mismatch and so still reaches that cleanup.
  kx::registerSecret(L"Pw0rdShown");
  struct Case {
    int32_t code, kind;
    const wchar_t* sqlState;
    const wchar_t* nativeText;
    const wchar_t* token;
    const wchar_t* shown;
  };
  // A line end at the close of the driver's text is dropped, while those inside are written out as
  // \r and \n to keep one line. The SQLSTATE is left out when empty, and the parentheses go when
  // there is no cause at all.
  const Case cases[] = {
      {2013, KXRC::KindDatabase, L"HY000", L"database or disk is full\n", L"",
       L"Commit failed. (SQLSTATE HY000: database or disk is full)"},
      {2013, KXRC::KindDatabase, L"08001", L"password Pw0rdShown refused\r\nDETAIL: x", L"",
       L"Commit failed. (SQLSTATE 08001: password ******** refused\\r\\nDETAIL: x)"},
      {2013, KXRC::KindDatabase, L"", L"", L"", L"Commit failed."},
      {13001, KXRC::KindTagImport, L"", L"Permission denied", L"a\rb",
       L"No file a\\rb. (Permission denied)"},
  };
  for (const Case& c : cases) {
    KXRC rc(c.code, 13, c.kind);
    rc.sqlState = c.sqlState;
    rc.nativeText = c.nativeText;
    rc.tokens[0] = c.token;
    EXPECT_EQ(resolver.shownText(rc), c.shown);
  }
  kx::forgetSecrets();
}

// An empty insert is "?", but not where it is a tag value, WORD({n}) or
// {n}({m}) with the word an insert too: there it is written as the tag file
// has it, WORD().
TEST(KXResolveMessage, AnEmptyTagValueIsShownEmpty) {
  struct Case {
    const wchar_t* text;
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* expected;
  };
  // The word before the parenthesis must be in capitals or an insert: name({1}) gives "?" where
  // NAME({1}) gives nothing. In the last row the empty word itself turns into "?", yet the value
  // after it stays empty.
  const Case cases[] = {
      {L"has NAME({1}), which", L"", L"", L"has NAME(), which"},
      {L"The relation kind TYPE({1}) (line {2})", L"", L"7", L"The relation kind TYPE() (line 7)"},
      {L"The tag parameter {1}({2}) names", L"SAPPARM", L"", L"The tag parameter SAPPARM() names"},
      {L"the data type NATIVEDT({1}), which", L"", L"", L"the data type NATIVEDT(), which"},
      {L"SCHFTYPE({1})", L"", L"", L"SCHFTYPE()"},
      // A value that is there is shown as it stands.
      {L"has NAME({1}), which", L"C1", L"", L"has NAME(C1), which"},
      // Elsewhere an empty insert is still "?": in parentheses of the text,
      // with the word or the closing parenthesis apart, or alone.
      {L"could not be allocated ({1}).", L"", L"", L"could not be allocated (?)."},
      {L"NAME( {1})", L"", L"", L"NAME( ?)"},
      {L"NAME({1} )", L"", L"", L"NAME(? )"},
      {L"name({1})", L"", L"", L"name(?)"},
      {L"({1})", L"", L"", L"(?)"},
      {L"The table {1} belongs", L"", L"", L"The table ? belongs"},
      {L"{1}({2})", L"", L"", L"?()"},
  };
  for (const Case& c : cases) {
    KXResolveMessage::Inserts inserts;
    inserts[0] = c.first;
    inserts[1] = c.second;
    EXPECT_EQ(KXResolveMessage::substitute(c.text, inserts), c.expected) << kx::toUtf8(c.text);
  }
}
