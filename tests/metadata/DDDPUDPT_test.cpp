/*
 * Checks how ProgType objects are read, by program number and by id, and what an object holds
 * after a hit, a miss or a row with NULL columns. The first test uses no database: it looks at a
 * new object's defaults and at the SELECT text built for it. The others go through the fixture's
 * database, on installed rows or on rows they insert, and often reuse one object so that leftovers
 * of an earlier read would show.
 */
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
  t.buildSelect(sel, cols);
  // The clause handed to the constructor begins with a blank and the statement adds one of its
  // own, hence two blanks before WHERE.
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
    // Number 0 is an installed type and also the progNum of a new object, so only isStored proves
    // that a row was read.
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
  // The error names the object by the name it still holds, here that of type 4; the fresh object
  // below gives an empty text.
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

TEST_P(ProgTypeTest, NullTextsReadAsThoseOfANewType) {
  // A type read into an object that held another type keeps nothing of it:
  // a NULL text gives the text of a new type, so a program still has a
  // delimiter.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"PROGTYPE") +
                   L" (zelid, name, programType, progNum, delimiter) VALUES"
                   L" ('0000000050', 'FULL', 'Full', 50, ';')")
                  .ok());
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"PROGTYPE") +
                   L" (zelid, name, progNum) VALUES ('0000000051', 'BARE', 51)")
                  .ok());
  ProgType t;
  ASSERT_TRUE(t.retrieveProgramNum(50).ok());
  ASSERT_EQ(t.delimiter, L";");
  ASSERT_EQ(t.programType, L"Full");
  DIRId bare;
  bare.setValue("0000000051");
  KXRC rc = t.retrieveId(bare);
  ASSERT_TRUE(rc.ok()) << show(rc);
  // The object held ';' and 'Full' before this read, so the ',' and ' ' below can only come from
  // resetting the NULL columns.
  EXPECT_TRUE(t.isStored);
  EXPECT_EQ(t.getName(), L"BARE");
  EXPECT_EQ(t.progNum, 51);
  EXPECT_EQ(t.delimiter, L",");
  EXPECT_EQ(t.programType, L" ");

  // An empty text is a value, not NULL.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"PROGTYPE") +
                   L" SET programType = '', delimiter = '' WHERE progNum = 51")
                  .ok());
  ASSERT_TRUE(t.retrieveProgramNum(51).ok());
  EXPECT_EQ(t.delimiter, L"");
  EXPECT_EQ(t.programType, L"");
}

ZEL_DB_TEST_SUITE(ProgTypeTest);

}  // namespace
