/*
 * Checks the SecurityGroup class on its own and against a database. One plain test looks at the
 * contact limit and the collections of a new object; the parameterised tests then store groups,
 * read them back by name, id, default flag and subject area, and link them to users, user
 * functions and resources. Most rows are written through the classes, while some links and bare
 * rows go in by direct SQL, so that reads are tested apart from writes. A group has to be stored
 * before update or one of the four add methods accepts it. Link rows are counted in the
 * RELATIONSHIP table itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUFUN.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPIR.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

// Runs without a database. A refused contact must leave the earlier value alone: 64 characters are
// taken, 65 are refused, and the field still holds the 64.
TEST(SecurityGroupObject, ContactLimitAndCollections) {
  SecurityGroup g;
  EXPECT_EQ(g.getObjectType(), DIRBase::SecurityGroupType);
  EXPECT_EQ(g.longDescription.name, L"SECGROUPLDesc");
  ASSERT_TRUE(g.setContact(KXSTRING(64, L'c')).ok());
  KXRC rc = g.setContact(KXSTRING(65, L'x'));
  // The group was never given a name, so the error carries a placeholder where the name would
  // stand.
  expectTooLong(rc, L"DDDPSECU", L"", L"contact", L"SecurityGroup", L"(no name yet)",
                KXSTRING(65, L'x'));
  EXPECT_EQ(g.contact, KXSTRING(64, L'c'));

  // Reverse is 1 where the partner is the source of the link row and the group its target, as the
  // link test further down shows for users, functions and resources. SecGrp_TO_BVSecurity is the
  // one entry with 0.
  struct Coll {
    RelationCollectionBase* c;
    const wchar_t* name;
    KXBOOL reverse;
    DIRBase::objectType partner;
  } colls[] = {
      {g.User_TO_SecGr_Rel.get(), L"User_TO_SecGr_Rel", 1, DIRBase::KXUserType},
      {g.IR_TO_SecGR_Rel.get(), L"IR_TO_SecGR_Rel", 1, DIRBase::InformationResourceType},
      {g.IR_TO_SecGrTar_Rel.get(), L"IR_TO_SecGrTar_Rel", 1, DIRBase::InformationResourceType},
      {g.UserFun_TO_SecGr_Rel.get(), L"UserFun_TO_SecGr_Rel", 1, DIRBase::UserFunctionType},
      {g.SecGrp_TO_BVSecurity.get(), L"SecGrp_TO_BVSecurity", 0, DIRBase::BVSecurityType},
      {g.COLL_TO_SG.get(), L"COLL_TO_SG", 1, DIRBase::SubjectType},
      {g.BV_TO_UpdateSG.get(), L"BV_TO_UpdateSG", 1, DIRBase::BusinessViewType},
      {g.BV_NOTIFY_GROUPS.get(), L"BV_NOTIFY_GROUPS", 1, DIRBase::BusinessViewType},
      {g.Process_TO_SG.get(), L"Process_TO_SG", 1, DIRBase::ProcessType},
  };
  for (const Coll& c : colls) {
    SCOPED_TRACE(u8(c.name));
    EXPECT_EQ(c.c->getName(), c.name);
    EXPECT_EQ(c.c->isReverse(), c.reverse);
    EXPECT_EQ(c.c->getPartnerType(), c.partner);
    EXPECT_FALSE(c.c->isToOne());
  }
}

// Link checks go to the table and not to the group object, so a link is judged by the row that was
// written.
class SecurityGroupTest : public ProgramsTest {
 protected:
  // Uses EXPECT because a fatal ASSERT is only allowed in a function that returns void. After a
  // failed create the object is still returned, so callers must not take the pointer as proof that
  // the row exists.
  std::unique_ptr<SecurityGroup> storeGroup(const KXSTRING& name, const KXSTRING& contact = L"") {
    auto g = std::make_unique<SecurityGroup>();
    EXPECT_TRUE(g->setName(name).ok());
    EXPECT_TRUE(g->setContact(contact).ok());
    KXRC rc = g->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return g;
  }

  // The caller owns the resource and has to keep it alive while its raw pointer is passed to the
  // add methods.
  std::unique_ptr<InformationResource> storeIR(const KXSTRING& name) {
    auto ir = std::make_unique<InformationResource>();
    EXPECT_TRUE(ir->setName(name).ok());
    EXPECT_TRUE(ir->setDbType(IR_DBTYPE_GENERIC).ok());
    EXPECT_TRUE(ir->setSubdbType(IR_DBTYPE_GENERIC).ok());
    KXRC rc = ir->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return ir;
  }

  // Matches relation, source and target together, so a link written with its ends swapped counts
  // as 0. The relation name is pasted into the SQL text and therefore must not contain a quote.
  long long links(const KXSTRING& relation, const DIRId& source, const DIRId& target) {
    return count(L"RELATIONSHIP", L"relation_name = '" + relation + L"' AND source_zelid = '" +
                                      source.toString() + L"' AND target_zelid = '" +
                                      target.toString() + L"'");
  }
};

// Follows one row through four ways of reading it: by name, by default flag, by id and through the
// factory. Each read uses a fresh object, so that no value can come from the object that wrote the
// row.
TEST_P(SecurityGroupTest, CreateReadUpdate) {
  auto g = storeGroup(L"Readers", L"desk");
  EXPECT_TRUE(g->isStored);
  // KXdefault was never set on the object, so this also shows that a new group is written as not
  // being the default.
  EXPECT_EQ(count(L"SecurityGroup", L"KXdefault = 0 AND contact = 'desk'"), 1);

  SecurityGroup byName;
  KXRC rc = byName.retrieve(L"Readers");
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byName.contact, L"desk");
  EXPECT_EQ(byName.getId(), g->getId());

  // The change is made through the second object. The reads by default and by id below must see
  // it, which they can only do by way of the database.
  byName.KXdefault = 1;
  ASSERT_TRUE(byName.setContact(L"other desk").ok());
  rc = byName.update();
  ASSERT_TRUE(rc.ok()) << show(rc);

  SecurityGroup byDefault;
  // Takes no key: the flag written by the update above is what picks the row.
  rc = byDefault.retrieveDefault();
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byDefault.getName(), L"Readers");
  EXPECT_EQ(byDefault.KXdefault, 1);

  SecurityGroup byId;
  DIRId id = g->getId();
  rc = byId.retrieveId(id);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byId.contact, L"other desk");

  // The factory returns a raw base pointer, which the test takes over at once so that it is freed
  // on each way out. The cast below shows that the type asked for was built.
  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::SecurityGroupType, rc));
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_NE(dynamic_cast<SecurityGroup*>(loaded.get()), nullptr);
}

// Three codes are told apart here: 3104 for an object that is not stored, 3142 for a row that is
// not found and 3105 for a name already taken. None of these failures may leave the object marked
// as stored.
TEST_P(SecurityGroupTest, RefusalsAndMissingGroups) {
  SecurityGroup fresh;
  KXRC rc = fresh.update();
  expectError(rc, 3104, L"DDDPSECU", L"SecurityGroup::update", L"SecurityGroup", L"");
  rc = fresh.retrieve(L"none");
  expectError(rc, 3142, L"DDDPSECU", L"SecurityGroup::retrieve", L"SecurityGroup", L"none");
  rc = fresh.retrieveDefault();
  expectError(rc, 3142, L"DDDPSECU", L"SecurityGroup::retrieveDefault");
  DIRId nobody;
  nobody.setValue("0000000404");
  // A failed read by id reports the id it looked for, where a failed read by name reports the
  // name.
  rc = fresh.retrieveId(nobody);
  expectError(rc, 3142, L"DDDPSECU", L"SecurityGroup::retrieveId", L"SecurityGroup", L"0000000404");
  EXPECT_FALSE(fresh.isStored);

  // The returned object is dropped at once. Its row stays, and that row is what the create of the
  // twin collides with.
  storeGroup(L"G");
  SecurityGroup twin;
  ASSERT_TRUE(twin.setName(L"G").ok());
  rc = twin.create(1);
  expectError(rc, 3105, L"DDDPSECU", L"SecurityGroup::create", L"SecurityGroup", L"G");
  EXPECT_FALSE(twin.isStored);
  // The name goes to the database as it is.
  rc = twin.retrieve(L"g");
  // The stored name is G, so a lookup that ignored case would have found the row.
  EXPECT_EQ(rc.code, 3142);
}

TEST_P(SecurityGroupTest, LinksToUsersFunctionsAndResources) {
  auto g = storeGroup(L"Writers");
  KXUser user;
  ASSERT_TRUE(user.setName(L"Ann").ok());
  ASSERT_TRUE(user.setUserid(L"ann").ok());
  ASSERT_TRUE(user.create(1).ok());
  UserFunction function;
  // The test does not create this function, so the database must already hold it when the test
  // starts.
  ASSERT_TRUE(function.retrieve(L"UFSources").ok());
  auto source = storeIR(L"SRC");
  auto target = storeIR(L"TGT");

  ASSERT_TRUE(g->addUser(&user).ok());
  ASSERT_TRUE(g->addUserFunction(&function).ok());
  ASSERT_TRUE(g->addSourceIR(source.get()).ok());
  ASSERT_TRUE(g->addTargetIR(target.get(), 1).ok());
  // The partner is the source of each row, the group its target.
  EXPECT_EQ(links(L"User_TO_SecGr_Rel", user.getId(), g->getId()), 1);
  EXPECT_EQ(links(L"UserFun_TO_SecGr_Rel", function.getId(), g->getId()), 1);
  EXPECT_EQ(links(L"IR_TO_SecGR_Rel", source->getId(), g->getId()), 1);
  EXPECT_EQ(links(L"IR_TO_SecGrTar_Rel", target->getId(), g->getId()), 1);

  // The flag of addTargetIR changes nothing; a link that exists is reported.
  KXRC rc = g->addTargetIR(source.get(), 0);
  ASSERT_TRUE(rc.ok()) << show(rc);
  // This resource is already a source of the same group. The two relations are kept apart, so it
  // can be a target as well.
  EXPECT_EQ(links(L"IR_TO_SecGrTar_Rel", source->getId(), g->getId()), 1);
  rc = g->addUser(&user);
  // Either form of refusal passes, 3102 as the code or -803 as the native code, so the test does
  // not fix which layer notices the duplicate.
  EXPECT_TRUE(rc.code == 3102 || rc.nativeCode == -803) << show(rc);

  // Read back from the user's side.
  KXRC entriesRc;
  // One entry and not two also shows that the refused second addUser left nothing behind.
  EXPECT_EQ(user.User_TO_SecGr_Rel->entries(entriesRc), 1);
}

// Covers three refusals: a group that is not stored, a null partner and a partner without an id.
// None of them may write a link, which the single count at the end checks for all.
TEST_P(SecurityGroupTest, LinkRefusals) {
  SecurityGroup unstored;
  ASSERT_TRUE(unstored.setName(L"U").ok());
  KXUser user;
  ASSERT_TRUE(user.setName(L"Ann").ok());
  ASSERT_TRUE(user.create(1).ok());
  auto ir = storeIR(L"SRC");
  UserFunction function;
  ASSERT_TRUE(function.retrieve(L"UFSteps").ok());

  // A group that is not stored is named by each refusal; a missing partner
  // is named by its type.
  struct Case {
    const char* what;
    KXRC rc;
    int32_t code;
    const wchar_t* method;
    const wchar_t* token1;
    const wchar_t* token2;
  };
  auto g = storeGroup(L"G");
  // The add calls run here, while the array is filled, so all eight are finished before the loop
  // looks at the first result.
  const Case cases[] = {
      {"user, group new", unstored.addUser(&user), 3104, L"SecurityGroup::addUser",
       L"SecurityGroup", L"U"},
      {"function, group new", unstored.addUserFunction(&function), 3104,
       L"SecurityGroup::addUserFunction", L"SecurityGroup", L"U"},
      {"source, group new", unstored.addSourceIR(ir.get()), 3104, L"SecurityGroup::addSourceIR",
       L"SecurityGroup", L"U"},
      {"target, group new", unstored.addTargetIR(ir.get(), 0), 3104,
       L"SecurityGroup::addTargetIR", L"SecurityGroup", L"U"},
      {"no user", g->addUser(nullptr), 3106, L"SecurityGroup::addUser", L"SecurityGroup",
       L"KXUser"},
      {"no function", g->addUserFunction(nullptr), 3106, L"SecurityGroup::addUserFunction",
       L"SecurityGroup", L"UserFunction"},
      {"no source", g->addSourceIR(nullptr), 3106, L"SecurityGroup::addSourceIR",
       L"SecurityGroup", L"InformationResource"},
      {"no target", g->addTargetIR(nullptr, 1), 3106, L"SecurityGroup::addTargetIR",
       L"SecurityGroup", L"InformationResource"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectError(c.rc, c.code, L"DDDPSECU", c.method, c.token1, c.token2);
  }

  // A partner that has no id yet is refused by the collection.
  KXUser newcomer;
  KXRC rc = g->addUser(&newcomer);
  // The collection's own code, 3103, comes through unchanged, and addUser only adds its name as
  // context. That sets this case apart from the 3104 for a group that is not stored.
  EXPECT_EQ(rc.code, 3103) << show(rc);
  EXPECT_EQ(rc.context, L"SecurityGroup::addUser");
  // Counts the whole table without a filter, so no successful link may be added to this test.
  EXPECT_EQ(count(L"RELATIONSHIP"), 0);
}

// The groups are stored as Charlie, Alpha, Bravo and must be listed by name, so an answer in order
// of creation would fail.
TEST_P(SecurityGroupTest, ListBySubjectArea) {
  DIRId subject;
  subject.setValue("0000000700");
  DIRId otherSubject;
  otherSubject.setValue("0000000701");
  auto c = storeGroup(L"Charlie", L"c");
  auto a = storeGroup(L"Alpha", L"a");
  auto b = storeGroup(L"Bravo", L"b");
  KXUser user;
  ASSERT_TRUE(user.setName(L"Ann").ok());
  ASSERT_TRUE(user.create(1).ok());
  ASSERT_TRUE(a->addUser(&user).ok());
  // All three groups are linked to subject 0000000700. No row is written for the subject itself,
  // so the listing has to work from the links and the groups alone.
  for (SecurityGroup* g : {c.get(), a.get(), b.get()}) {
    ASSERT_TRUE(exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                     L" (relation_name, source_zelid, target_zelid) VALUES ('COLL_TO_SG', '0000000700', '" +
                     g->getId().toString() + L"')")
                    .ok());
  }
  // Charlie now stands in two subject areas. A listing that ignored the subject would return it
  // twice.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                   L" (relation_name, source_zelid, target_zelid) VALUES ('COLL_TO_SG', '0000000701', '" +
                   c->getId().toString() + L"')")
                  .ok());

  SecurityGroup walker;
  std::vector<KXSTRING> names;
  KXRC rc = walker.listFirstBySubject(subject);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(walker.isStored);
  KXRC er;
  // The count goes through its own result object, so that rc keeps the outcome of the listing.
  EXPECT_EQ(walker.User_TO_SecGr_Rel->entries(er), 1);  // Alpha has the user
  names.push_back(walker.getName());
  // The rc that ends the loop is checked afterwards. It must be 3142, so that some other error
  // cannot pass for the end of the list.
  while ((rc = walker.listNext()).ok()) {
    names.push_back(walker.getName());
    // Each contact is the first letter of the name in lower case, such as b for Bravo. A contact
    // left over from the row before would show here.
    EXPECT_EQ(walker.contact, KXSTRING(1, static_cast<wchar_t>(std::tolower(walker.getName()[0]))));
  }
  expectError(rc, 3142, L"DDDPSECU", L"SecurityGroup::listNext");
  // Running off the end clears the stored mark, so the walker cannot be taken for the last group
  // it showed.
  EXPECT_FALSE(walker.isStored);
  EXPECT_EQ(walker.User_TO_SecGr_Rel->entries(er), 0);
  EXPECT_EQ(names, (std::vector<KXSTRING>{L"Alpha", L"Bravo", L"Charlie"}));
  // The end of the list is reported once as 3142. A further call finds no open list and gives
  // 3116.
  expectError(walker.listNext(), 3116, L"DDDPSECU", L"SecurityGroup::listNext");

  // A subject area without groups: 3142, and the list stays open once more.
  DIRId empty;
  empty.setValue("0000000702");
  SecurityGroup none;
  expectError(none.listFirstBySubject(empty), 3142, L"DDDPSECU",
              L"SecurityGroup::listFirstBySubject");
  EXPECT_EQ(none.listNext().code, 3142);
  EXPECT_EQ(none.listNext().code, 3116);

  SecurityGroup other;
  ASSERT_TRUE(other.listFirstBySubject(otherSubject).ok());
  EXPECT_EQ(other.getName(), L"Charlie");
}

TEST_P(SecurityGroupTest, ReadingARowSetsEveryColumn) {
  // A group read into an object that held another group keeps nothing of
  // it where the row holds NULL, whether read by name or in a list.
  auto full = storeGroup(L"Alpha", L"desk");
  // Needs no WHERE clause because Alpha is the only row so far. It has to run before Bare is
  // inserted, or Bare would get the flag too.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"SecurityGroup") + L" SET KXdefault = 1").ok());
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"SecurityGroup") +
                   L" (zelid, name) VALUES ('0000000009', 'Bare')")
                  .ok());
  SecurityGroup g;
  ASSERT_TRUE(g.retrieve(L"Alpha").ok());
  ASSERT_EQ(g.contact, L"desk");
  ASSERT_EQ(g.KXdefault, 1);
  KXRC rc = g.retrieve(L"Bare");
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(g.isStored);
  EXPECT_TRUE(g.contact.empty());
  // A missing flag reads as 0, the same value a new group is stored with.
  EXPECT_EQ(g.KXdefault, 0);

  DIRId subject;
  subject.setValue("0000000700");
  DIRId bare;
  bare.setValue("0000000009");
  relate(L"COLL_TO_SG", subject, full->getId());
  relate(L"COLL_TO_SG", subject, bare);
  SecurityGroup walker;
  ASSERT_TRUE(walker.listFirstBySubject(subject).ok());
  // The listing goes by name, so Alpha with its full row comes before Bare. The check depends on
  // this order, as only then is there something to clear.
  ASSERT_EQ(walker.contact, L"desk");
  rc = walker.listNext();
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(walker.getName(), L"Bare");
  EXPECT_TRUE(walker.contact.empty());
  EXPECT_EQ(walker.KXdefault, 0);
}

TEST_P(SecurityGroupTest, ContactCountsBytes) {
  // The column counts bytes: a contact of 64 bytes in characters of two,
  // three and four bytes is taken and stored as it is; one byte more is
  // refused and the contact stays.
  const KXSTRING cases[] = {KXSTRING(32, L'\u00e9'), KXSTRING(21, L'\u20ac') + L"x",
                            KXSTRING(16, L'\U0001F600')};
  // Each case stores a row and a name can be used only once, so the groups are called G1, G2 and
  // G3.
  int n = 0;
  // The three values all come to 64 bytes: 32 times 2, 21 times 3 plus 1, and 16 times 4.
  for (const KXSTRING& atLimit : cases) {
    SCOPED_TRACE(u8(atLimit));
    SecurityGroup g;
    ASSERT_TRUE(g.setName(L"G" + kx::toWString(++n)).ok());
    ASSERT_TRUE(g.setContact(atLimit).ok());
    // The refused values are 65 bytes long but only 33, 23 and 17 characters, so a limit that
    // counted characters would let them through.
    expectTooLong(g.setContact(atLimit + L"y"), L"DDDPSECU", L"", L"contact", L"SecurityGroup",
                  g.getName(), atLimit + L"y");
    EXPECT_EQ(g.contact, atLimit);
    KXRC rc = g.create(1);
    ASSERT_TRUE(rc.ok()) << show(rc);
    // A second object makes sure that the text comes from the column and not from the setter.
    SecurityGroup read;
    rc = read.retrieve(g.getName());
    ASSERT_TRUE(rc.ok()) << show(rc);
    EXPECT_EQ(read.contact, atLimit);
  }
}

// TEST_P bodies run only for a suite that is instantiated, so a new fixture needs a line of its
// own like this one.
ZEL_DB_TEST_SUITE(SecurityGroupTest);

}  // namespace
