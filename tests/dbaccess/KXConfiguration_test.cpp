#include "dbaccess/KXConfiguration.h"

#include <gtest/gtest.h>

#include <string>

#include "dbaccess/KXOdbc.h"
#include "runtime/KXTrace.h"
#include "support/db/ControlDb.h"

using zeltest::Engine;

namespace {

KXConfiguration* config() { return KXConfiguration::getInstance(); }

constexpr int32_t DDD = KXConfiguration::CompDDD;

}  // namespace

// Without a database.
TEST(KXConfiguration, ComponentNamesAndNumbers) {
  const wchar_t* names[] = {L"NONE", L"DDD", L"RTK", L"Agent", L"KXOdbc", L"Log"};
  for (int32_t c = 0; c <= 5; ++c) {
    EXPECT_EQ(KXConfiguration::componentName(c), names[c]);
    if (c > 0) {
      EXPECT_EQ(KXConfiguration::componentId(names[c]), c);
    }
  }
  EXPECT_EQ(KXConfiguration::componentName(6), L"NONE");
  EXPECT_EQ(KXConfiguration::componentId(L"ddd"), 0);
  EXPECT_EQ(KXConfiguration::componentId(L"DDD "), 0);
  EXPECT_EQ(KXConfiguration::componentId(L"NONE"), 0);
}

TEST(KXConfiguration, TablePrefixIsEmptyBeforeInit) {
  config()->reset();
  EXPECT_EQ(config()->getTablePrefix(), L"");
  EXPECT_EQ(config()->loaded, 0);
}

class ConfigurationTest : public zeltest::DbTest {
 protected:
  // Adds a row in the running transaction.
  void addRow(const KXSTRING& component, const KXSTRING& name, const KXSTRING& type,
              const KXSTRING& valueInt, const KXSTRING& valueChar) {
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"configuration") +
                       L" (component, name, type, value_int, value_char, short_name) VALUES ('" +
                       component + L"', '" + name + L"', '" + type + L"', " + valueInt + L", " +
                       valueChar + L", 'short')"));
  }
  // Reads the table again.
  KXRC reload() {
    config()->reset();
    return config()->load(kx::fromUtf8(db().prefix()));
  }
};

TEST_P(ConfigurationTest, InitLoadsTheTableAndTheStartUpValues) {
  EXPECT_EQ(config()->loaded, 1);
  EXPECT_EQ(config()->getTablePrefix(), L"ZEL");
  KXRC rc;
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"DBTYPE", rc), L"RYX/NT");
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"DBVERSION", rc), L"07.01.0000");
  EXPECT_EQ(KXConfiguration::getValueInt(DDD, L"RETRY_COUNT", rc), 3);
  EXPECT_EQ(KXConfiguration::getValueInt(KXConfiguration::CompKXOdbc, L"TRACELVL", rc), 0);
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"dbName", rc), kx::fromUtf8(db().dsn()));
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"prefix", rc), L"ZEL");
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"userid", rc), kx::fromUtf8(db().user()));
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"password", rc), kx::fromUtf8(db().password()));
  EXPECT_TRUE(rc.ok());
  // The start-up values come last, in this order.
  const auto& e = config()->entries;
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ(e[e.size() - 4].name, L"dbName");
  EXPECT_EQ(e.back().name, L"password");
}

// A missing value, a value of the wrong type and a blank value.
TEST_P(ConfigurationTest, LookupErrors) {
  struct Case {
    const wchar_t* name;
    bool asInt;
    int32_t code;
  };
  const Case cases[] = {
      {L"NOSUCHVALUE", false, 9162},
      {L"NOSUCHVALUE", true, 9162},
      {L"RETRY_COUNT", false, 9164},
      {L"DBTYPE", true, 9163},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.name));
    KXRC rc(0, 77, KXRC::KindNone);
    rc.source = L"kept";
    rc.setTokens(L"old1", L"old2");
    if (c.asInt) {
      EXPECT_EQ(KXConfiguration::getValueInt(DDD, c.name, rc), -1);
      EXPECT_EQ(rc.method, L"KXConfiguration::getValueInt");
    } else {
      EXPECT_EQ(KXConfiguration::getValueString(DDD, c.name, rc), L"");
      EXPECT_EQ(rc.method, L"KXConfiguration::getValueString");
    }
    EXPECT_EQ(rc.code, c.code);
    EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
    EXPECT_EQ(rc.tokens[0], c.name);
    EXPECT_EQ(rc.tokens[1], L"");
    EXPECT_EQ(rc.nativeCode, 77);  // the other members stay
    EXPECT_EQ(rc.source, L"kept");
  }
  // A value of another component is not found.
  KXRC rc;
  KXConfiguration::getValueString(KXConfiguration::CompRTK, L"DBTYPE", rc);
  EXPECT_EQ(rc.code, 9162);
}

TEST_P(ConfigurationTest, SetValueString) {
  // A protected name with a blank value.
  KXRC rc = config()->setValueString(DDD, L"prefix", L"   ", L"");
  EXPECT_EQ(rc.code, 9164);
  EXPECT_EQ(rc.nativeKind, KXRC::KindNone);
  EXPECT_EQ(rc.context, L"value==blank");
  EXPECT_EQ(rc.tokens[0], L"prefix");
  EXPECT_EQ(config()->setValueString(DDD, L"DBVERSION", L"", L"").code, 9164);
  // Blanks around a word are kept.
  ZEL_EXPECT_OK(config()->setValueString(DDD, L"prefix", L" ZEL ", L""));
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"prefix", rc), L" ZEL ");
  // An unprotected name may be blank.
  ZEL_EXPECT_OK(config()->setValueString(DDD, L"GENERIC_SQL", L"  ", L""));
  // An integer entry is not replaced.
  rc = config()->setValueString(DDD, L"RETRY_COUNT", L"4", L"");
  EXPECT_EQ(rc.code, 9164);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
  // A new name is appended; setting it again replaces the text and moves it
  // to the end, keeping its short name.
  ZEL_EXPECT_OK(config()->setValueString(KXConfiguration::CompLog, L"NEWVALUE", L"one", L"nv"));
  ZEL_EXPECT_OK(config()->setValueString(DDD, L"OTHER", L"x", L""));
  ZEL_EXPECT_OK(
      config()->setValueString(KXConfiguration::CompLog, L"NEWVALUE", L"two", L"ignored"));
  const ConfigEntry& last = config()->entries.back();
  EXPECT_EQ(last.name, L"NEWVALUE");
  EXPECT_EQ(last.component, KXConfiguration::CompLog);
  EXPECT_EQ(last.isText, 1);
  EXPECT_EQ(last.textValue, L"two");
  EXPECT_EQ(last.intValue, 0);
  EXPECT_EQ(last.shortName, L"nv");
  size_t count = 0;
  for (const ConfigEntry& e : config()->entries) count += e.name == L"NEWVALUE";
  EXPECT_EQ(count, 1u);
}

// Rows are cached as stored: unknown components, text trace levels,
// duplicates, NULLs and values longer than the buffer.
TEST_P(ConfigurationTest, RowsAreCachedAsStored) {
  addRow(L"Foo", L"TRACELVL", L"I", L"3", L"NULL");
  ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"configuration") +
                     L" WHERE component = 'RTK' AND name = 'TRACELVL'"));
  addRow(L"RTK", L"TRACELVL", L"C", L"NULL", L"'9'");
  addRow(L"Agent", L"TWICE", L"C", L"NULL", L"'first'");
  addRow(L"Agent", L"TWICE", L"C", L"NULL", L"'second'");
  addRow(L"DDD", L"NULLS", L"C", L"NULL", L"NULL");
  addRow(L"KXOdbc", L"NUMBER", L"X", L"-5", L"NULL");
  const std::string longValue(254, 'v');
  addRow(L"DDD", L"LONGVALUE", L"C", L"NULL", L"'" + kx::fromUtf8(longValue) + L"'");
  ZEL_ASSERT_OK(reload());
  EXPECT_EQ(config()->loaded, 1);

  ConfigEntry e;
  ASSERT_TRUE(config()->find(KXConfiguration::CompNone, L"TRACELVL", e));
  EXPECT_EQ(e.intValue, 3);
  EXPECT_EQ(config()->traceLevel(KXConfiguration::CompNone), 3);
  ASSERT_TRUE(config()->find(KXConfiguration::CompRTK, L"TRACELVL", e));
  EXPECT_EQ(e.isText, 1);
  EXPECT_EQ(config()->traceLevel(KXConfiguration::CompRTK), 0);
  ASSERT_TRUE(config()->find(KXConfiguration::CompAgent, L"TWICE", e));
  EXPECT_EQ(e.textValue, L"first");
  ASSERT_TRUE(config()->find(DDD, L"NULLS", e));
  EXPECT_EQ(e.textValue, L"");
  EXPECT_EQ(e.intValue, 0);
  EXPECT_EQ(e.shortName, L"short");
  KXRC rc;
  EXPECT_EQ(KXConfiguration::getValueInt(KXConfiguration::CompKXOdbc, L"NUMBER", rc), -5);
  // Cut to its 200-byte buffer: 199 bytes; the load still succeeds.
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"LONGVALUE", rc),
            kx::fromUtf8(longValue.substr(0, 199)));
  EXPECT_TRUE(rc.ok());
}

// A value cut to its buffer keeps whole characters: a character whose bytes
// straddle the cut is dropped, not turned into a replacement character.
TEST_P(ConfigurationTest, CutValueEndsOnACharacterBoundary) {
  struct Case {
    const wchar_t* name;
    std::string value;  // longer than 199 bytes
    std::string kept;   // what survives the cut
  };
  const Case cases[] = {
      {L"CUTIN2", std::string(198, 'v') + "\xC3\xA9" + "w", std::string(198, 'v')},
      {L"CUTIN3", std::string(197, 'v') + "\xE2\x82\xAC" + "w", std::string(197, 'v')},
      {L"CUTIN4", std::string(196, 'v') + "\xF0\x9F\x98\x80" + "w", std::string(196, 'v')},
      {L"CUTAFTER", std::string(197, 'v') + "\xC3\xA9" + "w", std::string(197, 'v') + "\xC3\xA9"},
  };
  for (const Case& c : cases)
    addRow(L"DDD", c.name, L"C", L"NULL", L"'" + kx::fromUtf8(c.value) + L"'");
  ZEL_ASSERT_OK(reload());
  for (const Case& c : cases) {
    KXRC rc;
    EXPECT_EQ(KXConfiguration::getValueString(DDD, c.name, rc), kx::fromUtf8(c.kept)) << c.name;
    EXPECT_TRUE(rc.ok());
  }
}

TEST_P(ConfigurationTest, SecondInitReadsTheTableOnlyForAnotherDataSource) {
  addRow(L"DDD", L"ADDEDLATER", L"C", L"NULL", L"'x'");
  ZEL_ASSERT_OK(connection()->commit());
  ZEL_ASSERT_OK(connection()->disconnect());
  // Same data source: the cache stays.
  ZEL_ASSERT_OK(db().connect());
  ConfigEntry e;
  EXPECT_FALSE(config()->find(DDD, L"ADDEDLATER", e));
  // Another data-source name: read again.
  ZEL_ASSERT_OK(config()->setValueString(DDD, L"dbName", L"ANOTHERDSN", L""));
  ZEL_ASSERT_OK(connection()->disconnect());
  ZEL_ASSERT_OK(db().connect());
  EXPECT_TRUE(config()->find(DDD, L"ADDEDLATER", e));
  KXRC rc;
  EXPECT_EQ(KXConfiguration::getValueString(DDD, L"dbName", rc), kx::fromUtf8(db().dsn()));
}

// Once connected the password is wiped wherever this layer kept it: the
// configuration's value and the connection's copy, the companion's too,
// which is connected first where the engine has writers use one, so that
// it works on.
TEST_P(ConfigurationTest, ThePasswordIsForgottenOnceConnected) {
  for (const bool companion : {false, true}) {
    SCOPED_TRACE(companion);
    zeltest::resetDatabaseAccess();
    ZEL_ASSERT_OK(db().connect(true));
    KXOdbcConnect* main = KXOdbc::getConnection(0);
    EXPECT_EQ(main->holdsSecret(), !db().password().empty());
    KXConfiguration::forgetPassword(companion);
    EXPECT_FALSE(main->holdsSecret());
    ConfigEntry e;
    EXPECT_FALSE(config()->find(DDD, L"password", e));
    if (companion && !main->dialect().serializesWriters()) {
      KXOdbcConnect* other = nullptr;
      ZEL_ASSERT_OK(main->companion(other));
      EXPECT_TRUE(other->commit().ok());
    }
  }
}

TEST_P(ConfigurationTest, ManualCommitOnlyWhenAsked) {
  struct Case {
    bool manual;
    long long rowsAfterRollback;
  };
  for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
    SCOPED_TRACE(c.manual);
    zeltest::resetDatabaseAccess();
    ZEL_ASSERT_OK(db().connect(c.manual));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"RELATIONSHIP")));
    ZEL_ASSERT_OK(connection()->commit());
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                       L" (relation_name, source_zelid, target_zelid) VALUES ('R', '1', '2')"));
    ASSERT_TRUE(connection()->rollback().ok());
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP")), c.rowsAfterRollback);
  }
}

TEST_P(ConfigurationTest, InitFailures) {
  zeltest::resetDatabaseAccess();
  // A prefix without a configuration table: the prepare or the first fetch
  // fails, with the context of both layers.
  KXRC rc = KXConfiguration::init(kx::fromUtf8(db().dsn()), L"NOPE", kx::fromUtf8(db().user()),
                                  kx::fromUtf8(db().password()), 1);
  EXPECT_TRUE(rc.code == 2011 || rc.code == 2014) << zeltest::describe(rc);
  EXPECT_EQ(rc.nativeKind, KXRC::KindDatabase);
  EXPECT_NE(rc.context.find(L"KXConfiguration::load\nKXConfiguration::init"), KXSTRING::npos)
      << kx::toUtf8(rc.context);
  EXPECT_EQ(config()->loaded, 0);
  EXPECT_EQ(config()->getTablePrefix(), L"");

  zeltest::resetDatabaseAccess();
  rc = KXConfiguration::init(L"NOSUCHDSN", L"ZEL", L"u", L"p", 1);
  EXPECT_EQ(rc.code, 2009);
  EXPECT_EQ(rc.context, L"KXConfiguration::init");
  EXPECT_EQ(config()->loaded, 0);
}

// The start-up's diagnostic lines name data source, user and prefix, never
// the password, also when every trace level is raised.
TEST_P(ConfigurationTest, PasswordStaysOutOfTraceLines) {
  zeltest::resetDatabaseAccess();
  const KXSTRING password = L"Zx9-not-in-output";
  config()->traceLevels[DDD] = 5;
  const int runtimeLevel = kx::traceLevel();
  kx::setTraceLevel(5);
  testing::internal::CaptureStdout();
  const KXRC failed = KXConfiguration::init(L"NOSUCHDSN", L"ZEL", L"someone", password, 1);
  config()->traceLevels[DDD] = 5;
  const KXRC ok = KXConfiguration::init(kx::fromUtf8(db().dsn()), L"ZEL", kx::fromUtf8(db().user()),
                                        kx::fromUtf8(db().password()), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  kx::setTraceLevel(runtimeLevel);
  EXPECT_EQ(failed.code, 2009);
  ZEL_EXPECT_OK(ok);
  EXPECT_NE(out.find("Calling SQLConnect"), std::string::npos) << out;
  EXPECT_NE(out.find("No config connect for CDB 'NOSUCHDSN', UID 'someone', PrefixParm 'ZEL'"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find(kx::toUtf8(password)), std::string::npos) << out;
  if (!db().password().empty()) {
    EXPECT_EQ(out.find(db().password()), std::string::npos) << out;
  }
  EXPECT_EQ(kx::toUtf8(failed.source).find(kx::toUtf8(password)), std::string::npos);
}

ZEL_DB_TEST_SUITE(ConfigurationTest);
