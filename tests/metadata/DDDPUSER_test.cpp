/*
 * Checks KXUser from the limits of its fields to its rows in the database: creating, updating,
 * searching by user id and listing. Passwords are followed from the plain text in the object to
 * the enciphered bytes and the flag in the table. Several tests read one row after another into
 * the same object, since a column that is NULL must not keep the value of the user before. The
 * last test covers the current user, a state shared by all objects, whose user id goes into
 * updated_by of the rows they write.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/KXDES.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUSER.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

TEST(KXUserObject, UserIdLimitInCharactersAndBytes) {
  KXUser u;
  EXPECT_EQ(u.getObjectType(), DIRBase::KXUserType);
  EXPECT_EQ(u.longDescription.name, L"KXUser");
  ASSERT_TRUE(u.setUserid(KXSTRING(128, L'u')).ok());
  KXRC rc = u.setUserid(KXSTRING(129, L'v'));
  expectTooLong(rc, L"DDDPUSER", L"", L"userid", L"KXUser", L"(no name yet)",
                KXSTRING(129, L'v'));
  // A refused value leaves the old one in place.
  EXPECT_EQ(u.getUserid(), KXSTRING(128, L'u'));
  // 128 characters whose multibyte form is longer than the column.
  rc = u.setUserid(KXSTRING(127, L'v') + L"\u20ac");
  // The euro sign takes 3 bytes in UTF-8, so this is 127 + 3 = 130 bytes for a limit of 128,
  // although it has just 128 characters.
  EXPECT_EQ(rc.code, 3110);
  EXPECT_EQ(u.getUserid(), KXSTRING(128, L'u'));
  // 125 + 3 = 128 bytes fill the limit exactly.
  EXPECT_TRUE(u.setUserid(KXSTRING(125, L'v') + L"\u20ac").ok());
}

class KXUserTest : public ProgramsTest {
 protected:
  // The current user outlives a single object, so it is cleared before the fixture ends; otherwise
  // a later test could write this one's user id into updated_by.
  void TearDown() override {
    setCurrentUser(nullptr);
    ProgramsTest::TearDown();
  }

  // Stores a user and hands it to the caller. The checks are EXPECT, as ASSERT cannot be used in a
  // function that returns a value; after a failure the test therefore goes on with a user that may
  // not be stored.
  std::unique_ptr<KXUser> storeUser(const KXSTRING& name, const KXSTRING& userid,
                                    const KXSTRING& password = L"") {
    auto u = std::make_unique<KXUser>();
    EXPECT_TRUE(u->setName(name).ok());
    EXPECT_TRUE(u->setUserid(userid).ok());
    u->password = password;
    KXRC rc = u->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return u;
  }
};

TEST_P(KXUserTest, PasswordIsStoredEncipheredAndReadBack) {
  auto u = storeUser(L"Ann", L"ann", L"secret");
  EXPECT_TRUE(u->isStored);
  EXPECT_EQ(u->encrypted, 2);
  const KXSTRING where = L" WHERE name = 'Ann'";
  std::vector<uint8_t> expected;
  ASSERT_TRUE(kx::encipherPassword(L"secret", expected).ok());
  // The comparison relies on encipherPassword giving the same bytes for the same text each time.
  EXPECT_EQ(queryBytes(L"SELECT BinaryPassword FROM " + table(L"KXUser") + where), expected);
  EXPECT_EQ(expected.size(), 14u);
  // The plain text column stays empty: the password goes into BinaryPassword alone.
  EXPECT_EQ(queryText(L"SELECT password FROM " + table(L"KXUser") + where), "");
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"KXUser") + where), 2);

  KXUser byId;
  DIRId id = u->getId();
  KXRC rc = byId.retrieveId(id);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byId.password, L"secret");
  EXPECT_EQ(byId.getUserid(), L"ann");

  // Without a password: a zero-length value and the flag 0.
  auto v = storeUser(L"Bob", L"bob");
  EXPECT_EQ(v->encrypted, 0);
  EXPECT_EQ(queryInt(L"SELECT length(BinaryPassword) FROM " + table(L"KXUser") +
                     L" WHERE name = 'Bob'"),
            0);
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"KXUser") + L" WHERE name = 'Bob'"), 0);

  // A password that does not fit the column is refused before the insert.
  KXUser tooLong;
  ASSERT_TRUE(tooLong.setName(L"Long").ok());
  tooLong.password = KXSTRING(256, L'x');
  rc = tooLong.create(1);
  EXPECT_EQ(rc.code, 3110) << show(rc);
  EXPECT_EQ(rc.method, L"KXUser::create");
  EXPECT_EQ(rc.context, L"Called from KXUser::create");
  EXPECT_EQ(count(L"KXUser", L"name = 'Long'"), 0);

  // Texts without setters are measured in bytes before they are written.
  KXUser wideMail;
  ASSERT_TRUE(wideMail.setName(L"Wide").ok());
  wideMail.EmailAddress = KXSTRING(300, L'\u00e9');  // 600 bytes
  rc = wideMail.create(1);
  expectTooLong(rc, L"DDDPUSER", L"KXUser::create", L"EmailAddress", L"KXUser", L"Wide",
                KXSTRING(300, L'\u00e9'));
  // The inner check reports the column, and create adds its own name as context on the way out.
  EXPECT_EQ(rc.context, L"Called from KXUser::create");
  wideMail.EmailAddress = KXSTRING(256, L'\u00e9');  // 512 bytes
  // 256 characters of 2 bytes each are accepted, so the same object can be created once the value
  // fits.
  EXPECT_TRUE(wideMail.create(1).ok());
  wideMail.contact = KXSTRING(33, L'\u00e9');
  // 33 characters make 66 bytes, too long for contact. Update measures the texts just as create
  // does.
  rc = wideMail.update();
  expectTooLong(rc, L"DDDPUSER", L"KXUser::update", L"contact", L"KXUser", L"Wide",
                KXSTRING(33, L'\u00e9'));
}

TEST_P(KXUserTest, UserIdsAreUnique) {
  auto ann = storeUser(L"Ann", L"ann");
  KXUser twin;
  ASSERT_TRUE(twin.setName(L"Ann Two").ok());
  ASSERT_TRUE(twin.setUserid(L"ann").ok());
  KXRC rc = twin.create(1);
  // A user id already taken gives 3504, while a name already taken gives 3105 further down.
  expectError(rc, 3504, L"DDDPUSER", L"KXUser::create", L"KXUser", L"Ann Two");
  EXPECT_FALSE(twin.isStored);
  EXPECT_EQ(count(L"KXUser"), 1);

  // Another letter case is another user id; empty user ids are not checked.
  storeUser(L"Ann Upper", L"ANN");
  storeUser(L"Nobody 1", L"");
  storeUser(L"Nobody 2", L"");
  // Ann, Ann Upper and the two users without a user id; the refused twin left no row.
  EXPECT_EQ(count(L"KXUser"), 4);

  // A stored user finds itself.
  rc = ann->create(1);
  // The user id is looked up before the insert: had the insert run, the repeated name would have
  // given 3105.
  EXPECT_EQ(rc.code, 3504);

  // The same name is the table's duplicate.
  KXUser sameName;
  ASSERT_TRUE(sameName.setName(L"Ann").ok());
  ASSERT_TRUE(sameName.setUserid(L"ann3").ok());
  rc = sameName.create(1);
  expectError(rc, 3105, L"DDDPUSER", L"KXUser::create", L"KXUser", L"Ann");
}

TEST_P(KXUserTest, UpdateKeepsOrRefusesTheUserId) {
  auto ann = storeUser(L"Ann", L"ann");
  auto bob = storeUser(L"Bob", L"bob");

  KXUser fresh;
  KXRC rc = fresh.update();
  // An update needs a row, so an object neither read nor created is refused. The method text has
  // KXUSER in capitals here.
  expectError(rc, 3104, L"DDDPUSER", L"KXUSER::update", L"KXUser", L"");

  KXUser read;
  ASSERT_TRUE(read.retrieveByUserID(L"ann").ok());
  read.contact = L"desk 4";
  read.EmailAddress = L"ann@example";
  rc = read.update();
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(queryText(L"SELECT contact FROM " + table(L"KXUser") + L" WHERE userid = 'ann'"),
            "desk 4");

  ASSERT_TRUE(read.setUserid(L"bob").ok());
  // setUserid looks only at the length, so a user id that belongs to somebody else is refused no
  // earlier than here, with 3105 and not the 3504 of create.
  rc = read.update();
  expectError(rc, 3105, L"DDDPUSER", L"KXUser::update", L"KXUser", L"Ann");
  EXPECT_EQ(count(L"KXUser", L"userid = 'bob'"), 1);
}

TEST_P(KXUserTest, SearchByUserIdKeepsNothingOfOtherUsers) {
  KXUser none;
  KXRC rc = none.retrieveByUserID(L"ann");
  EXPECT_TRUE(DIRBase::isNotFound(rc)) << show(rc);
  // An empty table reports listFirst, a table without a match listNext. Both count as not found,
  // so callers should ask isNotFound and not compare the method.
  EXPECT_EQ(rc.method, L"KXUser::listFirst");

  storeUser(L"Ann", L"ann", L"pw1");
  auto bob = storeUser(L"Bob", L"bob", L"pw2");
  // Every row gets values in these columns, so whichever row a search might touch on its way, a
  // leftover in the seeker would show.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"KXUser") +
                   L" SET EmailAddress = 'x@y', MailServer = 'mail', contact = 'c', lockOutInd = 1,"
                   L" KXdefault = 1")
                  .ok());

  KXUser seeker;
  ASSERT_TRUE(seeker.setName(L"new one").ok());
  rc = seeker.retrieveByUserID(L"carl");
  EXPECT_EQ(rc.code, 3142) << show(rc);
  EXPECT_EQ(rc.method, L"KXUser::listNext");
  EXPECT_FALSE(seeker.isStored);
  // A failed search keeps what the caller had set, here the name, and takes over nothing from the
  // table.
  EXPECT_EQ(seeker.getName(), L"new one");
  EXPECT_TRUE(seeker.password.empty());
  EXPECT_TRUE(seeker.EmailAddress.empty());
  EXPECT_TRUE(seeker.MailServer.empty());
  EXPECT_TRUE(seeker.contact.empty());
  EXPECT_EQ(seeker.lockOutInd, 0);
  EXPECT_EQ(seeker.KXdefault, 0);
  // The id text of an object that has no row yet.
  EXPECT_EQ(seeker.getId().toString(), L"XXXXXXXXXX");

  rc = seeker.retrieveByUserID(L"bob");
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(seeker.getId(), bob->getId());
  EXPECT_EQ(seeker.password, L"pw2");
  EXPECT_EQ(seeker.MailServer, L"mail");
  EXPECT_EQ(seeker.lockOutInd, 1);
  EXPECT_EQ(seeker.KXdefault, 1);
}

// Each user is found by its user id, exactly (case and blanks count), with
// the same few rows read however many users the table holds: the import
// looks up every user of a file, and creating one looks its user id up too.
TEST_P(KXUserTest, SearchByUserIdReadsTheSameFewRowsWhateverTheTableHolds) {
  for (int i = 0; i < 40; ++i)
    storeUser(L"U" + std::to_wstring(i), L"u" + std::to_wstring(i));
  storeUser(L"Mixed", L"MiXed");
  // The misses differ from stored user ids in case or by a trailing blank. Some databases ignore
  // such differences when they compare texts, so the match in SQL alone would not be enough.
  const struct {
    const wchar_t* userid;
    const wchar_t* name;  // none: not found
  } cases[] = {{L"u39", L"U39"}, {L"u0", L"U0"},       {L"MiXed", L"Mixed"},
               {L"U39", nullptr}, {L"u39 ", nullptr}, {L"mixed", nullptr},
               {L"nobody", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userid);
    KXUser seeker;
    // The counters run on for the whole program, so only the difference around the single call
    // tells its cost.
    const kx::OdbcCounts before = kx::odbcCounts();
    KXRC rc = seeker.retrieveByUserID(c.userid);
    const kx::OdbcCounts after = kx::odbcCounts();
    EXPECT_LE(after.executed - before.executed, 2u);
    // With 41 users in the table, a search that walked the list would fetch far more than two rows
    // for most of these cases.
    EXPECT_LE(after.fetched - before.fetched, 2u);
    if (c.name != nullptr) {
      ASSERT_TRUE(rc.ok()) << show(rc);
      EXPECT_EQ(seeker.getName(), c.name);
      EXPECT_TRUE(seeker.isStored);
    } else {
      EXPECT_EQ(rc.code, 3142) << show(rc);
      EXPECT_EQ(rc.method, L"KXUser::listNext");
      EXPECT_FALSE(seeker.isStored);
    }
  }
}

TEST_P(KXUserTest, ListWalksAllUsers) {
  KXUser empty;
  KXRC rc = empty.listFirst();
  expectError(rc, 3142, L"DDDPUSER", L"KXUser::listFirst");
  rc = empty.listNext();
  // Without an open list listNext gives 3116, not the 3142 that marks the end of a list.
  expectError(rc, 3116, L"DDDPUSER", L"KXUser::listNext");

  storeUser(L"A", L"a");
  storeUser(L"B", L"b");
  storeUser(L"C", L"c");
  KXUser walker;
  std::vector<KXSTRING> seen;
  for (rc = walker.listFirst(); rc.ok(); rc = walker.listNext()) seen.push_back(walker.getUserid());
  expectError(rc, 3142, L"DDDPUSER", L"KXUser::listNext");
  EXPECT_EQ(seen.size(), 3u);
  rc = walker.listNext();
  // Reaching the end closes the list, so one more step is an error like a step without listFirst.
  EXPECT_EQ(rc.code, 3116);
}

TEST_P(KXUserTest, ReadingARowSetsEveryColumn) {
  // A user read into an object that held another user keeps nothing of it
  // where the row holds NULL: not its e-mail, not its password.
  auto full = std::make_unique<KXUser>();
  ASSERT_TRUE(full->setName(L"Full").ok());
  ASSERT_TRUE(full->setUserid(L"full").ok());
  full->password = L"secret";
  full->EmailAddress = L"full@example";
  full->MailServer = L"mail";
  full->contact = L"desk";
  full->lockOutInd = 1;
  full->KXdefault = 1;
  ASSERT_TRUE(full->create(1).ok());
  // Inserted with SQL because create stores a missing password as a zero-length value, and this
  // test needs real NULLs.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"KXUser") +
                   L" (zelid, name, userid) VALUES ('0000000031', 'Bare', 'bare')")
                  .ok());

  // Shared by the three ways of reading below, which must all leave the same state.
  auto expectBare = [](const KXUser& u) {
    EXPECT_TRUE(u.isStored);
    EXPECT_EQ(u.getName(), L"Bare");
    EXPECT_EQ(u.getUserid(), L"bare");
    EXPECT_TRUE(u.password.empty());
    EXPECT_TRUE(u.EmailAddress.empty());
    EXPECT_TRUE(u.MailServer.empty());
    EXPECT_TRUE(u.contact.empty());
    EXPECT_EQ(u.lockOutInd, 0);
    EXPECT_EQ(u.KXdefault, 0);
    EXPECT_EQ(u.encrypted, 0);
  };
  {
    SCOPED_TRACE("by id");
    KXUser u;
    DIRId id = full->getId();
    ASSERT_TRUE(u.retrieveId(id).ok());
    ASSERT_EQ(u.password, L"secret");
    ASSERT_EQ(u.EmailAddress, L"full@example");
    id.setValue("0000000031");
    KXRC rc = u.retrieveId(id);
    ASSERT_TRUE(rc.ok()) << show(rc);
    expectBare(u);
  }
  {
    SCOPED_TRACE("by user id");
    KXUser u;
    ASSERT_TRUE(u.retrieveByUserID(L"full").ok());
    ASSERT_TRUE(u.retrieveByUserID(L"bare").ok());
    expectBare(u);
  }
  {
    // A list steps through both rows, in whatever order, on one object.
    SCOPED_TRACE("list");
    KXUser walker;
    int seen = 0;
    KXRC rc;
    // The count goes up after each row that was handled, so it is 2 when the step past the second
    // row ends the loop with 3142.
    for (rc = walker.listFirst(); rc.ok(); rc = walker.listNext(), ++seen) {
      if (walker.getUserid() == L"bare") expectBare(walker);
      else EXPECT_EQ(walker.EmailAddress, L"full@example");
    }
    EXPECT_EQ(rc.code, 3142) << show(rc);
    EXPECT_EQ(seen, 2);
  }

  KXUser u;
  DIRId nobody;
  nobody.setValue("0000000032");
  KXRC rc = u.retrieveId(nobody);
  expectError(rc, 3142, L"DDDPUSER", L"KXUser::retrieveId", L"KXUser", L"0000000032");
}

TEST_P(KXUserTest, OlderPasswordFormGoesBackUnchanged) {
  // A value of the older form (flag 1) is deciphered for reading and written
  // back byte for byte: its layout is not known well enough to rewrite it.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kx::encipherPassword(L"old", bytes).ok());
  auto u = storeUser(L"Old", L"old", L"old");
  // Only the flag is changed, so the bytes of the current form stand in for a value of the older
  // one.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"KXUser") + L" SET encrypted = 1").ok());
  KXUser read;
  ASSERT_TRUE(read.retrieveByUserID(L"old").ok());
  EXPECT_EQ(read.encrypted, 1);
  read.contact = L"changed";
  KXRC rc = read.update();
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(queryBytes(L"SELECT BinaryPassword FROM " + table(L"KXUser")), bytes);
  // The flag is the telling check: enciphering 'old' anew would give the same bytes, but with flag
  // 2.
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"KXUser")), 1);

  // A new password is written in the current form.
  read.password = L"new";
  ASSERT_TRUE(read.update().ok());
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"KXUser")), 2);
}

TEST_P(KXUserTest, CurrentUserFillsUpdatedBy) {
  auto admin = storeUser(L"Admin", L"admin1");
  setCurrentUser(admin.get());
  SecurityGroup g;
  ASSERT_TRUE(g.setName(L"G").ok());
  ASSERT_TRUE(g.create(1).ok());
  EXPECT_EQ(queryText(L"SELECT updated_by FROM " + table(L"SecurityGroup")), "admin1");
  // The object in memory takes the user id as well, not just the row.
  EXPECT_EQ(g.getUpdatedBy(), L"admin1");

  ASSERT_TRUE(admin->setUserid(L"admin2").ok());
  ASSERT_TRUE(g.setContact(L"c").ok());
  ASSERT_TRUE(g.update().ok());
  // The new user id was set in memory and never saved, so it is taken from the live object at each
  // write and not from the table.
  EXPECT_EQ(queryText(L"SELECT updated_by FROM " + table(L"SecurityGroup")), "admin2");

  // A user that ends is no longer the current one.
  admin.reset();
  // The destructor of the user clears the pointer to it; otherwise the next create would read an
  // object that is gone.
  EXPECT_EQ(getCurrentUser(), nullptr);
  SecurityGroup h;
  ASSERT_TRUE(h.setName(L"H").ok());
  ASSERT_TRUE(h.create(1).ok());
  // With no current user the row is still written, and updated_by stays empty.
  EXPECT_EQ(queryText(L"SELECT updated_by FROM " + table(L"SecurityGroup") + L" WHERE name = 'H'"),
            "");
}

ZEL_DB_TEST_SUITE(KXUserTest);

}  // namespace
