/*
 * Checks KeyMap objects first without a database, then against one through the KeyMapDb fixture. A
 * key map must be stored before it takes relations, so the database tests create its row with
 * storedMap, link it to columns and keys, and compare what the objects return with what SQL finds
 * in the KeyMap, RELATIONSHIP and ZELSTRINGS tables. One object serves both as a record and as a
 * cursor: listFirstByRef and listNext load one row after another into it. Failures come back as
 * KXRC records whose codes, method texts and tokens are compared literally.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SourcesFixture.h"

namespace {

using srctest::SourcesTest;

TEST(KeyMapObject, NewObject) {
  KeyMap km;
  EXPECT_EQ(km.getObjectType(), DIRBase::KeyMapType);
  EXPECT_EQ(km.longDescription.name, L"KMAPDesc");
  EXPECT_EQ(km.getOrderNo(), 0);
  EXPECT_FALSE(km.isStored());
  // Indexed by the value of KeyMap::Collection, so the order here must follow that enumeration and
  // the array needs CollectionCount entries.
  const wchar_t* names[] = {L"KeyMap_TO_PrimaryKey", L"KeyMap_TO_ForeignKey",
                            L"Attr_TO_PKeyMap_Rel", L"Attr_TO_FKeyMap_Rel"};
  for (int i = 0; i < KeyMap::CollectionCount; ++i) {
    RelationCollectionBase* c = km.collection(static_cast<KeyMap::Collection>(i));
    EXPECT_EQ(c->getName(), names[i]);
    EXPECT_FALSE(c->isReverse());
    EXPECT_TRUE(c->isToOne());
  }
  // No list was opened on this object, which is 3116; running off the end of an open list is 3142
  // instead.
  EXPECT_EQ(km.listNext().code, 3116);
  Attribute a;
  KXRC rc = km.setPrimaryKeyAttribute(&a);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.source, L"DDDPKMAP");
  EXPECT_EQ(rc.method, L"KeyMap::setPrimaryKeyAttribute");
  EXPECT_EQ(rc.tokens[0], L"KeyMap");
  EXPECT_EQ(km.setForeignKeyAttribute(&a).method, L"KeyMap::setForeignKeyAttribute");
}

class KeyMapDb : public SourcesTest {
 protected:
  // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value; after a
  // failed create the caller still gets the map, unstored. The 1 makes create assign a new id,
  // while 0 keeps the id the object already holds.
  std::unique_ptr<KeyMap> storedMap(KXLONG orderNo) {
    auto km = std::make_unique<KeyMap>();
    km->setOrderNo(orderNo);
    KXRC rc = km->create(1);
    EXPECT_TRUE(rc.ok()) << rc.code;
    return km;
  }
};

TEST_P(KeyMapDb, CreateRetrieveAndLinkColumns) {
  auto km = storedMap(3);
  EXPECT_TRUE(km->isStored());
  EXPECT_EQ(queryInt(L"SELECT orderNo FROM " + table(L"KeyMap") + L" WHERE zelid = '" +
                     km->getId().toString() + L"'"),
            3);
  KeyMap back;
  DIRId id = km->getId();
  ASSERT_TRUE(back.retrieveId(id).ok());
  EXPECT_EQ(back.getOrderNo(), 3);
  EXPECT_TRUE(back.isStored());

  // The same id again: the row exists.
  KXRC rc = back.create(0);
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.method, L"KeyMap::create");
  EXPECT_EQ(rc.tokens[0], L"KeyMap");

  DIRId none;
  none.setValue("0999999999");
  KeyMap missing;
  rc = missing.retrieveId(none);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"KeyMap::retrieveId");
  EXPECT_EQ(rc.tokens[1], L"0999999999");
  EXPECT_FALSE(missing.isStored());

  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  auto a = makeColumn(*dr, L"A", L"INTEGER", 1);
  auto b = makeColumn(*dr, L"B", L"INTEGER", 2);
  ASSERT_TRUE(km->setPrimaryKeyAttribute(a.get()).ok());
  ASSERT_TRUE(km->setForeignKeyAttribute(b.get()).ok());
  // The key map is the source of the link and the column its target, although the relation's name
  // begins with the column's side.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                     L" WHERE relation_name = 'Attr_TO_PKeyMap_Rel' AND source_zelid = '" +
                     km->getId().toString() + L"' AND target_zelid = '" + a->getId().toString() +
                     L"'"),
            1);
  // A to-one link replaces the one before.
  ASSERT_TRUE(km->setPrimaryKeyAttribute(b.get()).ok());
  // The target is left out of this condition on purpose: had the link to A survived beside the one
  // to B, the count would be 2.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                     L" WHERE relation_name = 'Attr_TO_PKeyMap_Rel'"),
            1);
  // On a stored map a null column is 3106, and the second token carries the bare method name. An
  // unstored map is refused earlier with 3104.
  rc = km->setPrimaryKeyAttribute(nullptr);
  EXPECT_EQ(rc.code, 3106);
  EXPECT_EQ(rc.tokens[1], L"setPrimaryKeyAttribute");
  rc = km->setForeignKeyAttribute(nullptr);
  EXPECT_EQ(rc.tokens[1], L"setForeignKeyAttribute");
}

TEST_P(KeyMapDb, KeyMapsOfAKeyInOrder) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  PrimaryKey pk;
  EXPECT_TRUE(pk.setName(L"PK").ok());
  ASSERT_TRUE(dr->createPrimaryKey(&pk).ok());
  ForeignKey fk;
  EXPECT_TRUE(fk.setName(L"FK").ok());
  ASSERT_TRUE(dr->createForeignKey(&fk, &pk).ok());
  // Created and inserted with order number 2 before 1, so the expected result {1, 2} can come only
  // from sorting by orderNo, not from ids or the order of insertion.
  auto second = storedMap(2);
  auto first = storedMap(1);
  auto foreign = storedMap(5);
  ASSERT_TRUE(pk.insertKeyMap(second.get()).ok());
  ASSERT_TRUE(pk.insertKeyMap(first.get()).ok());
  ASSERT_TRUE(fk.insertKeyMap(foreign.get()).ok());

  KeyMap walker;
  std::vector<KXLONG> orders;
  KXRC rc = walker.listFirstByRef(&pk);
  // The walker itself is overwritten by each listNext, so the order number has to be copied out
  // before moving on.
  while (rc.ok()) {
    orders.push_back(walker.getOrderNo());
    rc = walker.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"KeyMap::listNext");
  EXPECT_EQ(orders, (std::vector<KXLONG>{1, 2}));
  // Reaching the end also closed the list, so one more step is answered as if none had been
  // opened.
  EXPECT_EQ(walker.listNext().code, 3116);

  // The same walker can start another list. The foreign key's map 5 did not show up among the
  // primary key's, and here it stands alone.
  ASSERT_TRUE(walker.listFirstByRef(&fk).ok());
  EXPECT_EQ(walker.getOrderNo(), 5);
  EXPECT_EQ(walker.listNext().code, 3142);

  // Neither a primary nor a foreign key: an empty list.
  rc = walker.listFirstByRef(dr.get());
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"KeyMap::listFirstByRef");
  EXPECT_EQ(walker.listNext().code, 3116);

  // A key map that read another row before holds nothing of it where the
  // next row's order number is NULL.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"KeyMap") + L" SET orderNo = NULL WHERE zelid = '" +
                   first->getId().toString() + L"'")
                  .ok());
  KeyMap reused;
  DIRId before = second->getId();
  ASSERT_TRUE(reused.retrieveId(before).ok());
  // Makes sure there is a value to be left over; without it the 0 expected below would prove
  // nothing.
  ASSERT_EQ(reused.getOrderNo(), 2);
  DIRId id = first->getId();
  ASSERT_TRUE(reused.retrieveId(id).ok());
  EXPECT_EQ(reused.getOrderNo(), 0);
  EXPECT_TRUE(reused.isStored());
}

// With its relations a key map takes its long description along, so a key
// map given the id later does not read it as its own; a row that reads with
// a warning (a value cut to its buffer) goes all the same.
TEST_P(KeyMapDb, DestroyTakesTheLongDescriptionAndARowReadWithAWarning) {
  struct Case {
    const char* what;
    bool overlongName;
  } cases[] = {{"plain row", false}, {"row read with a warning", true}};
  // Before any key map is read: a statement prepared earlier would not
  // take the column's new type.
  ZEL_ASSERT_OK(allowOverlongValues(L"KeyMap", L"name"));
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  auto a = makeColumn(*dr, L"A", L"INTEGER", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto km = std::make_unique<KeyMap>();
    // Set before create, because create writes the long description together with the row.
    km->longDescription.setValue(L"pairs A with its key");
    ZEL_ASSERT_OK(km->create(1));
    ZEL_ASSERT_OK(km->setPrimaryKeyAttribute(a.get()));
    const KXSTRING id = km->getId().toString();
    if (c.overlongName) {
      // Written by SQL into this row alone, after the column was widened: 120 characters are more
      // than the read buffer for the name holds.
      ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"KeyMap") + L" SET name = '" +
                         KXSTRING(120, L'k') + L"' WHERE zelid = '" + id + L"'"));
      KeyMap probe;
      DIRId probeId = km->getId();
      ASSERT_FALSE(probe.retrieveId(probeId).ok());  // the warning of the cut name
      // A missing row also makes retrieveId fail, but leaves the object unstored. Both checks
      // together show that the row was read with a warning.
      ASSERT_TRUE(probe.isStored());
    }
    const KXSTRING ofMap = L" WHERE zelid = '" + id + L"'";
    ASSERT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"ZELSTRINGS") + ofMap +
                       L" AND name = 'KMAPDesc'"),
              1);

    // Ids are counted per table: the rows of the key map's own relations.
    const KXSTRING relations =
        L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" WHERE source_zelid = '" + id +
        L"' AND relation_name IN ('KeyMap_TO_PrimaryKey', 'KeyMap_TO_ForeignKey', "
        L"'Attr_TO_PKeyMap_Rel', 'Attr_TO_FKeyMap_Rel')";
    ASSERT_EQ(queryInt(relations), 1);

    DIRId doomed = km->getId();
    // Must succeed in both cases: taking the warning of the cut name for a failed read would leave
    // the row and its texts behind.
    ZEL_ASSERT_OK(KeyMap::destroyId(doomed, 1));
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"KeyMap") + ofMap), 0);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"ZELSTRINGS") + ofMap +
                       L" AND name = 'KMAPDesc'"),
              0);
    EXPECT_EQ(queryInt(relations), 0);
  }
}

TEST_P(KeyMapDb, DestroyWithAndWithoutRelations) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  auto a = makeColumn(*dr, L"A", L"INTEGER", 1);
  PrimaryKey pk;
  ASSERT_TRUE(dr->createPrimaryKey(&pk).ok());
  auto km = storedMap(1);
  ASSERT_TRUE(km->setPrimaryKeyAttribute(a.get()).ok());
  ASSERT_TRUE(pk.insertKeyMap(km.get()).ok());

  DIRId none;
  none.setValue("0999999999");
  // With relations to remove, an unknown id is an error; with 0 the same id counts as done.
  KXRC rc = KeyMap::destroyId(none, 1);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_NE(rc.context.find(L"KeyMap::destroyId"), KXSTRING::npos);
  EXPECT_TRUE(KeyMap::destroyId(none, 0).ok());

  DIRId id = km->getId();
  // Ids are counted per table: the rows of the key map's own relations.
  KXSTRING rows = L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" WHERE source_zelid = '" +
                  id.toString() +
                  L"' AND relation_name IN ('KeyMap_TO_PrimaryKey', 'KeyMap_TO_ForeignKey', "
                  L"'Attr_TO_PKeyMap_Rel', 'Attr_TO_FKeyMap_Rel')";
  // One row comes from setPrimaryKeyAttribute, the other from insertKeyMap, which also stores the
  // key map as the source.
  EXPECT_EQ(queryInt(rows), 2);
  ASSERT_TRUE(KeyMap::destroyId(id, 1).ok());
  EXPECT_EQ(queryInt(rows), 0);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"KeyMap")), 0);

  // Without the relations only the row goes.
  auto other = storedMap(2);
  ASSERT_TRUE(other->setPrimaryKeyAttribute(a.get()).ok());
  DIRId otherId = other->getId();
  ASSERT_TRUE(KeyMap::destroyId(otherId, 0).ok());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"KeyMap")), 0);
  // The link to column A stays behind without its key map, so a caller passing 0 has to deal with
  // the relations itself.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                     L" WHERE source_zelid = '" + otherId.toString() + L"'"),
            1);
}

ZEL_DB_TEST_SUITE(KeyMapDb);

}  // namespace
