// Star schemas: their row, graphics, tables and attribute links.
#include <gtest/gtest.h>

#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPSTAR.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

// Runs without a database. StarSchema_TO_IR is the only to-one collection here and
// StarSchema_TO_AttLnk the only reversed one, which means that the attribute link, not the star
// schema, is the source of those rows.
TEST(StarSchemaObject, Collections) {
  StarSchema s;
  EXPECT_EQ(s.getObjectType(), DIRBase::StarSchemaType);
  EXPECT_EQ(s.longDescription.name, L"StarSchemaDesc");
  EXPECT_EQ(s.graphicsData.name, L"graphicsData");
  struct Coll {
    RelationCollectionBase* c;
    const wchar_t* name;
    KXBOOL reverse;
    DIRBase::objectType partner;
    KXBOOL single;
  } colls[] = {
      {s.StarSchema_TO_IR.get(), L"StarSchema_TO_IR", 0, DIRBase::InformationResourceType, 1},
      {s.StarSchema_TO_DR.get(), L"StarSchema_TO_DR", 0, DIRBase::DataResourceType, 0},
      {s.StarSchema_TO_AttLnk.get(), L"StarSchema_TO_AttLnk", 1, DIRBase::AttributeLinkType, 0}};
  for (const Coll& c : colls) {
    SCOPED_TRACE(u8(c.name));
    EXPECT_EQ(c.c->getName(), c.name);
    EXPECT_EQ(c.c->isReverse(), c.reverse);
    EXPECT_EQ(c.c->getPartnerType(), c.partner);
    EXPECT_EQ(c.c->isToOne(), c.single);
  }
}

// Adds nothing to the base fixture, but TEST_P and the instantiation at the end need a class of
// this name.
class StarSchemaTest : public StepGroupsTest {};

TEST_P(StarSchemaTest, StoredShape) {
  checkStoredShape<StarSchema>(L"StarSchema", L"StarSchema::retrieveId");
}

// The name may take 110 bytes, reached here with 108 plain letters and one letter of two bytes.
// That is only 109 characters, so the limit is shown to count bytes.
TEST_P(StarSchemaTest, HostDatabaseNameAndGraphics) {
  StarSchema s;
  ASSERT_TRUE(s.setName(L"STAR").ok());
  const KXSTRING host = KXSTRING(108, L'h') + L"\u00e9";  // 110 bytes
  ZEL_ASSERT_OK(s.setHostDatabaseName(host));
  expectTooLong(s.setHostDatabaseName(host + L"x"), L"DDDPSTAR", L"", L"hostDatabaseName",
                L"StarSchema", L"STAR", host + L"x");
  // The refused longer name must not have replaced the one that was accepted.
  EXPECT_EQ(s.getHostDatabaseName(), host);
  // Graphics never set write nothing.
  ZEL_ASSERT_OK(s.create(1));
  EXPECT_EQ(count(L"BINARYDATA"), 0);

  StarSchema read;
  DIRId id = s.getId();
  ZEL_ASSERT_OK(read.retrieveId(id));
  EXPECT_EQ(read.getHostDatabaseName(), host);
  const char bytes[] = {1, 2, 3};
  // The block is kept outside the schema's own row, in BINARYDATA under the schema's id and the
  // field's name. The update has to write both places.
  read.graphicsData.setData(3, bytes);
  ZEL_ASSERT_OK(read.update());
  EXPECT_EQ(count(L"BINARYDATA", L"name = 'graphicsData' AND zelid = '" + id.toString() + L"'"),
            1);

  // A row read again leaves the block unread and unmodified: update keeps it.
  ZEL_ASSERT_OK(read.retrieve(L"STAR"));
  EXPECT_EQ(read.graphicsData.getHeldLength(), 0);
  EXPECT_FALSE(read.graphicsData.isModified());
  // Nothing is held in memory for the block now, so an update that wrote it regardless would lose
  // the three bytes stored before.
  ZEL_ASSERT_OK(read.update());
  EXPECT_EQ(count(L"BINARYDATA"), 1);
}

TEST_P(StarSchemaTest, TablesAndLinks) {
  auto orders = makeTable(L"ORDERS");
  StarSchema fresh;
  ASSERT_TRUE(fresh.setName(L"NEW").ok());
  // The table is stored and the schema is not, so the error must name the schema. The expected
  // method text begins with a blank.
  expectError(fresh.addDataResource(orders.get()), 3104, L"DDDPSTAR",
              L" StarSchema::addDataResource", L"StarSchema", L"NEW");
  AttributeLink link;
  link.setLinkType(AttributeLink::FreeExpression);
  ZEL_ASSERT_OK(link.create(1));
  expectError(fresh.addAttributeLink(&link), 3104, L"DDDPSTAR",
              L" StarSchema::addAttributeLink", L"StarSchema", L"NEW");
  EXPECT_EQ(links(L"StarSchema_TO_DR") + links(L"StarSchema_TO_AttLnk"), 0);

  // A table may stand in several star schemas, once in each.
  auto first = made<StarSchema>(L"FIRST");
  auto second = made<StarSchema>(L"SECOND");
  ZEL_ASSERT_OK(first->addDataResource(orders.get()));
  ZEL_ASSERT_OK(second->addDataResource(orders.get()));
  // The same schema and table a second time is a duplicate, while the link from the other schema
  // is not, since its source differs.
  EXPECT_EQ(first->addDataResource(orders.get()).code, 3102);
  EXPECT_EQ(links(L"StarSchema_TO_DR"), 2);
  EXPECT_EQ(links(L"StarSchema_TO_DR", first->getId(), orders->getId()), 1);

  // An attribute link stands in one star schema: it moves.
  ZEL_ASSERT_OK(first->addAttributeLink(&link));
  ZEL_ASSERT_OK(second->addAttributeLink(&link));
  // If the second add left the first link in place, the total would be 2.
  EXPECT_EQ(links(L"StarSchema_TO_AttLnk"), 1);
  EXPECT_EQ(links(L"StarSchema_TO_AttLnk", link.getId(), second->getId()), 1);
  // Adding the link to the schema it already stands in is not a move but a duplicate.
  EXPECT_EQ(second->addAttributeLink(&link).code, 3102);

  // The factory gives the star schemas of a table.
  DataResource reread;
  DIRId tid = orders->getId();
  ZEL_ASSERT_OK(reread.retrieveId(tid));
  // The table is the target of these rows, so the relation is read here from its far end.
  RelationCollectionBase* stars = reread.getCollection(L"StarSchema_TO_DR", 1);
  ASSERT_NE(stars, nullptr);
  KXRC rc;
  // Both schemas hold this table and the test does not say which comes first, so only the type and
  // the stored mark are checked.
  auto* star = dynamic_cast<StarSchema*>(stars->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(star, nullptr);
  EXPECT_TRUE(star->isStored());
}

ZEL_DB_TEST_SUITE(StarSchemaTest);

}  // namespace
