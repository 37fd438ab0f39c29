/*
 * Checks the UDPGrouping class: its defaults and contact limit on a plain object, then its row in
 * the UDPGROUP table. The database tests create a group, read it back by name, type and id, and
 * provoke the refusals. The stored mark ties them together: create sets it, a failed create or
 * read must leave it false, and update refuses to run without it. Rows with missing values are
 * inserted by direct SQL, to show what a read makes of them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "metadata/programs/DDDPUDPD.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

TEST(UDPGroupingObject, DefaultsAndContactLimit) {
  UDPGrouping g;
  EXPECT_EQ(g.getObjectType(), DIRBase::UDPGroupingType);
  EXPECT_EQ(g.longDescription.name, L"UDPGDesc");
  EXPECT_EQ(g.groupType, 11);
  EXPECT_TRUE(g.setContact(KXSTRING(64, L'c')).ok());
  KXRC rc = g.setContact(KXSTRING(65, L'd'));
  expectTooLong(rc, L"DDDPUDPD", L"", L"contact", L"UDPGrouping", L"(no name yet)",
                KXSTRING(65, L'd'));
  EXPECT_EQ(g.contact, KXSTRING(64, L'c'));
  // The setter keeps the number as it is given, even a negative one, so callers must not expect it
  // to check the range.
  for (UDPGrouping::gType t : {-5, 0, 16, 12345}) {
    g.setGroupType(t);
    EXPECT_EQ(g.groupType, t);
  }
}

// Empty, but it gives these tests a suite name of their own for TEST_P.
class UDPGroupingTest : public ProgramsTest {};

// The name contains single quotes, so both the insert and the lookup must carry it without
// breaking the SQL text.
TEST_P(UDPGroupingTest, CreateReadAndUpdate) {
  UDPGrouping g;
  ASSERT_TRUE(g.setName(L"Tools 'n' scripts").ok());
  ASSERT_TRUE(g.setContact(L"admin").ok());
  KXRC rc = g.create(1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(g.isStored);
  // Only name and contact were set. The other columns show what a new object writes by itself:
  // type 11, zeros, and an empty icon instead of NULL.
  EXPECT_EQ(count(L"UDPGROUP", L"groupType = 11 AND KXdefaultGroup = 0 AND MOXDefined = 0 AND "
                               L"orderNo = 0 AND icon = ''"),
            1);

  UDPGrouping byName;
  rc = byName.retrieve(L"Tools 'n' scripts");
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byName.contact, L"admin");
  EXPECT_EQ(byName.getId(), g.getId());

  // Moves the group from type 11 to 16. The read by type below can then only succeed if the update
  // reached the row.
  byName.setGroupType(16);
  ASSERT_TRUE(byName.setContact(L"ops").ok());
  rc = byName.update();
  ASSERT_TRUE(rc.ok()) << show(rc);

  UDPGrouping byType;
  rc = byType.retrieveByType(16);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byType.getName(), L"Tools 'n' scripts");
  EXPECT_EQ(byType.contact, L"ops");

  UDPGrouping byId;
  DIRId id = g.getId();
  rc = byId.retrieveId(id);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byId.groupType, 16);
}

TEST_P(UDPGroupingTest, RefusalsAndMissingGroups) {
  UDPGrouping unnamed;
  KXRC rc = unnamed.create(1);
  // An empty name fails in validateAttributes, which create calls. The error therefore names the
  // inner method, and create appears only as its context.
  expectError(rc, 3811, L"DDDPUDPD", L"UDPGrouping::validateAttributes");
  EXPECT_EQ(rc.context, L"UDPGrouping::create");
  EXPECT_FALSE(unnamed.isStored);

  rc = unnamed.update();
  expectError(rc, 3104, L"DDDPUDPD", L"UDPGrouping::update", L"UDPGrouping", L"");

  UDPGrouping first;
  ASSERT_TRUE(first.setName(L"G1").ok());
  ASSERT_TRUE(first.create(1).ok());
  UDPGrouping twin;
  ASSERT_TRUE(twin.setName(L"G1").ok());
  rc = twin.create(1);
  expectError(rc, 3105, L"DDDPUDPD", L"UDPGrouping::create", L"UDPGrouping", L"G1");
  EXPECT_FALSE(twin.isStored);
  // The twin has the name of a stored group but was refused, so its update must fail and not touch
  // the other group's row.
  rc = twin.update();
  EXPECT_EQ(rc.code, 3104);

  UDPGrouping missing;
  rc = missing.retrieve(L"g1");
  expectError(rc, 3142, L"DDDPUDPD", L"UDPGrouping::retrieve", L"UDPGrouping", L"g1");
  // The table does hold a group, but it kept the default type 11, so a search for 16 finds
  // nothing.
  rc = missing.retrieveByType(16);
  expectError(rc, 3142, L"DDDPUDPD", L"UDPGrouping::retrieveByType", L"UDPGrouping", L"");
  DIRId nobody;
  nobody.setValue("0000031000");
  // Fills the object first, so that the failed read by id has a stored mark to clear. Without this
  // step the last check would pass without proving anything.
  ASSERT_TRUE(missing.retrieve(L"G1").ok());
  rc = missing.retrieveId(nobody);
  expectError(rc, 3142, L"DDDPUDPD", L"UDPGrouping::RetrieveId", L"UDPGrouping", L"0000031000");
  EXPECT_FALSE(missing.isStored);
}

TEST_P(UDPGroupingTest, ContactCountsBytes) {
  // The column counts bytes: a contact of 64 bytes in characters of two,
  // three and four bytes is taken and stored as it is; one byte more is
  // refused and the contact stays.
  const KXSTRING cases[] = {KXSTRING(32, L'\u00e9'), KXSTRING(21, L'\u20ac') + L"x",
                            KXSTRING(16, L'\U0001F600')};
  int n = 0;
  // Each value comes to exactly 64 bytes: 32 times 2, 21 times 3 plus 1, and 16 times 4.
  for (const KXSTRING& atLimit : cases) {
    SCOPED_TRACE(u8(atLimit));
    UDPGrouping g;
    ASSERT_TRUE(g.setName(L"G" + kx::toWString(++n)).ok());
    ASSERT_TRUE(g.setContact(atLimit).ok());
    expectTooLong(g.setContact(atLimit + L"y"), L"DDDPUDPD", L"", L"contact", L"UDPGrouping",
                  g.getName(), atLimit + L"y");
    EXPECT_EQ(g.contact, atLimit);
    KXRC rc = g.create(1);
    ASSERT_TRUE(rc.ok()) << show(rc);
    UDPGrouping read;
    rc = read.retrieve(g.getName());
    ASSERT_TRUE(rc.ok()) << show(rc);
    EXPECT_EQ(read.contact, atLimit);
  }
}

TEST_P(UDPGroupingTest, FailedInsertLeavesTheGroupUnstored) {
  // An icon (no setter) too long for its column makes the database refuse
  // the row; the group must not count as stored then.
  UDPGrouping g;
  ASSERT_TRUE(g.setName(L"WIDE").ok());
  g.icon = KXSTRING(11, L'i');
  KXRC rc = g.create(1);
  EXPECT_FALSE(rc.ok());
  // The table has no other group, so the failure must not be reported as a name already taken.
  EXPECT_NE(rc.code, 3105) << show(rc);
  EXPECT_FALSE(g.isStored);
  // Update goes by the stored mark. If the failed insert had set it, update would run for a row
  // that does not exist.
  rc = g.update();
  EXPECT_EQ(rc.code, 3104) << show(rc);
  EXPECT_EQ(count(L"UDPGROUP"), 0);
}

TEST_P(UDPGroupingTest, ReadingARowSetsEveryColumn) {
  // A group read into an object that held another group keeps nothing of
  // it where the row holds NULL: those columns read as a new group has them.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"UDPGROUP") +
                   L" (zelid, name, KXdefaultGroup, contact, MOXDefined, icon, groupType, orderNo)"
                   L" VALUES ('0000000004', 'FULL', 1, 'admin', 1, 'ico', 16, 3)")
                  .ok());
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"UDPGROUP") +
                   L" (zelid, name) VALUES ('0000000005', 'BARE')")
                  .ok());
  // One object reads both rows. Each column of FULL holds something other than the default, so
  // whatever is left over would show in the checks on BARE.
  UDPGrouping g;
  ASSERT_TRUE(g.retrieve(L"FULL").ok());
  ASSERT_EQ(g.contact, L"admin");
  ASSERT_EQ(g.orderNo, 3);
  KXRC rc = g.retrieve(L"BARE");
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(g.contact.empty());
  EXPECT_TRUE(g.icon.empty());
  EXPECT_EQ(g.KXdefaultGroup, 0);
  EXPECT_EQ(g.MOXDefined, 0);
  // For the type, NULL has to become the class default and not zero, unlike the other numbers
  // here.
  EXPECT_EQ(g.groupType, UDPGrouping::defaultType);
  EXPECT_EQ(g.orderNo, 0);
}

ZEL_DB_TEST_SUITE(UDPGroupingTest);

}  // namespace
