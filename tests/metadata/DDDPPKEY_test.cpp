/*
 * Checks primary and foreign keys as metadata objects, first purely in memory and then against a
 * database. A data resource creates the keys, KeyDb::map stores key maps and links them to
 * columns, insertKeyMap attaches them, and compareKeyMaps is then asked whether a candidate list
 * describes the same key. A key has to be stored before it takes key maps or a referred key, so
 * the database tests create keys first. Failures come back in a KXRC, whose code, source, method
 * and tokens are compared one by one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SourcesFixture.h"

namespace {

using srctest::SourcesTest;

TEST(KeyObjects, NewKeys) {
  // The configuration is one instance shared by the whole process, so it is reset before the keys
  // are built.
  KXConfiguration::getInstance()->reset();
  PrimaryKey pk;
  ForeignKey fk;
  EXPECT_EQ(pk.getObjectType(), DIRBase::PrimaryKeyType);
  EXPECT_EQ(fk.getObjectType(), DIRBase::ForeignKeyType);
  EXPECT_EQ(pk.longDescription.name, L"PKEYDesc");
  EXPECT_EQ(fk.longDescription.name, L"FKEYDesc");
  EXPECT_EQ(pk.getNeedsAlter(), 0);
  EXPECT_FALSE(pk.isStored());
  struct Coll {
    const wchar_t* name;
    KXBOOL reverse;
    KXBOOL toOne;
  };
  // The loop below casts its index to the Collection enum of each class, so these rows have to
  // stay in the order of the enum values.
  const Coll pkColls[] = {{L"DR_TO_PrimaryKey_Rel", 1, 1},
                          {L"KeyMap_TO_PrimaryKey", 1, 0},
                          {L"PrimK_TO_ForeignK", 1, 0}};
  // Both tables hold PrimK_TO_ForeignK, seen from opposite ends: the primary key has it reversed
  // and to many, the foreign key forward and to one.
  const Coll fkColls[] = {{L"DR_TO_ForeignKey_Rel", 1, 1},
                          {L"KeyMap_TO_ForeignKey", 1, 0},
                          {L"PrimK_TO_ForeignK", 0, 1}};
  for (int i = 0; i < 3; ++i) {
    RelationCollectionBase* p = pk.collection(static_cast<PrimaryKey::Collection>(i));
    EXPECT_EQ(p->getName(), pkColls[i].name);
    EXPECT_EQ(p->isReverse(), pkColls[i].reverse);
    EXPECT_EQ(p->isToOne(), pkColls[i].toOne);
    RelationCollectionBase* f = fk.collection(static_cast<ForeignKey::Collection>(i));
    EXPECT_EQ(f->getName(), fkColls[i].name);
    EXPECT_EQ(f->isReverse(), fkColls[i].reverse);
    EXPECT_EQ(f->isToOne(), fkColls[i].toOne);
  }

  // What needs a stored key.
  KeyMap km;
  // The key and the key map are both new here; token 0 shows that the key is the object reported.
  KXRC rc = pk.insertKeyMap(&km);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.source, L"DDDPPKEY");
  EXPECT_EQ(rc.method, L"PrimaryKey::insertKeyMap");
  EXPECT_EQ(rc.tokens[0], L"PrimaryKey");
  rc = fk.insertKeyMap(&km);
  EXPECT_EQ(rc.source, L"DDDPFKEY");
  EXPECT_EQ(rc.method, L"ForeignKey::insertKeyMap");
  rc = fk.setPrimaryKey(&pk);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"ForeignKey::setPrimaryKey");
  std::vector<KeyMap*> list;
  // False alone does not say whether the lists differ or could not be compared; rc tells the two
  // apart. Here an empty list against a new key gives false with 3104, while a stored key without
  // key maps equals an empty list.
  EXPECT_FALSE(pk.compareKeyMaps(&list, rc));
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"PrimaryKey::compareKeyMaps");
  EXPECT_FALSE(fk.compareKeyMaps(&list, rc));
  EXPECT_EQ(rc.method, L"ForeignKey::compareKeyMaps");
}

// Gives each test one information resource and one table S.T in it. The fixture owns the key maps
// that map() hands out, so the raw pointers in the tests' lists stay valid until the fixture is
// destroyed.
class KeyDb : public SourcesTest {
 protected:
  void SetUp() override {
    SourcesTest::SetUp();
    ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    dr = makeTable(*ir, L"S", L"T");
  }

  // A key map stored with its columns linked.
  KeyMap* map(KXLONG orderNo, Attribute* pkColumn, Attribute* fkColumn = nullptr) {
    // Each key map has its own allocation, so growing the vector does not move the ones returned
    // earlier.
    maps.push_back(std::make_unique<KeyMap>());
    KeyMap* km = maps.back().get();
    km->setOrderNo(orderNo);
    // EXPECT is used because a fatal ASSERT returns without a value, which does not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(km->create(1).ok());
    if (pkColumn != nullptr) {
      EXPECT_TRUE(km->setPrimaryKeyAttribute(pkColumn).ok());
    }
    // A null column leaves that side of the key map unlinked, which the comparison tests use for
    // their missing-column cases.
    if (fkColumn != nullptr) {
      EXPECT_TRUE(km->setForeignKeyAttribute(fkColumn).ok());
    }
    return km;
  }

  // Members are destroyed in reverse order: the key maps go first, then the table, then the
  // information resource.
  std::unique_ptr<InformationResource> ir;
  std::unique_ptr<DataResource> dr;
  std::vector<std::unique_ptr<KeyMap>> maps;
};

TEST_P(KeyDb, StoredAndLoadedThroughTheFactory) {
  PrimaryKey pk;
  EXPECT_TRUE(pk.setName(L"PK").ok());
  ASSERT_TRUE(dr->createPrimaryKey(&pk).ok());
  ForeignKey fk;
  EXPECT_TRUE(fk.setName(L"FK").ok());
  ASSERT_TRUE(dr->createForeignKey(&fk, &pk).ok());
  EXPECT_EQ(fk.getTypeStr(), L"F");
  // The relationship row runs from the foreign key as source to the primary key as target, and
  // there must be exactly one.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                     L" WHERE relation_name = 'PrimK_TO_ForeignK' AND source_zelid = '" +
                     fk.getId().toString() + L"' AND target_zelid = '" + pk.getId().toString() +
                     L"'"),
            1);

  struct Case {
    DIRBase::objectType type;
    DIRId id;
    const wchar_t* name;
    const wchar_t* typeStr;
  };
  const Case cases[] = {{DIRBase::PrimaryKeyType, pk.getId(), L"PK", L"P"},
                        {DIRBase::ForeignKeyType, fk.getId(), L"FK", L"F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    KXRC rc;
    DIRId id = c.id;
    std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, c.type, rc));
    ASSERT_TRUE(rc.ok()) << rc.code;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getObjectType(), c.type);
    auto* key = static_cast<Key*>(loaded.get());
    EXPECT_TRUE(key->isStored());
    EXPECT_EQ(key->getName(), c.name);
    EXPECT_EQ(key->getTypeStr(), c.typeStr);
    // The test never set these three names on the keys; they come from the data resource that
    // created them.
    EXPECT_EQ(key->getIRName(), L"SRC");
    EXPECT_EQ(key->getDRSchemaName(), L"S");
    EXPECT_EQ(key->getDRTableName(), L"T");
    EXPECT_EQ(key->getDRName(), L"");
  }

  // The same key twice.
  PrimaryKey twin;
  EXPECT_TRUE(twin.setName(L"PK").ok());
  // create is called directly here, not through the data resource, so the names that place the key
  // in S.T are set by hand to collide with pk.
  twin.setIRName(L"SRC");
  twin.setDRSchemaName(L"S");
  twin.setDRTableName(L"T");
  KXRC rc = twin.create(1);
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.method, L"Key::create");
  EXPECT_EQ(rc.tokens[0], L"Key");
  EXPECT_EQ(rc.tokens[1], L"PK");
  EXPECT_FALSE(twin.isStored());

  DIRId none;
  none.setValue("0999999999");
  PrimaryKey missing;
  rc = missing.retrieveId(none);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.source, L"DDDPPKEY");
  EXPECT_EQ(rc.method, L"Key::RetrieveId");
  EXPECT_EQ(rc.tokens[1], L"0999999999");
  EXPECT_FALSE(missing.isStored());

  // A stored drname, then NULL columns: the key read again holds nothing
  // of the row it read before.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"Key") + L" SET drname = 'DRN', needsAlter = 3").ok());
  PrimaryKey again;
  DIRId pkId = pk.getId();
  ASSERT_TRUE(again.retrieveId(pkId).ok());
  EXPECT_EQ(again.getDRName(), L"DRN");
  EXPECT_EQ(again.getNeedsAlter(), 3);
  ASSERT_TRUE(exec(L"UPDATE " + table(L"Key") +
                   L" SET drname = NULL, needsAlter = NULL, largedrschemaname = NULL,"
                   L" short_description = NULL")
                  .ok());
  // The same object is read a second time: NULL text becomes empty and a NULL number 0, while the
  // table name, whose column was not cleared, is still T.
  ASSERT_TRUE(again.retrieveId(pkId).ok());
  EXPECT_EQ(again.getDRName(), L"");
  EXPECT_EQ(again.getNeedsAlter(), 0);
  EXPECT_EQ(again.getDRSchemaName(), L"");
  EXPECT_EQ(again.getDRTableName(), L"T");
  EXPECT_TRUE(again.isStored());

  // The keys are stored now, so the call gets past the 3104 check and reports the null argument as
  // 3106, with the method in token 1.
  rc = pk.insertKeyMap(nullptr);
  EXPECT_EQ(rc.code, 3106);
  EXPECT_EQ(rc.tokens[1], L"insertKeyMap");
  rc = fk.setPrimaryKey(nullptr);
  EXPECT_EQ(rc.code, 3106);
  EXPECT_EQ(rc.tokens[1], L"setPrimaryKey");
}

TEST_P(KeyDb, PrimaryKeysCompareColumnForColumn) {
  auto a = makeColumn(*dr, L"A", L"INTEGER", 1);
  auto b = makeColumn(*dr, L"B", L"VARCHAR", 2, 10);
  // Columns that differ from B in one property (the name is not compared).
  auto bTwin = makeColumn(*dr, L"B_TWIN", L"VARCHAR", 2, 10);
  auto otherType = makeColumn(*dr, L"B_INT", L"INTEGER", 2, 10);
  auto otherPrec = makeColumn(*dr, L"B_WIDE", L"VARCHAR", 2, 11);
  auto otherSeq = makeColumn(*dr, L"B_LATER", L"VARCHAR", 3, 10);
  auto lower = makeTable(*ir, L"S", L"t");
  auto otherCase = makeColumn(*lower, L"B", L"VARCHAR", 2, 10);

  PrimaryKey pk;
  EXPECT_TRUE(pk.setName(L"PK").ok());
  ASSERT_TRUE(dr->createPrimaryKey(&pk).ok());
  // Order number 2 is inserted before 1, yet the list 1, 2 has to match below, so the stored maps
  // are compared by order number and not by insertion.
  ASSERT_TRUE(pk.insertKeyMap(map(2, b.get())).ok());
  ASSERT_TRUE(pk.insertKeyMap(map(1, a.get())).ok());

  struct Case {
    const char* label;
    std::vector<KeyMap*> list;
    bool equal;
  };
  // Each list is made of newly stored key maps, so a match rests on their values and not on shared
  // objects. In the order number case the columns are still A and B, but the first map carries 2
  // where the key holds 1.
  std::vector<Case> cases = {
      {"same columns", {map(1, a.get()), map(2, b.get())}, true},
      {"names are not compared", {map(1, a.get()), map(2, bTwin.get())}, true},
      {"the foreign side is not looked at", {map(1, a.get(), b.get()), map(2, b.get(), a.get())},
       true},
      {"other order number first", {map(2, a.get()), map(2, b.get())}, false},
      {"other ODBC type", {map(1, a.get()), map(2, otherType.get())}, false},
      {"other precision", {map(1, a.get()), map(2, otherPrec.get())}, false},
      {"other position", {map(1, a.get()), map(2, otherSeq.get())}, false},
      {"table name differs in case", {map(1, a.get()), map(2, otherCase.get())}, false},
      {"a column without a column", {map(1, a.get()), map(2, nullptr)}, false},
      {"more columns than stored", {map(1, a.get()), map(2, b.get()), map(3, b.get())}, false},
      {"fewer columns than stored", {map(1, a.get())}, false},
      {"no columns", {}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // rc does not start out as a default result, so ok() afterwards has to come from the call,
    // also when the answer is false.
    KXRC rc(1);
    EXPECT_EQ(pk.compareKeyMaps(&c.list, rc) != 0, c.equal);
    EXPECT_TRUE(rc.ok()) << rc.code;
  }

  // A key without key maps equals only an empty list.
  PrimaryKey bare;
  EXPECT_TRUE(bare.setName(L"BARE").ok());
  auto other = makeTable(*ir, L"S", L"OTHER");
  ASSERT_TRUE(other->createPrimaryKey(&bare).ok());
  std::vector<KeyMap*> none;
  std::vector<KeyMap*> one = {map(1, a.get())};
  KXRC rc;
  EXPECT_TRUE(bare.compareKeyMaps(&none, rc));
  EXPECT_TRUE(rc.ok());
  EXPECT_FALSE(bare.compareKeyMaps(&one, rc));
  EXPECT_TRUE(rc.ok());

  // A list of stored key maps that cannot be read is no match.
  std::vector<KeyMap*> same = {map(1, a.get()), map(2, b.get())};
  // With its table renamed the key maps cannot be read, which gives false together with a failed
  // rc. The name is put back so that the same list can be shown to match again.
  ASSERT_TRUE(renameTable(L"KeyMap", L"KMGONE").ok());
  EXPECT_FALSE(pk.compareKeyMaps(&same, rc));
  EXPECT_FALSE(rc.ok());
  ASSERT_TRUE(renameTable(L"KMGONE", L"KeyMap").ok());
  EXPECT_TRUE(pk.compareKeyMaps(&same, rc));
}

TEST_P(KeyDb, ForeignKeysCompareBothSides) {
  auto a = makeColumn(*dr, L"A", L"INTEGER", 1);
  auto parent = makeTable(*ir, L"S", L"PARENT");
  // Both ID columns agree in name, type and position, as do both A columns, so only the owning
  // table can tell them apart.
  auto id = makeColumn(*parent, L"ID", L"INTEGER", 1);
  auto elsewhere = makeTable(*ir, L"S", L"ELSEWHERE");
  auto idElsewhere = makeColumn(*elsewhere, L"ID", L"INTEGER", 1);
  auto aElsewhere = makeColumn(*elsewhere, L"A", L"INTEGER", 1);

  PrimaryKey pk;
  EXPECT_TRUE(pk.setName(L"PK").ok());
  ASSERT_TRUE(parent->createPrimaryKey(&pk).ok());
  ForeignKey fk;
  EXPECT_TRUE(fk.setName(L"FK").ok());
  ASSERT_TRUE(dr->createForeignKey(&fk, &pk).ok());
  // map() takes the referred column first and the key's own column second.
  ASSERT_TRUE(fk.insertKeyMap(map(1, id.get(), a.get())).ok());

  struct Case {
    const char* label;
    std::vector<KeyMap*> list;
    bool equal;
  };
  std::vector<Case> cases = {
      {"both sides match", {map(1, id.get(), a.get())}, true},
      {"own column in another table", {map(1, id.get(), aElsewhere.get())}, false},
      {"referred column in another table", {map(1, idElsewhere.get(), a.get())}, false},
      {"own column missing", {map(1, id.get(), nullptr)}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    KXRC rc(1);
    EXPECT_EQ(fk.compareKeyMaps(&c.list, rc) != 0, c.equal);
    EXPECT_TRUE(rc.ok()) << rc.code;
  }
}

// Parameterized tests run only for a suite that is instantiated with parameters, so KeyDb has to
// be named here.
ZEL_DB_TEST_SUITE(KeyDb);

}  // namespace
