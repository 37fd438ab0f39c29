#include <gtest/gtest.h>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "support/db/ControlDb.h"

using zeltest::Engine;

class OdbcTest : public zeltest::DbTest {};

TEST_P(OdbcTest, ConnectsAndLoadsConfiguration) {
  EXPECT_EQ(connection()->state, KXOdbcConnect::Ready);
  EXPECT_GE(queryInt(L"SELECT count(*) FROM " + table(L"configuration")), 10);
  KXRC rc;
  EXPECT_EQ(KXConfiguration::getValueString(KXConfiguration::CompDDD, L"DBTYPE", rc), L"RYX/NT");
  EXPECT_TRUE(rc.ok());
}

ZEL_DB_TEST_SUITE(OdbcTest);
