// Steps stored and read back: create with its texts and block, loading by
// name and id, the step lists to their end, the checks of a step's sources
// and targets, and the readers that fall back through the step's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SourcesFixture.h"

namespace {

// Steps come into the database in two ways here: through create, where the writing itself is
// tested, and as rows put in directly with insertStep and relate, where reading is. The second way
// can also produce states such as a link to a table that doesn't exist. Failed reads are provoked
// by renaming a table, and the result must then differ from 3142, the code for "no row".
class StepStore : public srctest::SourcesTest {
 protected:
  // An information resource in database `db` on `host`.
  std::unique_ptr<InformationResource> resource(const KXSTRING& name, const KXSTRING& db,
                                                const KXSTRING& host, sdbType subtype,
                                                KXBOOL warehouse) {
    // The setters are checked with EXPECT and not ASSERT, because a fatal assertion returns
    // without a value and can't stand in a function that returns one.
    auto ir = std::make_unique<InformationResource>();
    EXPECT_TRUE(ir->setName(name).ok());
    EXPECT_TRUE(ir->setDbName(db).ok());
    EXPECT_TRUE(ir->setHostName(host).ok());
    EXPECT_TRUE(ir->setDbType(IR_DBTYPE_RYX_FAMILY).ok());
    EXPECT_TRUE(ir->setSubdbType(subtype).ok());
    EXPECT_TRUE(ir->setisWarehouse(warehouse).ok());
    ZEL_EXPECT_OK(ir->create(1));
    return ir;
  }

  // Never returns null: when the read fails, the failure is recorded and the caller gets an
  // unloaded step.
  std::unique_ptr<BusinessView> load(DIRId id) {
    auto bv = std::make_unique<BusinessView>();
    ZEL_EXPECT_OK(bv->retrieveId(id));
    return bv;
  }

  // The names a list gives from its first row to its end; `end` is the
  // result that ended it.
  static std::vector<KXSTRING> walk(BusinessView& list, KXRC rc, KXRC& end) {
    // The list object is its own cursor: opening it and each listNext load the next row into
    // `list`, so a name must be copied before going on. If the opening already failed, no name is
    // taken and `end` is that failure.
    std::vector<KXSTRING> names;
    while (rc.ok()) {
      names.push_back(list.getName());
      rc = list.listNext();
    }
    end = rc;
    return names;
  }

  long long count(const KXSTRING& tableWord, const KXSTRING& where) {
    return queryInt(L"SELECT count(*) FROM " + table(tableWord) + L" WHERE " + where);
  }
};

// ---------------------------------------------------------------------------
// Create and load

TEST_P(StepStore, CreateStoresTheRowTextsAndBlockThatLoadReadsBack) {
  // U+00E9 takes two bytes in UTF-8, so 32 characters fill 64 bytes exactly.
  const KXSTRING contact = KXSTRING(32, L'\u00e9');  // the column's 64 bytes
  // Starts with a zero byte, so a block handled as a zero-ended string would lose all its data.
  const unsigned char blob[] = {0, 1, 2, 255};
  BusinessView bv;
  ZEL_ASSERT_OK(bv.setName(L"STEP"));
  ZEL_ASSERT_OK(bv.setContact(contact));
  bv.setStatus(BusinessView::Test);
  bv.setBVType(0);
  bv.setRetryInterval(30);
  bv.setHasMultiDRLink(1);
  bv.EUIJoinXY = KXSTRING(127, L'\u00e9');
  // Four of the step's texts are set and insertStmt is left alone, so both kinds are there when
  // the rows are counted and when the step is read back.
  bv.longDescription.setValue(L"long");
  bv.createStmt.setValue(L"CREATE TABLE T (C INT)");
  bv.selectStmt.setValue(L"SELECT C FROM S");
  bv.fromPartOfSelect.setValue(L"FROM S");
  bv.setBLOBDATA(sizeof blob, blob);
  ZEL_ASSERT_OK(bv.create(1));
  EXPECT_TRUE(bv.isStored());
  EXPECT_EQ(BusinessViewTestAccess::previousStatus(bv), BusinessView::Test);

  const KXSTRING mine = L"zelid = '" + bv.getId().toString() + L"'";
  EXPECT_EQ(text(L"SELECT status FROM " + table(L"BusinessView") + L" WHERE " + mine), "Test");
  // No condition is needed, as this is the only step in the table.
  EXPECT_EQ(queryInt(L"SELECT multiDRLinkFlag FROM " + table(L"BusinessView")), 1);
  // Only the texts that were set have rows.
  EXPECT_EQ(count(L"ZELSTRINGS", mine), 4);
  // Four rows in all and four under these names: together the two counts leave no room for a row
  // of another text.
  EXPECT_EQ(count(L"ZELSTRINGS", mine + L" AND name IN ('BVLDesc', 'BVcreate', 'BVselect', "
                                        L"'BVfrompart')"),
            4);
  EXPECT_EQ(count(L"BINARYDATA", mine + L" AND name = 'BLOBDATA'"), 1);
  EXPECT_EQ(queryInt(L"SELECT length(data) FROM " + table(L"BINARYDATA")), 4);

  struct Loader {
    const char* how;
    std::function<KXRC(BusinessView&)> load;
  };
  DIRId id = bv.getId();
  const Loader loaders[] = {
      {"by name", [](BusinessView& b) { return b.retrieve(L"STEP"); }},
      {"by id", [&](BusinessView& b) { return b.retrieveId(id); }},
  };
  for (const Loader& l : loaders) {
    SCOPED_TRACE(l.how);
    BusinessView back;
    // What the object held before the load is not written with it later.
    back.selectStmt.setValue(L"held");
    back.setBLOBDATA(1, blob);
    ZEL_ASSERT_OK(l.load(back));
    EXPECT_TRUE(back.isStored());
    EXPECT_EQ(back.getId(), id);
    EXPECT_EQ(back.contact, contact);
    EXPECT_EQ(back.EUIJoinXY, bv.EUIJoinXY);
    EXPECT_EQ(back.getStatus(), BusinessView::Test);
    EXPECT_EQ(BusinessViewTestAccess::previousStatus(back), BusinessView::Test);
    // The type was set as 0 before the create and comes back as 2.
    EXPECT_EQ(back.bvType, 2u);
    EXPECT_EQ(back.BVRetryIntrv, 30);
    EXPECT_EQ(back.multiDRLinkFlag, 1);
    EXPECT_EQ(back.create_ts.seconds, bv.create_ts.seconds);
    KXRC rc;
    EXPECT_EQ(back.longDescription.getValue(rc), L"long");
    EXPECT_EQ(back.createStmt.getValue(rc), L"CREATE TABLE T (C INT)");
    EXPECT_EQ(back.selectStmt.getValue(rc), L"SELECT C FROM S");
    EXPECT_EQ(back.fromPartOfSelect.getValue(rc), L"FROM S");
    // A text without a row reads as empty, and that is no error.
    EXPECT_EQ(back.insertStmt.getValue(rc), L"");
    EXPECT_TRUE(rc.ok());
    EXPECT_FALSE(back.selectStmt.isModified());
    // The one byte held before the load must be gone without the stored block having been fetched
    // in its place. Were it still there and marked modified, the next write would put it over the
    // four stored bytes.
    EXPECT_EQ(back.BLOBDATA.getHeldLength(), 0);
    EXPECT_FALSE(back.BLOBDATA.isModified());
    // The block itself is read from the table when asked for.
    ASSERT_EQ(back.BLOBDATA.getLength(rc), 4);
    ZEL_EXPECT_OK(rc);
    const unsigned char* bytes = back.BLOBDATA.getData(rc);
    ZEL_EXPECT_OK(rc);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, blob, sizeof blob), 0);
  }

  // Read again, even by its own id, the step sees texts changed since.
  BusinessView again;
  ZEL_ASSERT_OK(again.retrieveId(id));
  KXRC rc;
  // Reading the text here matters: the object now holds it, so the second retrieveId has to drop a
  // held value and not just fill an empty one.
  ASSERT_EQ(again.selectStmt.getValue(rc), L"SELECT C FROM S");
  ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"ZELSTRINGS") +
                     L" SET text = 'SELECT D FROM S' WHERE name = 'BVselect'"));
  ZEL_ASSERT_OK(again.retrieveId(id));
  EXPECT_EQ(again.selectStmt.getValue(rc), L"SELECT D FROM S");
}

// A step row another tool wrote without a status reads as a new step has
// it: an import merges into it instead of refusing it as in production.
TEST_P(StepStore, AnEmptyStatusReadsAsANewStepHasIt) {
  const struct {
    const wchar_t* stored;
    BusinessView::statusEnum read;
  } cases[] = {{L"NULL", BusinessView::Development},
               {L"''", BusinessView::Development},
               {L"'Test'", BusinessView::Test},
               {L"'Production'", BusinessView::Production}};
  // Stored as Production, so reading Development afterwards can't come from the row's first
  // status.
  DIRId id = insertStep(L"STEP", BusinessView::Production);
  for (const auto& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.stored));
    // The value goes into the statement as it stands, which is why the cases bring their own
    // quotes and NULL has none.
    ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"BusinessView") + L" SET status = " + c.stored +
                       L" WHERE zelid = '" + id.toString() + L"'"));
    EXPECT_EQ(load(id)->getStatus(), c.read);
  }
}

// A lookup that finds nothing or can't be carried out must leave the object as it was: name, id,
// stored state and collections. The two outcomes differ in their code: 3142 means that no row has
// this name, anything else that the read failed.
TEST_P(StepStore, RetrieveBindsTheNameAsGivenAndAMissOrFailureChangesNothing) {
  DIRId id = insertStep(L"STEP", BusinessView::Production);
  BusinessView bv;
  ZEL_ASSERT_OK(bv.retrieve(L"STEP"));
  RelationCollectionBase* before = bv.collection(BusinessView::BVToOutputDR);

  // Differs from the stored STEP in letter case alone and must miss, so the name may not be folded
  // on its way to the database.
  KXRC rc = bv.retrieve(L"step");
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
  EXPECT_EQ(rc.method, L"BusinessView::retrieve");
  EXPECT_EQ(rc.tokens[0], L"BusinessView");
  // The token is the name that was looked for, while the object goes on holding STEP.
  EXPECT_EQ(rc.tokens[1], L"step");
  EXPECT_EQ(bv.getName(), L"STEP");
  EXPECT_EQ(bv.getId(), id);
  EXPECT_TRUE(bv.isStored());
  // The same pointer as before: the miss didn't throw away and rebuild the step's collections, so
  // pointers that callers hold stay good.
  EXPECT_EQ(bv.collection(BusinessView::BVToOutputDR), before);

  // A read that fails is no "not found", and the step stays as it was.
  ZEL_ASSERT_OK(renameTable(L"BusinessView", L"BVGONE"));
  for (bool byName : {true, false}) {
    SCOPED_TRACE(byName);
    BusinessView fresh;
    rc = byName ? fresh.retrieve(L"STEP") : fresh.retrieveId(id);
    EXPECT_FALSE(rc.ok());
    EXPECT_NE(rc.code, 3142);
    EXPECT_FALSE(fresh.isStored());
  }
  rc = bv.retrieveId(id);
  EXPECT_FALSE(rc.ok());
  EXPECT_TRUE(bv.isStored());
  EXPECT_EQ(bv.getStatus(), BusinessView::Production);
  ZEL_ASSERT_OK(renameTable(L"BVGONE", L"BusinessView"));
}

// Whatever the reason for the refusal, the object stays unstored and neither a step row nor a text
// row is left behind.
TEST_P(StepStore, CreateRefusesAndWritesNothing) {
  BusinessView first;
  ZEL_ASSERT_OK(first.setName(L"SAME"));
  ZEL_ASSERT_OK(first.create(1));

  struct Case {
    const char* what;
    std::function<void(BusinessView&)> prepare;
    // With 1 the create draws an id; with 0 it keeps the one set with setId, which is how a taken
    // id can come up at all.
    KXBOOL isNew;
    int32_t code;
    const wchar_t* method;
    const wchar_t* token;  // second token
  };
  const Case cases[] = {
      {"no name", [](BusinessView&) {}, 1, 3801, L"BusinessView::validateAttributes", L""},
      {"taken name",
       [](BusinessView& b) { ASSERT_TRUE(b.setName(L"SAME").ok()); }, 1, 3105,
       L"BusinessView::create", L"SAME"},
      {"kept id that is taken",
       [&](BusinessView& b) {
         ASSERT_TRUE(b.setName(L"OTHER").ok());
         b.setId(first.getId());
       },
       0, 3105, L"BusinessView::create", L"OTHER"},
      {"contact too long for its column",
       [](BusinessView& b) {
         ASSERT_TRUE(b.setName(L"LONG").ok());
         // Assigned to the field directly, past setContact, so that the check made by create is
         // the one that answers. 33 characters of two bytes are 66 bytes, two more than the column
         // takes.
         b.contact = KXSTRING(33, L'\u00e9');
       },
       1, 3110, L"BusinessView::validateAttributes", L"BusinessView"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusinessView bv;
    c.prepare(bv);
    // Gives the refused step a text, so that a create which wrote its texts before being refused
    // would leave a row in ZELSTRINGS.
    bv.selectStmt.setValue(L"SELECT 1");
    KXRC rc = bv.create(c.isNew);
    EXPECT_EQ(rc.code, c.code);
    EXPECT_EQ(rc.source, L"DDDPBUSV");
    EXPECT_EQ(rc.method, c.method);
    if (c.code == 3105) {
      EXPECT_EQ(rc.tokens[0], L"BusinessView");
    }
    EXPECT_EQ(rc.tokens[1], c.token);
    EXPECT_FALSE(bv.isStored());
    // A refused create must not leave the object looking stored, or this update would go to a row
    // that doesn't exist.
    EXPECT_EQ(bv.update().code, 3104);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"BusinessView")), 1);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"ZELSTRINGS")), 0);
  }
}

// An id drawn from the count can already be in the table when another writer put it there. Create
// must then move on to a free id by itself and not give the caller a duplicate error.
TEST_P(StepStore, CreateTakesTheNextIdWhenTheDrawnOneIsTaken) {
  BusinessView first;
  ZEL_ASSERT_OK(first.setName(L"FIRST"));
  ZEL_ASSERT_OK(first.create(1));
  const unsigned long long n = std::stoull(kx::toUtf8(first.getId().toString()));
  // Another writer takes the id this run would draw next.
  char next[11];
  // Ids are ten digits padded with zeros, and the array has one more place for the terminator. If
  // FIRST had 0000000012, the occupant would get 0000000013.
  std::snprintf(next, sizeof next, "%010llu", n + 1);
  insertStep(L"OCCUPANT", BusinessView::Development, next);

  BusinessView second;
  ZEL_ASSERT_OK(second.setName(L"SECOND"));
  second.selectStmt.setValue(L"SELECT 2");
  KXRC rc = second.create(1);
  ZEL_ASSERT_OK(rc);
  // The count goes on above the table's highest id.
  EXPECT_GT(std::stoull(kx::toUtf8(second.getId().toString())), n + 1);
  EXPECT_TRUE(second.isStored());
  // The text has to be stored under the id the step ended up with, not under the one it drew
  // first.
  EXPECT_EQ(count(L"ZELSTRINGS", L"zelid = '" + second.getId().toString() + L"'"), 1);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"BusinessView")), 3);
}

// ---------------------------------------------------------------------------
// Lists

TEST_P(StepStore, EveryListRunsToItsEnd) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto other = makeIR(L"OTHER", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto t1 = makeTable(*ir, L"S", L"T1");
  auto t2 = makeTable(*ir, L"S", L"T2");
  auto idle = makeTable(*other, L"S", L"IDLE");
  // A and B are children of P. A writes T1 and manages T2, B writes T2 and reads T1, C reads T1,
  // and D manages T2. IDLE and the resource OTHER are linked to no step and serve the empty lists.
  DIRId a = insertStep(L"A", BusinessView::Test);
  DIRId b = insertStep(L"B", BusinessView::Development);
  DIRId c = insertStep(L"C", BusinessView::Development);
  DIRId d = insertStep(L"D", BusinessView::Production);
  DIRId p = insertStep(L"P", BusinessView::Development);
  relate(L"BV_TO_ChildBV", p, a);
  relate(L"BV_TO_ChildBV", p, b);
  relate(L"BV_TO_ChildBV", b, p);  // the other direction is no child of P
  relate(L"BV_TO_Output_DR", a, t1->getId());
  relate(L"BV_TO_Output_DR", b, t2->getId());
  relate(L"BV_TO_UDPManagedDR", d, t2->getId());
  relate(L"BV_TO_UDPManagedDR", a, t2->getId());
  // C is linked before B, and D before A below, so a list that promises name order can't pass by
  // returning rows in the order they were inserted.
  relate(L"BV_TO_Input_DR", c, t1->getId());
  relate(L"BV_TO_Input_DR", b, t1->getId());
  relate(L"BV_TO_SourceIR", d, ir->getId());
  relate(L"BV_TO_SourceIR", a, ir->getId());
  auto parent = load(p);
  BusinessView none;  // a step no list knows
  DIRId t1Id = t1->getId(), irId = ir->getId(), idleId = idle->getId();
  DIRId otherId = other->getId();

  // `ordered` marks lists whose row order is part of what they promise; the others are sorted
  // before comparing. `closesWhenEmpty` says whether an opening that finds nothing also closes the
  // list.
  struct Case {
    const wchar_t* method;
    std::function<KXRC(BusinessView&)> open;
    std::vector<KXSTRING> expected;
    bool ordered;
    std::function<KXRC(BusinessView&)> openEmpty;
    bool closesWhenEmpty;
  };
  const Case cases[] = {
      {L"BusinessView::listFirstChildBV",
       [&](BusinessView& l) { return l.listFirstChildBV(parent.get()); },
       {L"A", L"B"}, false, [&](BusinessView& l) { return l.listFirstChildBV(&none); }, true},
      {L"BusinessView::listFirstByTargetDR",
       [&](BusinessView& l) { return l.listFirstByTargetDR(t1.get()); },
       {L"A"}, false, [&](BusinessView& l) { return l.listFirstByTargetDR(idle.get()); }, true},
      {L"BusinessView::listFirstSourceDR",
       [&](BusinessView& l) { return l.listFirstSourceDR(t1Id); },
       {L"B", L"C"}, true, [&](BusinessView& l) { return l.listFirstSourceDR(idleId); }, false},
      {L"BusinessView::listFirstSourceIR",
       [&](BusinessView& l) { return l.listFirstSourceIR(irId); },
       {L"A", L"D"}, true, [&](BusinessView& l) { return l.listFirstSourceIR(otherId); }, false},
      // In the order of the status words: Development, Production, Test.
      {L"BusinessView::listFirstByTargetUDP",
       [&](BusinessView& l) { return l.listFirstByTargetUDP(t2.get()); },
       {L"B", L"D", L"A"}, true,
       [&](BusinessView& l) { return l.listFirstByTargetUDP(idle.get()); }, false},
      // Once per table written or managed: A writes T1 and manages T2.
      {L"BusinessView::listFirstTargetIR",
       [&](BusinessView& l) { return l.listFirstTargetIR(ir.get()); },
       {L"A", L"A", L"B", L"D"}, false,
       [&](BusinessView& l) { return l.listFirstTargetIR(other.get()); }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(kx::toUtf8(k.method));
    BusinessView list;
    KXRC end;
    std::vector<KXSTRING> names = walk(list, k.open(list), end);
    if (!k.ordered) std::sort(names.begin(), names.end());
    EXPECT_EQ(names, k.expected);
    EXPECT_EQ(end.code, 3142);
    EXPECT_EQ(end.nativeKind, KXRC::KindMetadata);
    // The end is reported once, by listNext and with an empty first token; the list is closed
    // then, and a further call gives 3116. An opening that finds nothing has the same code, 3142,
    // but names the opening method.
    EXPECT_EQ(end.method, L"BusinessView::listNext");
    EXPECT_EQ(end.tokens[0], L"");
    EXPECT_EQ(list.listNext().code, 3116);

    // Nothing to list: the object's own name at that moment is the token.
    const KXSTRING lastName = list.getName();
    KXRC rc = k.openEmpty(list);
    EXPECT_EQ(rc.code, 3142);
    EXPECT_EQ(rc.method, k.method);
    EXPECT_EQ(rc.tokens[0], L"BusinessView");
    EXPECT_EQ(rc.tokens[1], lastName);
    // These lists stay open after an empty opening: the next call reports the end again, and only
    // the one after it finds the list closed.
    if (!k.closesWhenEmpty) {
      EXPECT_EQ(list.listNext().code, 3142);
    }
    EXPECT_EQ(list.listNext().code, 3116);

    // A list opened over an open one runs on its own key only.
    ZEL_ASSERT_OK(list.listFirstChildBV(parent.get()));
    names = walk(list, k.open(list), end);
    if (!k.ordered) std::sort(names.begin(), names.end());
    EXPECT_EQ(names, k.expected);
  }

  // A missing resource is refused before the open list is touched.
  BusinessView open;
  ZEL_ASSERT_OK(open.listFirstChildBV(parent.get()));
  EXPECT_EQ(open.listFirstTargetIR(nullptr).code, 3484);
  // P has two children. The opening took the first, so this call gets the second and the next one
  // the end, which shows that the refused opening moved nothing.
  ZEL_EXPECT_OK(open.listNext());
  EXPECT_EQ(open.listNext().code, 3142);

  // A list that cannot be read fails; it never ends as if it were empty.
  ZEL_ASSERT_OK(renameTable(L"RELATIONSHIP", L"RELGONE"));
  for (const Case& k : cases) {
    SCOPED_TRACE(kx::toUtf8(k.method));
    BusinessView list;
    KXRC rc = k.open(list);
    EXPECT_FALSE(rc.ok());
    EXPECT_NE(rc.code, 3142);
    // A failed opening leaves no list open, whatever its value of `closesWhenEmpty`.
    EXPECT_EQ(list.listNext().code, 3116);
  }
  ZEL_ASSERT_OK(renameTable(L"RELGONE", L"RELATIONSHIP"));
}

// ---------------------------------------------------------------------------
// Readers and checks of sources and targets

TEST_P(StepStore, ReadersReportAFailedReadNotAnAbsentResource) {
  DIRId id = insertStep(L"STEP", BusinessView::Development);
  auto bv = load(id);
  // A null result alone says nothing: a step without an agent site gives null with a good result,
  // an unstored step gives null with 3104. Callers have to look at `rc`.
  KXRC rc;
  EXPECT_EQ(bv->getAgentSite(rc), nullptr);
  EXPECT_TRUE(rc.ok());
  BusinessView unstored;
  EXPECT_EQ(unstored.getAgentSite(rc), nullptr);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"BusinessView::getAgentSite");

  // A managed table that cannot be read is no missing target resource.
  DIRId gone;
  // The id of a table that was never stored. The step has no other target link, so getTargetIR has
  // to follow this one and fails on the missing table; that must not come out as 3713, which would
  // mean the step has no target resource.
  gone.setValue("0999999999");
  relate(L"BV_TO_UDPManagedDR", id, gone);
  EXPECT_EQ(bv->getTargetIR(rc), nullptr);
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.code, 3713);
  rc = bv->validateRelationships();
  EXPECT_FALSE(rc.ok());
  // The error of the inner read is passed on, and the check adds its own name to the context;
  // hence a search in the text and no comparison of the method.
  EXPECT_NE(rc.context.find(L"BusinessView::validateRelationships"), KXSTRING::npos);

  ZEL_ASSERT_OK(renameTable(L"RELATIONSHIP", L"RELGONE"));
  EXPECT_EQ(bv->getTargetIR(rc), nullptr);
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.code, 3713);
  EXPECT_EQ(bv->getSourceIR(rc), nullptr);
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.code, 3714);
  rc = bv->validateRelationships();
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.context.find(L"BusinessView::validateRelationships"), KXSTRING::npos);
  ZEL_ASSERT_OK(renameTable(L"RELGONE", L"RELATIONSHIP"));
}

// Runs validateRelationships over one step per case. A target must lie in a warehouse (3301), a
// schedule needs a persistent target (3726), and source tables must lie in the step's source
// database (3807), where name, host and subtype all have to match exactly. A step without links
// passes.
TEST_P(StepStore, RelationshipChecks) {
  struct Case {
    const char* what;
    // Links the step `id` (named `n`) to what it reads and writes.
    std::function<void(const DIRId& id, const KXSTRING& n)> link;
    KXLONG populationType;
    int32_t code;
  };
  // Owns what the cases create until the test ends. The helpers below return raw pointers, which
  // stay valid while the vector grows because just the owning pointers move, not the objects.
  std::vector<std::unique_ptr<DIRBase>> keep;
  auto ir = [&](const KXSTRING& name, const KXSTRING& db, const KXSTRING& host, sdbType st,
                KXBOOL warehouse) {
    auto r = resource(name, db, host, st, warehouse);
    InformationResource* raw = r.get();
    keep.push_back(std::move(r));
    return raw;
  };
  auto tableOf = [&](InformationResource* r, const KXSTRING& name, bool persistent) {
    auto t = makeTable(*r, L"S", name);
    if (persistent) {
      EXPECT_TRUE(exec(L"UPDATE " + table(L"DataResource") +
                       L" SET persistentFlag = 1 WHERE zelid = '" + t->getId().toString() + L"'")
                      .ok());
    }
    DataResource* raw = t.get();
    keep.push_back(std::move(t));
    return raw;
  };
  // Sources in database DB on HOST; each case adds one source table.
  auto withSource = [&](const DIRId& id, const KXSTRING& n, const KXSTRING& db,
                        const KXSTRING& host, sdbType st) {
    // The first table always lies in the step's own source resource, so the outcome depends on the
    // second table alone, and the check can't stop after one good table.
    InformationResource* src = ir(n + L"SRC", L"DB", L"HOST", IR_SDBTYPE_NT, 0);
    relate(L"BV_TO_SourceIR", id, src->getId());
    relate(L"BV_TO_Input_DR", id, tableOf(src, n + L"IN1", false)->getId());
    InformationResource* where = ir(n + L"SRC2", db, host, st, 0);
    relate(L"BV_TO_Input_DR", id, tableOf(where, n + L"IN2", false)->getId());
  };
  const Case cases[] = {
      {"nothing linked", [](const DIRId&, const KXSTRING&) {}, 8, 0},
      {"schedule on a transient target",
       [&](const DIRId& id, const KXSTRING& n) {
         InformationResource* w = ir(n + L"W", L"WH", L"HOST", IR_SDBTYPE_NT, 1);
         relate(L"BV_TO_Output_DR", id, tableOf(w, n + L"OUT", false)->getId());
         // The step's own id stands in for the schedule's, and no schedule is created: the link
         // row is enough for the check to see one.
         relate(L"BV_TO_Schedule", id, id);
       },
       8, 3726},
      {"transient target without schedule",
       [&](const DIRId& id, const KXSTRING& n) {
         InformationResource* w = ir(n + L"W", L"WH", L"HOST", IR_SDBTYPE_NT, 1);
         relate(L"BV_TO_Output_DR", id, tableOf(w, n + L"OUT", false)->getId());
       },
       8, 0},
      {"schedule on a persistent target",
       [&](const DIRId& id, const KXSTRING& n) {
         InformationResource* w = ir(n + L"W", L"WH", L"HOST", IR_SDBTYPE_NT, 1);
         relate(L"BV_TO_Output_DR", id, tableOf(w, n + L"OUT", true)->getId());
         relate(L"BV_TO_Schedule", id, id);
       },
       8, 0},
      {"target that is no warehouse",
       [&](const DIRId& id, const KXSTRING& n) {
         InformationResource* w = ir(n + L"W", L"WH", L"HOST", IR_SDBTYPE_NT, 0);
         relate(L"BV_TO_Output_DR", id, tableOf(w, n + L"OUT", true)->getId());
       },
       8, 3301},
      {"linked target that is no warehouse",
       [&](const DIRId& id, const KXSTRING& n) {
         // Links the resource itself and no table, so the warehouse rule is tested on the other
         // way a step can name its target.
         relate(L"BV_TO_TargetIR", id, ir(n + L"W", L"WH", L"HOST", IR_SDBTYPE_NT, 0)->getId());
       },
       8, 3301},
      {"sources in the source database",
       [&](const DIRId& id, const KXSTRING& n) {
         withSource(id, n, L"DB", L"HOST", IR_SDBTYPE_NT);
       },
       8, 0},
      {"database name in other letter case",
       [&](const DIRId& id, const KXSTRING& n) {
         withSource(id, n, L"db", L"HOST", IR_SDBTYPE_NT);
       },
       8, 3807},
      {"same database on another host",
       [&](const DIRId& id, const KXSTRING& n) {
         withSource(id, n, L"DB", L"HOST2", IR_SDBTYPE_NT);
       },
       8, 3807},
      {"same database of another subtype",
       [&](const DIRId& id, const KXSTRING& n) {
         withSource(id, n, L"DB", L"HOST", IR_SDBTYPE_SUN);
       },
       8, 3807},
      {"a program reads from anywhere",
       [&](const DIRId& id, const KXSTRING& n) {
         // Database, host and subtype all differ from the source resource. With population type 8
         // this would be 3807; type 11 is let through.
         withSource(id, n, L"OTHERDB", L"HOST2", IR_SDBTYPE_SUN);
       },
       11, 0},
      {"source table of no resource",
       [&](const DIRId& id, const KXSTRING& n) {
         InformationResource* src = ir(n + L"SRC", L"DB", L"HOST", IR_SDBTYPE_NT, 0);
         relate(L"BV_TO_SourceIR", id, src->getId());
         auto loose = std::make_unique<DataResource>();
         EXPECT_TRUE(loose->setSchemaName(L"S").ok());
         EXPECT_TRUE(loose->setTableName(n + L"LOOSE").ok());
         // The table names a resource that isn't stored, so there is no database to compare with,
         // and the check treats that as a mismatch.
         loose->setIRName(L"NOWHERE");
         ZEL_EXPECT_OK(loose->create(IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0, 1));
         relate(L"BV_TO_Input_DR", id, loose->getId());
         keep.push_back(std::move(loose));
       },
       8, 3807},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one database, and earlier rows stay. The number in front of every name keeps
    // resources, tables and steps of different cases apart.
    const KXSTRING n = L"S" + kx::toWString(i++);
    DIRId id = insertStep(n, BusinessView::Development);
    c.link(id, n);
    auto bv = load(id);
    // Set on the loaded object and not written: the check goes by the value the object holds.
    bv->populationType = c.populationType;
    KXRC rc = bv->validateRelationships();
    EXPECT_EQ(rc.code, c.code) << zeltest::describe(rc);
    if (c.code != 0) {
      EXPECT_EQ(rc.source, L"DDDPBUSV");
      EXPECT_EQ(rc.method, L"BusinessView::validateRelationships");
      EXPECT_EQ(rc.tokens[0], n);
      EXPECT_EQ(rc.tokens[1], L"");
    }
  }
}

// The step's statement is compared with the one its target table generates, so the test doesn't
// depend on the exact SQL.
TEST_P(StepStore, CreateStatementOfTheStepAndOfItsTarget) {
  auto ir = makeIR(L"TGT", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto target = makeTable(*ir, L"S", L"OUT");
  auto column = makeColumn(*target, L"C1", L"INTEGER", 1);
  DIRId id = insertStep(L"STEP", BusinessView::Development);
  DIRId lone = insertStep(L"LONE", BusinessView::Development);
  relate(L"BV_TO_Output_DR", id, target->getId());
  KXRC rc;
  const KXSTRING generated = target->genAutoCreateStmt(rc);
  ZEL_ASSERT_OK(rc);
  ASSERT_FALSE(generated.empty());

  auto bv = load(id);
  EXPECT_EQ(bv->genAutoCreateStmt(rc), generated);
  ZEL_EXPECT_OK(rc);
  // The stored text while the flag is clear; the generated one once set,
  // kept for the step's next write.
  bv->createStmt.setValue(L"CREATE TABLE MINE (X INT)");
  EXPECT_EQ(bv->getCreateStmtBVOnly(rc), L"CREATE TABLE MINE (X INT)");
  bv->setAutoGenCreateStmt(1);
  EXPECT_EQ(bv->getCreateStmtBVOnly(rc), generated);
  ZEL_EXPECT_OK(rc);
  EXPECT_TRUE(bv->createStmt.isModified());

  auto alone = load(lone);
  // No target and no stored text: the statement is empty and the result good, unlike the unstored
  // step below, which gives the same empty text with 3104.
  EXPECT_EQ(alone->getCreateStmt(rc), L"");
  ZEL_EXPECT_OK(rc);
  BusinessView unstored;
  EXPECT_EQ(unstored.getCreateStmt(rc), L"");
  EXPECT_EQ(rc.code, 3104);
  // The error carries the name of the member getCreateStmt calls to find the target, since that is
  // where the unstored step is refused.
  EXPECT_EQ(rc.method, L"BusinessView::getTargetResource");
}

ZEL_DB_TEST_SUITE(StepStore);

}  // namespace
