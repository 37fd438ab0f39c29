// Step security entries: read through the object factory.
#include <gtest/gtest.h>

#include <memory>

#include "metadata/steps/DDDPBSEC.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

class BVSecurityTest : public StepGroupsTest {
 protected:
  // Writes the row by plain SQL, bypassing the class under test. The values are pasted in as the
  // three authorities in column order, so a test can pass NULL; the name is "E" followed by the
  // id.
  void entry(const char* id, const KXSTRING& values) {
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"BVSecurity") +
                       L" (zelid, name, AESviewAuthority, readAuthority, updateAuthority) VALUES "
                       L"('" + kx::fromUtf8(id) + L"', 'E" + kx::fromUtf8(id) + L"', " + values +
                       L")"));
  }
};

TEST_P(BVSecurityTest, LoadedThroughTheFactory) {
  BVSecurity fresh;
  EXPECT_EQ(fresh.getObjectType(), DIRBase::BVSecurityType);
  EXPECT_EQ(fresh.longDescription.name, L"BVSecLDesc");
  EXPECT_EQ(fresh.BV_TO_Security->getName(), L"BV_TO_Security");
  EXPECT_EQ(fresh.SecGrp_TO_BVSecurity->getName(), L"SecGrp_TO_BVSecurity");
  for (RelationCollectionBase* c : {fresh.BV_TO_Security.get(), fresh.SecGrp_TO_BVSecurity.get()}) {
    EXPECT_TRUE(c->isReverse());
    EXPECT_TRUE(c->isToOne());
  }

  entry("0000000101", L"1, 2, 3");
  entry("0000000102", L"4, NULL, 6");
  DIRId id;
  id.setValue("0000000101");
  KXRC rc;
  // The factory picks the class from the type constant and hands back a base pointer that the test
  // owns. The cast below proves that it really built a BVSecurity.
  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::BVSecurityType, rc));
  ZEL_ASSERT_OK(rc);
  auto* sec = dynamic_cast<BVSecurity*>(loaded.get());
  ASSERT_NE(sec, nullptr);
  EXPECT_TRUE(sec->isStored());
  EXPECT_EQ(sec->getName(), L"E0000000101");
  EXPECT_EQ(sec->AESviewAuthority, 1);
  EXPECT_EQ(sec->readAuthority, 2);
  EXPECT_EQ(sec->updateAuthority, 3);

  // A NULL authority reads as none, whatever was read before.
  id.setValue("0000000102");
  // The same object is read again on purpose: readAuthority was 2 from the first row and must
  // become 0.
  ZEL_ASSERT_OK(sec->retrieveId(id));
  EXPECT_EQ(sec->AESviewAuthority, 4);
  EXPECT_EQ(sec->readAuthority, 0);
  EXPECT_EQ(sec->updateAuthority, 6);

  id.setValue("0000000103");
  // No row has this id. The failed read must also undo the stored state left by the read before
  // it.
  expectError(sec->retrieveId(id), 3142, L"DDDPBSEC", L"BVSecurity::retrieveId", L"BVSecurity",
              L"0000000103");
  EXPECT_FALSE(sec->isStored());
}

// The security entries of a group come through its relation; a read that
// fails is that failure, not "not found".
TEST_P(BVSecurityTest, EntriesOfAGroup) {
  auto group = makeGroup(L"G");
  entry("0000000201", L"1, 1, 0");
  DIRId entryId;
  entryId.setValue("0000000201");
  // The relation runs from the group to the entry, so the group's id comes first.
  relate(L"SecGrp_TO_BVSecurity", group->getId(), entryId);
  KXRC rc;
  auto* sec = dynamic_cast<BVSecurity*>(group->SecGrp_TO_BVSecurity->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(sec->readAuthority, 1);

  // Must come after the read through the group, since from here on reads of BVSecurity are made to
  // fail.
  failReadsOf(L"BVSecurity", L"zelid, updated_by, update_ts, name, short_description",
              L"AESviewAuthority", L"1 = 1", L"readAuthority, updateAuthority");
  BVSecurity again;
  rc = again.retrieveId(entryId);
  EXPECT_FALSE(rc.ok());
  // A caller may take 3142 to mean that no entry exists, so a broken read has to carry another
  // code.
  EXPECT_NE(rc.code, 3142) << show(rc);
  EXPECT_FALSE(again.isStored());
}

ZEL_DB_TEST_SUITE(BVSecurityTest);

}  // namespace
