/*
 * Reads installed user functions by name, by id and through the object factory, and checks the
 * errors for rows that do not exist. The last test shows that a new read replaces a long
 * description set in memory.
 */
#include <gtest/gtest.h>

#include <memory>

#include "metadata/programs/DDDPUFUN.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

class UserFunctionTest : public ProgramsTest {};

TEST_P(UserFunctionTest, InstalledFunctionsReadByNameAndId) {
  UserFunction byName;
  EXPECT_EQ(byName.getObjectType(), DIRBase::UserFunctionType);
  KXRC rc = byName.retrieve(L"UFOperations");
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(byName.isStored);
  EXPECT_EQ(byName.getShortDescription(), L"Run and monitor steps and processes");

  UserFunction byId;
  DIRId id = byName.getId();
  rc = byId.retrieveId(id);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byId.getName(), L"UFOperations");

  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::UserFunctionType, rc));
  ASSERT_TRUE(rc.ok()) << show(rc);
  // The factory returns a base pointer which the caller owns; the cast proves that the type code
  // gave the right class.
  ASSERT_NE(dynamic_cast<UserFunction*>(loaded.get()), nullptr);
  EXPECT_EQ(loaded->getName(), L"UFOperations");
}

TEST_P(UserFunctionTest, MissingFunctionLeavesTheObjectUnstored) {
  UserFunction f;
  KXRC rc = f.retrieve(L"operations");  // no case change
  expectError(rc, 3142, L"DDDPUFUN", L"UserFunction::retrieve", L"UserFunction", L"operations");
  EXPECT_FALSE(f.isStored);
  DIRId nobody;
  nobody.setValue("0000004242");
  rc = f.retrieveId(nobody);
  // A miss by id reports the id in the place where a miss by name reports the name.
  expectError(rc, 3142, L"DDDPUFUN", L"UserFunction::retrieveId", L"UserFunction", L"0000004242");
}

TEST_P(UserFunctionTest, ReadMakesTheLongDescriptionComeFromTheTable) {
  UserFunction f;
  ASSERT_TRUE(f.retrieve(L"UFSecurity").ok());
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ZELSTRINGS") + L" (name, zelid, seqno, text) VALUES ('UserFunction', '" +
                   f.getId().toString() + L"', 1, 'stored text')")
                  .ok());
  f.longDescription.setValue(L"set in memory");
  // Without this second read the text set in memory would still stand. Reading the row again drops
  // it, and getValue then gives the text of the ZELSTRINGS row.
  ASSERT_TRUE(f.retrieve(L"UFSecurity").ok());
  KXRC rc;
  EXPECT_EQ(f.longDescription.getValue(rc), L"stored text");
}

ZEL_DB_TEST_SUITE(UserFunctionTest);

}  // namespace
