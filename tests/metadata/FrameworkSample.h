// Two small metadata classes of the framework tests, stored in tables that
// the tests make themselves (<prefix>.FWSAMPLE and <prefix>.FWPART), and a
// database fixture that makes them and lets the object factory load them
// (as the object types 26 and 29, whose own classes the tests stand in for).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/framework/DIRObject.h"
#include "support/db/ControlDb.h"

namespace fwtest {

// The caller owns the cursor and must delete it. It works on connection 0.
inline KXOdbcCursor* newCursor() {
  auto* c = new KXOdbcCursor();
  c->setConnection(KXOdbc::getConnection(0));
  return c;
}

// A thing: every kind of column the framework binds.
class SampleThing : public DIRObject<SampleThing> {
 public:
  static constexpr const wchar_t* kModule = L"FWSAMPLE";
  // NoColour is written to the table as the text NOT SET, not as NULL or an empty text.
  enum Colour : int32_t { NoColour = 0, Red = 1, Green = 2 };

  SampleThing() {
    objType = DIRBase::SubjectType;
    longDescription.name = L"FWSDesc";
    note.name = L"FWSNote";
    // note and blob point back to this object, so its address must not change. The unique_ptr
    // members and the declared destructor leave the class without copy or move.
    note.owner = this;
    blob.name = L"FWSBlob";
    blob.owner = this;
    makeCollections();
    ++live();
  }
  ~SampleThing() override { --live(); }
  // Things alive now.
  static int& live() {
    // A static local of an inline member function exists once in the program, so test files that
    // include this header share one count.
    static int n = 0;
    return n;
  }

  // Built once, at the first call, and shared by all things. The names must match the FWSAMPLE
  // table that FrameworkDbTest::SetUp creates; that table's first five columns, zelid to
  // short_description, are not listed here. The width of wide comes from the object's wideMax,
  // while label has a fixed 20.
  static const DIRColumns<SampleThing>& columns() {
    static const DIRColumns<SampleThing> cols =
        DIRColumns<SampleThing>(L"FWSAMPLE")
            .text(L"label", 20, &SampleThing::label)
            .textOf(L"colour", 10, &SampleThing::colourText, &SampleThing::setColourText)
            .integer(L"counter", &SampleThing::counter)
            .smallint(L"flag", &SampleThing::flag)
            .timestamp(L"created", &SampleThing::created)
            .text(L"wide", &SampleThing::wideMax, &SampleThing::wide)
            .integer(L"seqNm", &SampleThing::seqNm).selectAs(L"SEQNM").nullSets(0)
            .integer(L"small32", &SampleThing::small32).readAs(SQL_C_SHORT)
            .binaryOf(L"secret", 16, SQL_VARBINARY, &SampleThing::secretOut,
                      &SampleThing::secretIn);
    return cols;
  }

  // The limit of 20 also stands in columns() and in the CREATE TABLE statement, so the three must
  // change together.
  KXRC setLabel(const KXSTRING& v) {
    return dirSetText(label, v, 20, kx::makeError(3110, KXRC::KindMetadata, L"FWSAMPLE", L""));
  }

  // The row goes in before the note and the blob. stored is set last, so a new thing whose note or
  // blob failed does not count as stored, and update() refuses it.
  KXRC create(KXBOOL isNew) {
    KXRC rc = insertRow(isNew, L"SampleThing::create");
    if (!rc.ok()) return rc;
    rc = note.store();
    if (rc.ok()) rc = blob.store();
    if (!rc.ok()) return rc.addContext(L"SampleThing::create - note");
    stored = 1;
    return rc;
  }

  KXRC update() {
    // Only create() and loadRow() set the flag, so a thing that was merely constructed is refused
    // with 3104 before any SQL runs.
    if (!stored) return error(3104, L"SampleThing::update", {L"SampleThing", getName()});
    return updateRow();
  }

  KXRC retrieveId(DIRId& id) {
    // Cleared before the read, so that an object used before does not still pass for stored when
    // no row is found; loadRow() sets it again.
    stored = 0;
    return readId(id, {L"SampleThing::retrieveId", L"SampleThing::retrieveId",
                       {L"SampleThing", id.toString()}});
  }

  KXRC retrieve(const KXSTRING& wanted) {
    stored = 0;
    // The length 81 is one more than the name column's 80 characters, just as the label look-up
    // below uses 21 for 20.
    return readWhere(L" WHERE name = ?", {DIRParm::text(wanted, SQL_VARCHAR, 81)},
                     {L"SampleThing::retrieve", L"Called from SampleThing::retrieve",
                      {L"SampleThing", wanted}});
  }

  KXRC listFirstByLabel(const KXSTRING& wanted) {
    return listOpen(L" WHERE label = ? ORDER BY name", {DIRParm::text(wanted, SQL_VARCHAR, 21)},
                    {L"SampleThing::listFirstByLabel", L"SampleThing::listFirstByLabel"});
  }

  // The things that hold `part` through FW_THING_TO_PART.
  KXRC listFirstByPart(const DIRId& part) {
    // The part is the target of the relation, so its id fills the one parameter of the condition
    // that dirRelated writes. Sorting by name gives the list a fixed order.
    return listOpen(L" WHERE" + dirRelated(L"FW_THING_TO_PART", DIRRelByTarget) +
                        L" ORDER BY name",
                    {DIRParm::id(part)}, {L"SampleThing::listFirstByPart"});
  }

  // Needs a list opened by one of the listFirst methods.
  KXRC listNext() { return listStep(L"SampleThing::listNext"); }

  // Hooks of the row reader.
  KXRC loadRow(DIRRecord& buffer) {
    KXRC rc = columns().copy(buffer, *this);
    // The row does not carry the long description, so a text left from an earlier row must not
    // pass for this one's.
    longDescription.markNotLoaded();
    stored = 1;
    return rc;
  }
  // One object serves for the whole list. What was loaded for the last thing is marked stale and
  // its relation collections are made anew, so they do not show up under the next thing.
  void nextRow() {
    longDescription.markNotLoaded();
    note.markNotLoaded();
    makeCollections();
  }

  // Nothing is read by default: a thing that is not there leaves nothing
  // to remove.
  static KXRC destroyId(DIRId& id, KXBOOL destroyRel,
                        DIRReadBeforeRemoval read = DIRReadBeforeRemoval::Never) {
    // Static, so a row can be removed by id without a loaded thing; the note is named here because
    // it is kept apart from the row.
    return dirDestroyRow<SampleThing>(
        id, destroyRel,
        {L"SampleThing::destroyId", columns().tableName(), &SampleThing::stored, read,
         {&SampleThing::note}});
  }

  // Members, public for the tests to read and set.
  KXSTRING label;
  Colour colour = Green;
  KXINT counter = 7;
  KXBOOL flag = 1;
  Timestamp created;
  // Used as the width of wide when columns are bound; the default equals the VARCHAR(40) of the
  // table.
  KXINT wideMax = 40;
  KXSTRING wide;
  // A NULL in the column sets 0, which differs from this default, so a NULL that was read can be
  // told from a member left untouched.
  KXULONG seqNm = 5;
  KXINT small32 = 0;
  std::string secret;
  KXBOOL stored = 0;
  DIRString note;
  DIRBinary blob;

  std::unique_ptr<RelationCollectionBase> parts;      // FW_THING_TO_PART, many
  std::unique_ptr<RelationCollectionBase> favourite;  // FW_FAVOURITE, to-one here
  std::unique_ptr<RelationCollectionBase> owns;       // FW_OWNER_PART, to-one at the part

 private:
  void makeCollections() {
    // reset(new ...) would build the new collection before destroying the old one. Emptying all
    // three first means that old and new never exist side by side on this object.
    parts.reset();
    favourite.reset();
    owns.reset();
    parts.reset(new RelationCollectionBase(this, L"FW_THING_TO_PART", 0, ProcessType, 0));
    favourite.reset(new RelationCollectionBase(this, L"FW_FAVOURITE", 0, ProcessType, 1));
    owns.reset(new RelationCollectionBase(this, L"FW_OWNER_PART", 0, ProcessType, 0));
  }
  static KXSTRING colourText(const SampleThing& o) {
    switch (o.colour) {
      case Red: return L"Red";
      case Green: return L"Green";
      case NoColour: return L"NOT SET";
    }
    // Reached only when colour holds a number outside the enumeration.
    return KXSTRING();
  }
  static void setColourText(SampleThing& o, const KXSTRING& t) {
    // Texts are compared exactly; anything but Red or Green, an empty text included, gives
    // NoColour.
    o.colour = t == L"Red" ? Red : t == L"Green" ? Green : NoColour;
  }
  // Stored reversed: stands in for a column that is enciphered.
  static KXRC secretOut(const SampleThing& o, std::string& bytes) {
    bytes.assign(o.secret.rbegin(), o.secret.rend());
    return KXRC();
  }
  // Undoes secretOut: the bytes abc are stored as cba and reversed again here. Zero bytes survive,
  // since the length comes from the string and not from a terminator.
  static KXRC secretIn(SampleThing& o, const std::string& bytes) {
    o.secret.assign(bytes.rbegin(), bytes.rend());
    return KXRC();
  }
};

// A part: a plain class on the other end of the things' relations.
class SamplePart : public DIRObject<SamplePart> {
 public:
  static constexpr const wchar_t* kModule = L"FWPART";
  SamplePart() {
    objType = DIRBase::ProcessType;
    longDescription.name = L"FWPDesc";
    // The third argument is 1 here and 0 in SampleThing, which marks the opposite end of the same
    // relations. Only owner is to-one on this side, where the thing has its to-one end in
    // favourite.
    things.reset(new RelationCollectionBase(this, L"FW_THING_TO_PART", 1, SubjectType, 0));
    favouredBy.reset(new RelationCollectionBase(this, L"FW_FAVOURITE", 1, SubjectType, 0));
    owner.reset(new RelationCollectionBase(this, L"FW_OWNER_PART", 1, SubjectType, 1));
    ++live();
  }
  ~SamplePart() override { --live(); }
  static int& live() {
    static int n = 0;
    return n;
  }

  static const DIRColumns<SamplePart>& columns() {
    static const DIRColumns<SamplePart> cols =
        DIRColumns<SamplePart>(L"FWPART").integer(L"weight", &SamplePart::weight);
    return cols;
  }

  KXRC create() { return insertRow(1, L"SamplePart::create"); }

  KXRC retrieveId(DIRId& id) {
    return readId(id, {L"SamplePart::retrieveId", L"", {L"SamplePart", id.toString()}});
  }

  KXINT weight = 1;
  std::unique_ptr<RelationCollectionBase> things;
  std::unique_ptr<RelationCollectionBase> favouredBy;
  std::unique_ptr<RelationCollectionBase> owner;
};

// Has the shape the object factory expects of a loader. The caller owns the object and gets one
// even when the read failed, so rc must be checked.
template <class T>
DIRBase* loadSample(DIRId& id, KXRC& rc) {
  T* object = new T();
  rc = object->retrieveId(id);
  return object;
}

// The control database of each engine with the two sample tables, the
// samples known to the object factory while a test runs.
class FrameworkDbTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    zeltest::DbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it must be tested for
    // here before any SQL is run.
    if (::testing::Test::HasFatalFailure()) return;
    const bool pg = engine() == zeltest::Engine::PostgreSQL;
    const KXSTRING blobType = pg ? L"BYTEA" : L"BLOB";
    // name is UNIQUE here but not in FWPART, so two things cannot share a name while two parts
    // can.
    ASSERT_TRUE(exec(L"CREATE TABLE " + table(L"FWSAMPLE") +
                     L" (zelid VARCHAR(10) NOT NULL PRIMARY KEY, updated_by VARCHAR(128),"
                     L" update_ts TIMESTAMP, name VARCHAR(80) UNIQUE,"
                     L" short_description VARCHAR(254), label VARCHAR(20), colour VARCHAR(10),"
                     L" counter INTEGER, flag SMALLINT, created TIMESTAMP, wide VARCHAR(40),"
                     L" seqNm INTEGER, small32 INTEGER, secret " +
                     blobType + L")")
                    .ok());
    ASSERT_TRUE(exec(L"CREATE TABLE " + table(L"FWPART") +
                     L" (zelid VARCHAR(10) NOT NULL PRIMARY KEY, updated_by VARCHAR(128),"
                     L" update_ts TIMESTAMP, name VARCHAR(80), short_description VARCHAR(254),"
                     L" weight INTEGER)")
                    .ok());
    // The loaders replaced here are kept, because the factory's table outlives the test; TearDown
    // puts them back.
    oldThing = dirFactoryReplace(DIRBase::SubjectType, &loadSample<SampleThing>);
    oldPart = dirFactoryReplace(DIRBase::ProcessType, &loadSample<SamplePart>);
  }
  void TearDown() override {
    dirFactoryReplace(DIRBase::SubjectType, oldThing);
    dirFactoryReplace(DIRBase::ProcessType, oldPart);
    zeltest::DbTest::TearDown();
  }

  // A stored thing (or part) with the given name.
  std::unique_ptr<SampleThing> storedThing(const KXSTRING& name) {
    auto t = std::make_unique<SampleThing>();
    EXPECT_TRUE(t->setName(name).ok());
    KXRC rc = t->create(1);
    // Not fatal: the object is returned even when the insert failed, and the test is marked as
    // failed.
    EXPECT_TRUE(rc.ok()) << rc.code << " " << rc.nativeCode;
    return t;
  }
  std::unique_ptr<SamplePart> storedPart(const KXSTRING& name) {
    auto p = std::make_unique<SamplePart>();
    EXPECT_TRUE(p->setName(name).ok());
    KXRC rc = p->create();
    EXPECT_TRUE(rc.ok()) << rc.code << " " << rc.nativeCode;
    return p;
  }

  DIRLoader oldThing = nullptr;
  DIRLoader oldPart = nullptr;
};

}  // namespace fwtest
