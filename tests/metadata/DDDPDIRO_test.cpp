// The object base: common values, statement texts, insert with id drawing
// and collision recovery, optimistic update, select, delete, the object
// factory and default names.
#include "metadata/framework/DDDPDIRO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FrameworkSample.h"
#include "dbaccess/KXConfiguration.h"

using fwtest::SamplePart;
using fwtest::SampleThing;

namespace {

// An object of a given type with no columns of its own.
class Plain : public DIRBase {
 public:
  explicit Plain(objectType t) { objType = t; }
};

// The id that the next DIRId::setRandom draws.
DIRId nextRandomId() {
  DIRId seeding;
  seeding.setRandom();  // the generator is seeded once per process
  std::srand(4711);
  DIRId predicted;
  predicted.setRandom();
  std::srand(4711);
  return predicted;
}

}  // namespace

TEST(DDDPDIROTest, ObjectTypeTexts) {
  const std::pair<int, const wchar_t*> table[] = {
      {0, L"None"},  {1, L"BusinessView"},     {4, L"InformationResource"}, {11, L"PIN"},
      {17, L"ProgFunc"}, {28, L"SearchCriteria"}, {32, L"DRCorrelation"},   {33, L"None"},
      {-1, L"None"}};
  for (const auto& row : table)
    EXPECT_EQ(DIRBase::objectTypeToString(static_cast<DIRBase::objectType>(row.first)), row.second)
        << row.first;
}

TEST(DDDPDIROTest, NameAndShortDescriptionCountBytes) {
  struct Case {
    KXSTRING value;
    bool name;
    bool accepted;
  };
  const Case table[] = {
      {KXSTRING(80, L'n'), true, true},
      {KXSTRING(81, L'n'), true, false},
      {KXSTRING(40, L'\u00e9'), true, true},   // 80 bytes
      {KXSTRING(41, L'\u00e9'), true, false},  // 82 bytes
      {KXSTRING(254, L's'), false, true},
      {KXSTRING(255, L's'), false, false},
      {KXSTRING(), true, true},
  };
  for (const Case& c : table) {
    Plain p(DIRBase::ProcessType);
    ASSERT_TRUE(p.setName(L"old").ok());
    ASSERT_TRUE(p.setShortDescription(L"old").ok());
    KXRC rc = c.name ? p.setName(c.value) : p.setShortDescription(c.value);
    KXSTRING held = c.name ? p.getName() : p.getShortDescription();
    SCOPED_TRACE(c.value.size());
    if (c.accepted) {
      EXPECT_TRUE(rc.ok());
      EXPECT_EQ(held, c.value);
    } else {
      EXPECT_EQ(rc.code, 3110);
      EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
      EXPECT_EQ(rc.source, L"DDDPDIRO");
      EXPECT_EQ(rc.method, L"");
      EXPECT_EQ(held, L"old");
    }
  }
  Plain p(DIRBase::ProcessType);
  ASSERT_TRUE(p.setName(L"  Mixed Case  ").ok());
  EXPECT_EQ(p.getName(), L"  Mixed Case  ");
}

TEST(DDDPDIROTest, NewObjectHasPlaceholderIdAndTheTimeOfConstruction) {
  Timestamp before;
  Plain p(DIRBase::MapType);
  Timestamp after;
  EXPECT_EQ(p.getId().toString(), L"XXXXXXXXXX");
  EXPECT_EQ(p.getName(), L"");
  EXPECT_EQ(p.getShortDescription(), L"");
  EXPECT_EQ(p.getUpdatedBy(), L"");
  EXPECT_GE(p.getUpdateTs().seconds, before.seconds);
  EXPECT_LE(p.getUpdateTs().seconds, after.seconds);
  EXPECT_EQ(p.getObjectType(), DIRBase::MapType);
  EXPECT_EQ(p.longDescription.owner, &p);
  EXPECT_EQ(getCurrentWriter(), nullptr);
}

TEST(DDDPDIROTest, NotFoundIsMessage3142OfKind2) {
  KXRC rc(3142, 0, KXRC::KindMetadata);
  EXPECT_TRUE(DIRBase::isNotFound(rc));
  rc.nativeKind = KXRC::KindDatabase;
  EXPECT_FALSE(DIRBase::isNotFound(rc));
  EXPECT_FALSE(DIRBase::isNotFound(KXRC(3141, 0, KXRC::KindMetadata)));
}

TEST(DDDPDIROTest, SingleQuotesAreDoubledUnlessPaired) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
    int added;
  };
  const Case table[] = {
      {L"plain", L"plain", 0},
      {L"Bob's", L"Bob''s", 1},
      {L"it''s Bob's", L"it''s Bob''s", 1},
      {L"end'", L"end''", 1},
      {L"'", L"''", 1},
      {L"'''", L"''''", 1},
      {L"", L"", 0},
  };
  Plain p(DIRBase::ProcessType);
  for (const Case& c : table) {
    KXSTRING out = L"left over";
    EXPECT_EQ(p.getNameSingleQ(c.in, out), c.added) << kx::toUtf8(c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(DDDPDIROTest, StatementTextsWithoutClassColumns) {
  DIRInsert ins(L"ZEL.Subject");
  EXPECT_EQ(ins.insertStatement(),
            L"INSERT INTO ZEL.Subject(zelid, updated_by, update_ts, name, short_description) "
            L"VALUES (?, ?, ?, ?, ?)");
  EXPECT_EQ(ins.updateStatement(),
            L"UPDATE ZEL.Subject SET updated_by = ?, update_ts = ?, name = ?, "
            L"short_description = ?WHERE zelid = ? AND (update_ts = ? OR "
            L"(update_ts IS NULL AND ? = 1))");
  DIRSelect sel(L"ZEL.Subject");
  EXPECT_EQ(sel.statement(),
            L"SELECT zelid, updated_by, update_ts, name, short_description FROM ZEL.Subject  "
            L"FOR FETCH ONLY");
  sel.setWhereClause(L"WHERE name = ?");
  EXPECT_EQ(sel.statement(),
            L"SELECT zelid, updated_by, update_ts, name, short_description FROM ZEL.Subject "
            L"WHERE name = ? FOR FETCH ONLY");
}

TEST(DDDPDIROTest, SelectIdReplacesTheWhereClause) {
  DIRSelect sel(L"ZEL.Subject", L"WHERE name = ?");
  DIRId id;
  id.setValue("0000000042");
  KXOdbcCursor unconnected;
  KXRC rc = DIRBase::SQLSelectId(sel, id, unconnected);
  EXPECT_EQ(rc.code, 2002);
  EXPECT_NE(rc.context.find(L"From DIRBase::SQLSelectId"), KXSTRING::npos);
  EXPECT_EQ(sel.getWhereClause(), L"WHERE zelid =?");
  ASSERT_EQ(sel.getParms().size(), 1u);
  EXPECT_EQ(sel.getParms()[0].rgbValue, static_cast<void*>(id.value()));
}

TEST(DDDPDIROTest, FactoryRefusesTypesWithoutClass) {
  for (int t : {0, 11, 28, 33}) {
    KXRC rc;
    rc.tokens[0] = L"kept";
    DIRId id;
    id.setValue("0000000001");
    DIRBase* o = DIRBase::retrieveIdBase(id, static_cast<DIRBase::objectType>(t), rc);
    EXPECT_EQ(o, nullptr) << t;
    EXPECT_EQ(rc.code, 3112);
    EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
    EXPECT_EQ(rc.source, L"DDDPDIRO");
    EXPECT_EQ(rc.method, L"DIRBase::RetrieveIdBase");
    EXPECT_EQ(rc.nativeText, L"Invalid Datatype");
    EXPECT_EQ(rc.tokens[0], L"kept");
  }
}

class DDDPDIRODbTest : public fwtest::FrameworkDbTest {
 protected:
  // A stored thing whose created column holds a time three days back, in
  // the form the driver writes timestamps.
  std::unique_ptr<SampleThing> pastThing(const KXSTRING& name) {
    auto t = std::make_unique<SampleThing>();
    EXPECT_TRUE(t->setName(name).ok());
    t->created.seconds -= 3 * 86400;
    EXPECT_TRUE(t->create(1).ok());
    return t;
  }
  long long things() { return queryInt(L"SELECT count(*) FROM " + table(L"FWSAMPLE")); }
  KXRC insertRow(const char* id, const char* name) {
    return exec(L"INSERT INTO " + table(L"FWSAMPLE") + L" (zelid, name) VALUES ('" +
                kx::fromUtf8(id) + L"', '" + kx::fromUtf8(name) + L"')");
  }
};

TEST_P(DDDPDIRODbTest, InsertDrawsAnIdAndStoresTheRow) {
  SampleThing t;
  ASSERT_TRUE(t.setName(L"First").ok());
  t.longDescription.setValue(L"described");
  Timestamp before;
  ASSERT_TRUE(t.create(1).ok());
  std::string id = kx::toUtf8(t.getId().toString());
  ASSERT_EQ(id.size(), 10u);
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_LE(std::stol(id), 32767);
  EXPECT_GE(t.getUpdateTs().seconds, before.seconds);

  SampleThing back;
  ASSERT_TRUE(back.retrieve(L"First").ok());
  EXPECT_EQ(back.getId(), t.getId());
  EXPECT_EQ(back.getUpdateTs().seconds, t.getUpdateTs().seconds);
  KXRC rc;
  EXPECT_EQ(back.longDescription.getValue(rc), L"described");
}

TEST_P(DDDPDIRODbTest, TakenIdMovesToTheHighestIdPlusOne) {
  DIRId taken = nextRandomId();
  ASSERT_TRUE(insertRow(taken.value(), "occupant").ok());
  ASSERT_TRUE(insertRow("0000040000", "highest").ok());
  SampleThing t;
  ASSERT_TRUE(t.setName(L"Newcomer").ok());
  KXRC rc = t.create(1);
  ASSERT_TRUE(rc.ok()) << rc.code << " " << rc.nativeCode;
  EXPECT_EQ(t.getId().toString(), L"0000040001");
  EXPECT_EQ(things(), 3);
}

TEST_P(DDDPDIRODbTest, TakenNameIsReportedAfterOneIdCheck) {
  auto first = storedThing(L"Same");
  SampleThing second;
  ASSERT_TRUE(second.setName(L"Same").ok());
  KXRC rc = second.create(1);
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.nativeCode, -803);
  EXPECT_EQ(rc.source, L"FWSAMPLE");
  EXPECT_EQ(second.stored, 0);
  EXPECT_EQ(things(), 1);
}

TEST_P(DDDPDIRODbTest, KeptIdThatIsTakenIsNotRetried) {
  auto first = storedThing(L"Original");
  SampleThing copy;
  DIRId id = first->getId();
  ASSERT_TRUE(copy.retrieveId(id).ok());
  ASSERT_TRUE(copy.setName(L"Other name").ok());
  KXRC rc = copy.create(0);
  EXPECT_EQ(rc.nativeCode, -803);
  EXPECT_EQ(copy.getId(), first->getId());
  EXPECT_EQ(things(), 1);
}

// Ids count on from the highest id of ten digits. Ids of another length
// or above the digits do not count; one of ten characters that are not
// all digits bounds the digits below it.
TEST_P(DDDPDIRODbTest, TheCountStartsAboveTheHighestTenDigitId) {
  for (const char* odd : {"ZZZZZZZZZZ", "12", "0000000A01", "0000000001"})
    ASSERT_TRUE(insertRow(odd, odd).ok());
  auto t = storedThing(L"Counted");
  EXPECT_EQ(t->getId().toString(), L"0000001000");
  EXPECT_EQ(things(), 5);
}

// Where the ids stay taken (a table whose count is at its end, and every id
// drawn in its place taken too) the insert ends with "no free id", never
// with a duplicate key that would read as a taken name.
TEST_P(DDDPDIRODbTest, IdsThatStayTakenAreNoTakenName) {
  ASSERT_TRUE(insertRow("9999999999", "last").ok());
  DIRId seeding;
  seeding.setRandom();  // the generator is seeded once per process
  std::srand(4711);
  std::vector<std::string> drawn;
  for (int i = 0; i < 8; ++i) {
    DIRId next;
    next.setRandom();
    drawn.push_back(next.value());
  }
  std::srand(4711);
  for (size_t i = 0; i < drawn.size(); ++i)
    ASSERT_TRUE(insertRow(drawn[i].c_str(), ("taken " + std::to_string(i)).c_str()).ok());
  const long long before = things();
  SampleThing t;
  ASSERT_TRUE(t.setName(L"Homeless").ok());
  KXRC rc = t.create(1);
  EXPECT_EQ(rc.code, 3120);
  EXPECT_NE(rc.nativeCode, -803);
  EXPECT_EQ(rc.source, L"DDDPDIRO");
  EXPECT_EQ(rc.tokens[0], L"Subject");
  EXPECT_EQ(rc.tokens[1], L"Homeless");
  EXPECT_EQ(things(), before);
}

TEST_P(DDDPDIRODbTest, UpdateRewritesTheRowAndMovesTheTime) {
  auto t = pastThing(L"Mutable");
  ASSERT_TRUE(exec(L"UPDATE " + table(L"FWSAMPLE") +
                   L" SET update_ts = created WHERE zelid = '" + t->getId().toString() + L"'")
                  .ok());
  SampleThing loaded;
  DIRId id = t->getId();
  ASSERT_TRUE(loaded.retrieveId(id).ok());
  Timestamp read = loaded.getUpdateTs();
  loaded.counter = 8;
  ASSERT_TRUE(loaded.setName(L"Renamed").ok());
  loaded.longDescription.setValue(L"now described");
  KXRC rc = loaded.update();
  ASSERT_TRUE(rc.ok()) << rc.code << " " << rc.nativeCode;
  EXPECT_GE(loaded.getUpdateTs().seconds, read.seconds);

  SampleThing back;
  ASSERT_TRUE(back.retrieveId(id).ok());
  EXPECT_EQ(back.counter, 8);
  EXPECT_EQ(back.getName(), L"Renamed");
  EXPECT_EQ(back.getUpdateTs().seconds, loaded.getUpdateTs().seconds);
  EXPECT_EQ(back.longDescription.getValue(rc), L"now described");
}

TEST_P(DDDPDIRODbTest, UpdateOfARowChangedSinceItWasReadIs3119) {
  auto t = pastThing(L"Contested");
  SampleThing reader;
  DIRId id = t->getId();
  ASSERT_TRUE(reader.retrieveId(id).ok());
  // Someone else writes the row; another row carries the time of now.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"FWSAMPLE") +
                   L" SET update_ts = created, counter = 99 WHERE zelid = '" + id.toString() + L"'")
                  .ok());
  auto bystander = storedThing(L"Bystander");
  reader.counter = 1;
  KXRC rc = reader.update();
  EXPECT_EQ(rc.code, 3119);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
  EXPECT_EQ(rc.source, L"DDDPDIRO");
  EXPECT_EQ(rc.method, L"DIRBase::SQLUpdate");
  EXPECT_EQ(rc.tokens[0], L"Subject");
  EXPECT_EQ(rc.tokens[1], L"Contested");
  EXPECT_EQ(queryInt(L"SELECT counter FROM " + table(L"FWSAMPLE") + L" WHERE zelid = '" +
                     id.toString() + L"'"),
            99);
}

// A row another tool wrote with the columns it needs, its update time among
// the empty ones: an update of it as read stores the object (before, the
// empty time never matched the one the object held, and every update ended
// with 3119); one that someone else updated since is still 3119.
TEST_P(DDDPDIRODbTest, RowReadWithoutUpdateTimeIsUpdatedUnlessChangedSince) {
  for (const bool changedSince : {false, true}) {
    SCOPED_TRACE(changedSince ? "changed since" : "as read");
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"FWSAMPLE")));
    ASSERT_TRUE(insertRow("0000000077", "Foreign").ok());
    SampleThing read;
    DIRId id;
    id.setValue("0000000077");
    ZEL_ASSERT_OK(read.retrieveId(id));
    if (changedSince) {
      ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"FWSAMPLE") +
                         L" SET update_ts = CURRENT_TIMESTAMP, counter = 99"
                         L" WHERE zelid = '0000000077'"));
    }
    read.counter = 5;
    KXRC rc = read.update();
    EXPECT_EQ(rc.code, changedSince ? 3119 : 0) << zeltest::describe(rc);
    EXPECT_EQ(queryInt(L"SELECT counter FROM " + table(L"FWSAMPLE") +
                       L" WHERE zelid = '0000000077'"),
              changedSince ? 99 : 5);
  }
}

int64_t oneInstant() { return int64_t{1797372000} * 1000000; }

// Two objects read a row, and both write it while the clock stands still:
// the later write finds the row changed (before, both wrote the same whole
// second and the later one wrote over the earlier one's change unseen).
TEST_P(DDDPDIRODbTest, TheSecondWriteInOneTickOfTheClockFindsTheRowChanged) {
  struct StillClock {
    Timestamp::Clock before = Timestamp::useClock(&oneInstant);
    ~StillClock() { Timestamp::useClock(before); }
  } clock;
  auto t = storedThing(L"Twice");
  DIRId id = t->getId();
  SampleThing first, second;
  ZEL_ASSERT_OK(first.retrieveId(id));
  ZEL_ASSERT_OK(second.retrieveId(id));
  first.counter = 1;
  ZEL_ASSERT_OK(first.update());
  second.counter = 2;
  EXPECT_EQ(second.update().code, 3119);
  // The writer that holds the time it wrote writes again.
  first.counter = 3;
  ZEL_EXPECT_OK(first.update());
  EXPECT_EQ(queryInt(L"SELECT counter FROM " + table(L"FWSAMPLE") + L" WHERE zelid = '" +
                     id.toString() + L"'"),
            3);
}

// Other programs write the update time in other text forms (SQLite's
// datetime('now') without a fraction, six fraction digits): a row read so
// is found by the update as it was read (before, on SQLite, only the form
// the driver writes matched, and every update of such a row was 3119).
TEST_P(DDDPDIRODbTest, AnUpdateTimeInAnyTextFormFindsItsRow) {
  for (const wchar_t* form : {L"2026-12-15 22:00:00", L"2026-12-15 22:00:00.000000",
                              L"2026-12-15 22:00:00.000", L"2026-12-15 22:00:00.250"}) {
    SCOPED_TRACE(kx::toUtf8(form));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"FWSAMPLE")));
    ZEL_ASSERT_OK(insertRow("0000000077", "Foreign"));
    ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"FWSAMPLE") + L" SET update_ts = '" + form + L"'"));
    SampleThing read;
    DIRId id;
    id.setValue("0000000077");
    ZEL_ASSERT_OK(read.retrieveId(id));
    read.counter = 5;
    ZEL_EXPECT_OK(read.update());
    EXPECT_EQ(queryInt(L"SELECT counter FROM " + table(L"FWSAMPLE")), 5);
  }
}

TEST_P(DDDPDIRODbTest, UpdateOfADeletedRowIs3142) {
  auto t = storedThing(L"Doomed");
  auto other = storedThing(L"Survivor");
  DIRId id = t->getId();
  ASSERT_TRUE(SampleThing::destroyId(id, 0).ok());
  KXRC rc = t->update();
  EXPECT_EQ(rc.code, 3142);
  EXPECT_TRUE(DIRBase::isNotFound(rc));
  EXPECT_EQ(rc.method, L"DIRBase::SQLUpdate");
  EXPECT_EQ(rc.tokens[1], L"Doomed");
}

TEST_P(DDDPDIRODbTest, SelectByNameAndIdAndDelete) {
  auto a = storedThing(L"Alpha");
  auto b = storedThing(L"Beta");
  SampleThing byName;
  ASSERT_TRUE(byName.retrieve(L"Beta").ok());
  EXPECT_EQ(byName.getId(), b->getId());
  SampleThing byId;
  DIRId id = a->getId();
  ASSERT_TRUE(byId.retrieveId(id).ok());
  EXPECT_EQ(byId.getName(), L"Alpha");

  EXPECT_EQ(byName.retrieve(L"Gamma").code, 3142);
  EXPECT_EQ(byName.getName(), L"Beta");  // a miss leaves the object

  ASSERT_TRUE(SampleThing::destroyId(id, 1).ok());
  EXPECT_EQ(things(), 1);
  KXRC rc = byId.retrieveId(id);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.tokens[1], id.toString());
  EXPECT_EQ(byId.stored, 0);
  EXPECT_TRUE(SampleThing::destroyId(id, 1).ok());  // nothing left to delete
}

// The one removal of a class's row: whether the row is read first, what
// goes with the relations (relationship rows, long texts, long
// description), and a delete prepared once on the connection's kept cursor.
TEST_P(DDDPDIRODbTest, DestroyRemovesTheRowWithWhatTheClassDescribes) {
  using Read = DIRReadBeforeRemoval;
  struct Case {
    const char* what;
    Read read;
    KXBOOL destroyRel;
    bool exists;
    int32_t code;      // of the result
    bool relatedGone;  // relationship rows and long texts
  } cases[] = {
      {"row only", Read::Never, 0, true, 0, false},
      {"with relations, unread", Read::Never, 1, true, 0, true},
      {"missing, unread", Read::Never, 1, false, 0, true},
      {"with relations, read", Read::WithRelations, 1, true, 0, true},
      {"missing, read with relations", Read::WithRelations, 1, false, 3142, false},
      {"missing, unread without relations", Read::WithRelations, 0, false, 0, false},
      {"row only, always read", Read::Always, 0, true, 0, false},
      {"missing, always read", Read::Always, 0, false, 3142, false},
  };
  auto part = storedPart(L"Wheel");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = std::make_unique<SampleThing>();
    ASSERT_TRUE(t->setName(L"Doomed " + kx::toWString(++n)).ok());
    t->longDescription.setValue(L"about it");
    t->note.setValue(L"a note");
    ZEL_ASSERT_OK(t->create(1));
    ZEL_ASSERT_OK(t->parts->addDB(part.get(), 0));
    DIRId id = t->getId();
    const KXSTRING ofThing = L" WHERE zelid = '" + id.toString() + L"'";
    if (!c.exists) ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"FWSAMPLE") + ofThing));

    KXRC rc = SampleThing::destroyId(id, c.destroyRel, c.read);
    EXPECT_EQ(rc.code, c.code);
    if (!rc.ok()) {
      EXPECT_EQ(rc.context, L"SampleThing::destroyId");
    }
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"FWSAMPLE") + ofThing), 0);
    const long long related = c.relatedGone ? 0 : 1;
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"ZELSTRINGS") + ofThing +
                       L" AND name = 'FWSDesc'"),
              related);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"ZELSTRINGS") + ofThing +
                       L" AND name = 'FWSNote'"),
              related);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                       L" WHERE source_zelid = '" + id.toString() + L"'"),
              related);
    if (c.exists) {
      const KXSTRING del = L"DELETE FROM " + table(L"FWSAMPLE") + L" WHERE zelid = ?";
      EXPECT_EQ(connection()->keptCursor(del).statementText(), kx::toUtf8(del));
    }
  }
}

// New ids count up per table: a high id in one table, even one near the
// end of ten digits, does not move another table's count; an id that
// another writer took is stepped around.
TEST_P(DDDPDIRODbTest, EachTableCountsItsOwnIds) {
  auto id = [](const DIRBase& o) { return std::stoull(kx::toUtf8(o.getId().toString())); };
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"FWPART") +
                   L" (zelid, name) VALUES ('9999999990', 'old part')")
                  .ok());
  auto t1 = storedThing(L"one");
  auto p1 = storedPart(L"part");
  auto t2 = storedThing(L"two");
  EXPECT_EQ(id(*t1), 1u);
  EXPECT_EQ(id(*p1), 9999999991u);
  EXPECT_EQ(id(*t2), 2u);
  EXPECT_EQ(t2->getId().toString().size(), 10u);

  // Another writer takes the next id: the insert goes on above the highest.
  char next[16];
  std::snprintf(next, sizeof next, "%010llu", id(*t2) + 1);
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"FWSAMPLE") + L" (zelid, name) VALUES ('" +
                   kx::fromUtf8(std::string(next)) + L"', 'theirs')")
                  .ok());
  auto t3 = storedThing(L"three");
  EXPECT_GT(id(*t3), id(*t2) + 1);
  EXPECT_LT(id(*t3), 100u);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"FWSAMPLE")), 4);
}

// A table whose highest id leaves no room gets drawn ids, as before.
TEST_P(DDDPDIRODbTest, FullIdRangeFallsBackToDrawnIds) {
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"FWSAMPLE") +
                   L" (zelid, name) VALUES ('9999999999', 'last')")
                  .ok());
  auto t = storedThing(L"after the last");
  EXPECT_NE(t->getId().toString(), L"9999999999");
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"FWSAMPLE")), 2);
}

// Statements kept for the run go on working across commit and rollback.
TEST_P(DDDPDIRODbTest, KeptStatementsOutliveCommitAndRollback) {
  auto t1 = storedThing(L"committed");
  ASSERT_TRUE(KXOdbc::getConnection(0)->commit().ok());
  auto t2 = storedThing(L"rolled back");
  ASSERT_TRUE(KXOdbc::getConnection(0)->rollback().ok());
  auto t3 = storedThing(L"after");
  SampleThing back;
  EXPECT_TRUE(back.retrieve(L"committed").ok());
  EXPECT_EQ(back.retrieve(L"rolled back").code, 3142);
  EXPECT_TRUE(back.retrieve(L"after").ok());
  t3->label = L"changed";
  EXPECT_TRUE(t3->update().ok());
  ASSERT_TRUE(KXOdbc::getConnection(0)->commit().ok());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"FWSAMPLE")), 2);
}

TEST_P(DDDPDIRODbTest, FetchedNullNameClearsTheName) {
  auto t = storedThing(L"Named");
  ASSERT_TRUE(exec(L"UPDATE " + table(L"FWSAMPLE") + L" SET name = NULL").ok());
  SampleThing back;
  ASSERT_TRUE(back.setName(L"mine").ok());
  DIRId id = t->getId();
  ASSERT_TRUE(back.retrieveId(id).ok());
  EXPECT_EQ(back.getName(), L"");
}

// A row that comes with a driver warning (a value cut to its buffer) is
// loaded, and the warning is the result; a list goes on after it.
TEST_P(DDDPDIRODbTest, RowFetchedWithAWarningIsLoadedAndReported) {
  for (const wchar_t* n : {L"cut 1", L"cut 2"}) {
    auto t = std::make_unique<SampleThing>();
    ASSERT_TRUE(t->setName(n).ok());
    t->label = L"W";
    t->wide = L"abcdefghij";
    ASSERT_TRUE(t->create(1).ok());
  }
  SampleThing back;
  back.wideMax = 5;
  ASSERT_TRUE(back.retrieve(L"cut 1").code == 2015);
  EXPECT_EQ(back.getName(), L"cut 1");
  EXPECT_EQ(back.wide, L"abcde");
  EXPECT_EQ(back.stored, 1);

  SampleThing walker;
  walker.wideMax = 5;
  KXRC rc = walker.listFirstByLabel(L"W");
  EXPECT_EQ(rc.code, 2015);
  EXPECT_EQ(walker.getName(), L"cut 1");
  rc = walker.listNext();
  EXPECT_EQ(rc.code, 2015);
  EXPECT_EQ(walker.getName(), L"cut 2");
  EXPECT_EQ(walker.listNext().code, 3142);
}

// Lists through a named relation: the one sub-select of the framework.
TEST_P(DDDPDIRODbTest, ListThroughARelation) {
  auto part = storedPart(L"Wheel");
  auto other = storedPart(L"Door");
  for (const wchar_t* n : {L"Bike", L"Car", L"Boat"}) {
    auto t = storedThing(n);
    ASSERT_TRUE(t->parts->addDB(n == KXSTRING(L"Boat") ? other.get() : part.get(), 0).ok());
  }
  SampleThing walker;
  std::vector<KXSTRING> names;
  KXRC rc = walker.listFirstByPart(part->getId());
  while (rc.ok()) {
    names.push_back(walker.getName());
    rc = walker.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(names, (std::vector<KXSTRING>{L"Bike", L"Car"}));
  EXPECT_EQ(walker.listNext().code, 3116);  // the list ended and was freed
}

TEST_P(DDDPDIRODbTest, FactoryLoadsByTypeAndReportsAMissingRow) {
  auto t = storedThing(L"Loaded");
  KXRC rc;
  DIRId id = t->getId();
  DIRBase* o = DIRBase::retrieveIdBase(id, DIRBase::SubjectType, rc);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(rc.ok());
  EXPECT_EQ(o->getName(), L"Loaded");
  EXPECT_NE(dynamic_cast<SampleThing*>(o), nullptr);
  delete o;

  // An id of another type's table: that class's not-found, and an object.
  o = DIRBase::retrieveIdBase(id, DIRBase::ProcessType, rc);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(DIRBase::isNotFound(rc));
  delete o;
}

ZEL_DB_TEST_SUITE(DDDPDIRODbTest);

// Default names, on tables of the tests' own making.
class DefaultNameTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    zeltest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    for (const wchar_t* t : {L"Process", L"Key", L"inforesource", L"BusinessView"}) makeTable(t);
    setText(L"NAME_PROCESS", L"Process");
    setText(L"NAME_SOURCE", L"Source");
    setText(L"NAME_TARGET", L"Target");
    setText(L"DEFAULTNAME_FORKEY", L"FK");
    setText(L"DEFAULTNAME_PRIMKEY", L"PK");
    setText(L"COPY_OF_NAME", L"Copy of %1");
    setText(L"NAME_COPY1", L"Copy");
    setText(L"COPY2_OF_NAME", L"of %1");
  }
  // A table of names of our own, in place of the class's table if there is one.
  void makeTable(const KXSTRING& t) {
    static_cast<void>(exec(L"DROP TABLE " + table(t)));  // fails when there is none
    ASSERT_TRUE(exec(L"CREATE TABLE " + table(t) +
                     L" (zelid VARCHAR(10), name VARCHAR(80), typestr VARCHAR(1))")
                    .ok());
  }
  void setText(const KXSTRING& key, const KXSTRING& value) {
    ASSERT_TRUE(KXConfiguration::getInstance()->setValueString(1, key, value, L"").ok());
  }
  void removeText(const KXSTRING& key) {
    auto& e = KXConfiguration::getInstance()->entries;
    e.erase(std::remove_if(e.begin(), e.end(),
                           [&](const ConfigEntry& c) { return c.component == 1 && c.name == key; }),
            e.end());
  }
  void rows(const KXSTRING& t, std::initializer_list<const wchar_t*> names,
            const wchar_t* typestr = L"F") {
    for (const wchar_t* n : names) {
      KXSTRING quoted;
      Plain(DIRBase::ProcessType).getNameSingleQ(n, quoted);
      ASSERT_TRUE(exec(L"INSERT INTO " + table(t) + L" (name, typestr) VALUES ('" + quoted +
                       L"', '" + typestr + L"')")
                      .ok());
    }
  }
  KXSTRING proposal(DIRBase::objectType t, KXRC& rc, KXBOOL src = 0, KXBOOL copy = 0,
                    const KXSTRING& name = L"") {
    Plain p(t);
    if (!name.empty()) {
      EXPECT_TRUE(p.setName(name).ok());
    }
    return p.getDefaultName(rc, src, copy);
  }
};

TEST_P(DefaultNameTest, NumbersFollowTheTakenNames) {
  struct Case {
    const wchar_t* base;
    std::vector<const wchar_t*> taken;
    const wchar_t* expected;
  };
  const std::vector<Case> cases = {
      {L"Process", {}, L"Process"},
      {L"Process", {L"Process"}, L"Process (2)"},
      {L"Process", {L"Process", L"Process (2)", L"Process (3)"}, L"Process (4)"},
      {L"Process",
       {L"Process", L"Process (2)", L"Process (3)", L"Process (5)", L"Process (6)"},
       L"Process (4)"},
      // Names that only look numbered, or differ in case, take no part.
      {L"Process",
       {L"Process", L"Process (2)", L"Process (x)", L"PROCESS (1)", L"Process (3)x"},
       L"Process (3)"},
      {L"Bob's", {}, L"Bob's"},
      {L"Bob's", {L"Bob's"}, L"Bob's (2)"},
      {L"Bob's", {L"Bob's", L"Bob's (2)", L"Bob''s (7)"}, L"Bob's (3)"},
      // LIKE wildcards in the base are plain characters.
      {L"50% off", {L"50% off", L"50% off (2)", L"50X off (2)", L"50% off (3)"}, L"50% off (4)"},
      {L"a_b", {L"a_b", L"a_b (2)", L"axb (1)", L"a_b (4)"}, L"a_b (3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.base) + " / " + kx::toUtf8(c.expected));
    makeTable(L"Process");
    setText(L"NAME_PROCESS", c.base);
    for (const wchar_t* n : c.taken) rows(L"Process", {n});
    KXRC rc;
    EXPECT_EQ(proposal(DIRBase::ProcessType, rc), c.expected);
    EXPECT_TRUE(rc.ok()) << rc.code;
  }
}

TEST_P(DefaultNameTest, NoFreeSuccessorIs3142) {
  // FK (2) is the only numbered foreign key, and its successor exists as a
  // key row of another kind: the existence test looks at every key row.
  rows(L"Key", {L"FK", L"FK (2)"}, L"F");
  rows(L"Key", {L"FK (3)"}, L"P");
  KXRC rc;
  EXPECT_EQ(proposal(DIRBase::ForeignKeyType, rc), L"");
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.source, L"DDDPDIRO");
}

TEST_P(DefaultNameTest, ForeignKeysSearchOnlyForeignKeyRows) {
  rows(L"Key", {L"FK", L"FK (2)"}, L"P");
  KXRC rc;
  EXPECT_EQ(proposal(DIRBase::ForeignKeyType, rc), L"FK");
  rows(L"Key", {L"FK"}, L"F");
  EXPECT_EQ(proposal(DIRBase::ForeignKeyType, rc), L"FK (2)");
  // A primary key always gets its base text, taken or not.
  rows(L"Key", {L"PK"}, L"P");
  EXPECT_EQ(proposal(DIRBase::PrimaryKeyType, rc), L"PK");
}

TEST_P(DefaultNameTest, TypesAndFlagsChooseTheText) {
  KXRC rc;
  EXPECT_EQ(proposal(DIRBase::MapType, rc), L"none");
  EXPECT_EQ(proposal(DIRBase::BVSecurityType, rc), L"none");
  EXPECT_EQ(proposal(static_cast<DIRBase::objectType>(40), rc), L"none");
  EXPECT_EQ(proposal(DIRBase::InformationResourceType, rc, 1), L"Source");
  EXPECT_EQ(proposal(DIRBase::InformationResourceType, rc, 0), L"Target");
  EXPECT_TRUE(rc.ok());
}

TEST_P(DefaultNameTest, CopiesNumberBeforeTheTail) {
  KXRC rc;
  EXPECT_EQ(proposal(DIRBase::ProcessType, rc, 0, 1, L"Orders"), L"Copy of Orders");
  rows(L"Process", {L"Copy of Orders"});
  EXPECT_EQ(proposal(DIRBase::ProcessType, rc, 0, 1, L"Orders"), L"Copy (2) of Orders");
  rows(L"Process", {L"Copy (2) of Orders", L"Copy (2) of Others"});
  EXPECT_EQ(proposal(DIRBase::ProcessType, rc, 0, 1, L"Orders"), L"Copy (3) of Orders");
  // A copy word of another length is numbered all the same.
  setText(L"NAME_COPY1", L"Duplicate");
  rows(L"Process", {L"Duplicate (2) of Orders"});
  EXPECT_EQ(proposal(DIRBase::ProcessType, rc, 0, 1, L"Orders"), L"Duplicate (3) of Orders");
  // Without "%1" the copy starts from the type's own text.
  setText(L"COPY_OF_NAME", L"Copy");
  EXPECT_EQ(proposal(DIRBase::ProcessType, rc, 0, 1, L"Orders"), L"Process");
  EXPECT_TRUE(rc.ok());
}

TEST_P(DefaultNameTest, MissingConfigurationTextIsAnError) {
  removeText(L"NAME_PROCESS");
  KXRC rc;
  EXPECT_EQ(proposal(DIRBase::ProcessType, rc), L"");
  EXPECT_EQ(rc.code, 9162);
  EXPECT_EQ(rc.tokens[0], L"NAME_PROCESS");
  EXPECT_NE(rc.context.find(L"DIRBase::getDefaultName"), KXSTRING::npos);

  rows(L"Process", {L"Copy of Process"});
  setText(L"NAME_PROCESS", L"Process");
  removeText(L"COPY2_OF_NAME");
  rc = KXRC();
  EXPECT_EQ(proposal(DIRBase::ProcessType, rc, 0, 1, L"Process"), L"");
  EXPECT_EQ(rc.code, 9162);
}

ZEL_DB_TEST_SUITE(DefaultNameTest);
