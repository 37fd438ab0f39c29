#include "dbaccess/DIRId.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
