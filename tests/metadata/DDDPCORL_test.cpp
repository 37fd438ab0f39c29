// Source correlations: the name's limit, the row and its stored flag, the
// step and source table they are related to, the list of a step's
// correlations, deletion with what hangs on it, and what a step's
// multi-table flag is computed from.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "SourcesFixture.h"
#include "metadata/steps/DDDPCORL.h"

namespace {

using srctest::SourcesTest;

// Puts the whole error record on one line, so that a failed check shows more than the one field
// that differed.
std::string showCorl(const KXRC& rc) {
  return std::to_string(rc.code) + " " + kx::toUtf8(rc.method) + " [" + kx::toUtf8(rc.tokens[0]) +
         "|" + kx::toUtf8(rc.tokens[1]) + "] " + kx::toUtf8(rc.nativeText) + " / " +
         kx::toUtf8(rc.context);
}

// A token the caller leaves out is expected to be empty, not ignored: the defaults are compared
// like given values.
void expectCorlRecord(const KXRC& rc, int32_t code, const wchar_t* method, const KXSTRING& t1 = {},
                  const KXSTRING& t2 = {}) {
  EXPECT_EQ(rc.code, code) << showCorl(rc);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata) << showCorl(rc);
  EXPECT_EQ(rc.source, L"DDDPCORL") << showCorl(rc);
  EXPECT_EQ(rc.method, method) << showCorl(rc);
  EXPECT_EQ(rc.tokens[0], t1) << showCorl(rc);
  EXPECT_EQ(rc.tokens[1], t2) << showCorl(rc);
}

TEST(CorrelationObject, NewCorrelation) {
  DRCorrelation c;
  EXPECT_EQ(c.getObjectType(), DIRBase::DRCorrelationType);
  EXPECT_EQ(c.longDescription.name, L"DRCorrelationDesc");
  EXPECT_FALSE(c.isStored());
  // The three owners a correlation can hang on. Each is seen from the correlation's side, hence
  // reverse and to-one.
  const struct {
    DRCorrelation::Collection c;
    const wchar_t* name;
    DIRBase::objectType partner;
  } colls[] = {{DRCorrelation::BVToCorrelation, L"BV_TO_Correlation", DIRBase::BusinessViewType},
               {DRCorrelation::DRToCorrelation, L"DR_TO_Correlation", DIRBase::DataResourceType},
               {DRCorrelation::MapToCorrelation, L"MAP_TO_Correlation", DIRBase::MapType}};
  for (const auto& e : colls) {
    SCOPED_TRACE(kx::toUtf8(e.name));
    EXPECT_EQ(c.collection(e.c)->getName(), e.name);
    EXPECT_TRUE(c.collection(e.c)->isReverse());
    EXPECT_TRUE(c.collection(e.c)->isToOne());
    EXPECT_EQ(c.collection(e.c)->getPartnerType(), e.partner);
  }

  // Nothing works on a correlation that has no row yet.
  ASSERT_TRUE(c.setName(L"C").ok());
  // The name was set first because the message carries it as its second token.
  expectCorlRecord(c.update(), 3104, L"DRCorrelation::update", L"DRCorrelation", L"C");
  BusinessView step;
  expectCorlRecord(c.setBusinessViewRel(&step), 3104, L"DRCorrelation::setBusinessViewRel",
               L"DRCorrelation", L"C");
  // A null partner gives 3104 here but 3106 on a stored correlation further down: the check for a
  // row comes before the check of the argument.
  expectCorlRecord(c.setDataResourceRel(nullptr), 3104, L"DRCorrelation::setDataResourceRel",
               L"DRCorrelation", L"C");
  // 3116 means that no list is open; it differs from 3142, which ends a list that was.
  expectCorlRecord(c.listNext(), 3116, L"DRCorrelation::listNext");
}

// The name is a column of 128 bytes: its UTF-8 form must fit.
TEST(CorrelationObject, NameLimit) {
  struct Case {
    KXSTRING value;
    bool accepted;
  };
  // The umlaut takes two bytes in UTF-8, so 64 of them fill the 128 bytes exactly, while 65 need
  // 130 and are refused although they are far fewer than 128 characters.
  const Case cases[] = {{KXSTRING(128, L'c'), true},
                        {KXSTRING(129, L'c'), false},
                        {KXSTRING(64, L'\u00fc'), true},
                        {KXSTRING(65, L'\u00fc'), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.value));
    DRCorrelation corr;
    // A known earlier value lets the refused cases show that a failed set leaves the object
    // unchanged.
    ASSERT_TRUE(corr.setCorrelationName(L"OLD").ok());
    KXRC rc = corr.setCorrelationName(c.value);
    if (c.accepted) {
      EXPECT_TRUE(rc.ok()) << showCorl(rc);
      EXPECT_EQ(corr.getCorrelationName(), c.value);
    } else {
      // Named: the column, the object and the value refused.
      expectCorlRecord(rc, 3110, L"", L"correlationName", L"DRCorrelation");
      // setName was not called on this object, so the message carries a placeholder where the
      // object's name would stand.
      EXPECT_EQ(rc.tokens[2], L"(no name yet)");
      EXPECT_EQ(rc.tokens[3], kx::shownStart(c.value));
      EXPECT_EQ(corr.getCorrelationName(), L"OLD");
    }
  }
}

// Helpers that build stored steps and correlations and count the rows behind them. The tests check
// the tables directly as well as the objects, since most effects of relating and deleting are rows
// that the object doesn't show.
class CorrelationDb : public SourcesTest {
 protected:
  // An empty condition counts the whole table.
  long long count(const KXSTRING& word, const KXSTRING& where = KXSTRING()) {
    return queryInt(L"SELECT count(*) FROM " + table(word) +
                    (where.empty() ? L"" : L" WHERE " + where));
  }
  // A stored step, loaded so that it can be a partner.
  std::unique_ptr<BusinessView> step(const KXSTRING& name) {
    auto bv = std::make_unique<BusinessView>();
    DIRId id = insertStep(name, BusinessView::Development);
    KXRC rc = bv->retrieveId(id);
    EXPECT_TRUE(rc.ok()) << showCorl(rc);
    return bv;
  }
  // The row is created before anything is related, because the relation setters refuse a
  // correlation without one (3104). The step is related before the table; a partner left null is
  // simply not related, which tests use to build half-related correlations.
  std::unique_ptr<DRCorrelation> correlation(const KXSTRING& name, BusinessView* bv = nullptr,
                                             DataResource* dr = nullptr) {
    auto c = std::make_unique<DRCorrelation>();
    EXPECT_TRUE(c->setName(name).ok());
    EXPECT_TRUE(c->setCorrelationName(L"T_" + name).ok());
    KXRC rc = c->create(1);
    EXPECT_TRUE(rc.ok()) << showCorl(rc);
    if (bv != nullptr) {
      EXPECT_TRUE(c->setBusinessViewRel(bv).ok());
    }
    if (dr != nullptr) {
      EXPECT_TRUE(c->setDataResourceRel(dr).ok());
    }
    return c;
  }
  // The correlation is the target of its relations, and the step or table is the source. Tests
  // that care which partner is related add a source_zelid condition to this one.
  KXSTRING rows(const wchar_t* relation, const DIRId& target) {
    return L"relation_name = '" + KXSTRING(relation) + L"' AND target_zelid = '" +
           target.toString() + L"'";
  }
};

TEST_P(CorrelationDb, StoredReadAndRelated) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto orders = makeTable(*ir, L"S", L"ORDERS");
  auto items = makeTable(*ir, L"S", L"ITEMS");
  auto first = step(L"FIRST");
  auto second = step(L"SECOND");

  DRCorrelation c;
  ZEL_ASSERT_OK(c.setName(L"C1"));
  ZEL_ASSERT_OK(c.setCorrelationName(L"O"));
  c.longDescription.setValue(L"the orders once");
  ZEL_ASSERT_OK(c.create(1));
  EXPECT_TRUE(c.isStored());
  ZEL_ASSERT_OK(c.setBusinessViewRel(first.get()));
  ZEL_ASSERT_OK(c.setDataResourceRel(orders.get()));
  // A second step or table replaces the first: one row of each relation.
  ZEL_ASSERT_OK(c.setBusinessViewRel(second.get()));
  ZEL_ASSERT_OK(c.setDataResourceRel(items.get()));
  // Two counts are needed: this one shows that a single relation row is left, the next that it
  // belongs to the second step. Together they prove the first step's row is gone.
  EXPECT_EQ(count(L"RELATIONSHIP", rows(L"BV_TO_Correlation", c.getId())), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", rows(L"BV_TO_Correlation", c.getId()) + L" AND source_zelid = '" +
                                       second->getId().toString() + L"'"),
            1);
  EXPECT_EQ(count(L"RELATIONSHIP", rows(L"DR_TO_Correlation", c.getId()) + L" AND source_zelid = '" +
                                       items->getId().toString() + L"'"),
            1);
  expectCorlRecord(c.setBusinessViewRel(nullptr), 3106, L"DRCorrelation::setBusinessViewRel",
               L"DRCorrelation", L"C1");

  // The setter changes the object only; the new name reaches the row with update, which the reads
  // below rely on.
  ZEL_ASSERT_OK(c.setCorrelationName(L"OO"));
  ZEL_ASSERT_OK(c.update());

  // Read by id, and through the object factory.
  DIRId id = c.getId();
  DRCorrelation back;
  ZEL_ASSERT_OK(back.retrieveId(id));
  EXPECT_TRUE(back.isStored());
  EXPECT_EQ(back.getName(), L"C1");
  EXPECT_EQ(back.getCorrelationName(), L"OO");
  KXRC rc;
  EXPECT_EQ(back.longDescription.getValue(rc), L"the orders once");
  std::unique_ptr<DIRBase> viaFactory(DIRBase::retrieveIdBase(id, DIRBase::DRCorrelationType, rc));
  ZEL_ASSERT_OK(rc);
  EXPECT_EQ(dynamic_cast<DRCorrelation*>(viaFactory.get())->getCorrelationName(), L"OO");

  // An id that no row has. The object was stored a moment ago, so the failed read must also clear
  // its stored flag.
  DIRId none;
  none.setValue("0999999999");
  rc = back.retrieveId(none);
  expectCorlRecord(rc, 3142, L"DRCorrelation::retrieveId", L"DRCorrelation", L"0999999999");
  EXPECT_FALSE(back.isStored());
}

// A row that could not be written leaves the correlation not stored,
// whatever the reason: a duplicate key or any other failure.
TEST_P(CorrelationDb, StoredOnlyWhenTheRowWentIn) {
  auto taken = correlation(L"TAKEN");

  DRCorrelation twin;
  ZEL_ASSERT_OK(twin.setName(L"TWIN"));
  // Borrowing a stored id and calling create(0), which keeps the id set, forces the duplicate key
  // and its 3105.
  twin.setId(taken->getId());
  KXRC rc = twin.create(0);
  expectCorlRecord(rc, 3105, L"DRCorrelation::create", L"DRCorrelation", L"TWIN");
  EXPECT_FALSE(twin.isStored());

  // With the table renamed away the insert fails for a reason other than a duplicate key. The name
  // is put back at the end of the test.
  ZEL_ASSERT_OK(renameTable(L"Correlation", L"Correlation_away"));
  DRCorrelation lost;
  ZEL_ASSERT_OK(lost.setName(L"LOST"));
  rc = lost.create(1);
  EXPECT_NE(rc.code, 0);
  EXPECT_NE(rc.code, 3105) << showCorl(rc);
  EXPECT_FALSE(lost.isStored());
  // The refused update confirms that the failed create left the object without a row, not just
  // with a flag that reads so.
  expectCorlRecord(lost.update(), 3104, L"DRCorrelation::update", L"DRCorrelation", L"LOST");
  ZEL_ASSERT_OK(renameTable(L"Correlation_away", L"Correlation"));
}

TEST_P(CorrelationDb, ListOfAStep) {
  auto bv = step(L"STEP");
  auto other = step(L"OTHER");
  auto empty = step(L"EMPTY");
  auto a = correlation(L"A", bv.get());
  auto b = correlation(L"B", bv.get());
  // Belongs to another step and must not turn up in the list below.
  auto x = correlation(L"X", other.get());

  DRCorrelation walker;
  std::set<KXSTRING> seen;
  // The walker is both the cursor and the current row: each listNext loads the next correlation
  // into the same object, so names are collected before moving on. The loop ends on the first
  // result that isn't ok, which must be 3142.
  KXRC rc = walker.listFirstByBV(bv.get());
  while (rc.ok()) {
    seen.insert(walker.getName() + L"=" + walker.getCorrelationName());
    // Listed rows leave the stored flag as it was.
    EXPECT_FALSE(walker.isStored());
    rc = walker.listNext();
  }
  expectCorlRecord(rc, 3142, L"DRCorrelation::listNext");
  // Compared as a set, because the test makes no demand on the order of the list.
  EXPECT_EQ(seen, (std::set<KXSTRING>{L"A=T_A", L"B=T_B"}));
  // Reaching the end closes the list, so asking again gives 3116 rather than a second 3142.
  expectCorlRecord(walker.listNext(), 3116, L"DRCorrelation::listNext");

  // The message names the walker itself, so it gets a name that no listed row could have left in
  // it.
  ZEL_ASSERT_OK(walker.setName(L"HOLDER"));
  rc = walker.listFirstByBV(empty.get());
  expectCorlRecord(rc, 3142, L"DRCorrelation::listFirstByBV", L"DRCorrelation", L"HOLDER");
  // A list that found nothing is not left open either.
  expectCorlRecord(walker.listNext(), 3116, L"DRCorrelation::listNext");
  expectCorlRecord(walker.listFirstByBV(nullptr), 3106, L"DRCorrelation::listFirstByBV",
               L"DRCorrelation", L"listFirstByBV");

  // Starting at -1 shows that the call writes the count, even when it is 0.
  KXINT n = -1;
  ZEL_ASSERT_OK(DRCorrelation::countOfStep(bv->getId(), n));
  EXPECT_EQ(n, 2);
  ZEL_ASSERT_OK(DRCorrelation::countOfStep(empty->getId(), n));
  EXPECT_EQ(n, 0);
}

TEST_P(CorrelationDb, DestroyTakesWhatHangsOnIt) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto dr = makeTable(*ir, L"S", L"ORDERS");
  auto bv = step(L"STEP");
  auto doomed = correlation(L"DOOMED", bv.get(), dr.get());
  doomed->longDescription.setValue(L"old description");
  // The description was set after the row was created, so update has to write it. The count below
  // makes sure there is a text to lose; otherwise the later check for 0 would prove nothing.
  ZEL_ASSERT_OK(doomed->update());
  DIRId id = doomed->getId();
  ASSERT_EQ(count(L"ZELSTRINGS", L"zelid = '" + id.toString() + L"'"), 1);

  DIRId owner;
  // The 1 asks for the relations to go too. The step is reported through owner, since after the
  // call no relation row is left to find it by.
  ZEL_ASSERT_OK(DRCorrelation::destroyId(id, 1, owner));
  EXPECT_EQ(owner, bv->getId());
  EXPECT_EQ(count(L"Correlation"), 0);
  // Ids are counted per table: the rows of the correlation's own relations.
  EXPECT_EQ(count(L"RELATIONSHIP", L"target_zelid = '" + id.toString() +
                                       L"' AND relation_name IN ('BV_TO_Correlation', "
                                       L"'DR_TO_Correlation', 'MAP_TO_Correlation')"),
            0);
  EXPECT_EQ(count(L"ZELSTRINGS", L"zelid = '" + id.toString() + L"'"), 0);

  // A correlation stored later under the same id has no description of
  // its own, and finds none.
  DRCorrelation heir;
  ZEL_ASSERT_OK(heir.setName(L"HEIR"));
  // Reusing the id with create(0) is the point: texts are found by id, so one left behind by the
  // deleted correlation would show up as the heir's.
  heir.setId(id);
  ZEL_ASSERT_OK(heir.create(0));
  DRCorrelation read;
  ZEL_ASSERT_OK(read.retrieveId(id));
  KXRC rc;
  EXPECT_EQ(read.longDescription.getValue(rc), L"");
  ZEL_EXPECT_OK(rc);

  // Without its relations only the row goes; without a step none is named.
  auto kept = correlation(L"KEPT", nullptr, dr.get());
  DIRId keptId = kept->getId();
  ZEL_ASSERT_OK(DRCorrelation::destroyId(keptId, 0, owner));
  // owner still held the step of the earlier call. Coming back as the placeholder id shows that it
  // is reset when the correlation has no step.
  EXPECT_EQ(owner.toString(), L"XXXXXXXXXX");
  EXPECT_EQ(count(L"Correlation", L"zelid = '" + keptId.toString() + L"'"), 0);
  // With 0 the relation row outlives the correlation.
  EXPECT_EQ(count(L"RELATIONSHIP", rows(L"DR_TO_Correlation", keptId)), 1);

  // Deleting with relations reads the row first, so the error comes from retrieveId and destroyId
  // only adds its name to the context.
  rc = DRCorrelation::destroyId(keptId, 1);
  expectCorlRecord(rc, 3142, L"DRCorrelation::retrieveId", L"DRCorrelation", keptId.toString());
  EXPECT_EQ(rc.context, L"DRCorrelation::destroyId");
}

// A step's multi-table flag: set while two or more of its correlations name
// the same source table.
TEST_P(CorrelationDb, SharedSourceTablesOfAStep) {
  // Three steps cover the cases: TWO has two correlations on ORDERS, THREE has three on it, and
  // PLAIN has two on different tables.
  auto ir = makeIR(L"SRC", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto orders = makeTable(*ir, L"S", L"ORDERS");
  auto items = makeTable(*ir, L"S", L"ITEMS");
  auto two = step(L"TWO");
  auto three = step(L"THREE");
  auto plain = step(L"PLAIN");
  auto t1 = correlation(L"T1", two.get(), orders.get());
  auto t2 = correlation(L"T2", two.get(), orders.get());
  auto h1 = correlation(L"H1", three.get(), orders.get());
  auto h2 = correlation(L"H2", three.get(), orders.get());
  auto h3 = correlation(L"H3", three.get(), orders.get());
  auto p1 = correlation(L"P1", plain.get(), orders.get());
  auto p2 = correlation(L"P2", plain.get(), items.get());

  auto shared = [](BusinessView& bv) {
    // Neither 0 nor 1, so a call that left the flag unwritten would fail the comparison.
    KXBOOL flag = 9;
    KXRC rc = DRCorrelation::sharesSourceTable(bv.getId(), flag);
    EXPECT_TRUE(rc.ok()) << showCorl(rc);
    return flag;
  };
  EXPECT_EQ(shared(*two), 1);
  EXPECT_EQ(shared(*three), 1);
  // Two correlations alone don't set the flag; they must name the same table.
  EXPECT_EQ(shared(*plain), 0);

  // One correlation goes from each step. TWO drops from two on ORDERS to one and loses the flag,
  // while THREE drops from three to two and keeps it.
  DIRId gone = t1->getId();
  ZEL_ASSERT_OK(DRCorrelation::destroyId(gone, 1));
  gone = h1->getId();
  ZEL_ASSERT_OK(DRCorrelation::destroyId(gone, 1));
  EXPECT_EQ(shared(*two), 0);
  EXPECT_EQ(shared(*three), 1);
}

// The flag follows the correlations by itself: relating a correlation to
// its step and its table (in either order) and deleting one rewrite it.
TEST_P(CorrelationDb, StepFlagFollowsRelatingAndDeleting) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto orders = makeTable(*ir, L"S", L"ORDERS");
  auto items = makeTable(*ir, L"S", L"ITEMS");
  auto two = step(L"TWO");
  auto apart = step(L"APART");
  // Reads the column from the step's row, so it shows what was written and not what an object in
  // memory holds.
  auto flagOf = [&](const wchar_t* name) {
    return queryInt(L"SELECT multiDRLinkFlag FROM " + table(L"BusinessView") +
                    L" WHERE name = '" + name + L"'");
  };
  auto first = correlation(L"A", two.get(), orders.get());
  EXPECT_EQ(flagOf(L"TWO"), 0);
  // B gets its table first and its step second, the reverse of what the helper did for A. Until
  // the step is known there is no flag to rewrite, so TWO stays at 0 in between.
  auto second = correlation(L"B");
  ZEL_ASSERT_OK(second->setDataResourceRel(orders.get()));
  EXPECT_EQ(flagOf(L"TWO"), 0);
  ZEL_ASSERT_OK(second->setBusinessViewRel(two.get()));
  EXPECT_EQ(flagOf(L"TWO"), 1);
  // The step object passed to the setter is brought up to date together with its row.
  EXPECT_EQ(two->multiDRLinkFlag, 1);

  // Related through a correlation read back, whose step is known by id only.
  auto third = correlation(L"C", apart.get(), orders.get());
  // D has a step but no table yet, so C is still the only correlation of APART that names one.
  auto fourth = correlation(L"D", apart.get());
  DRCorrelation reread;
  DIRId fourthId = fourth->getId();
  ZEL_ASSERT_OK(reread.retrieveId(fourthId));
  // C names ORDERS and D now ITEMS, so the flag stays 0. Moving D to ORDERS replaces its table and
  // makes two on the same one, which sets it.
  ZEL_ASSERT_OK(reread.setDataResourceRel(items.get()));
  EXPECT_EQ(flagOf(L"APART"), 0);
  ZEL_ASSERT_OK(reread.setDataResourceRel(orders.get()));
  EXPECT_EQ(flagOf(L"APART"), 1);

  // Leaves B alone on ORDERS for TWO; deleting C below does the same to APART, where only D
  // remains.
  DIRId gone = first->getId();
  ZEL_ASSERT_OK(DRCorrelation::destroyId(gone, 1));
  EXPECT_EQ(flagOf(L"TWO"), 0);
  gone = third->getId();
  ZEL_ASSERT_OK(DRCorrelation::destroyId(gone, 1));
  EXPECT_EQ(flagOf(L"APART"), 0);
  // Only the flag was written: the step read before still updates.
  two->multiDRLinkFlag = 0;
  // An update is refused with 3119 when the row's update time has moved since the object read it,
  // so success here shows that rewriting the flag left that time alone.
  ZEL_EXPECT_OK(two->update());
}

ZEL_DB_TEST_SUITE(CorrelationDb);

}  // namespace
