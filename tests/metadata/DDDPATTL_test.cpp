// Attribute links: the checks before the insert, the operator expression's
// limit, the row with its three texts, the two columns and the step they
// are related to, and deletion with what hangs on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SourcesFixture.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPSTAR.h"

namespace {

using srctest::SourcesTest;
using LinkType = AttributeLink::attLinkType;

// Puts the fields of a record on one line, so that a failed expectation shows the whole error and
// not just the value that differed.
std::string show(const KXRC& rc) {
  return std::to_string(rc.code) + " " + kx::toUtf8(rc.source) + " " + kx::toUtf8(rc.method) +
         " [" + kx::toUtf8(rc.tokens[0]) + "|" + kx::toUtf8(rc.tokens[1]) + "] " +
         kx::toUtf8(rc.nativeText) + " / " + kx::toUtf8(rc.context);
}

// Compares everything that identifies an error of this class. Tokens left out by the caller must
// be empty, not merely ignored; the context is not compared, so tests that care about it check it
// themselves.
void expectRecord(const KXRC& rc, int32_t code, const wchar_t* method, const KXSTRING& t1 = {},
                  const KXSTRING& t2 = {}) {
  EXPECT_EQ(rc.code, code) << show(rc);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata) << show(rc);
  EXPECT_EQ(rc.source, L"DDDPATTL") << show(rc);
  EXPECT_EQ(rc.method, method) << show(rc);
  EXPECT_EQ(rc.tokens[0], t1) << show(rc);
  EXPECT_EQ(rc.tokens[1], t2) << show(rc);
}

TEST(AttributeLinkObject, NewLinkAndItsCollections) {
  AttributeLink l;
  EXPECT_EQ(l.getObjectType(), DIRBase::AttributeLinkType);
  EXPECT_EQ(l.longDescription.name, L"ALLDesc");
  EXPECT_EQ(l.getLinkType(), AttributeLink::NotSet);
  EXPECT_EQ(l.getUseANDSep(), 1);
  EXPECT_EQ(l.getOrderNo(), 0);
  EXPECT_EQ(l.getOperatorExpValue(), L"");
  EXPECT_FALSE(l.isStored());
  // Seen from the link, all four relations run forward and lead to one partner at most: a step, a
  // star schema and two separate columns.
  const struct {
    AttributeLink::Collection c;
    const wchar_t* name;
    DIRBase::objectType partner;
  } colls[] = {
      {AttributeLink::BVToAttLink, L"BV_TO_AttLink_Rel", DIRBase::BusinessViewType},
      {AttributeLink::StarSchemaToAttLink, L"StarSchema_TO_AttLnk", DIRBase::StarSchemaType},
      {AttributeLink::AttLink1ToAttr, L"AttLink1_TO_Attr_Rel", DIRBase::AttributeType},
      {AttributeLink::AttLink2ToAttr, L"AttLink2_TO_Attr_Rel", DIRBase::AttributeType}};
  for (const auto& e : colls) {
    SCOPED_TRACE(kx::toUtf8(e.name));
    EXPECT_EQ(l.collection(e.c)->getName(), e.name);
    EXPECT_FALSE(l.collection(e.c)->isReverse());
    EXPECT_TRUE(l.collection(e.c)->isToOne());
    EXPECT_EQ(l.collection(e.c)->getPartnerType(), e.partner);
  }

  // The name is given so that the records below can be told by their second token.
  ASSERT_TRUE(l.setName(L"L").ok());
  KXRC rc;
  // An object that is not stored cannot have relations, so the getter answers null together with
  // error 3104.
  EXPECT_EQ(l.getBusinessView(rc), nullptr);
  expectRecord(rc, 3104, L"AttributeLink::getBusinessView", L"AttributeLink", L"L");
  // The null column is not what is reported: the check for a stored link comes first. On a stored
  // link the same argument yields 3106.
  expectRecord(l.setAttribute1(nullptr), 3104, L"AttributeLink::setAttribute1", L"AttributeLink",
               L"L");
  expectRecord(l.setAttribute2(nullptr), 3104, L"AttributeLink::setAttribute2", L"AttributeLink",
               L"L");
}

// The operator expression is a column of 10 bytes: its UTF-8 form must fit.
TEST(AttributeLinkObject, OperatorExpressionLimit) {
  struct Case {
    KXSTRING value;
    bool accepted;
  };
  // The sign with code 2260 takes three bytes in UTF-8: three of them make 9 bytes and fit into
  // 10, four make 12 and do not, although they are just four characters.
  const Case cases[] = {{KXSTRING(10, L'='), true},
                        {KXSTRING(11, L'='), false},
                        {KXSTRING(3, L'\u2260'), true},   // 9 bytes
                        {KXSTRING(4, L'\u2260'), false}};              // 12 bytes
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.value));
    AttributeLink l;
    // A known value goes in first, to show that a refused expression leaves the old one in place.
    // The AgentSite setters behave differently and empty their field.
    ASSERT_TRUE(l.setOperatorExp(L"<").ok());
    KXRC rc = l.setOperatorExp(c.value);
    if (c.accepted) {
      EXPECT_TRUE(rc.ok()) << show(rc);
      EXPECT_EQ(l.getOperatorExp(), c.value);
    } else {
      expectRecord(rc, 3110, L"AttributeLink::setOperatorExp", L"OperatorExp", L"AttributeLink");
      EXPECT_EQ(l.getOperatorExp(), L"<");
    }
  }
}

TEST(AttributeLinkObject, ChecksBeforeTheInsert) {
  struct Case {
    int type;
    const wchar_t* operatorExp;
    bool passes;
  };
  // Type 3 is refused even with an operator. Type 0 is refused only while its operator is empty.
  // The remaining types pass without one, including 7, which has no type text of its own.
  const Case cases[] = {{3, L"=", false}, {0, L"", false}, {0, L"=", true},  {1, L"", true},
                        {2, L"", true},   {4, L"", true},  {5, L"", true},   {7, L"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    AttributeLink l;
    l.setLinkType(static_cast<LinkType>(c.type));
    ASSERT_TRUE(l.setOperatorExp(c.operatorExp).ok());
    KXRC rc = l.verify_attributes();
    if (c.passes) {
      EXPECT_TRUE(rc.ok()) << show(rc);
    } else {
      expectRecord(rc, 3113, L"AttributeLink::verify_attributes");
    }
  }
}

class AttributeLinkDb : public SourcesTest {
 protected:
  void SetUp() override {
    SourcesTest::SetUp();
    // A fatal failure in the base class ends only its own SetUp, not this one, so it is checked
    // here before objects are made on a fixture that is not ready.
    if (HasFatalFailure()) return;
    ir = makeIR(L"SRC", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
    // Two tables with a column of the same name, as a join needs them; the third column serves as
    // a target that differs from both.
    orders = makeTable(*ir, L"S", L"ORDERS");
    items = makeTable(*ir, L"S", L"ITEMS");
    orderKey = makeColumn(*orders, L"ORDER_ID", L"NUMBER", 1);
    itemOrder = makeColumn(*items, L"ORDER_ID", L"NUMBER", 1);
    itemKey = makeColumn(*items, L"ITEM_ID", L"NUMBER", 2);
  }
  void TearDown() override {
    // The objects are released in the reverse order of their making, and before the base class
    // takes its part of the fixture down.
    itemKey.reset();
    itemOrder.reset();
    orderKey.reset();
    items.reset();
    orders.reset();
    ir.reset();
    SourcesTest::TearDown();
  }

  // An empty condition counts the whole table.
  long long count(const KXSTRING& word, const KXSTRING& where = KXSTRING()) {
    return queryInt(L"SELECT count(*) FROM " + table(word) +
                    (where.empty() ? L"" : L" WHERE " + where));
  }
  // The default type Join is accepted only with an operator, hence the equals sign. A failure is
  // recorded, but the link is returned all the same.
  std::unique_ptr<AttributeLink> storedLink(const KXSTRING& name,
                                            LinkType type = AttributeLink::Join) {
    auto l = std::make_unique<AttributeLink>();
    EXPECT_TRUE(l->setName(name).ok());
    l->setLinkType(type);
    EXPECT_TRUE(l->setOperatorExp(L"=").ok());
    KXRC rc = l->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return l;
  }

  std::unique_ptr<InformationResource> ir;
  std::unique_ptr<DataResource> orders, items;
  std::unique_ptr<Attribute> orderKey, itemOrder, itemKey;
};

TEST_P(AttributeLinkDb, StoredWithItsTextsAndReadBack) {
  struct Case {
    LinkType type;
    const wchar_t* text;  // in column Type
    LinkType readBack;
  };
  // The type is stored as text and translated back on reading. Number 7 has no text: it is written
  // as an empty string and comes back as -1, not as 7.
  const Case cases[] = {
      {AttributeLink::Join, L"JOIN", AttributeLink::Join},
      {AttributeLink::FreeExpression, L"FREE EXPRESSION", AttributeLink::FreeExpression},
      {AttributeLink::FreeExpressionHaving, L"FREE EXPRESSION HAVING",
       AttributeLink::FreeExpressionHaving},
      {AttributeLink::Expression, L"EXPRESSION", AttributeLink::Expression},
      {AttributeLink::ExpressionHaving, L"EXPRESSION HAVING", AttributeLink::ExpressionHaving},
      {static_cast<LinkType>(7), L"", static_cast<LinkType>(-1)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.text));
    AttributeLink l;
    ZEL_ASSERT_OK(l.setName(L"LINK" + kx::toWString(++n)));
    l.setLinkType(c.type);
    ZEL_ASSERT_OK(l.setOperatorExp(L"="));
    // Five characters more than a long text holds. The surplus is cut without an error, so
    // maxChars characters come back further down.
    l.setRowExpression(KXSTRING(DIRString::maxChars + 5, L'r'));
    l.setLiteral1(L"'A'");
    // The first link alone gets a second literal. A text that was not set writes no row, which
    // gives 3 rows for the first link (row expression and two literals) and 2 for each later one.
    if (n == 1) l.setLiteral2(L"'B'");
    ZEL_ASSERT_OK(l.create(1));
    EXPECT_TRUE(l.isStored());
    DIRId id = l.getId();
    const KXSTRING ofLink = L"zelid = '" + id.toString() + L"'";
    EXPECT_EQ(count(L"attributelink", ofLink + L" AND Type = '" + c.text + L"'"), 1);
    EXPECT_EQ(count(L"ZELSTRINGS", ofLink), n == 1 ? 3 : 2);

    AttributeLink back;
    ZEL_ASSERT_OK(back.retrieveId(id));
    EXPECT_TRUE(back.isStored());
    EXPECT_EQ(back.getLinkType(), c.readBack);
    EXPECT_EQ(back.getOperatorExp(), L"=");
    // What no setter changes comes back as a new link wrote it.
    EXPECT_EQ(back.getOperatorExpValue(), L"");
    EXPECT_EQ(back.getUseANDSep(), 1);
    EXPECT_EQ(back.getOrderNo(), 0);
    KXRC rc;
    EXPECT_EQ(back.getRowExpression(rc), KXSTRING(DIRString::maxChars, L'r'));
    EXPECT_EQ(back.getLiteral1(rc), L"'A'");
    EXPECT_EQ(back.getLiteral2(rc), n == 1 ? L"'B'" : L"");
    ZEL_EXPECT_OK(rc);
  }

  // An incomplete link is refused before anything is written.
  for (LinkType type : {AttributeLink::NotSet, AttributeLink::Join}) {
    AttributeLink incomplete;
    ZEL_ASSERT_OK(incomplete.setName(L"INCOMPLETE"));
    incomplete.setLinkType(type);
    KXRC rc = incomplete.create(1);
    expectRecord(rc, 3113, L"AttributeLink::verify_attributes");
    EXPECT_EQ(rc.context, L"AttributeLink::create");
    EXPECT_FALSE(incomplete.isStored());
  }
  EXPECT_EQ(count(L"attributelink", L"name = 'INCOMPLETE'"), 0);

  auto first = storedLink(L"FIRST");
  AttributeLink twin;
  ZEL_ASSERT_OK(twin.setName(L"TWIN"));
  twin.setLinkType(AttributeLink::FreeExpression);
  // The names differ, so the clash comes from the id alone. Passing 0 to create keeps the id set
  // here, whereas the links stored with 1 above were given none beforehand.
  twin.setId(first->getId());
  expectRecord(twin.create(0), 3105, L"AttributeLink::create", L"AttributeLink", L"TWIN");
  EXPECT_FALSE(twin.isStored());

  DIRId none;
  none.setValue("0999999999");
  // The object read into was a stored link; after the failed read it no longer counts as stored.
  // The first token is expected in exactly this spelling.
  KXRC rc = first->retrieveId(none);
  expectRecord(rc, 3142, L"AttributeLink::retrieveId", L"AttrubuteLink", L"0999999999");
  EXPECT_FALSE(first->isStored());
}

TEST_P(AttributeLinkDb, TwoColumnsAndTheStep) {
  auto link = storedLink(L"L");
  const DIRId id = link->getId();
  // Condition for one exact link row, with both ends given.
  auto rowOf = [&](const wchar_t* relation, const DIRId& target) {
    return L"relation_name = '" + KXSTRING(relation) + L"' AND source_zelid = '" + id.toString() +
           L"' AND target_zelid = '" + target.toString() + L"'";
  };
  // Condition for the rows of a relation whatever their target, needed to see that an old column
  // is really gone and not just joined by the new one.
  auto rowsOf = [&](const wchar_t* relation) {
    return L"relation_name = '" + KXSTRING(relation) + L"' AND source_zelid = '" + id.toString() +
           L"'";
  };

  // Without a step the link takes its columns; a new one replaces the old.
  KXRC rc;
  // For a stored link a missing step is a normal answer: null with a good return code, unlike the
  // 3104 of a link not yet stored.
  EXPECT_EQ(link->getBusinessView(rc), nullptr);
  ZEL_EXPECT_OK(rc);
  ZEL_ASSERT_OK(link->setAttribute1(itemKey.get()));
  // Takes the place of the column set one line earlier. One row is left in total, and it points to
  // orderKey.
  ZEL_ASSERT_OK(link->setAttribute1(orderKey.get()));
  ZEL_ASSERT_OK(link->setAttribute2(itemOrder.get()));
  EXPECT_EQ(count(L"RELATIONSHIP", rowsOf(L"AttLink1_TO_Attr_Rel")), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"AttLink1_TO_Attr_Rel", orderKey->getId())), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"AttLink2_TO_Attr_Rel", itemOrder->getId())), 1);
  // The same column again leaves the one row as it is.
  rc = link->setAttribute1(orderKey.get());
  // Both outcomes are accepted, success or 3102, since what matters is that the row is neither
  // doubled nor lost.
  EXPECT_TRUE(rc.ok() || rc.code == 3102) << show(rc);
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"AttLink1_TO_Attr_Rel", orderKey->getId())), 1);
  expectRecord(link->setAttribute2(nullptr), 3106, L"AttributeLink::setAttribute2",
               L"AttributeLink", L"setAttribute2");

  // Once its step is in production the link keeps its columns.
  DIRId stepId = insertStep(L"STEP", BusinessView::Production);
  BusinessView owner;
  ZEL_ASSERT_OK(owner.retrieveId(stepId));
  // The relation is added from the step's side, yet the row must have the link as its source, as
  // the condition in rowOf demands.
  ZEL_ASSERT_OK(owner.collection(BusinessView::BVToAttLink)->addDB(link.get(), 0));
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"BV_TO_AttLink_Rel", stepId)), 1);
  BusinessView* step = link->getBusinessView(rc);
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->getId(), stepId);
  // The column offered differs from both present ones, so a write that slipped through in spite of
  // 3705 would change the rows counted below.
  expectRecord(link->setAttribute1(itemKey.get()), 3705, L"AttributeLink::setAttribute1");
  expectRecord(link->setAttribute2(itemKey.get()), 3705, L"AttributeLink::setAttribute2");
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"AttLink1_TO_Attr_Rel", orderKey->getId())), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"AttLink2_TO_Attr_Rel", itemOrder->getId())), 1);

  // The link is found through its step (the object factory loads it).
  BusinessView again;
  // A fresh step object is used, so that its collection has to fetch the link from the database.
  ZEL_ASSERT_OK(again.retrieveId(stepId));
  auto* loaded =
      dynamic_cast<AttributeLink*>(again.collection(BusinessView::BVToAttLink)->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->getName(), L"L");
  EXPECT_EQ(loaded->getLinkType(), AttributeLink::Join);
}

TEST_P(AttributeLinkDb, DestroyTakesWhatHangsOnIt) {
  AttributeLink link;
  ZEL_ASSERT_OK(link.setName(L"DOOMED"));
  link.setLinkType(AttributeLink::Expression);
  link.setRowExpression(L"A.X = B.X");
  link.setLiteral1(L"1");
  link.setLiteral2(L"2");
  link.longDescription.setValue(L"how the two tables meet");
  ZEL_ASSERT_OK(link.create(1));
  ZEL_ASSERT_OK(link.setAttribute1(orderKey.get()));
  ZEL_ASSERT_OK(link.setAttribute2(itemOrder.get()));
  DIRId id = link.getId();
  DIRId stepId = insertStep(L"STEP", BusinessView::Development);
  // The link is the source of this relation, so its id comes first and the step's second.
  relate(L"BV_TO_AttLink_Rel", id, stepId);
  const KXSTRING ofLink = L"zelid = '" + id.toString() + L"'";
  // Four texts hang on the link: the row expression, two literals and the long description.
  ASSERT_EQ(count(L"ZELSTRINGS", ofLink), 4);

  ZEL_ASSERT_OK(AttributeLink::destroyId(id, 1));
  EXPECT_EQ(count(L"attributelink"), 0);
  // Ids are counted per table: the rows of the link's own relations.
  EXPECT_EQ(count(L"RELATIONSHIP", L"source_zelid = '" + id.toString() +
                                       L"' AND relation_name IN ('BV_TO_AttLink_Rel', "
                                       L"'StarSchema_TO_AttLnk', 'AttLink1_TO_Attr_Rel', "
                                       L"'AttLink2_TO_Attr_Rel')"),
            0);
  EXPECT_EQ(count(L"ZELSTRINGS", ofLink), 0);

  // A link stored later under the same id finds no texts of the old one.
  AttributeLink heir;
  ZEL_ASSERT_OK(heir.setName(L"HEIR"));
  heir.setLinkType(AttributeLink::Expression);
  // Ids can be used again. Texts left by the first link would now show up as those of the new one,
  // which is why the deletion has to remove them.
  heir.setId(id);
  ZEL_ASSERT_OK(heir.create(0));
  AttributeLink read;
  ZEL_ASSERT_OK(read.retrieveId(id));
  KXRC rc;
  EXPECT_EQ(read.getRowExpression(rc), L"");
  EXPECT_EQ(read.getLiteral1(rc), L"");
  EXPECT_EQ(read.getLiteral2(rc), L"");
  EXPECT_EQ(read.longDescription.getValue(rc), L"");
  ZEL_EXPECT_OK(rc);

  ZEL_ASSERT_OK(AttributeLink::destroyId(id, 1));
  // Here the row is read first even when the relations are to stay, so a missing link is an error
  // with 0 as well; BVAlias::destroyId accepts that case. The record comes from retrieveId and
  // destroyId appears only as context.
  rc = AttributeLink::destroyId(id, 0);
  expectRecord(rc, 3142, L"AttributeLink::retrieveId", L"AttrubuteLink", id.toString());
  EXPECT_EQ(rc.context, L"AttributeLink::destroyId");
}

TEST_P(AttributeLinkDb, LinksOfAStarSchemaByUpdateTimeWithTheirColumns) {
  AttributeLink unstored;
  ASSERT_TRUE(unstored.setName(L"NEW").ok());
  KXRC rc;
  // Without a stored row there is no column to look for, so both getters answer null with 3104
  // instead of a good code.
  EXPECT_EQ(unstored.getAttribute1(rc), nullptr);
  expectRecord(rc, 3104, L"AttributeLink::getAttribute1", L"AttributeLink", L"NEW");
  EXPECT_EQ(unstored.getAttribute2(rc), nullptr);
  expectRecord(rc, 3104, L"AttributeLink::getAttribute2", L"AttributeLink", L"NEW");

  StarSchema star;
  ZEL_ASSERT_OK(star.setName(L"STAR"));
  ZEL_ASSERT_OK(star.create(1));
  // Made in another order than their times, so neither id nor name order
  // passes for time order. Only X has a first column, only Z a second.
  struct Made {
    const wchar_t* name;
    const wchar_t* time;
  };
  // The order of making is Z, X, Y and the order of times X, Y, Z, so a list sorted by id would
  // yield ZXY and fail.
  for (const Made& m : {Made{L"Z", L"2003-01-01 00:00:00"}, Made{L"X", L"2001-01-01 00:00:00"},
                        Made{L"Y", L"2002-01-01 00:00:00"}}) {
    auto link = storedLink(m.name);
    ZEL_ASSERT_OK(star.addAttributeLink(link.get()));
    // The comparison goes through a wstring because two plain wchar_t pointers would be compared
    // by address, not by text.
    if (m.name == std::wstring(L"X")) ZEL_ASSERT_OK(link->setAttribute1(orderKey.get()));
    if (m.name == std::wstring(L"Z")) ZEL_ASSERT_OK(link->setAttribute2(itemKey.get()));
    // The time is set by SQL as the last step for each link, after the calls that write to it, so
    // that none of them can replace it.
    ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"attributelink") + L" SET update_ts = '" + m.time +
                       L"' WHERE zelid = '" + link->getId().toString() + L"'"));
  }
  // Belongs to no star schema and must stay out of the list, or its name would appear in the
  // collected order.
  auto outside = storedLink(L"OUTSIDE");

  AttributeLink l;
  std::string order;
  // The list is opened by the first call and moved on by listNext until a call fails; running off
  // the end is reported as 3142, checked after the loop.
  for (rc = l.listFirstStarSchema(&star); rc.ok(); rc = l.listNext()) {
    order += kx::toUtf8(l.getName());
    KXRC rc1, rc2;
    // Both columns are fetched while the list is open, which must not disturb it. They must also
    // belong to the current row: after X, which has a first column, Y has to answer null for both.
    Attribute* first = l.getAttribute1(rc1);
    Attribute* second = l.getAttribute2(rc2);
    ZEL_EXPECT_OK(rc1);
    ZEL_EXPECT_OK(rc2);
    EXPECT_EQ(first != nullptr, l.getName() == L"X") << kx::toUtf8(l.getName());
    EXPECT_EQ(second != nullptr, l.getName() == L"Z") << kx::toUtf8(l.getName());
    if (first != nullptr) {
      EXPECT_EQ(first->getId(), orderKey->getId());
    }
    if (second != nullptr) {
      EXPECT_EQ(second->getId(), itemKey->getId());
    }
    // A call without a star schema leaves the open list as it is.
    if (l.getName() == L"X") {
      expectRecord(l.listFirstStarSchema(nullptr), 3104, L"AttributeLink::listFirstStarSchema");
    }
  }
  EXPECT_EQ(rc.code, 3142) << show(rc);
  EXPECT_EQ(order, "XYZ");
  // The end of the list has closed it, so a further step is a different error, 3116, and not
  // another 3142.
  EXPECT_EQ(l.listNext().code, 3116);

  StarSchema bare;
  ZEL_ASSERT_OK(bare.setName(L"BARE"));
  ZEL_ASSERT_OK(bare.create(1));
  // A star schema without links fails on the very first call. The second token is Z, because the
  // object still carries the name of the last row it read.
  expectRecord(l.listFirstStarSchema(&bare), 3142, L"AttributeLink::listFirstStarSchema",
               L"AttributeLink", L"Z");
}

ZEL_DB_TEST_SUITE(AttributeLinkDb);

}  // namespace
