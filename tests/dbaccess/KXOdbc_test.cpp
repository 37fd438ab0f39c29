#include "dbaccess/KXOdbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbaccess/KXConfiguration.h"
#include "runtime/KXabsFactory.h"
#include "support/db/ControlDb.h"

using zeltest::Engine;

namespace {

// A table with a column of every type the statements bind, in the neutral
// schema dialect.
const char kScratch[] =
    "CREATE TABLE @PREFIX@.scratch (\n"
    "  zelid VARCHAR(10) NOT NULL PRIMARY KEY,\n"
    "  name VARCHAR(20) NOT NULL UNIQUE,\n"
    "  num INTEGER,\n"
    "  small SMALLINT,\n"
    "  ts TIMESTAMP,\n"
    "  bin @BLOB@,\n"
    "  txt @CLOB@\n"
    ");\n";

std::string text(const char* buffer, SQLLEN indicator) {
  return indicator == SQL_NULL_DATA ? std::string("<null>") : std::string(buffer, indicator);
}

bool contains(const KXRC& rc, const KXSTRING& needle) {
  for (const KXSTRING* field :
       {&rc.source, &rc.nativeText, &rc.context, &rc.method, &rc.hostName, &rc.sqlState})
    if (field->find(needle) != KXSTRING::npos) return true;
  for (const KXSTRING& t : rc.tokens)
    if (t.find(needle) != KXSTRING::npos) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- connecting

class ConnectTest : public zeltest::DbTest {
 protected:
  bool connectInSetUp() const override { return false; }
  KXSTRING dsn() { return kx::fromUtf8(db().dsn()); }
  KXSTRING user() { return kx::fromUtf8(db().user()); }
  KXSTRING password() { return kx::fromUtf8(db().password()); }
};

TEST_P(ConnectTest, GoodDataSourceConnectsAndDisconnects) {
  KXOdbcConnect* c = connection();
  ASSERT_EQ(c->state, KXOdbcConnect::NoHandle);
  const KXRC rc = c->connect(dsn(), user(), password());
  ASSERT_TRUE(rc.ok()) << kx::toUtf8(rc.nativeText);
  EXPECT_EQ(c->state, KXOdbcConnect::Ready);
  EXPECT_TRUE(c->hstmt != SQL_NULL_HSTMT);
  EXPECT_EQ(c->dialect().engine(),
            engine() == Engine::SQLite ? KXOdbcDialect::SQLite : KXOdbcDialect::PostgreSQL);
  ZEL_EXPECT_OK(c->disconnect());
  EXPECT_EQ(c->state, KXOdbcConnect::NoHandle);
  EXPECT_TRUE(c->hdbc == SQL_NULL_HDBC);
}

TEST_P(ConnectTest, UnknownDataSourceFailsWith2009AndLaterConnectWorks) {
  KXOdbcConnect* c = connection();
  const KXRC rc = c->connect(L"NOSUCHDSN", user(), password());
  EXPECT_EQ(rc.code, 2009);
  EXPECT_EQ(rc.nativeKind, KXRC::KindDatabase);
  EXPECT_EQ(rc.method, L"KXOdbcConnect::connect");
  EXPECT_EQ(rc.tokens[0], L"NOSUCHDSN");
  EXPECT_EQ(rc.tokens[1], user());
  EXPECT_EQ(rc.sqlState, L"IM002");
  EXPECT_EQ(rc.nativeCode, -9999);  // the driver manager reports native error 0
  EXPECT_FALSE(rc.nativeText.empty());
  EXPECT_EQ(rc.source, kx::maskedCommandLine());
  EXPECT_FALSE(rc.hostName.empty());
  EXPECT_EQ(c->state, KXOdbcConnect::HandleAllocated);
  // The handle is kept: the next connect skips its allocation.
  const SQLHDBC kept = c->hdbc;
  ZEL_ASSERT_OK(c->connect(dsn(), user(), password()));
  EXPECT_TRUE(c->hdbc == kept);
  EXPECT_EQ(c->state, KXOdbcConnect::Ready);
}

// SQLite is a file of the installation: it checks no user or password.
// PostgreSQL refuses both, and the password shows in no field of the record.
TEST_P(ConnectTest, WrongUserOrPassword) {
  struct Case {
    KXSTRING user, password;
  };
  const Case cases[] = {{user(), L"wrong-Pa55word"}, {L"nosuchuser", password()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.user));
    KXOdbcConnect* conn = connection();
    const KXRC rc = conn->connect(dsn(), c.user, c.password);
    if (engine() == Engine::SQLite) {
      ZEL_EXPECT_OK(rc);
    } else {
      EXPECT_EQ(rc.code, 2009);
      EXPECT_EQ(rc.tokens[1], c.user);
      EXPECT_FALSE(rc.sqlState.empty());
      EXPECT_FALSE(rc.nativeText.empty());
      EXPECT_EQ(conn->state, KXOdbcConnect::HandleAllocated);
      EXPECT_FALSE(contains(rc, c.password));
    }
    EXPECT_TRUE(conn->disconnect().ok());
  }
}

// A data source whose database is missing fails; SQLite does not quietly
// make an empty database file.
TEST_P(ConnectTest, MissingDatabaseFails) {
  const std::string ini = db().installation().path("etc/odbc.ini");
  std::ifstream in(ini);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string missing = engine() == Engine::SQLite
                                  ? db().installation().path("data/missing.db")
                                  : std::string("nosuchdatabase");
  std::string section = text.substr(text.find("[" + db().dsn() + "]"));
  // A name of its own: data sources are looked up by name, and a name
  // used before in this process may answer from the driver manager's cache.
  const std::string name =
      std::string(engine() == Engine::SQLite ? "MISSINGLITE" : "MISSINGPG") + db().dsn();
  section.replace(0, section.find('\n'), "[" + name + "]");
  const size_t at = section.find("Database=");
  section.replace(at, section.find('\n', at) - at, "Database=" + missing);
  std::ofstream(ini, std::ios::app) << "\n" << section << "\n";
  const KXRC rc = connection()->connect(kx::fromUtf8(name), user(), password());
  EXPECT_EQ(rc.code, 2009) << zeltest::describe(rc);
  EXPECT_FALSE(rc.nativeText.empty());
  EXPECT_FALSE(std::ifstream(db().installation().path("data/missing.db")).good());
}

TEST_P(ConnectTest, TextsLongerThan127BytesAreRefused) {
  const KXSTRING tooLong(128, L'x');
  for (int which = 0; which < 3; ++which) {
    const KXRC rc =
        connection()->connect(which == 0 ? tooLong : dsn(), which == 1 ? tooLong : user(),
                              which == 2 ? tooLong : password());
    EXPECT_EQ(rc.code, 2009) << which;
    if (which == 2) {
      EXPECT_FALSE(contains(rc, tooLong));
    }
  }
  // 127 bytes (a two-byte character counts twice) still reach the driver
  // manager, which has its own, shorter limit for a data-source name.
  const KXRC rc = connection()->connect(KXSTRING(63, L'\u00e9') + L"x", user(), password());
  EXPECT_EQ(rc.code, 2009);
  EXPECT_FALSE(rc.sqlState.empty());
}

TEST_P(ConnectTest, ConfigurationInitRefusesBadPrefixBeforeConnecting) {
  const KXRC rc = KXConfiguration::init(dsn(), L"ZEL.configuration;--", user(), password(), 1);
  EXPECT_EQ(rc.code, kx::kBadPrefixMessage);
  EXPECT_EQ(rc.tokens[0], L"ZEL.configuration;--");
  EXPECT_EQ(connection()->state, KXOdbcConnect::NoHandle);
}

TEST_P(ConnectTest, PasswordIsMaskedInTheCommandLine) {
  // Take a word of this process's own command line as the "password".
  const KXSTRING line = kx::commandLine();
  const KXSTRING word = line.substr(0, line.find(L' '));
  ASSERT_FALSE(word.empty());
  EXPECT_FALSE(connection()->connect(L"NOSUCHDSN", user(), word).ok());
  const KXSTRING masked = kx::maskedCommandLine();
  EXPECT_EQ(masked.find(word), KXSTRING::npos);
  EXPECT_NE(masked.find(L"********"), KXSTRING::npos);
}

ZEL_DB_TEST_SUITE(ConnectTest);

// ---------------------------------------------------------------- cursors

class CursorTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    zeltest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    ZEL_ASSERT_OK(execNeutral(kScratch));
  }
  KXSTRING scratch() const { return table(L"scratch"); }

  KXRC insert(const char* id, const char* name, int32_t num) {
    KXOdbcCursor c;
    c.setConnection(connection());
    KXRC rc = c.prepare(L"INSERT INTO " + scratch() + L" (zelid, name, num) VALUES (?, ?, ?)");
    if (rc.ok())
      rc = c.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, const_cast<char*>(id),
                           10, nullptr);
    if (rc.ok())
      rc = c.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                           const_cast<char*>(name), 20, nullptr);
    if (rc.ok())
      rc = c.bindParameter(3, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &num, 0, nullptr);
    if (rc.ok()) rc = c.execute();
    return rc;
  }
  long long rows() { return queryInt(L"SELECT count(*) FROM " + scratch()); }
};

TEST_P(CursorTest, EveryBoundTypeRoundTrips) {
  // A multi-byte name with a trailing blank, a long text beyond 128000
  // bytes and bytes with zeros.
  const std::string name = "T\xC3\xA4st ";
  std::string longText(200000, 'x');
  longText.replace(0, 6, "\xE2\x82\xAC\xE2\x82\xAC");
  std::vector<unsigned char> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 251);
  int32_t num = -2147483647;
  int16_t small = -32768;
  SQL_TIMESTAMP_STRUCT ts{2031, 12, 24, 23, 59, 58, 0};

  {
    KXOdbcCursor c;
    c.setConnection(connection());
    ASSERT_TRUE(c.prepare(L"INSERT INTO " + scratch() +
                          L" (zelid, name, num, small, ts, bin, txt) VALUES (?, ?, ?, ?, ?, ?, ?)")
                    .ok());
    SQLLEN nameLength = static_cast<SQLLEN>(name.size());
    SQLLEN binLength = static_cast<SQLLEN>(bytes.size());
    char id[11] = "0000000001";
    ZEL_ASSERT_OK(
        c.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, id, 10, nullptr));
    ASSERT_TRUE(c.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, name.size(), 0,
                                const_cast<char*>(name.data()), nameLength, &nameLength)
                    .ok());
    ZEL_ASSERT_OK(
        c.bindParameter(3, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &num, 0, nullptr));
    ZEL_ASSERT_OK(
        c.bindParameter(4, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, &small, 0, nullptr));
    ZEL_ASSERT_OK(
        c.bindParameter(5, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, &ts, 0, nullptr));
    ASSERT_TRUE(c.bindParameter(6, SQL_PARAM_INPUT, SQL_C_BINARY, -98, bytes.size(), 0,
                                bytes.data(), binLength, &binLength)
                    .ok());
    ASSERT_TRUE(c.bindParameter(7, SQL_PARAM_INPUT, SQL_C_CHAR, -99, longText.size(), 0,
                                longText.data(), static_cast<SQLLEN>(longText.size()), nullptr)
                    .ok());
    const KXRC rc = c.execute();
    ASSERT_TRUE(rc.ok()) << kx::toUtf8(rc.nativeText);
    // A second row of NULLs (length indicator SQL_NULL_DATA).
    SQLLEN null = SQL_NULL_DATA;
    char id2[11] = "0000000002";
    char name2[] = "second";
    ASSERT_TRUE(c.prepare(L"INSERT INTO " + scratch() +
                          L" (zelid, name, num, small, ts, bin, txt) "
                          L"VALUES (?, ?, ?, ?, ?, ?, ?)")
                    .ok());
    ZEL_ASSERT_OK(
        c.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, id2, 10, nullptr));
    ZEL_ASSERT_OK(
        c.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name2, 20, nullptr));
    ZEL_ASSERT_OK(
        c.bindParameter(3, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &num, 0, &null));
    ZEL_ASSERT_OK(
        c.bindParameter(4, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, &small, 0, &null));
    ZEL_ASSERT_OK(
        c.bindParameter(5, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, &ts, 0, &null));
    ZEL_ASSERT_OK(
        c.bindParameter(6, SQL_PARAM_INPUT, SQL_C_BINARY, -98, 1, 0, bytes.data(), 1, &null));
    ZEL_ASSERT_OK(c.bindParameter(7, SQL_PARAM_INPUT, SQL_C_CHAR, -99, 1, 0, name2, 1, &null));
    ZEL_ASSERT_OK(c.execute());
  }

  KXOdbcCursor c;
  c.setConnection(connection());
  ASSERT_TRUE(c.prepare(L"SELECT zelid, name, num, small, ts, bin, txt FROM " + scratch() +
                        L" ORDER BY zelid FOR FETCH ONLY")
                  .ok());
  char id[11];
  char fetchedName[81];
  int32_t fetchedNum = 0;
  int16_t fetchedSmall = 0;
  SQL_TIMESTAMP_STRUCT fetchedTs{};
  std::vector<unsigned char> fetchedBin(128000);
  std::vector<char> fetchedTxt(250000);
  SQLLEN ind[7] = {0};
  ZEL_ASSERT_OK(c.bindCol(1, SQL_C_CHAR, id, sizeof id, &ind[0]));
  ZEL_ASSERT_OK(c.bindCol(2, SQL_C_CHAR, fetchedName, sizeof fetchedName, &ind[1]));
  ZEL_ASSERT_OK(c.bindCol(3, SQL_C_LONG, &fetchedNum, 0, &ind[2]));
  ZEL_ASSERT_OK(c.bindCol(4, SQL_C_SHORT, &fetchedSmall, 0, &ind[3]));
  ZEL_ASSERT_OK(c.bindCol(5, SQL_C_TIMESTAMP, &fetchedTs, 0, &ind[4]));
  ZEL_ASSERT_OK(c.bindCol(6, SQL_C_BINARY, fetchedBin.data(),
                          static_cast<SQLLEN>(fetchedBin.size()), &ind[5]));
  ZEL_ASSERT_OK(
      c.bindCol(7, SQL_C_CHAR, fetchedTxt.data(), static_cast<SQLLEN>(fetchedTxt.size()), &ind[6]));
  KXRC rc;
  ASSERT_EQ(c.fetch(rc), 1) << kx::toUtf8(rc.nativeText);
  EXPECT_EQ(text(id, ind[0]), "0000000001");
  EXPECT_EQ(text(fetchedName, ind[1]), name);
  EXPECT_EQ(fetchedNum, num);
  EXPECT_EQ(fetchedSmall, small);
  EXPECT_EQ(fetchedTs.year, 2031);
  EXPECT_EQ(fetchedTs.month, 12);
  EXPECT_EQ(fetchedTs.day, 24);
  EXPECT_EQ(fetchedTs.hour, 23);
  EXPECT_EQ(fetchedTs.minute, 59);
  EXPECT_EQ(fetchedTs.second, 58);
  ASSERT_EQ(ind[5], static_cast<SQLLEN>(bytes.size()));
  EXPECT_EQ(0, std::memcmp(fetchedBin.data(), bytes.data(), bytes.size()));
  EXPECT_EQ(text(fetchedTxt.data(), ind[6]), longText);

  ASSERT_EQ(c.fetch(rc), 1);
  EXPECT_EQ(text(id, ind[0]), "0000000002");
  for (int i = 2; i < 7; ++i) EXPECT_EQ(ind[i], SQL_NULL_DATA) << i;
  EXPECT_EQ(c.fetch(rc), 0);
  ZEL_EXPECT_OK(rc);
}

// A different text on a prepared cursor prepares the new statement.
TEST_P(CursorTest, SecondPrepareWithAnotherTextRunsTheNewStatement) {
  ZEL_ASSERT_OK(insert("0000000001", "one", 1));
  KXOdbcCursor c;
  c.setConnection(connection());
  ZEL_ASSERT_OK(c.prepare(L"SELECT num FROM " + scratch() + L" WHERE zelid = '0000000001'"));
  ZEL_ASSERT_OK(c.prepare(L"SELECT num + 41 FROM " + scratch()));
  int32_t value = 0;
  SQLLEN ind = 0;
  ZEL_ASSERT_OK(c.bindCol(1, SQL_C_LONG, &value, 0, &ind));
  KXRC rc;
  ASSERT_EQ(c.fetch(rc), 1);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(c.statementText(), kx::toUtf8(L"SELECT num + 41 FROM " + scratch()));
  // Also on an executed cursor, and the old bindings are gone.
  ZEL_ASSERT_OK(c.prepare(L"DELETE FROM " + scratch()));
  ZEL_EXPECT_OK(c.execute());
  EXPECT_EQ(rows(), 0);
}

// The same text again only closes the result set: the statement runs again
// from its first row.
TEST_P(CursorTest, SamePrepareAgainRerunsFromTheFirstRow) {
  ZEL_ASSERT_OK(insert("0000000001", "one", 1));
  ZEL_ASSERT_OK(insert("0000000002", "two", 2));
  KXOdbcCursor c;
  c.setConnection(connection());
  const KXSTRING sql = L"SELECT num FROM " + scratch() + L" ORDER BY num FOR FETCH ONLY";
  int32_t value = 0;
  SQLLEN ind = 0;
  KXRC rc;
  for (int round = 0; round < 2; ++round) {
    ZEL_ASSERT_OK(c.prepare(sql));
    EXPECT_EQ(c.state, KXOdbcCursor::Prepared);
    ZEL_ASSERT_OK(c.bindCol(1, SQL_C_LONG, &value, 0, &ind));
    ASSERT_EQ(c.fetch(rc), 1);
    EXPECT_EQ(value, 1) << round;
    EXPECT_EQ(c.state, KXOdbcCursor::Executed);
  }
}

// Lists lend their cursors from the connection: a list that ran before
// finds its prepared statement again, and lists of one text open at once
// each keep their own rows.
TEST_P(CursorTest, LentCursorsComeBackPreparedAndNestedOnesStayApart) {
  ZEL_ASSERT_OK(insert("0000000001", "one", 1));
  ZEL_ASSERT_OK(insert("0000000002", "two", 2));
  KXOdbcConnect* conn = connection();
  const KXSTRING sql = L"SELECT num FROM " + scratch() + L" ORDER BY num FOR FETCH ONLY";
  int32_t outer = 0, inner = 0;
  SQLLEN outerInd = 0, innerInd = 0;
  KXRC rc;

  std::unique_ptr<KXOdbcCursor> first = conn->lendCursor(sql);
  ZEL_ASSERT_OK(first->prepare(sql));
  ZEL_ASSERT_OK(first->bindCol(1, SQL_C_LONG, &outer, 0, &outerInd));
  ASSERT_EQ(first->fetch(rc), 1);
  EXPECT_EQ(outer, 1);

  // The same text while the first is open: another cursor, from the start.
  std::unique_ptr<KXOdbcCursor> second = conn->lendCursor(sql);
  ASSERT_NE(second.get(), first.get());
  ZEL_ASSERT_OK(second->prepare(sql));
  ZEL_ASSERT_OK(second->bindCol(1, SQL_C_LONG, &inner, 0, &innerInd));
  ASSERT_EQ(second->fetch(rc), 1);
  ASSERT_EQ(second->fetch(rc), 1);
  EXPECT_EQ(inner, 2);
  conn->giveBack(std::move(second));

  ASSERT_EQ(first->fetch(rc), 1);
  EXPECT_EQ(outer, 2);
  KXOdbcCursor* const kept = first.get();
  conn->giveBack(std::move(first));

  // Given back with its rows half read: lent again, it runs from the first row
  // without a new prepare.
  std::unique_ptr<KXOdbcCursor> again = conn->lendCursor(sql);
  EXPECT_EQ(again.get(), kept);
  EXPECT_EQ(again->state, KXOdbcCursor::Prepared);
  ZEL_ASSERT_OK(again->prepare(sql));
  ZEL_ASSERT_OK(again->bindCol(1, SQL_C_LONG, &inner, 0, &innerInd));
  ASSERT_EQ(again->fetch(rc), 1);
  EXPECT_EQ(inner, 1);
  conn->giveBack(std::move(again));

}

TEST_P(CursorTest, FetchWithoutRowsAndCutValues) {
  KXOdbcCursor c;
  c.setConnection(connection());
  ZEL_ASSERT_OK(c.prepare(L"SELECT name FROM " + scratch()));
  char name[4];
  SQLLEN ind = 0;
  ZEL_ASSERT_OK(c.bindCol(1, SQL_C_CHAR, name, sizeof name, &ind));
  KXRC rc;
  EXPECT_EQ(c.fetch(rc), 0);
  ZEL_EXPECT_OK(rc);

  // A value cut to its buffer: 2015 for that row, the loop goes on to the
  // end of the data.
  ZEL_ASSERT_OK(insert("0000000001", "longer", 1));
  ZEL_ASSERT_OK(insert("0000000002", "ab", 2));
  ZEL_ASSERT_OK(c.prepare(L"SELECT name FROM " + scratch() + L" ORDER BY zelid"));
  ZEL_ASSERT_OK(c.bindCol(1, SQL_C_CHAR, name, sizeof name, &ind));
  int fetched = 0;
  int32_t r;
  std::vector<int32_t> results;
  while ((r = c.fetch(rc)) != 0) {
    results.push_back(r);
    ++fetched;
  }
  EXPECT_EQ(fetched, 2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], 2015);
  EXPECT_EQ(results[1], 1);
  EXPECT_EQ(std::string(name), "ab");
}

// Text ordered under COLLATE "C" comes in the order of its code points on
// both engines, whatever collation the database has: upper case before
// lower case, letters with accents after both.
TEST_P(CursorTest, TextOrderedByCodePointsAlike) {
  ZEL_ASSERT_OK(insert("0000000001", "alpha", 1));
  ZEL_ASSERT_OK(insert("0000000002", "\xC3\x89t\xC3\xA9", 2));
  ZEL_ASSERT_OK(insert("0000000003", "ZED", 3));
  ZEL_ASSERT_OK(insert("0000000004", "Beta", 4));
  KXOdbcCursor c;
  c.setConnection(connection());
  ZEL_ASSERT_OK(c.prepare(L"SELECT num FROM " + scratch() + L" ORDER BY name COLLATE \"C\""));
  int32_t num = 0;
  SQLLEN ind = 0;
  ZEL_ASSERT_OK(c.bindCol(1, SQL_C_LONG, &num, 0, &ind));
  std::vector<int32_t> order;
  KXRC rc;
  while (c.fetch(rc) == 1) order.push_back(num);
  ZEL_EXPECT_OK(rc);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 3, 1, 2}));
}

TEST_P(CursorTest, UpdateOrDeleteTouchingNoRowIsNoData) {
  ZEL_ASSERT_OK(insert("0000000001", "one", 1));
  const KXSTRING statements[] = {
      L"UPDATE " + scratch() + L" SET num = 5 WHERE zelid = ?",
      L"DELETE FROM " + scratch() + L" WHERE zelid = ?",
  };
  for (const KXSTRING& sql : statements) {
    SCOPED_TRACE(kx::toUtf8(sql));
    KXOdbcCursor c;
    c.setConnection(connection());
    char id[11] = "0000000009";
    ZEL_ASSERT_OK(c.prepare(sql));
    ZEL_ASSERT_OK(
        c.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, id, 10, nullptr));
    KXRC rc = c.execute();
    EXPECT_EQ(rc.code, 2011);
    EXPECT_EQ(rc.nativeCode, 100);
    EXPECT_EQ(rc.sqlState, L"02000");
    EXPECT_EQ(rc.method, L"KXOdbcCursor::execute");
    ZEL_ASSERT_OK(c.prepare(sql));
    ZEL_EXPECT_OK(c.executeIgnoreNDF());
    std::strcpy(id, "0000000001");
    ZEL_ASSERT_OK(c.prepare(sql));
    ZEL_EXPECT_OK(c.execute());
  }
  EXPECT_EQ(rows(), 0);
}

// A duplicate key reads as -803, and on PostgreSQL only the failed statement
// is undone: the transaction goes on.
TEST_P(CursorTest, DuplicateKeyIsMinus803AndTheTransactionGoesOn) {
  ZEL_ASSERT_OK(connection()->commit());
  ZEL_ASSERT_OK(insert("0000000001", "one", 1));
  for (const auto& dup :
       {std::make_pair("0000000001", "other"), std::make_pair("0000000002", "one")}) {
    const KXRC rc = insert(dup.first, dup.second, 2);
    EXPECT_EQ(rc.code, 2011);
    EXPECT_EQ(rc.nativeCode, -803) << kx::toUtf8(rc.nativeText);
    EXPECT_EQ(rc.nativeKind, KXRC::KindDatabase);
    EXPECT_FALSE(rc.sqlState.empty());
  }
  ZEL_ASSERT_OK(insert("0000000003", "three", 3));
  ZEL_ASSERT_OK(connection()->commit());
  EXPECT_EQ(rows(), 2);
}

TEST_P(CursorTest, OtherFailuresKeepTheirNativeCode) {
  // An over-long value fails on insert on both engines (byte length).
  KXRC rc = insert(
      "0000000001",
      "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
      1);
  EXPECT_EQ(rc.code, 2011);
  EXPECT_NE(rc.nativeCode, -803);
  EXPECT_FALSE(rc.nativeText.empty());
  rc = insert("00000000012", "x", 1);  // 11 characters into VARCHAR(10)
  EXPECT_EQ(rc.code, 2011);
  // A statement the engine cannot parse fails at prepare or at execute.
  KXOdbcCursor c;
  c.setConnection(connection());
  rc = c.prepare(L"SELEKT nothing FROM " + scratch());
  if (rc.ok()) {
    rc = c.execute();
    EXPECT_EQ(rc.code, 2011);
  } else {
    EXPECT_EQ(rc.code, 2014);
    EXPECT_EQ(rc.tokens[0], L"SELEKT nothing FROM " + scratch());
  }
  EXPECT_FALSE(rc.sqlState.empty());
  EXPECT_NE(rc.nativeCode, 0);
}

TEST_P(CursorTest, CommitAndRollback) {
  ZEL_ASSERT_OK(connection()->commit());
  ZEL_ASSERT_OK(insert("0000000001", "gone", 1));
  EXPECT_EQ(rows(), 1);
  ZEL_ASSERT_OK(connection()->rollback());
  EXPECT_EQ(rows(), 0);
  ZEL_ASSERT_OK(insert("0000000002", "kept", 2));
  ZEL_ASSERT_OK(connection()->commit());

  // The other connection sees the committed row.
  KXOdbcConnect* other = KXOdbc::getConnection(1);
  ASSERT_TRUE(other
                  ->connect(kx::fromUtf8(db().dsn()), kx::fromUtf8(db().user()),
                            kx::fromUtf8(db().password()))
                  .ok());
  ZEL_ASSERT_OK(other->usePrefix(kx::fromUtf8(db().prefix())));
  KXOdbcCursor c;
  c.setConnection(other);
  ZEL_ASSERT_OK(c.prepare(L"SELECT num FROM " + scratch()));
  int32_t value = 0;
  SQLLEN ind = 0;
  ZEL_ASSERT_OK(c.bindCol(1, SQL_C_LONG, &value, 0, &ind));
  KXRC rc;
  ASSERT_EQ(c.fetch(rc), 1);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(c.fetch(rc), 0);
}

TEST_P(CursorTest, CursorWithoutStatementOrConnection) {
  KXOdbcCursor c;
  int32_t value = 0;
  KXRC rc = c.bindCol(1, SQL_C_LONG, &value, 0, nullptr);
  EXPECT_EQ(rc.code, 2001);
  EXPECT_EQ(rc.method, L"KXOdbcCursor::bindCol");
  EXPECT_TRUE(rc.tokens[0].empty());
  rc = c.bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0, nullptr);
  EXPECT_EQ(rc.code, 2001);
  ZEL_EXPECT_OK(c.free());
  rc = c.prepare(L"SELECT 1");
  EXPECT_EQ(rc.code, 2002);
  EXPECT_EQ(rc.context, L"From KXOdbcCursor::prepare - stmt=SELECT 1");
}

// A call that fails without a diagnostic record is a failure, not success.
TEST_P(CursorTest, FailureWithoutDiagnosticRecordIsReported) {
  KXOdbcCursor c;
  c.setConnection(connection());
  c.state = KXOdbcCursor::Allocated;  // a statement handle that is not one
  int32_t value = 0;
  KXRC rc = c.bindCol(1, SQL_C_LONG, &value, 0, nullptr);
  EXPECT_EQ(rc.code, 2018);
  EXPECT_EQ(rc.nativeCode, -9999);
  EXPECT_EQ(rc.tokens[0], L"1");
  EXPECT_EQ(rc.tokens[1], L"4");
  c.state = KXOdbcCursor::NoStatement;

  KXOdbcCursor never;
  never.setConnection(connection());
  EXPECT_EQ(never.fetch(rc), 0);
  EXPECT_EQ(rc.code, 2015);
  EXPECT_EQ(never.state, KXOdbcCursor::Executed);
  never.state = KXOdbcCursor::NoStatement;
}

// Every statement waits no longer than the data source's Timeout, whatever
// holds it, also where no lock time-out bounds the wait: here the session's
// lock_timeout is off and the test's own transaction holds the table. The
// server ends the statement (its statement time-out); one without a bound
// would wait until the holder's session ends itself after 20 s idle (the
// server's own time-out), then get the table and succeed. (SQLite's driver
// takes no statement time-out: its lock waits keep the busy timeout, which
// the setup script's tests meet.)
TEST_P(CursorTest, AStatementWaitsNoLongerThanTheDataSourcesTimeout) {
  if (engine() == Engine::SQLite) GTEST_SKIP() << "the SQLite driver has no statement time-out";
  const std::string ini = db().installation().path("etc/odbc.ini");
  std::ifstream in(ini);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string section = text.substr(text.find("[" + db().dsn() + "]"));
  section = section.substr(0, section.find("\n[", 1));
  // A name of its own, as the driver manager may keep a name's settings.
  const std::string name = "BOUNDED" + db().dsn();
  section.replace(0, section.find('\n'), "[" + name + "]");
  const size_t at = section.find("Timeout=");
  ASSERT_NE(at, std::string::npos) << section;
  section.replace(at, section.find('\n', at) - at, "Timeout=1000");
  std::ofstream(ini, std::ios::app) << "\n" << section << "\n";

  ZEL_ASSERT_OK(connection()->commit());
  ZEL_ASSERT_OK(exec(L"SET idle_in_transaction_session_timeout = 20000"));
  ZEL_ASSERT_OK(exec(L"LOCK TABLE " + scratch() + L" IN ACCESS EXCLUSIVE MODE"));
  KXOdbcConnect bounded;
  ZEL_ASSERT_OK(bounded.connect(kx::fromUtf8(name), kx::fromUtf8(db().user()),
                                kx::fromUtf8(db().password())));
  KXOdbcCursor off;
  off.setConnection(&bounded);
  ZEL_ASSERT_OK(off.prepare(L"SET lock_timeout = 0"));
  ZEL_ASSERT_OK(off.execute());
  ZEL_ASSERT_OK(off.free());
  KXOdbcCursor held;
  held.setConnection(&bounded);
  ZEL_ASSERT_OK(held.prepare(L"SELECT count(*) FROM " + scratch()));
  const KXRC rc = held.execute();
  EXPECT_EQ(rc.code, 2011) << zeltest::describe(rc);
  EXPECT_EQ(rc.sqlState, L"57014") << zeltest::describe(rc);
  EXPECT_TRUE(contains(rc, L"statement timeout")) << zeltest::describe(rc);
  (void)held.free();
  (void)bounded.disconnect();
  // The holder's session is still there: the statement did not outwait it.
  ZEL_EXPECT_OK(connection()->rollback());
  ZEL_EXPECT_OK(exec(L"SET idle_in_transaction_session_timeout = 0"));
}

TEST_P(CursorTest, SlotCursorKeepsItsStatement) {
  ZEL_ASSERT_OK(insert("0000000001", "one", 7));
  const KXSTRING sql = L"SELECT num FROM " + scratch() + L" WHERE zelid = ?";
  SQLHSTMT first = SQL_NULL_HSTMT;
  for (int use = 0; use < 2; ++use) {
    KXRC rc;
    KXOdbcCursor* c = connection()->getCursor(3, rc);
    ASSERT_NE(c, nullptr);
    ZEL_ASSERT_OK(rc);
    ZEL_ASSERT_OK(c->prepare(sql));
    char id[11] = "0000000001";
    int32_t value = 0;
    SQLLEN ind = 0;
    ZEL_ASSERT_OK(
        c->bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, id, 10, nullptr));
    ZEL_ASSERT_OK(c->bindCol(1, SQL_C_LONG, &value, 0, &ind));
    ASSERT_EQ(c->fetch(rc), 1);
    EXPECT_EQ(value, 7);
    if (use == 0) first = c->hstmt;
    EXPECT_TRUE(c->hstmt == first);
    ZEL_EXPECT_OK(connection()->dropCursor(3));
  }
  KXRC rc;
  EXPECT_EQ(connection()->getCursor(8, rc), nullptr);
  EXPECT_FALSE(rc.ok());
  // Disconnecting frees the slot cursors' statements.
  ASSERT_TRUE(connection()->rollback().ok());
  ZEL_ASSERT_OK(connection()->disconnect());
  EXPECT_EQ(connection()->cursors[3].state, KXOdbcCursor::NoStatement);
  ZEL_EXPECT_OK(connection()->disconnect());  // state 0: nothing to do
}

TEST_P(CursorTest, SlotWhoseMutexIsMissingGivesNoCursor) {
  connection()->slotMutexes[2].reset();
  KXRC rc;
  EXPECT_EQ(connection()->getCursor(2, rc), nullptr);
  EXPECT_EQ(rc.code, 9015);
  EXPECT_EQ(rc.context, L"KXOdbcConnect::getCursor");
  EXPECT_EQ(connection()->dropCursor(2).context, L"KXOdbcConnect::dropCursor");
  connection()->slotMutexes[2].reset(KXabsFactory::getInstance()->CreateMutexSemaphore(L""));
  rc.reset();
  EXPECT_NE(connection()->getCursor(2, rc), nullptr);
  ZEL_EXPECT_OK(connection()->dropCursor(2));
}

// With the KXOdbc trace level raised, "no data" is announced on stdout.
TEST_P(CursorTest, NoDataLineAtKXOdbcTraceLevel) {
  KXConfiguration* config = KXConfiguration::getInstance();
  for (int level : {0, 1}) {
    config->traceLevels[KXConfiguration::CompKXOdbc] = level;
    testing::internal::CaptureStdout();
    const KXRC rc = [&] {
      KXOdbcCursor c;
      c.setConnection(connection());
      KXRC r = c.prepare(L"DELETE FROM " + scratch() + L" WHERE zelid = 'none'");
      return r.ok() ? c.execute() : r;
    }();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc.nativeCode, 100);
    EXPECT_EQ(out.find("---------- Error: No Data Found:") != std::string::npos, level == 1) << out;
  }
  config->traceLevels[KXConfiguration::CompKXOdbc] = 0;
}

TEST_P(CursorTest, PrefixIsAPlainIdentifier) {
  const KXRC rc = connection()->usePrefix(L"ZEL x");
  EXPECT_EQ(rc.code, kx::kBadPrefixMessage);
  EXPECT_EQ(rc.method, L"KXOdbcConnect::usePrefix");
  // The same prefix again is fine (SQLite: already attached).
  ZEL_EXPECT_OK(connection()->usePrefix(L"ZEL"));
  ZEL_EXPECT_OK(connection()->usePrefix(L"zel"));
}

// A binding given again unchanged does not reach the driver, and the
// statement still reads the buffer's new value at each execute; another
// buffer, or another statement, binds again. What the caller kept with the
// statement goes with it.
TEST_P(CursorTest, SameBindingAgainIsNotBoundAgain) {
  struct Marker : KXOdbcCursor::Keep {};
  KXOdbcCursor c;
  c.setConnection(connection());
  const KXSTRING sql = L"INSERT INTO " + scratch() + L" (zelid, name, num) VALUES (?, ?, ?)";
  char id[11] = "B000000001";
  char name[21] = "first";
  int32_t num = 1;
  auto bindAll = [&](char* nameBuf) {
    KXRC rc = c.prepare(sql);
    if (rc.ok()) rc = c.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, id, 10, nullptr);
    if (rc.ok())
      rc = c.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, nameBuf, 20, nullptr);
    if (rc.ok()) rc = c.bindParameter(3, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &num, 0, nullptr);
    return rc;
  };
  ZEL_ASSERT_OK(bindAll(name));
  c.keep(std::make_unique<Marker>());
  ZEL_ASSERT_OK(c.execute());
  EXPECT_EQ(c.driverBinds(), 3u);
  std::memcpy(id, "B000000002", 10);
  std::strcpy(name, "second");
  num = 2;
  ZEL_ASSERT_OK(bindAll(name));
  EXPECT_EQ(c.driverBinds(), 3u);
  ZEL_ASSERT_OK(c.execute());
  EXPECT_NE(c.kept(), nullptr);
  char other[21] = "third";
  std::memcpy(id, "B000000003", 10);
  num = 3;
  ZEL_ASSERT_OK(bindAll(other));
  EXPECT_EQ(c.driverBinds(), 4u);
  ZEL_ASSERT_OK(c.execute());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + scratch() +
                     L" WHERE (zelid = 'B000000001' AND name = 'first' AND num = 1)"
                     L" OR (zelid = 'B000000002' AND name = 'second' AND num = 2)"
                     L" OR (zelid = 'B000000003' AND name = 'third' AND num = 3)"),
            3);
  // Another statement: its parameters are bound anew, the kept things go.
  ZEL_ASSERT_OK(c.prepare(L"DELETE FROM " + scratch() + L" WHERE zelid = ?"));
  EXPECT_EQ(c.kept(), nullptr);
  ZEL_ASSERT_OK(c.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, id, 10, nullptr));
  EXPECT_EQ(c.driverBinds(), 5u);
  ZEL_ASSERT_OK(c.execute());
  EXPECT_EQ(rows(), 2);
}

ZEL_DB_TEST_SUITE(CursorTest);
