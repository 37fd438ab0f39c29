/*
 * Checks that find attributes load from the control database, once through the factory that builds
 * an object from an id and a type number, and once through the object's own retrieveId. Both tests
 * count on rows that are already in the FindAttrRYX table when they start; the second one changes
 * such a row and reuses one object for several reads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "metadata/sources/DDDPFIND.h"
#include "support/db/ControlDb.h"

namespace {

class FindAttributeDbTest : public zeltest::DbTest {
 protected:
  static DIRId idOf(const char* digits) {
    DIRId id;
    id.setValue(digits);
    return id;
  }
};

TEST_P(FindAttributeDbTest, InstalledRowsLoadThroughTheFactory) {
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"FindAttrRYX")), 5);
  DIRId id = idOf("0000000002");
  KXRC rc;
  std::unique_ptr<DIRBase> obj(DIRBase::retrieveIdBase(id, DIRBase::FindAttributeRYXType, rc));
  ASSERT_TRUE(rc.ok()) << rc.code;
  auto* find = dynamic_cast<FindAttributeRYX*>(obj.get());
  // The factory hands back a base pointer, so the cast proves which class it built; another class
  // would give null here.
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(find->isStored());
  EXPECT_EQ(find->getObjectType(), DIRBase::FindAttributeRYXType);
  EXPECT_EQ(find->getName(), L"TABLES_NAME");
  EXPECT_EQ(find->getColumnName(), L"TABNAME");
  EXPECT_EQ(find->getLogicalOper(), 1);
  EXPECT_EQ(find->getDddClass(), L"DataResource");
  EXPECT_EQ(find->getFindIdentifier(), 1);
  EXPECT_EQ(find->getOrderNo(), 2);
  EXPECT_EQ(find->getQuotes(), 1);
}

TEST_P(FindAttributeDbTest, MissingRowAndNullColumns) {
  FindAttributeRYX find;
  DIRId missing = idOf("0000009999");
  KXRC rc = find.retrieveId(missing);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
  EXPECT_EQ(rc.source, L"DDDPFIND");
  EXPECT_EQ(rc.method, L"FindAttributeRYX::retrieveId");
  EXPECT_EQ(rc.tokens[0], L"FindAttributeRYX");
  EXPECT_EQ(rc.tokens[1], L"0000009999");
  EXPECT_FALSE(find.isStored());
  EXPECT_TRUE(find.getColumnName().empty());

  // An object that read a row before holds nothing of it where the next
  // row's columns are NULL; a column name of 80 bytes is read whole.
  const std::wstring longName = L"\u00e4" + std::wstring(78, L'C');
  // One two-byte letter and 78 plain ones make 79 characters in 80 bytes, so a read that stopped
  // at 79 bytes would lose the last letter.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"FindAttrRYX") + L" SET dddClass = NULL, quotes = NULL," +
                   L" short_description = NULL, columnName = '" + longName +
                   L"' WHERE zelid = '0000000003'")
                  .ok());
  DIRId before = idOf("0000000002");
  // This row fills dddClass and quotes first. Without it, the empty values below could come from a
  // new object and prove nothing.
  ASSERT_TRUE(find.retrieveId(before).ok());
  ASSERT_EQ(find.getDddClass(), L"DataResource");
  ASSERT_EQ(find.getQuotes(), 1);
  DIRId id = idOf("0000000003");
  ASSERT_TRUE(find.retrieveId(id).ok());
  EXPECT_TRUE(find.getDddClass().empty());
  EXPECT_EQ(find.getQuotes(), 0);
  EXPECT_TRUE(find.getShortDescription().empty());
  EXPECT_EQ(find.getColumnName(), longName);
  EXPECT_EQ(find.getFindIdentifier(), 2);
  EXPECT_TRUE(find.isStored());
}

ZEL_DB_TEST_SUITE(FindAttributeDbTest);

}  // namespace
