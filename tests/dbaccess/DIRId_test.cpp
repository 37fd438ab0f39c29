#include "dbaccess/DIRId.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "support/db/ControlDb.h"

TEST(DIRId, NewIdIsThePlaceholder) {
  DIRId id;
  EXPECT_EQ(id.toString(), L"XXXXXXXXXX");
  EXPECT_STREQ(id.value(), "XXXXXXXXXX");
}

TEST(DIRId, SetValueKeepsAtMostTenCharacters) {
  DIRId id;
  id.setValue("0000012345");
  EXPECT_EQ(id.toString(), L"0000012345");
  id.setValue("12");
  EXPECT_EQ(id.toString(), L"12");
  id.setValue("0123456789TOOLONG");
  EXPECT_EQ(id.toString(), L"0123456789");
  DIRId other;
  other.setValue("0123456789");
  EXPECT_TRUE(id == other);
}

TEST(DIRId, RandomIdsAreTenDigitsUpTo32767AndSeedOnce) {
  DIRId id;
  id.setRandom();
  const std::time_t seed = DIRId::seedTime();
  EXPECT_NE(seed, 0);
  bool different = false;
  std::string first = id.value();
  for (int i = 0; i < 2000; ++i) {
    id.setRandom();
    const std::string v = id.value();
    ASSERT_EQ(v.size(), 10u) << v;
    ASSERT_EQ(v.find_first_not_of("0123456789"), std::string::npos) << v;
    ASSERT_LE(std::stoul(v), 32767u) << v;
    different = different || v != first;
  }
  EXPECT_TRUE(different);
  EXPECT_EQ(DIRId::seedTime(), seed);
}

// An insert whose drawn id is taken takes the table's highest id plus one,
// with the statements the object inserts run; a duplicate name is told
// apart because its id is free. Both leave the transaction usable.
class ObjectIdTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    zeltest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    ZEL_ASSERT_OK(
        execNeutral("CREATE TABLE @PREFIX@.idtest (\n"
                    "  zelid VARCHAR(10) NOT NULL PRIMARY KEY,\n"
                    "  name VARCHAR(80) NOT NULL UNIQUE\n"
                    ");\n"));
  }

  KXRC insert(DIRId& id, const char* name) {
    KXOdbcCursor c;
    c.setConnection(connection());
    KXRC rc = c.prepare(L"INSERT INTO " + table(L"idtest") + L"(zelid, name) VALUES (?, ?)");
    char buffer[11];
    if (rc.ok())
      rc = c.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, buffer, 10, nullptr);
    if (rc.ok())
      rc =
          c.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, std::strlen(name), 0,
                          const_cast<char*>(name), static_cast<SQLLEN>(std::strlen(name)), nullptr);
    for (int round = 0; rc.ok() && round < 5; ++round) {
      std::memcpy(buffer, id.value(), 11);
      rc = c.execute();
      if (rc.nativeCode != KXOdbcDialect::kDuplicateKey) return rc;
      // Is the id taken?
      KXOdbcCursor check;
      check.setConnection(connection());
      KXRC checked = check.prepare(L"SELECT 0 FROM " + table(L"idtest") + L" WHERE zelid = ?");
      int32_t zero = -1;
      if (checked.ok())
        checked = check.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, buffer, 10,
                                      nullptr);
      if (checked.ok()) checked = check.bindCol(1, SQL_C_LONG, &zero, 0, nullptr);
      if (!checked.ok()) return checked;
      if (check.fetch(checked) == 0) return checked.ok() ? rc : checked;  // another column
      KXOdbcCursor highest;
      highest.setConnection(connection());
      checked = highest.prepare(L"SELECT max(zelid) FROM " + table(L"idtest") + L" FOR FETCH ONLY");
      char top[11] = {0};
      SQLLEN ind = 0;
      if (checked.ok()) checked = highest.bindCol(1, SQL_C_CHAR, top, sizeof top, &ind);
      if (!checked.ok()) return checked;
      if (highest.fetch(checked) == 0 || ind == SQL_NULL_DATA) {
        id.setRandom();
        continue;
      }
      id.setValue(top);
      char next[11];
      std::snprintf(next, sizeof next, "%010u",
                    static_cast<unsigned>(std::strtoul(top, nullptr, 10) + 1));
      id.setValue(next);
      rc = c.prepare(L"INSERT INTO " + table(L"idtest") + L"(zelid, name) VALUES (?, ?)");
    }
    return rc;
  }
};

TEST_P(ObjectIdTest, TakenIdBecomesHighestPlusOne) {
  DIRId a;
  a.setValue("0000000123");
  ZEL_ASSERT_OK(insert(a, "first"));
  DIRId b;
  b.setValue("0000000007");
  ZEL_ASSERT_OK(insert(b, "second"));
  DIRId c;
  c.setValue("0000000007");  // as if the draw had met b's id
  ZEL_ASSERT_OK(insert(c, "third"));
  EXPECT_EQ(c.toString(), L"0000000124");
  ZEL_ASSERT_OK(connection()->commit());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"idtest")), 3);
}

TEST_P(ObjectIdTest, DuplicateNameKeepsMinus803) {
  DIRId a;
  a.setRandom();
  ZEL_ASSERT_OK(insert(a, "name"));
  DIRId b;
  b.setValue("0000040000");  // drawn ids stay below 32768
  const KXRC rc = insert(b, "name");
  EXPECT_EQ(rc.code, 2011);
  EXPECT_EQ(rc.nativeCode, -803);
  EXPECT_EQ(b.toString(), L"0000040000");
  // The transaction goes on after the failed insert.
  DIRId c;
  c.setValue("0000040002");
  ZEL_ASSERT_OK(insert(c, "other"));
  ZEL_ASSERT_OK(connection()->commit());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"idtest")), 2);
}

ZEL_DB_TEST_SUITE(ObjectIdTest);

// New ids of the object tables: each table counts on its own, in blocks
// reserved in the id table, which another writer's reservations move on and
// which start above the rows that other tools inserted.
class IdReservationTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    zeltest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"ida", "idb"})
      ZEL_ASSERT_OK(execNeutral(std::string("CREATE TABLE @PREFIX@.") + name +
                                " (\n  zelid VARCHAR(10) NOT NULL PRIMARY KEY\n);\n"));
    ZEL_ASSERT_OK(connection()->commit());
  }
  uint64_t next(const wchar_t* name) {
    DIRId id;
    bool drawn = false;
    KXRC rc = DIRIds::next(table(name), id, drawn);
    EXPECT_TRUE(rc.ok() && drawn) << zeltest::describe(rc);
    return std::stoull(id.value());
  }
  uint64_t block(const wchar_t* name, uint64_t count) {
    uint64_t first = 0;
    bool drawn = false;
    KXRC rc = DIRIds::block(table(name), count, first, drawn);
    EXPECT_TRUE(rc.ok() && drawn) << zeltest::describe(rc);
    return first;
  }
  // The last id of a count as another connection reads it ("" for none).
  std::string countSeenByOthers(const char* key) {
    KXOdbcCursor cursor;
    cursor.setConnection(other());
    std::string k = key;
    char buf[11] = {};
    SQLLEN ind = 0;
    KXRC rc = cursor.prepare(L"SELECT last_id FROM " + table(L"ZELIDS") + L" WHERE table_name = ?");
    if (rc.ok())
      rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, k.size(), 0, &k[0],
                                static_cast<SQLLEN>(k.size()), nullptr);
    if (rc.ok()) rc = cursor.bindCol(1, SQL_C_CHAR, buf, sizeof buf, &ind);
    KXRC fetched;
    const bool found = rc.ok() && cursor.fetch(fetched) == 1;
    EXPECT_TRUE(rc.ok() && fetched.ok()) << zeltest::describe(rc.ok() ? fetched : rc);
    return found ? std::string(buf) : std::string();
  }
};

TEST_P(IdReservationTest, EachTableCountsAboveItsHighestIdAndWhatOthersReserved) {
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"ida") + L" (zelid) VALUES ('0000000007')"));
  EXPECT_EQ(next(L"ida"), 8u);
  EXPECT_EQ(next(L"idb"), 1u);
  EXPECT_EQ(next(L"ida"), 9u);
  ZEL_ASSERT_OK(connection()->commit());

  // Another run reserves the ids of ida up to 100.
  ZEL_ASSERT_OK(otherExec(L"UPDATE " + table(L"ZELIDS") +
                          L" SET last_id = '0000000100' WHERE table_name = 'ida'"));
  std::vector<uint64_t> mine;
  for (int i = 0; i < 20; ++i) mine.push_back(next(L"ida"));
  for (uint64_t n : mine) EXPECT_TRUE(n < 16 || n > 100) << n;
  EXPECT_EQ(std::set<uint64_t>(mine.begin(), mine.end()).size(), mine.size());
  EXPECT_LT(next(L"idb"), 10u);
  ZEL_ASSERT_OK(connection()->commit());

  // Another tool inserts a row above the count without reserving it: a
  // statement that writes many rows takes consecutive ids above it.
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + table(L"ida") + L" (zelid) VALUES ('0000000500')"));
  EXPECT_EQ(block(L"ida", 5), 501u);

  // The end of ten digits in one table leaves the other's count alone.
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"idb") + L" (zelid) VALUES ('9999999990')"));
  EXPECT_EQ(block(L"idb", 9), 9999999991u);
  uint64_t ignored = 0;
  bool drawn = true;
  ZEL_EXPECT_OK(DIRIds::block(table(L"idb"), 1, ignored, drawn));
  EXPECT_FALSE(drawn);
  EXPECT_LT(next(L"ida"), 600u);
}

// A bulk writer takes its block as the ids themselves: consecutive ten-digit
// ids above the table's rows, or none at all where they do not fit.
TEST_P(IdReservationTest, ABlockComesAsConsecutiveIds) {
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"ida") + L" (zelid) VALUES ('0000000041')"));
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"idb") + L" (zelid) VALUES ('9999999998')"));
  struct Case {
    const wchar_t* table;
    size_t count;
    bool drawn;
    std::vector<std::string> ids;
  } cases[] = {
      {L"ida", 3, true, {"0000000042", "0000000043", "0000000044"}},
      {L"ida", 0, true, {}},
      {L"ida", 1, true, {"0000000045"}},
      {L"idb", 2, false, {}},  // only 9999999999 is left
      {L"idb", 1, true, {"9999999999"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.table) + " " + std::to_string(c.count));
    std::vector<DIRId> ids(7);
    bool drawn = !c.drawn;
    ZEL_ASSERT_OK(DIRIds::block(table(c.table), c.count, ids, drawn));
    EXPECT_EQ(drawn, c.drawn);
    std::vector<std::string> got;
    for (const DIRId& id : ids) got.push_back(id.value());
    EXPECT_EQ(got, c.ids);
  }
}

// Where writers run side by side (PostgreSQL) a reservation is seen by
// every other writer before the reserving one commits, and a rollback does
// not hand its ids out again; where they take turns (SQLite) it belongs to
// the writer's transaction, and a rollback returns it.
TEST_P(IdReservationTest, AReservationOutlivesOrFollowsTheWritersTransaction) {
  const uint64_t first = next(L"ida");
  EXPECT_EQ(first, 1u);
  const bool sideBySide = engine() == zeltest::Engine::PostgreSQL;
  EXPECT_EQ(countSeenByOthers("ida").empty(), !sideBySide);
  ZEL_ASSERT_OK(connection()->rollback());
  const uint64_t again = next(L"ida");
  if (sideBySide) {
    EXPECT_GT(again, first);
  } else {
    EXPECT_EQ(again, first);
  }
  ZEL_ASSERT_OK(connection()->commit());
  EXPECT_FALSE(countSeenByOthers("ida").empty());
}

ZEL_DB_TEST_SUITE(IdReservationTest);
