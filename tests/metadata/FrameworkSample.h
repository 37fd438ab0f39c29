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
#include "support/db/ControlDb.h"

namespace fwtest {

inline KXOdbcCursor* newCursor() {
  auto* c = new KXOdbcCursor();
  c->setConnection(KXOdbc::getConnection(0));
  return c;
}

// A thing: every kind of column the framework binds.
class SampleThing : public DIRBase {
 public:
  enum Colour : int32_t { NoColour = 0, Red = 1, Green = 2 };

  SampleThing() {
    objType = DIRBase::SubjectType;
    longDescription.name = L"FWSDesc";
    note.name = L"FWSNote";
    note.owner = this;
    blob.name = L"FWSBlob";
    blob.owner = this;
    makeCollections();
    ++live();
  }
  ~SampleThing() override { --live(); }
  // Things alive now.
  static int& live() {
    static int n = 0;
    return n;
  }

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

  KXRC setLabel(const KXSTRING& v) {
    return dirSetText(label, v, 20, kx::makeError(3110, KXRC::KindMetadata, L"FWSAMPLE", L""));
  }

  KXRC create(KXBOOL isNew) {
    DIRInsert ins(columns().tableName());
    DIRRecord values;
    KXRC rc = columns().bindInsert(*this, ins, values);
    if (!rc.ok()) return rc;
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    rc = SQLInsert(isNew, ins, cursor);
    if (isDuplicate(rc))
      return recast(rc, 3105, L"FWSAMPLE", L"SampleThing::create", {L"SampleThing", getName()});
    if (!rc.ok()) return rc;
    rc = note.store();
    if (rc.ok()) rc = blob.store();
    if (!rc.ok()) return rc.addContext(L"SampleThing::create - note");
    stored = 1;
    return rc;
  }

  KXRC update() {
    if (!stored)
      return kx::makeError(3104, KXRC::KindMetadata, L"FWSAMPLE", L"SampleThing::update",
                           {L"SampleThing", getName()});
    DIRInsert ins(columns().tableName());
    DIRRecord values;
    KXRC rc = columns().bindInsert(*this, ins, values);
    if (!rc.ok()) return rc;
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    return SQLUpdate(ins, cursor);
  }

  KXRC retrieveId(DIRId& id) {
    stored = 0;
    DIRSelect sel(columns().tableName());
    DIRRecord buffer;
    columns().bindSelect(*this, sel, buffer);
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    KXRC rc = SQLSelectId(sel, id, cursor);
    if (!rc.ok()) return rc.addContext(L"SampleThing::retrieveId");
    if (!SQLFetch(sel, cursor, rc)) {
      if (!rc.ok()) return rc;
      return kx::makeError(3142, KXRC::KindMetadata, L"FWSAMPLE", L"SampleThing::retrieveId",
                           {L"SampleThing", id.toString()});
    }
    populate(buffer);
    return rc;
  }

  KXRC retrieve(const KXSTRING& wanted) {
    DIRSelect sel(columns().tableName(), L" WHERE name = ?");
    DIRRecord buffer;
    buffer.textParm(sel, 1, wanted, SQL_VARCHAR, 81, 81);
    columns().bindSelect(*this, sel, buffer);
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    KXRC rc = SQLSelect(sel, cursor);
    if (!rc.ok()) return rc.addContext(L"Called from SampleThing::retrieve");
    if (!SQLFetch(sel, cursor, rc)) {
      if (!rc.ok()) return rc;
      return kx::makeError(3142, KXRC::KindMetadata, L"FWSAMPLE", L"SampleThing::retrieve",
                           {L"SampleThing", wanted});
    }
    populate(buffer);
    return rc;
  }

  KXRC listFirstByLabel(const KXSTRING& wanted) {
    list.open(columns().tableName(), L" WHERE label = ? ORDER BY name");
    list.buffer->textParm(*list.select, 1, wanted, SQL_VARCHAR, 21, 21);
    columns().bindSelect(*this, *list.select, *list.buffer);
    KXRC rc = SQLSelect(*list.select, *list.cursor);
    if (!rc.ok()) return rc.addContext(L"SampleThing::listFirstByLabel");
    return fetchListRow(L"SampleThing::listFirstByLabel");
  }

  KXRC listNext() {
    if (!list.cursor) return kx::makeError(3116, KXRC::KindMetadata, L"FWSAMPLE", L"SampleThing::listNext");
    if (!list.buffer) return kx::makeError(3711, KXRC::KindMetadata, L"FWSAMPLE", L"SampleThing::listNext");
    if (!list.select) return kx::makeError(3712, KXRC::KindMetadata, L"FWSAMPLE", L"SampleThing::listNext");
    longDescription.markNotLoaded();
    note.markNotLoaded();
    makeCollections();
    return fetchListRow(L"SampleThing::listNext");
  }

  static KXRC destroyId(DIRId& id, KXBOOL destroyRel) {
    if (destroyRel) {
      SampleThing scratch;
      KXRC rc = scratch.destroyRelations(id);
      if (!rc.ok()) return rc.addContext(L"SampleThing::destroyId");
    }
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    return SQLDeleteId(columns().tableName(), id, cursor);
  }

  // Members, public for the tests to read and set.
  KXSTRING label;
  Colour colour = Green;
  KXINT counter = 7;
  KXBOOL flag = 1;
  Timestamp created;
  KXINT wideMax = 40;
  KXSTRING wide;
  KXULONG seqNm = 5;
  KXINT small32 = 0;
  std::string secret;
  KXBOOL stored = 0;
  DIRString note;
  DIRBinary blob;
  DIRListState list;

  std::unique_ptr<RelationCollectionBase> parts;      // FW_THING_TO_PART, many
  std::unique_ptr<RelationCollectionBase> favourite;  // FW_FAVOURITE, to-one here
  std::unique_ptr<RelationCollectionBase> owns;       // FW_OWNER_PART, to-one at the part

 private:
  void makeCollections() {
    parts.reset();
    favourite.reset();
    owns.reset();
    parts.reset(new RelationCollectionBase(this, L"FW_THING_TO_PART", 0, ProcessType, 0));
    favourite.reset(new RelationCollectionBase(this, L"FW_FAVOURITE", 0, ProcessType, 1));
    owns.reset(new RelationCollectionBase(this, L"FW_OWNER_PART", 0, ProcessType, 0));
  }
  void populate(const DIRRecord& buffer) {
    columns().copy(buffer, *this);
    longDescription.markNotLoaded();
    stored = 1;
  }
  KXRC fetchListRow(const wchar_t* method) {
    KXRC rc;
    if (!SQLFetch(*list.select, *list.cursor, rc)) {
      if (!rc.ok()) return rc;
      list.close();
      return kx::makeError(3142, KXRC::KindMetadata, L"FWSAMPLE", method);
    }
    populate(*list.buffer);
    return rc;
  }

  static KXSTRING colourText(const SampleThing& o) {
    switch (o.colour) {
      case Red: return L"Red";
      case Green: return L"Green";
      case NoColour: return L"NOT SET";
    }
    return KXSTRING();
  }
  static void setColourText(SampleThing& o, const KXSTRING& t) {
    o.colour = t == L"Red" ? Red : t == L"Green" ? Green : NoColour;
  }
  // Stored reversed: stands in for a column that is enciphered.
  static KXRC secretOut(const SampleThing& o, std::string& bytes) {
    bytes.assign(o.secret.rbegin(), o.secret.rend());
    return KXRC();
  }
  static KXRC secretIn(SampleThing& o, const std::string& bytes) {
    o.secret.assign(bytes.rbegin(), bytes.rend());
    return KXRC();
  }
};

// A part: a plain class on the other end of the things' relations.
class SamplePart : public DIRBase {
 public:
  SamplePart() {
    objType = DIRBase::ProcessType;
    longDescription.name = L"FWPDesc";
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

  KXRC create() {
    DIRInsert ins(columns().tableName());
    DIRRecord values;
    columns().bindInsert(*this, ins, values);
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    return SQLInsert(1, ins, cursor);
  }

  KXRC retrieveId(DIRId& id) {
    DIRSelect sel(columns().tableName());
    DIRRecord buffer;
    columns().bindSelect(*this, sel, buffer);
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    KXRC rc = SQLSelectId(sel, id, cursor);
    if (!rc.ok()) return rc;
    if (!SQLFetch(sel, cursor, rc)) {
      if (!rc.ok()) return rc;
      return kx::makeError(3142, KXRC::KindMetadata, L"FWPART", L"SamplePart::retrieveId",
                           {L"SamplePart", id.toString()});
    }
    columns().copy(buffer, *this);
    return rc;
  }

  KXINT weight = 1;
  std::unique_ptr<RelationCollectionBase> things;
  std::unique_ptr<RelationCollectionBase> favouredBy;
  std::unique_ptr<RelationCollectionBase> owner;
};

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
    if (::testing::Test::HasFatalFailure()) return;
    const bool pg = engine() == zeltest::Engine::PostgreSQL;
    const KXSTRING blobType = pg ? L"BYTEA" : L"BLOB";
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
