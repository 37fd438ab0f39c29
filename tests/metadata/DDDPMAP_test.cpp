// Column maps: their type and its text, the transformation name's limit,
// the row with its expression, the columns and correlation they are
// related to, loading through the step, and deletion with what hangs on it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SourcesFixture.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"

namespace {

using srctest::SourcesTest;

// Puts a record on one line for failure messages, as code, source, method, [token 0|token 1],
// native text and context. The wide strings are turned into UTF-8 so that they can be printed
// through a std::string.
std::string showMap(const KXRC& rc) {
  return std::to_string(rc.code) + " " + kx::toUtf8(rc.source) + " " + kx::toUtf8(rc.method) +
         " [" + kx::toUtf8(rc.tokens[0]) + "|" + kx::toUtf8(rc.tokens[1]) + "] " +
         kx::toUtf8(rc.nativeText) + " / " + kx::toUtf8(rc.context);
}

// Compares a metadata record with the expected one. A token left out at the call is expected to be
// empty, so a record with a surplus token fails too. The context and the tokens from the third on
// are not looked at; tests that care about them check them separately.
void expectMapRecord(const KXRC& rc, int32_t code, const wchar_t* method, const KXSTRING& t1 = {},
                  const KXSTRING& t2 = {}, const wchar_t* source = L"DDDPMAP") {
  EXPECT_EQ(rc.code, code) << showMap(rc);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata) << showMap(rc);
  EXPECT_EQ(rc.source, source) << showMap(rc);
  EXPECT_EQ(rc.method, method) << showMap(rc);
  EXPECT_EQ(rc.tokens[0], t1) << showMap(rc);
  EXPECT_EQ(rc.tokens[1], t2) << showMap(rc);
}

TEST(MapObject, NewMapAndItsCollections) {
  Map m;
  EXPECT_EQ(m.getObjectType(), DIRBase::MapType);
  EXPECT_EQ(m.longDescription.name, L"MAPLDesc");
  EXPECT_EQ(m.getTypeOfMap(), Map::None);
  EXPECT_FALSE(m.isStored());
  // Pairs each collection with the relation name written to the RELATIONSHIP table and the kind of
  // object at its other end. The SQL conditions further down rely on these names.
  const struct {
    Map::Collection c;
    const wchar_t* name;
    DIRBase::objectType partner;
  } colls[] = {{Map::BVToMap, L"BV_TO_Map", DIRBase::BusinessViewType},
               {Map::AttrToMapIn, L"Attr_TO_MapIn_Rel", DIRBase::AttributeType},
               {Map::AttrToMapOut, L"Attr_TO_MapOut_Rel", DIRBase::AttributeType},
               {Map::MapToCorrelation, L"MAP_TO_Correlation", DIRBase::DRCorrelationType}};
  for (const auto& e : colls) {
    SCOPED_TRACE(kx::toUtf8(e.name));
    EXPECT_EQ(m.collection(e.c)->getName(), e.name);
    EXPECT_FALSE(m.collection(e.c)->isReverse());
    EXPECT_TRUE(m.collection(e.c)->isToOne());
    EXPECT_EQ(m.collection(e.c)->getPartnerType(), e.partner);
  }

  // A map without a row takes no relations; a null column is not looked at.
  ASSERT_TRUE(m.setName(L"M").ok());
  expectMapRecord(m.setInputAttribute(nullptr), 3104, L"Map::setInputAttribute", L"Map", L"M");
  expectMapRecord(m.setOutputAttribute(nullptr), 3104, L"Map::setOutputAttribute", L"Map", L"M");
  DIRId any;
  // The state of the map is checked before the id: a lookup of the id would have answered 3142
  // from DDDPCORL, as it does for a stored map in ColumnsCorrelationAndStep.
  expectMapRecord(m.setCorrelationName(any), 3104, L"Map::setCorrelationName", L"Map", L"M");
}

TEST(MapObject, TypeTexts) {
  struct Case {
    int type;
    const wchar_t* text;
  };
  // Plain integers are used so that values without an enumerator, 7 and -1, can be passed; they
  // get the same text as None.
  for (const Case& c : {Case{0, L"Token"}, Case{1, L"Literal"}, Case{2, L"Attribute"},
                        Case{3, L"None"}, Case{7, L"None"}, Case{-1, L"None"}}) {
    EXPECT_EQ(Map::typeOfMapToString(static_cast<Map::MAPTYPEN>(c.type)), c.text) << c.type;
  }
  struct Back {
    const wchar_t* text;
    Map::MAPTYPEN type;
  };
  // The text must match exactly: a lower-case first letter or a trailing blank already gives None,
  // and no error is reported.
  for (const Back& b : {Back{L"Token", Map::Token}, Back{L"Literal", Map::Literal},
                        Back{L"Attribute", Map::AttributeMap}, Back{L"token", Map::None},
                        Back{L"Token ", Map::None}, Back{L"", Map::None}}) {
    EXPECT_EQ(Map::typeOfMapFromString(b.text), b.type) << kx::toUtf8(b.text);
  }
}

// The transformation name is a column of 80 bytes, the input column's
// create name one of 128: the UTF-8 form must fit.
TEST(MapObject, TransformationNameLimit) {
  struct Case {
    bool createName;
    KXSTRING value;
    bool accepted;
  };
  // The accented letter takes two bytes in UTF-8, so 40 of them fill the 80 bytes and 41 need 82;
  // for the create name 64 make 128 and 65 make 130. Counting characters instead would wrongly
  // accept 41 and 65.
  const Case cases[] = {{false, KXSTRING(80, L't'), true},       {false, KXSTRING(81, L't'), false},
                        {false, KXSTRING(40, L'\u00e9'), true}, {false, KXSTRING(41, L'\u00e9'), false},
                        {true, KXSTRING(128, L'c'), true},       {true, KXSTRING(129, L'c'), false},
                        {true, KXSTRING(64, L'\u00e9'), true},  {true, KXSTRING(65, L'\u00e9'), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.value));
    Map m;
    // Together with get, lets one body test both names; createName selects which pair of methods
    // is called.
    auto set = [&](const KXSTRING& v) {
      return c.createName ? m.setIAttrCRELName(v) : m.setTransName(v);
    };
    auto get = [&] { return c.createName ? m.getIAttrCRELName() : m.getTransName(); };
    // Gives the map a value to lose, so that a refused name can be shown to leave the earlier one
    // in place.
    ASSERT_TRUE(set(L"OLD").ok());
    KXRC rc = set(c.value);
    if (c.accepted) {
      EXPECT_TRUE(rc.ok()) << showMap(rc);
      EXPECT_EQ(get(), c.value);
    } else if (c.createName) {
      // The source of a length error is spelled DDDPMap, unlike the DDDPMAP of the other records,
      // so it is passed explicitly.
      expectMapRecord(rc, 3110, L"Map::setIAttrCRELName", L"iAttrCRELName", L"Map", L"DDDPMap");
      EXPECT_EQ(get(), L"OLD");
    } else {
      expectMapRecord(rc, 3110, L"Map::setTransName", L"transName", L"Map", L"DDDPMap");
      EXPECT_EQ(get(), L"OLD");
    }
    if (!c.accepted) {
      // The third token is the name of the map, which has none in this test, and the fourth shows
      // the start of the refused value.
      EXPECT_EQ(rc.tokens[2], L"(no name yet)");
      EXPECT_EQ(rc.tokens[3], kx::shownStart(c.value));
    }
  }
}

class MapDb : public SourcesTest {
 protected:
  // An empty condition counts the whole table; otherwise the text is appended after WHERE, so
  // callers pass it without that word.
  long long count(const KXSTRING& word, const KXSTRING& where = KXSTRING()) {
    return queryInt(L"SELECT count(*) FROM " + table(word) +
                    (where.empty() ? L"" : L" WHERE " + where));
  }
  // Matches a link by both of its ends, with the map as the source.
  KXSTRING rowOf(const wchar_t* relation, const DIRId& source, const DIRId& target) {
    return L"relation_name = '" + KXSTRING(relation) + L"' AND source_zelid = '" +
           source.toString() + L"' AND target_zelid = '" + target.toString() + L"'";
  }
  // Leaves the target open and so also counts a link that should have been replaced.
  KXSTRING rowsOf(const wchar_t* relation, const DIRId& source) {
    return L"relation_name = '" + KXSTRING(relation) + L"' AND source_zelid = '" +
           source.toString() + L"'";
  }
};

// A map of each type with its values, read back by id.
TEST_P(MapDb, EachTypeStoredAndReadBack) {
  struct Case {
    Map::MAPTYPEN type;
    const wchar_t* text;
    KXSTRING expression;
  };
  const Case cases[] = {{Map::Token, L"Token", L"CURRENT TIMESTAMP"},
                        {Map::Literal, L"Literal", L"'N/A'"},
                        {Map::AttributeMap, L"Attribute", L""},
                        // A type without a text passes the check and is stored as "None".
                        {static_cast<Map::MAPTYPEN>(7), L"None", L"X + 1"}};
  // Serves as both name suffix and sequence number: it is raised while the name is built, so the
  // first map is MAP1 with sequence number 1.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.text));
    Map m;
    ZEL_ASSERT_OK(m.setName(L"MAP" + kx::toWString(++n)));
    m.setTypeOfMap(c.type);
    m.setSeqNo(n);
    // Both flag values have the top bit set. 0x80000001 is 2147483649, above the largest signed
    // 32-bit number, so a signed conversion on the way to the row or back would show.
    m.setAttr1Flags(0xFFFFFFFFu);
    m.setAttr2Flags(0x80000001u);
    ZEL_ASSERT_OK(m.setTransName(L"TRANS"));
    ZEL_ASSERT_OK(m.setIAttrCRELName(KXSTRING(128, L'c')));
    // The setter is not called at all for an empty expression, which is what keeps create from
    // writing a text row.
    if (!c.expression.empty()) m.setExpression(c.expression);
    // The step is given by name only. No step called STEP is inserted in this test, so create does
    // not depend on one existing.
    ZEL_ASSERT_OK(m.create(L"STEP", 1));
    EXPECT_TRUE(m.isStored());
    DIRId id = m.getId();
    EXPECT_EQ(count(L"map", L"zelid = '" + id.toString() + L"' AND typeOfMap = '" + c.text + L"'"), 1);
    // Only a map with an expression writes one.
    EXPECT_EQ(count(L"ZELSTRINGS", L"zelid = '" + id.toString() + L"'"), c.expression.empty() ? 0 : 1);

    Map back;
    ZEL_ASSERT_OK(back.retrieveId(id));
    EXPECT_TRUE(back.isStored());
    // The row holds the type's text and not its number: 7 was written as None and can only come
    // back as that.
    EXPECT_EQ(back.getTypeOfMap(), c.type == 7 ? Map::None : c.type);
    EXPECT_EQ(back.getBVName(), L"STEP");
    EXPECT_EQ(back.getSeqNo(), n);
    EXPECT_EQ(back.getAttr1Flags(), 0xFFFFFFFFu);
    EXPECT_EQ(back.getAttr2Flags(), 0x80000001u);
    EXPECT_EQ(back.getTransName(), L"TRANS");
    EXPECT_EQ(back.getIAttrCRELName(), KXSTRING(128, L'c'));
    KXRC rc;
    // The text is fetched at this call, and errors are returned through rc. A map without a text
    // row yields an empty string and no error.
    EXPECT_EQ(back.getExpression(rc), c.expression);
    ZEL_EXPECT_OK(rc);
  }

  // A type that is never set is refused before anything is written, yet the
  // map holds the step's name.
  Map untyped;
  ZEL_ASSERT_OK(untyped.setName(L"UNTYPED"));
  KXRC rc = untyped.create(L"STEP2", 1);
  // The method names the check that refused the map, the context the call that ran it. Only None
  // is refused here; the undefined type 7 above was accepted.
  expectMapRecord(rc, 3117, L"Map::verify_attributes");
  EXPECT_EQ(rc.context, L"Map::create");
  EXPECT_FALSE(untyped.isStored());
  EXPECT_EQ(untyped.getBVName(), L"STEP2");
  EXPECT_EQ(count(L"map", L"name = 'UNTYPED'"), 0);

  // A second row under a taken id is a name conflict of maps.
  Map twin;
  ZEL_ASSERT_OK(twin.setName(L"TWIN"));
  twin.setTypeOfMap(Map::Token);
  Map first;
  ZEL_ASSERT_OK(first.setName(L"FIRST"));
  first.setTypeOfMap(Map::Literal);
  ZEL_ASSERT_OK(first.create(L"STEP", 1));
  // Taking over the id of a stored map and passing 0 to create, which keeps that id, forces the
  // collision. The record still names the map being written, TWIN, and not the row in the way.
  twin.setId(first.getId());
  expectMapRecord(twin.create(L"STEP", 0), 3105, L"Map::create", L"Map", L"TWIN");
  EXPECT_FALSE(twin.isStored());

  DIRId none;
  none.setValue("0999999999");
  rc = first.retrieveId(none);
  expectMapRecord(rc, 3142, L"Map::retrieveId", L"Map", L"0999999999");
  // The object was stored until now: a failed read clears the flag, so it must not be taken for
  // the earlier row any more.
  EXPECT_FALSE(first.isStored());
}

TEST_P(MapDb, ColumnsCorrelationAndStep) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto source = makeTable(*ir, L"S", L"ORDERS");
  auto target = makeTable(*ir, L"T", L"FACTS");
  auto in1 = makeColumn(*source, L"AMOUNT", L"NUMBER", 1);
  auto in2 = makeColumn(*source, L"PRICE", L"NUMBER", 2);
  auto out = makeColumn(*target, L"TOTAL", L"NUMBER", 1);
  DIRId stepId = insertStep(L"STEP", BusinessView::Development);
  BusinessView step;
  ZEL_ASSERT_OK(step.retrieveId(stepId));

  DRCorrelation corr;
  ZEL_ASSERT_OK(corr.setName(L"C"));
  // Must be stored first, since setCorrelationName looks the correlation up by its id.
  ZEL_ASSERT_OK(corr.create(1));

  Map m;
  ZEL_ASSERT_OK(m.setName(L"TOTAL"));
  m.setTypeOfMap(Map::AttributeMap);
  // The row has to exist before the links are made; the setters refuse an unstored map with 3104.
  ZEL_ASSERT_OK(m.create(step.getName(), 1));
  // Naming the step in create does not replace this link, through which the step finds the map
  // further down.
  ZEL_ASSERT_OK(m.collection(Map::BVToMap)->addDB(&step, 0));
  ZEL_ASSERT_OK(m.setInputAttribute(in1.get()));
  // A second input column replaces the first.
  ZEL_ASSERT_OK(m.setInputAttribute(in2.get()));
  ZEL_ASSERT_OK(m.setOutputAttribute(out.get()));
  ZEL_ASSERT_OK(m.setCorrelationName(corr.getId()));
  // The refused calls come after the valid links, so the counts below also show that a null column
  // or an unknown correlation removes nothing.
  expectMapRecord(m.setInputAttribute(nullptr), 3106, L"Map::setInputAttribute", L"Map",
               L"setInputAttribute");
  expectMapRecord(m.setOutputAttribute(nullptr), 3106, L"Map::setOutputAttribute", L"Map",
               L"setOutputAttribute");
  DIRId none;
  none.setValue("0999999999");
  KXRC rc = m.setCorrelationName(none);
  EXPECT_EQ(rc.code, 3142) << showMap(rc);
  EXPECT_EQ(rc.source, L"DDDPCORL");

  const DIRId id = m.getId();
  // The first count finds one input link whatever its target, the second finds that it leads to
  // PRICE. Together they show that the link to AMOUNT was replaced.
  EXPECT_EQ(count(L"RELATIONSHIP", rowsOf(L"Attr_TO_MapIn_Rel", id)), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"Attr_TO_MapIn_Rel", id, in2->getId())), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"Attr_TO_MapOut_Rel", id, out->getId())), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"MAP_TO_Correlation", id, corr.getId())), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", rowOf(L"BV_TO_Map", id, stepId)), 1);

  // Another run finds the map through its step, and its correlation
  // through the map (the object factory loads both).
  BusinessView again;
  // A fresh step object holds nothing from the code above, so the map must come from the database.
  ZEL_ASSERT_OK(again.retrieveId(stepId));
  // The collection hands out base pointers. The cast gives null if the factory built another kind
  // of object, which the ASSERT catches before the pointer is used.
  auto* loaded = dynamic_cast<Map*>(again.collection(BusinessView::BVToMap)->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->getName(), L"TOTAL");
  EXPECT_EQ(loaded->getTypeOfMap(), Map::AttributeMap);
  auto* through =
      dynamic_cast<DRCorrelation*>(loaded->collection(Map::MapToCorrelation)->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(through, nullptr);
  EXPECT_EQ(through->getName(), L"C");

  // The export's getters: each partner of a stored map, none where the map
  // has none, and 3104 for a map that is neither stored nor read.
  Attribute* input = loaded->getInputAttribute(rc);
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->getId(), in2->getId());
  Attribute* output = loaded->getOutputAttribute(rc);
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->getId(), out->getId());
  DRCorrelation* correlation = loaded->getCorrelationObject(rc);
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(correlation, nullptr);
  EXPECT_EQ(correlation->getName(), L"C");

  Map bare;
  ZEL_ASSERT_OK(bare.setName(L"BARE"));
  bare.setTypeOfMap(Map::Literal);
  // The three getters return different classes; wrapping them as functions returning DIRBase* lets
  // one loop run them all.
  struct Getter {
    const wchar_t* method;
    std::function<DIRBase*(Map&, KXRC&)> get;
  };
  const Getter getters[] = {
      {L"Map::getInputAttribute", [](Map& m, KXRC& r) { return m.getInputAttribute(r); }},
      {L"Map::getOutputAttribute", [](Map& m, KXRC& r) { return m.getOutputAttribute(r); }},
      {L"Map::getCorrelationObject", [](Map& m, KXRC& r) { return m.getCorrelationObject(r); }},
  };
  for (const Getter& g : getters) {
    SCOPED_TRACE(kx::toUtf8(g.method));
    // The map has a name but no row yet. The getter returns null here as well as for a missing
    // partner, so only rc tells the two apart.
    EXPECT_EQ(g.get(bare, rc), nullptr);
    expectMapRecord(rc, 3104, g.method, L"Map", L"BARE");
  }
  ZEL_ASSERT_OK(bare.create(step.getName(), 1));
  for (const Getter& g : getters) {
    SCOPED_TRACE(kx::toUtf8(g.method));
    rc = KXRC();
    // Starts from a failure code, so the check passes only if the getter itself resets rc when
    // there is no partner.
    rc.code = 1;
    EXPECT_EQ(g.get(bare, rc), nullptr);
    ZEL_EXPECT_OK(rc);
  }
}

TEST_P(MapDb, DestroyTakesWhatHangsOnIt) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto source = makeTable(*ir, L"S", L"ORDERS");
  auto in = makeColumn(*source, L"AMOUNT", L"NUMBER", 1);
  DIRId stepId = insertStep(L"STEP", BusinessView::Development);
  BusinessView step;
  ZEL_ASSERT_OK(step.retrieveId(stepId));

  Map m;
  ZEL_ASSERT_OK(m.setName(L"DOOMED"));
  m.setTypeOfMap(Map::AttributeMap);
  m.setExpression(L"AMOUNT * 2");
  m.longDescription.setValue(L"twice the amount");
  ZEL_ASSERT_OK(m.create(L"STEP", 1));
  ZEL_ASSERT_OK(m.collection(Map::BVToMap)->addDB(&step, 0));
  ZEL_ASSERT_OK(m.setInputAttribute(in.get()));
  DIRId id = m.getId();
  const KXSTRING ofMap = L"zelid = '" + id.toString() + L"'";
  // Ids are counted per table: the rows of the map's own relations.
  const KXSTRING relationsOfMap = L"source_zelid = '" + id.toString() +
                                  L"' AND relation_name IN ('BV_TO_Map', 'Attr_TO_MapIn_Rel', "
                                  L"'Attr_TO_MapOut_Rel', 'MAP_TO_Correlation')";
  // The expression and the long description are separate rows under the same id.
  ASSERT_EQ(count(L"ZELSTRINGS", ofMap), 2);

  ZEL_ASSERT_OK(Map::destroyId(id, 1));
  EXPECT_EQ(count(L"map", ofMap), 0);
  EXPECT_EQ(count(L"RELATIONSHIP", relationsOfMap), 0);
  EXPECT_EQ(count(L"ZELSTRINGS", ofMap), 0);

  // A map stored later under the same id finds no texts of the old one.
  Map heir;
  ZEL_ASSERT_OK(heir.setName(L"HEIR"));
  heir.setTypeOfMap(Map::Token);
  // Reuses the freed id on purpose. Texts are found by id and name, so any row left by the old map
  // would be read as one of this map's.
  heir.setId(id);
  ZEL_ASSERT_OK(heir.create(L"STEP", 0));
  Map read;
  ZEL_ASSERT_OK(read.retrieveId(id));
  KXRC rc;
  EXPECT_EQ(read.getExpression(rc), L"");
  EXPECT_EQ(read.longDescription.getValue(rc), L"");
  ZEL_EXPECT_OK(rc);

  // Without its relations only the row goes.
  auto other = makeColumn(*source, L"PRICE", L"NUMBER", 2);
  ZEL_ASSERT_OK(heir.setInputAttribute(other.get()));
  ZEL_ASSERT_OK(Map::destroyId(id, 0));
  EXPECT_EQ(count(L"map", ofMap), 0);
  // The link to PRICE remains although its map is gone.
  EXPECT_EQ(count(L"RELATIONSHIP", relationsOfMap), 1);

  // A missing map: refused when its relations are to go, else nothing to do.
  rc = Map::destroyId(id, 1);
  // With relations to remove, destroyId reads the map first, so the record comes from retrieveId
  // and destroyId appears only in the context. With 0 nothing is read and a missing row is
  // accepted.
  expectMapRecord(rc, 3142, L"Map::retrieveId", L"Map", id.toString());
  EXPECT_EQ(rc.context, L"Map::destroyId");
  ZEL_EXPECT_OK(Map::destroyId(id, 0));
}

ZEL_DB_TEST_SUITE(MapDb);

}  // namespace
