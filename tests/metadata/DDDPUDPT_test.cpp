#include <gtest/gtest.h>

#include <memory>

#include "metadata/programs/DDDPUDPT.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

TEST(ProgTypeObject, NewTypeAndItsSelect) {
  ProgType t;
  EXPECT_EQ(t.getObjectType(), DIRBase::ProgTypeType);
  EXPECT_EQ(t.longDescription.name, L"PTYPEDesc");
  EXPECT_EQ(t.programType, L" ");
  EXPECT_EQ(t.delimiter, L",");
  EXPECT_EQ(t.progNum, 0);
  EXPECT_FALSE(t.isStored);

  DIRSelect sel(L"ZEL.PROGTYPE", L" WHERE prognum = ?");
  PTypeRYX2Cols_t cols;
  ASSERT_TRUE(t.buildSelect(sel, cols).ok());
  EXPECT_EQ(sel.statement(),
            L"SELECT zelid, updated_by, update_ts, name, short_description, programType,  progNum, "
            L"delimiter FROM ZEL.PROGTYPE  WHERE prognum = ? FOR FETCH ONLY");
}

class ProgTypeTest : public ProgramsTest {};

TEST_P(ProgTypeTest, InstalledTypesReadByNumberAndId) {
  struct Case {
    KXLONG number;
    const wchar_t* delimiter;
  } cases[] = {{0, L","}, {1, L" "}, {4, L","}, {6, L" "}};
  for (const Case& c : cases) {
    ProgType byNumber;
    KXRC rc = byNumber.retrieveProgramNum(c.number);
    ASSERT_TRUE(rc.ok()) << show(rc);
    EXPECT_TRUE(byNumber.isStored);
    EXPECT_EQ(byNumber.progNum, c.number);
    EXPECT_EQ(byNumber.delimiter, c.delimiter);

    ProgType byId;
    DIRId id = byNumber.getId();
    rc = byId.retrieveId(id);
    ASSERT_TRUE(rc.ok()) << show(rc);
    EXPECT_EQ(byId.progNum, c.number);
    EXPECT_EQ(byId.programType, byNumber.programType);
    EXPECT_EQ(byId.getName(), byNumber.getName());
  }
}

TEST_P(ProgTypeTest, MissingTypeClearsTheStoredFlagAndKeepsTheFields) {
  ProgType t;
  ASSERT_TRUE(t.retrieveProgramNum(4).ok());
  KXRC rc = t.retrieveProgramNum(77);
  expectError(rc, 3142, L"DDDPUDPT", L"ProgType::RetrieveProgramNum", L"ProgType", t.getName());
  EXPECT_FALSE(t.isStored);
  EXPECT_EQ(t.progNum, 4);

  ProgType fresh;
  rc = fresh.retrieveProgramNum(77);
  expectError(rc, 3142, L"DDDPUDPT", L"ProgType::RetrieveProgramNum", L"ProgType", L"");

  DIRId nobody;
  nobody.setValue("0000000999");
  rc = fresh.retrieveId(nobody);
  expectError(rc, 3142, L"DDDPUDPT", L"ProgType::RetrieveId", L"ProgType", L"0000000999");
}

TEST_P(ProgTypeTest, NullColumnsKeepTheDefaults) {
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"PROGTYPE") +
                   L" (zelid, name, progNum) VALUES ('0000000050', 'BARE', 50)")
                  .ok());
  ProgType t;
  ASSERT_TRUE(t.retrieveProgramNum(50).ok());
  EXPECT_EQ(t.delimiter, L",");
  EXPECT_EQ(t.programType, L" ");
  EXPECT_EQ(t.getName(), L"BARE");
}

ZEL_DB_TEST_SUITE(ProgTypeTest);

}  // namespace
