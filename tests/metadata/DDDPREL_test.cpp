// Relation collections over the RELATIONSHIP table: both directions,
// to-one replacement on either end, refusals, partners loaded through the
// object factory, removal, and what destroying an owner leaves behind.
#include "metadata/framework/DDDPREL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FrameworkSample.h"
#include "dbaccess/KXOdbc.h"

using fwtest::SamplePart;
using fwtest::SampleThing;

namespace {

class PlainObject : public DIRBase {
 public:
  PlainObject() { objType = DIRBase::MapType; }
};

// The sample part with its collections made when first asked for, as the
// classes of tables and columns have them.
class LazyPart : public DIRObject<LazyPart> {
 public:
  static constexpr const wchar_t* kModule = L"FWPART";
  LazyPart() {
    objType = DIRBase::ProcessType;
    longDescription.name = L"FWPDesc";
    static const std::array<RelationSpec, 3> specs = {{
        {L"FW_THING_TO_PART", 1, SubjectType, 0},
        {L"FW_FAVOURITE", 1, SubjectType, 0},
        {L"FW_OWNER_PART", 1, SubjectType, 1},
    }};
    makeRelationCollections(this, specs, slots);
  }
  ~LazyPart() override {
    for (auto& c : slots) c.reset();
  }
  static const DIRColumns<LazyPart>& columns() {
    static const DIRColumns<LazyPart> cols =
        DIRColumns<LazyPart>(L"FWPART").integer(L"weight", &LazyPart::weight);
    return cols;
  }
  KXRC create() { return insertRow(1, L"LazyPart::create"); }
  KXRC retrieveId(DIRId& id) {
    return readId(id, {L"LazyPart::retrieveId", L"", {L"LazyPart", id.toString()}});
  }

  KXINT weight = 1;
  std::array<LazyCollection, 3> slots;
  LazyCollection& things = slots[0];
  LazyCollection& favouredBy = slots[1];
  LazyCollection& owner = slots[2];
};

}  // namespace

TEST(DDDPRELTest, CollectionsRegisterInOrderAndAreFoundByNameAndDirection) {
  SampleThing t;
  EXPECT_EQ(t.getCollection(L"FW_THING_TO_PART", 0), t.parts.get());
  EXPECT_EQ(t.getCollection(L"FW_FAVOURITE", 0), t.favourite.get());
  EXPECT_EQ(t.getCollection(L"FW_THING_TO_PART", 1), nullptr);
  EXPECT_EQ(t.getCollection(L"fw_thing_to_part", 0), nullptr);
  t.favourite.reset();  // a deleted collection leaves the owner's list
  EXPECT_EQ(t.getCollection(L"FW_FAVOURITE", 0), nullptr);
  PlainObject none;
  DIRId id;
  EXPECT_TRUE(none.destroyRelations(id).ok());  // no collections, no statement
}

TEST(DDDPRELTest, LazyCollectionsAreMadeWhenFirstAskedForAndFoundByNameAndDirection) {
  LazyPart p;
  EXPECT_EQ(p.things.made(), nullptr);
  EXPECT_EQ(p.madeCollection(L"FW_THING_TO_PART", 1), nullptr);
  EXPECT_EQ(p.getCollection(L"FW_THING_TO_PART", 0), nullptr);
  EXPECT_EQ(p.getCollection(L"fw_thing_to_part", 1), nullptr);
  EXPECT_EQ(p.things.made(), nullptr);
  RelationCollectionBase* found = p.getCollection(L"FW_THING_TO_PART", 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, p.things.made());
  EXPECT_EQ(found, p.things.get());
  EXPECT_EQ(p.madeCollection(L"FW_THING_TO_PART", 1), found);
  EXPECT_EQ(found->getName(), L"FW_THING_TO_PART");
  EXPECT_TRUE(found->isReverse());
  EXPECT_FALSE(found->isToOne());
  EXPECT_EQ(found->getPartnerType(), DIRBase::SubjectType);
  // Only the one asked for is made; its kind is known without making it.
  EXPECT_EQ(p.owner.made(), nullptr);
  EXPECT_TRUE(p.owner.isToOne());
  EXPECT_EQ(p.owner.made(), nullptr);
  p.things.reset();  // a deleted collection leaves the owner's list
  EXPECT_EQ(p.madeCollection(L"FW_THING_TO_PART", 1), nullptr);
  EXPECT_NE(p.getCollection(L"FW_THING_TO_PART", 1), nullptr);
}

TEST(DDDPRELTest, PartnerWithoutIdIs3103) {
  SampleThing t;
  SamplePart p;  // never stored: placeholder id
  KXRC rc = t.parts->addLocal(&p, 0);
  EXPECT_EQ(rc.code, 3103);
  EXPECT_EQ(rc.source, L"DDDPREL");
  EXPECT_EQ(rc.method, L"RelationCollectionBase::addLocal");
  EXPECT_EQ(rc.tokens[0], L"FW_THING_TO_PART");
  rc = t.parts->addDB(&p, 0);  // refused before reading anything
  EXPECT_EQ(rc.code, 3103);
  EXPECT_EQ(rc.method, L"RelationCollectionBase::addDB");
  EXPECT_EQ(rc.nativeText, L"Invalid DIRId for Target - XXXXXXXXXX");
  // Both name the relation and the object without an id.
  EXPECT_EQ(rc.tokens[0], L"FW_THING_TO_PART");
  EXPECT_EQ(rc.tokens[1], DIRBase::objectTypeToString(p.getObjectType()));
  EXPECT_EQ(t.parts->addLocal(&p, 0).tokens[1], rc.tokens[1]);
}

class DDDPRELDbTest : public fwtest::FrameworkDbTest {
 protected:
  long long rows(const KXSTRING& relation, const DIRBase* source = nullptr,
                 const DIRBase* target = nullptr) {
    KXSTRING sql = L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                   L" WHERE relation_name = '" + relation + L"'";
    if (source) sql += L" AND source_zelid = '" + source->getId().toString() + L"'";
    if (target) sql += L" AND target_zelid = '" + target->getId().toString() + L"'";
    return queryInt(sql);
  }
  void row(const KXSTRING& relation, const KXSTRING& source, const KXSTRING& target) {
    ASSERT_TRUE(exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                     L" (relation_name, source_zelid, target_zelid) VALUES ('" + relation +
                     L"', '" + source + L"', '" + target + L"')")
                    .ok());
  }
  std::unique_ptr<SampleThing> reload(const SampleThing& t) {
    auto back = std::make_unique<SampleThing>();
    DIRId id = t.getId();
    EXPECT_TRUE(back->retrieveId(id).ok());
    return back;
  }
};

// A link operation given no partner refuses with 3106 and writes nothing.
TEST_P(DDDPRELDbTest, NullPartnerIsRefused) {
  auto t = storedThing(L"thing");
  KXRC rc;
  for (KXRC r : {t->parts->addDB(nullptr, 0), t->parts->add(nullptr, 0),
                 t->parts->destroyDB(nullptr), t->parts->destroy(nullptr)}) {
    EXPECT_EQ(r.code, 3106);
    EXPECT_EQ(r.tokens[0], L"Subject");
    EXPECT_EQ(r.tokens[1], L"Process");
  }
  EXPECT_EQ(rows(L"FW_THING_TO_PART"), 0);
  EXPECT_EQ(t->parts->entries(rc), 0);
}

TEST_P(DDDPRELDbTest, AddDBWritesTheRowAndLinksBothEnds) {
  auto t = storedThing(L"thing");
  auto p = storedPart(L"part");
  ASSERT_TRUE(t->parts->addDB(p.get(), 0).ok());
  EXPECT_EQ(rows(L"FW_THING_TO_PART", t.get(), p.get()), 1);
  RelationElement* back = p->things->getElement(t->getId());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getHeldValue(), t.get());
  EXPECT_FALSE(back->isOwned());

  // From the target's end: the owner's id goes into target_zelid.
  auto t2 = storedThing(L"thing 2");
  ASSERT_TRUE(p->things->addDB(t2.get(), 0).ok());
  EXPECT_EQ(rows(L"FW_THING_TO_PART", t2.get(), p.get()), 1);
  KXRC rc;
  EXPECT_EQ(p->things->entries(rc), 2);
  EXPECT_TRUE(rc.ok());
  EXPECT_EQ(t2->parts->getElement(p->getId())->getHeldValue(), p.get());
}

TEST_P(DDDPRELDbTest, AlreadyRelatedPartnerIs3102AndWritesNothing) {
  auto t = storedThing(L"thing");
  auto p = storedPart(L"part");
  ASSERT_TRUE(t->parts->addDB(p.get(), 0).ok());
  SampleThing fresh;  // knows the row only from the table
  DIRId id = t->getId();
  ASSERT_TRUE(fresh.retrieveId(id).ok());
  KXRC rc = fresh.parts->addDB(p.get(), 0);
  EXPECT_EQ(rc.code, 3102);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
  EXPECT_EQ(rc.source, L"DDDPREL");
  EXPECT_EQ(rc.method, L"RelationCollectionBase::addLocal");
  EXPECT_EQ(rc.tokens[0], L"FW_THING_TO_PART");
  EXPECT_EQ(rows(L"FW_THING_TO_PART"), 1);
}

TEST_P(DDDPRELDbTest, ToOneOwnerReplacesItsPartner) {
  auto t = storedThing(L"thing");
  auto p1 = storedPart(L"first");
  auto p2 = storedPart(L"second");
  ASSERT_TRUE(t->favourite->addDB(p1.get(), 0).ok());
  ASSERT_TRUE(t->favourite->addDB(p2.get(), 0).ok());
  EXPECT_EQ(rows(L"FW_FAVOURITE"), 1);
  EXPECT_EQ(rows(L"FW_FAVOURITE", t.get(), p2.get()), 1);
  KXRC rc;
  EXPECT_EQ(t->favourite->entries(rc), 1);
  EXPECT_NE(t->favourite->getElement(p2->getId()), nullptr);
  EXPECT_EQ(t->favourite->getElement(p1->getId()), nullptr);
}

TEST_P(DDDPRELDbTest, ToOnePartnerMovesToTheNewOwner) {
  auto t1 = storedThing(L"old owner");
  auto t2 = storedThing(L"new owner");
  auto p = storedPart(L"part");
  ASSERT_TRUE(t1->owns->addDB(p.get(), 0).ok());
  ASSERT_TRUE(t2->owns->addDB(p.get(), 0).ok());
  EXPECT_EQ(rows(L"FW_OWNER_PART"), 1);
  EXPECT_EQ(rows(L"FW_OWNER_PART", t2.get(), p.get()), 1);
  ASSERT_NE(p->owner->getElement(t2->getId()), nullptr);
  EXPECT_EQ(p->owner->getElement(t1->getId()), nullptr);
  EXPECT_EQ(p->owner->getState(), 2);
}

// Links of objects made in this run are written without reading the
// collection first; what another object wrote meanwhile still decides.
TEST_P(DDDPRELDbTest, LinksMadeElsewhereStillDecide) {
  // Another instance of the same thing linked the part: a second link is
  // refused as already related, and no second row is written.
  auto t = storedThing(L"thing");
  auto p = storedPart(L"part");
  auto same = reload(*t);
  ASSERT_TRUE(same->parts->addDB(p.get(), 0).ok());
  KXRC rc = t->parts->addDB(p.get(), 0);
  EXPECT_EQ(rc.code, 3102);
  EXPECT_EQ(rc.method, L"RelationCollectionBase::addLocal");
  EXPECT_EQ(rows(L"FW_THING_TO_PART"), 1);

  // A to-one part moved to another owner: the first owner still believes it
  // holds the part, yet taking it back is a new link, not a refusal.
  auto first = storedThing(L"first owner");
  auto second = storedThing(L"second owner");
  auto wheel = storedPart(L"wheel");
  ASSERT_TRUE(first->owns->addDB(wheel.get(), 0).ok());
  auto wheelAgain = std::make_unique<SamplePart>();
  DIRId wheelId = wheel->getId();
  ASSERT_TRUE(wheelAgain->retrieveId(wheelId).ok());
  ASSERT_TRUE(second->owns->addDB(wheelAgain.get(), 0).ok());
  ASSERT_EQ(rows(L"FW_OWNER_PART", second.get(), wheel.get()), 1);
  ASSERT_TRUE(first->owns->addDB(wheel.get(), 0).ok());
  EXPECT_EQ(rows(L"FW_OWNER_PART"), 1);
  EXPECT_EQ(rows(L"FW_OWNER_PART", first.get(), wheel.get()), 1);
}

// A collection that matched the table is read again only when its rows may
// have changed since: a link made through another object of the same row, a
// statement of the program's own on the table, a rollback.
TEST_P(DDDPRELDbTest, ACollectionReadsAgainWhenItsRowsMayHaveChanged) {
  auto t = storedThing(L"thing");
  auto p1 = storedPart(L"one");
  auto p2 = storedPart(L"two");
  auto p3 = storedPart(L"three");
  auto same = reload(*t);
  KXRC rc;
  ASSERT_EQ(same->parts->entries(rc), 0);
  ASSERT_TRUE(t->parts->addDB(p1.get(), 0).ok());
  EXPECT_EQ(same->parts->entries(rc), 1);
  ZEL_EXPECT_OK(rc);

  row(L"FW_THING_TO_PART", t->getId().toString(), p2->getId().toString());
  EXPECT_EQ(t->parts->entries(rc), 2);
  EXPECT_EQ(same->parts->entries(rc), 2);

  ZEL_ASSERT_OK(connection()->commit());
  ASSERT_TRUE(t->parts->addDB(p3.get(), 0).ok());
  EXPECT_EQ(t->parts->entries(rc), 3);
  ZEL_ASSERT_OK(connection()->rollback());
  EXPECT_EQ(t->parts->entries(rc), 2);
  EXPECT_EQ(t->parts->getElement(p3->getId()), nullptr);
  // The link that went with the rollback can be made again.
  EXPECT_TRUE(t->parts->addDB(p3.get(), 0).ok());
  EXPECT_EQ(rows(L"FW_THING_TO_PART", t.get()), 3);
}

// Linking a part to an owner that holds many reads at most the pair's row,
// never the owner's other rows, whatever memory believes: the table still
// decides whether the link is there.
TEST_P(DDDPRELDbTest, ALinkReadsThePairsRowNotTheOwnersOthers) {
  enum class Memory { Unread, HeldAndThere, HeldButGone };
  const struct {
    Memory memory;
    const char* what;
    int code;  // of the link: 0 made, 3102 there already
  } cases[] = {{Memory::Unread, "linked elsewhere, not read here", 3102},
               {Memory::HeldAndThere, "read here, still there", 3102},
               {Memory::HeldButGone, "read here, removed since", 0}};
  constexpr int kOthers = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KXSTRING name = kx::fromUtf8(c.what);
    auto t = storedThing(name);
    std::vector<std::unique_ptr<SamplePart>> others;
    for (int i = 0; i < kOthers; ++i) {
      others.push_back(storedPart(name + L" " + std::to_wstring(i)));
      row(L"FW_THING_TO_PART", t->getId().toString(), others.back()->getId().toString());
    }
    auto p = storedPart(name);
    row(L"FW_THING_TO_PART", t->getId().toString(), p->getId().toString());
    KXRC rc;
    if (c.memory != Memory::Unread) {
      ASSERT_EQ(t->parts->entries(rc), kOthers + 1);
    }
    if (c.memory == Memory::HeldButGone) {
      ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                         L" WHERE relation_name = 'FW_THING_TO_PART' AND target_zelid = '" +
                         p->getId().toString() + L"'"));
    }
    const kx::OdbcCounts before = kx::odbcCounts();
    rc = t->parts->addDB(p.get(), 0);
    const kx::OdbcCounts after = kx::odbcCounts();
    EXPECT_EQ(rc.code, c.code);
    EXPECT_LE(after.fetched - before.fetched, 1u);
    EXPECT_EQ(rows(L"FW_THING_TO_PART", t.get(), p.get()), 1);
    EXPECT_EQ(rows(L"FW_THING_TO_PART", t.get()), kOthers + 1);
    // What the owner holds is read whole at its next walk.
    EXPECT_EQ(t->parts->entries(rc), kOthers + 1);
    ZEL_EXPECT_OK(rc);
    EXPECT_NE(t->parts->getElement(p->getId()), nullptr);
  }
}

// A stored link is one row: the table itself refuses a second one.
TEST_P(DDDPRELDbTest, TheTableHoldsALinkOnce) {
  auto t = storedThing(L"thing");
  auto p = storedPart(L"part");
  ASSERT_TRUE(t->parts->addDB(p.get(), 0).ok());
  KXRC rc = exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                 L" (relation_name, source_zelid, target_zelid) VALUES ('FW_THING_TO_PART', '" +
                 t->getId().toString() + L"', '" + p->getId().toString() + L"')");
  EXPECT_EQ(rc.nativeCode, -803);
  EXPECT_EQ(rows(L"FW_THING_TO_PART"), 1);
}

TEST_P(DDDPRELDbTest, LoadFollowsTheTable) {
  auto t = storedThing(L"thing");
  auto p1 = storedPart(L"one");
  auto p2 = storedPart(L"two");
  const KXSTRING tid = t->getId().toString();
  row(L"FW_THING_TO_PART", tid, p1->getId().toString());
  KXRC rc;
  EXPECT_EQ(t->parts->entries(rc), 1);
  EXPECT_EQ(t->parts->getState(), 1);

  ASSERT_TRUE(t->parts->add(p2.get(), 0).ok());  // memory only
  EXPECT_EQ(t->parts->getElement(p2->getId())->getHeldValue(), p2.get());
  EXPECT_EQ(t->parts->entries(rc), 1);           // gone at the next load
  EXPECT_EQ(t->parts->getElement(p2->getId()), nullptr);
  // ... and the partner no longer points at the thing.
  RelationElement* back = p2->things->getElement(t->getId());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getHeldValue(), nullptr);

  RelationElement* e = t->parts->getFirstElement(rc);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getId(), p1->getId());
  EXPECT_EQ(t->parts->getNextElement(rc), nullptr);
  EXPECT_TRUE(rc.ok());
  EXPECT_EQ(t->parts->getNextElement(rc), nullptr);
}

TEST_P(DDDPRELDbTest, NoRowsGiveNoPartnerAndSuccess) {
  auto t = storedThing(L"lonely");
  KXRC rc(1);
  EXPECT_EQ(t->parts->getFirstBase(rc), nullptr);
  EXPECT_TRUE(rc.ok());
  EXPECT_EQ(t->parts->entries(rc), 0);
}

TEST_P(DDDPRELDbTest, PartnersAreLoadedThroughTheFactory) {
  auto stored = storedThing(L"thing");
  auto p1 = storedPart(L"one");
  auto p2 = storedPart(L"two");
  ASSERT_TRUE(stored->parts->addDB(p1.get(), 0).ok());
  ASSERT_TRUE(stored->parts->addDB(p2.get(), 0).ok());
  ASSERT_TRUE(stored->favourite->addDB(p1.get(), 0).ok());
  const int partsBefore = SamplePart::live();

  auto t = reload(*stored);
  KXRC rc;
  std::vector<KXSTRING> names;
  std::vector<DIRBase*> loaded;
  for (DIRBase* b = t->parts->getFirstBase(rc); b != nullptr; b = t->parts->getNextBase(rc)) {
    auto* part = dynamic_cast<SamplePart*>(b);
    ASSERT_NE(part, nullptr);
    names.push_back(part->getName());
    loaded.push_back(b);
    // The partner's end holds the owner, not owned.
    RelationElement* back = part->things->getElement(t->getId());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getHeldValue(), t.get());
    EXPECT_FALSE(back->isOwned());
  }
  EXPECT_TRUE(rc.ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<KXSTRING>{L"one", L"two"}));
  EXPECT_EQ(SamplePart::live(), partsBefore + 2);

  // Read again: the same objects, nothing loaded anew.
  std::vector<DIRBase*> again;
  for (DIRBase* b = t->parts->getFirstBase(rc); b != nullptr; b = t->parts->getNextBase(rc))
    again.push_back(b);
  EXPECT_EQ(again, loaded);
  EXPECT_EQ(SamplePart::live(), partsBefore + 2);

  // A to-one end of the loaded partner takes the owner in place of others.
  DIRBase* fav = t->favourite->getFirstBase(rc);
  ASSERT_NE(fav, nullptr);
  EXPECT_EQ(fav->getName(), L"one");

  // Destroying the owner deletes what it loaded and clears every back-link.
  auto outsider = storedPart(L"three");
  ASSERT_TRUE(t->parts->add(outsider.get(), 0).ok());
  EXPECT_EQ(outsider->things->getElement(t->getId())->getHeldValue(), t.get());
  DIRId ownerId = t->getId();
  t.reset();
  EXPECT_EQ(SamplePart::live(), partsBefore + 1);  // only the outsider
  ASSERT_NE(outsider->things->getElement(ownerId), nullptr);
  EXPECT_EQ(outsider->things->getElement(ownerId)->getHeldValue(), nullptr);
}

TEST_P(DDDPRELDbTest, PartnerThatCannotBeLoadedIsReported) {
  auto t = storedThing(L"thing");
  row(L"FW_THING_TO_PART", t->getId().toString(), L"0000099999");  // no such part
  KXRC rc;
  EXPECT_EQ(t->parts->getFirstBase(rc), nullptr);
  EXPECT_TRUE(DIRBase::isNotFound(rc));
  EXPECT_NE(rc.context.find(L"RelationCollectionBase::GetFirstBase"), KXSTRING::npos);
  RelationElement* e = t->parts->getFirstElement(rc);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getHeldValue(), nullptr);

  // A partner type without a class.
  RelationCollectionBase pins(t.get(), L"FW_PIN", 0, DIRBase::PINType, 0);
  row(L"FW_PIN", t->getId().toString(), L"0000000001");
  EXPECT_EQ(pins.getFirstBase(rc), nullptr);
  EXPECT_EQ(rc.code, 3112);
}

// Where stale rows are passed over, a row whose partner does not exist
// hides no live partner and is told; another failure stays one.
TEST_P(DDDPRELDbTest, StaleRowsPassedOverLeaveTheLivePartners) {
  struct Told : StaleRowListener {
    std::vector<std::string> ids;
    void passedOver(const RelationCollectionBase&, const DIRId& partner) override {
      ids.push_back(partner.value());
    }
  } told;
  auto t = storedThing(L"thing");
  auto live = storedPart(L"live");
  ASSERT_TRUE(t->parts->addDB(live.get(), 0).ok());
  ASSERT_TRUE(t->favourite->addDB(live.get(), 0).ok());
  for (const wchar_t* relation : {L"FW_THING_TO_PART", L"FW_FAVOURITE"})
    row(relation, t->getId().toString(), L"0000000000");  // sorts first, no such part
  auto back = reload(*t);
  StaleRowsPassedOver passing(told);
  KXRC rc;
  DIRBase* first = back->parts->getFirstBase(rc);
  ASSERT_TRUE(rc.ok()) << zeltest::describe(rc);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getName(), L"live");
  EXPECT_EQ(back->parts->getNextBase(rc), nullptr);
  // A to-one end holds the live partner alone, its count too.
  EXPECT_EQ(back->favourite->entries(rc), 1);
  ASSERT_TRUE(rc.ok()) << zeltest::describe(rc);
  DIRBase* favourite = back->favourite->getFirstBase(rc);
  ASSERT_NE(favourite, nullptr);
  EXPECT_EQ(favourite->getName(), L"live");
  EXPECT_FALSE(told.ids.empty());
  for (const std::string& id : told.ids) EXPECT_EQ(id, "0000000000");

  // A partner that cannot be read for another reason is no stale row.
  RelationCollectionBase pins(back.get(), L"FW_PIN", 0, DIRBase::PINType, 1);
  row(L"FW_PIN", t->getId().toString(), L"0000000001");
  EXPECT_EQ(pins.getFirstBase(rc), nullptr);
  EXPECT_EQ(rc.code, 3112);
}

TEST_P(DDDPRELDbTest, DestroyRemovesRowsAndMemory) {
  auto t = storedThing(L"thing");
  auto p1 = storedPart(L"one");
  auto p2 = storedPart(L"two");
  ASSERT_TRUE(t->parts->addDB(p1.get(), 0).ok());
  ASSERT_TRUE(t->parts->add(p2.get(), 0).ok());  // no row

  ASSERT_TRUE(t->parts->destroyDB(p2.get()).ok());  // no row to delete: still success
  EXPECT_EQ(t->parts->getElement(p2->getId()), nullptr);
  EXPECT_EQ(p2->things->getElement(t->getId()), nullptr);

  ASSERT_TRUE(t->parts->destroyDB(p1.get()).ok());
  EXPECT_EQ(rows(L"FW_THING_TO_PART"), 0);
  EXPECT_EQ(t->parts->getElement(p1->getId()), nullptr);
  EXPECT_EQ(p1->things->getElement(t->getId()), nullptr);

  // destroyDBAll deletes rows only; destroyRelations does it for every collection.
  ASSERT_TRUE(t->parts->addDB(p1.get(), 0).ok());
  ASSERT_TRUE(t->favourite->addDB(p2.get(), 0).ok());
  auto other = storedThing(L"other");
  ASSERT_TRUE(other->parts->addDB(p1.get(), 0).ok());
  DIRId id = t->getId();
  ASSERT_TRUE(t->parts->destroyDBAll(id).ok());
  EXPECT_EQ(rows(L"FW_THING_TO_PART", t.get()), 0);
  EXPECT_NE(t->parts->getElement(p1->getId()), nullptr);
  ASSERT_TRUE(t->destroyRelations(id).ok());
  EXPECT_EQ(rows(L"FW_FAVOURITE"), 0);
  EXPECT_EQ(rows(L"FW_THING_TO_PART"), 1);  // the other thing's row stays
}

// A link reaches a lazy partner's collection through the partner's list:
// the back-link is made there, and cleared when the owner goes.
TEST_P(DDDPRELDbTest, ALinkReachesTheCollectionOfALazyPartner) {
  auto t = storedThing(L"thing");
  LazyPart p;
  ASSERT_TRUE(p.setName(L"part").ok());
  ZEL_ASSERT_OK(p.create());
  ASSERT_TRUE(t->parts->addDB(&p, 0).ok());
  ASSERT_NE(p.things.made(), nullptr);
  RelationElement* back = p.things->getElement(t->getId());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getHeldValue(), t.get());
  EXPECT_EQ(p.favouredBy.made(), nullptr);
  t.reset();
  back = p.things->getElement(back->getId());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getHeldValue(), nullptr);
  // Removing the part's relations removes the rows of every collection.
  DIRId id = p.getId();
  ZEL_ASSERT_OK(p.destroyRelations(id));
  EXPECT_EQ(rows(L"FW_THING_TO_PART"), 0);
}

// Whether a part's collection knows, without reading, that the part has no
// links: the same for a collection made before the part's row was stored
// new and for one made only when asked for afterwards, whatever happened
// in between.
TEST_P(DDDPRELDbTest, ACollectionMadeLaterKnowsWhatOneMadeEarlierKnows) {
  enum class Between { Nothing, LinkThroughAnotherObjectOfTheRow, Commit, ReadTheRowAgain };
  struct Case {
    Between between;
    bool knownEmpty;
  };
  const Case cases[] = {
      {Between::Nothing, true},
      {Between::LinkThroughAnotherObjectOfTheRow, false},
      {Between::Commit, false},
      {Between::ReadTheRowAgain, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (bool madeFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(c.between) << ", made "
                                      << (madeFirst ? "before" : "after") << " the insert");
      auto t = storedThing(L"thing " + kx::toWString(++n));
      LazyPart p;
      ASSERT_TRUE(p.setName(L"part " + kx::toWString(n)).ok());
      if (madeFirst) p.things.get();
      ZEL_ASSERT_OK(p.create());
      LazyPart other;
      switch (c.between) {
        case Between::Nothing:
          break;
        case Between::LinkThroughAnotherObjectOfTheRow:
          other.setId(p.getId());
          ZEL_ASSERT_OK(t->parts->addDB(&other, 0));
          break;
        case Between::Commit:
          ZEL_ASSERT_OK(connection()->commit());
          break;
        case Between::ReadTheRowAgain: {
          DIRId id = p.getId();
          ZEL_ASSERT_OK(p.retrieveId(id));
          break;
        }
      }
      EXPECT_EQ(p.things->knownEmpty(), c.knownEmpty);
      // Either way it reads what the table holds.
      KXRC rc;
      EXPECT_EQ(p.things->entries(rc),
                c.between == Between::LinkThroughAnotherObjectOfTheRow ? 1 : 0);
      ZEL_EXPECT_OK(rc);
    }
  }
}

ZEL_DB_TEST_SUITE(DDDPRELDbTest);
