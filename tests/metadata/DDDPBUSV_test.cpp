/*
 * Checks how a BusinessView step behaves in memory and against the metadata tables. The StepObject
 * tests work on objects that are not stored, covering defaults, setters, checks and texts, and
 * share just the configuration singleton, which the fixture resets around them. The StepDb tests
 * insert rows and relations through the SourcesTest helpers, load a step by id, change it, call
 * update, and then query the tables directly so that the result does not rest on the object's own
 * members. Most failures are compared by the code, method and tokens of the returned KXRC. In the
 * list tests an opener has to come before listNext, and reaching the end closes the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SourcesFixture.h"

namespace {

using srctest::SourcesTest;

// ---------------------------------------------------------------------------
// The object in memory

class StepObject : public ::testing::Test {
 protected:
  // The configuration is a singleton, so values set by one test, such as GENERIC_SQL or BV_Test,
  // would otherwise still be there for the next one. Resetting before as well as after also covers
  // what ran earlier in the same process.
  void SetUp() override { KXConfiguration::getInstance()->reset(); }
  void TearDown() override { KXConfiguration::getInstance()->reset(); }
};

// The time is in microseconds: 1797372000 seconds times 1000000, plus a quarter of a second. The
// braces make the product 64 bits wide, since it does not fit in 32. The extra 250000 shows that
// create_ts.seconds holds whole seconds without rounding in the fraction.
int64_t stepClock() { return int64_t{1797372000} * 1000000 + 250000; }

TEST_F(StepObject, NewStepDefaults) {
  // A new step is created now, by the clock the classes read.
  struct StillClock {
    // useClock returns the clock it replaces, so one initializer both installs the still clock and
    // keeps the old one. The destructor puts it back however the test body is left, and the object
    // must be declared ahead of the step because the step takes its creation time while it is
    // constructed.
    Timestamp::Clock before = Timestamp::useClock(&stepClock);
    ~StillClock() { Timestamp::useClock(before); }
  } clock;
  BusinessView bv;
  EXPECT_EQ(bv.create_ts.seconds, 1797372000);
  EXPECT_EQ(bv.getObjectType(), DIRBase::BusinessViewType);
  EXPECT_EQ(bv.longDescription.name, L"BVLDesc");
  EXPECT_EQ(bv.getStatus(), BusinessView::Development);
  EXPECT_EQ(BusinessViewTestAccess::previousStatus(bv), BusinessView::Development);
  EXPECT_EQ(bv.version, 1);
  EXPECT_EQ(bv.populationType, 8);
  EXPECT_EQ(bv.ProgFuncId.toString(), L"XXXXXXXXXX");
  // A new step starts with 0 for both retry values, whereas a step loaded from a row with NULL
  // there holds -99, as LoadById checks.
  EXPECT_EQ(bv.BVRetryIntrv, 0);
  EXPECT_EQ(bv.BVRetryCount, 0);
  EXPECT_TRUE(bv.EUIJoinXY.empty());
  EXPECT_FALSE(bv.isStored());
  EXPECT_EQ(bv.createStmt.name, L"BVcreate");
  EXPECT_EQ(bv.fromPartOfSelect.name, L"BVfrompart");
  EXPECT_EQ(bv.BLOBDATA.name, L"BLOBDATA");

  // Pairs of one relation name: forward first, then reverse.
  EXPECT_EQ(bv.collection(BusinessView::BVToChildBV)->getName(), L"BV_TO_ChildBV");
  EXPECT_FALSE(bv.collection(BusinessView::BVToChildBV)->isReverse());
  EXPECT_EQ(bv.collection(BusinessView::BVToParentBV)->getName(), L"BV_TO_ChildBV");
  EXPECT_TRUE(bv.collection(BusinessView::BVToParentBV)->isReverse());
  EXPECT_EQ(bv.collection(BusinessView::BVToOutputDR)->getName(), L"BV_TO_Output_DR");
  EXPECT_TRUE(bv.collection(BusinessView::BVToOutputDR)->isToOne());
  EXPECT_EQ(bv.collection(BusinessView::BVToHiddenDR)->getName(), L"BV_TO_Hidden_DR");
  // The second argument is the direction, 0 for forward. The relation name alone would not be
  // enough, because the child and parent collections above share one.
  EXPECT_EQ(bv.getCollection(L"BV_TO_Output_DR", 0), bv.collection(BusinessView::BVToOutputDR));

  // A step that is not stored has no row to update, so update refuses with 3104. The same rc is
  // then passed to getTargetResource, which fails with the same code; the changed method name
  // proves that the second call filled it in again. listNext gives 3116 because no list was
  // opened.
  KXRC rc = bv.update();
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"BusinessView::update");
  EXPECT_EQ(bv.getTargetResource(rc), nullptr);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"BusinessView::getTargetResource");
  EXPECT_EQ(bv.listNext().code, 3116);
}

// Each collection is made from its row of the step's table, in Collection
// order, and registered under its name and direction, no two alike.
TEST_F(StepObject, ThirtyFourCollectionsInConstructorOrder) {
  const auto& specs = BusinessView::collectionSpecs();
  // This must stop the test rather than just report, because the loop below indexes specs by the
  // collection number and a shorter table would be read past its end.
  ASSERT_EQ(specs.size(), 34u);
  BusinessView bv;
  for (int i = 0; i < BusinessView::CollectionCount; ++i) {
    SCOPED_TRACE(i);
    const RelationCollectionBase* c = bv.collection(static_cast<BusinessView::Collection>(i));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getName(), specs[i].name);
    EXPECT_EQ(c->isReverse(), specs[i].reverse);
    EXPECT_EQ(c->getPartnerType(), specs[i].partner);
    EXPECT_EQ(c->isToOne(), specs[i].toOne);
    EXPECT_EQ(c->getOwner(), &bv);
    // Registered with the step under its name and direction.
    EXPECT_EQ(bv.getCollection(specs[i].name, specs[i].reverse), c);
  }
}

// The limit is 64 bytes of UTF-8, not 64 characters. With the two-byte letter, 32 characters make
// 64 bytes and fit, while 33 make 66 and are refused; with plain letters the border lies between
// 64 and 65. An empty contact is accepted.
TEST_F(StepObject, ContactIsLimitedInBytesOfItsColumn) {
  const KXSTRING e = L"\u00e9";  // two bytes in UTF-8
  struct Case {
    KXSTRING value;
    bool taken;
  };
  const Case cases[] = {
      {KXSTRING(64, L'c'), true},
      {KXSTRING(65, L'c'), false},
      {KXSTRING(32, e[0]), true},   // 32 characters, 64 bytes
      {KXSTRING(33, e[0]), false},  // 33 characters, 66 bytes
      {L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.value));
    BusinessView bv;
    // Each case starts from a known contact, so that a refused value can be seen to leave the old
    // one untouched instead of clearing or cutting it.
    ASSERT_TRUE(bv.setContact(L"old").ok());
    KXRC rc = bv.setContact(c.value);
    if (c.taken) {
      EXPECT_TRUE(rc.ok());
      EXPECT_EQ(bv.contact, c.value);
    } else {
      EXPECT_EQ(rc.code, 3110);
      EXPECT_EQ(rc.source, L"DDDPBUSV");
      EXPECT_EQ(rc.method, L"BusinessView::setContact");
      // The first token names the column and the second the class, the same order
      // validateAttributes uses for its 3110.
      EXPECT_EQ(rc.tokens[0], L"contact");
      EXPECT_EQ(rc.tokens[1], L"BusinessView");
      EXPECT_EQ(bv.contact, L"old");
    }
  }
}

// Assigning a member directly goes round the check in setContact, so validateAttributes has to
// measure the texts again. For contact, 33 letters of two bytes make 66 and are over 64. For
// EUIJoinXY, 128 letters make 256 bytes and are refused, while 127 make 254 and pass.
TEST_F(StepObject, TextsTooLongForTheirColumnsAreRefusedBeforeStoring) {
  // Members the import and the program instances assign directly.
  struct Case {
    const wchar_t* column;
    std::function<void(BusinessView&)> fill;
  };
  const Case cases[] = {
      {L"contact", [](BusinessView& b) { b.contact = KXSTRING(33, L'\u00e9'); }},
      {L"EUIJoinXY", [](BusinessView& b) { b.EUIJoinXY = KXSTRING(128, L'\u00e9'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.column));
    BusinessView bv;
    // The name is needed here because validateAttributes returns 3801 for a step without one,
    // which would hide the length error this case is after.
    ASSERT_TRUE(bv.setName(L"STEP").ok());
    c.fill(bv);
    KXRC rc = bv.validateAttributes();
    EXPECT_EQ(rc.code, 3110);
    EXPECT_EQ(rc.method, L"BusinessView::validateAttributes");
    EXPECT_EQ(rc.tokens[0], c.column);
    EXPECT_EQ(rc.tokens[1], L"BusinessView");
  }
  // The counterpart of the refused cases: both texts are one letter shorter and sit at or just
  // under their limits together, so the refusals above are due to that one letter.
  BusinessView fits;
  ASSERT_TRUE(fits.setName(L"STEP").ok());
  fits.contact = KXSTRING(32, L'\u00e9');
  fits.EUIJoinXY = KXSTRING(127, L'\u00e9');
  EXPECT_TRUE(fits.validateAttributes().ok());
}

TEST_F(StepObject, PropertySetters) {
  BusinessView bv;
  // The previous status moves only when the status changes.
  const struct {
    BusinessView::statusEnum set;
    BusinessView::statusEnum previous;
  } statuses[] = {{BusinessView::Test, BusinessView::Development},
                  {BusinessView::Test, BusinessView::Development},
                  {BusinessView::Production, BusinessView::Test},
                  {BusinessView::None, BusinessView::Production}};
  // The rows are applied in turn to the same step. Setting Test a second time leaves the previous
  // status at Development; had the setter copied the current status without comparing, it would
  // have become Test.
  for (const auto& s : statuses) {
    bv.setStatus(s.set);
    EXPECT_EQ(bv.getStatus(), s.set);
    EXPECT_EQ(BusinessViewTestAccess::previousStatus(bv), s.previous);
  }

  // The setter turns 0 into 2 and stores other values as given, 7 among them, without checking
  // them. Whether a type is allowed is decided later by validateAttributes, which does accept a 0
  // that was assigned directly.
  bv.setBVType(0);
  EXPECT_EQ(bv.bvType, 2u);
  bv.setBVType(7);
  EXPECT_EQ(bv.bvType, 7u);

  // Values a step keeps for its target table until the table is attached.
  bv.setCreateTarTab(1);
  bv.setAutoGenCreateStmt(1);
  bv.setMaxEditions(12);
  bv.setGrantToPublic(1);
  EXPECT_EQ(bv.getCreateTarTabBVOnly(), 1);
  EXPECT_EQ(bv.getAutoGenCreateStmtBVOnly(), 1);
  EXPECT_EQ(bv.getMaxEditionsBVOnly(), 12);
  EXPECT_EQ(bv.getGrantToPublicBVOnly(), 1);

  bv.makePersistent();
  bv.makeComposite();
  // -99 is kept as it is by both setters. It is also the value a loaded step holds when its row
  // has NULL in these columns.
  bv.setRetryInterval(-99);
  bv.setRetryCount(-99);
  bv.setDataNotPresentBehavior(3);
  bv.setSQLWarningBehavior(4);
  EXPECT_EQ(bv.persistentFlag, 1);
  // makeComposite is the opposite of makeAtomic and clears the flag to 0.
  EXPECT_EQ(bv.atomic_flag, 0);
  EXPECT_EQ(bv.BVRetryIntrv, -99);
  EXPECT_EQ(bv.BVRetryCount, -99);
  EXPECT_EQ(bv.must_have_data, 3);
  EXPECT_EQ(bv.SQLWarning, 4);

  // The block is a copy, replaced whole by the next one.
  unsigned char first[] = {1, 2, 3};
  // The caller's array is changed right after the call, from 1 to 9, and the held block must still
  // begin with 1. Holding just the pointer would show 9.
  bv.setBLOBDATA(3, first);
  first[0] = 9;
  ASSERT_EQ(bv.BLOBDATA.getHeldLength(), 3);
  EXPECT_EQ(bv.BLOBDATA.getHeldData()[0], 1);
  // A length of 0 empties the block even though a non-null pointer is passed, and the value still
  // counts as modified.
  bv.setBLOBDATA(0, first);
  EXPECT_EQ(bv.BLOBDATA.getHeldLength(), 0);
  EXPECT_TRUE(bv.BLOBDATA.isModified());
}

TEST_F(StepObject, GenericSqlNameFromTheConfiguration) {
  // The text is configured before the step is constructed, because EUIJoinXY is filled from it
  // during construction. Without a configured value it starts empty, as NewStepDefaults checks.
  ASSERT_TRUE(KXConfiguration::getInstance()
                  ->setValueString(KXConfiguration::CompDDD, L"GENERIC_SQL", L"Generic SQL",
                                   L"GENERIC_SQL")
                  .ok());
  BusinessView bv;
  EXPECT_EQ(bv.EUIJoinXY, L"Generic SQL");
}

// The second argument chooses the words: 0 uses the fixed English ones, 1 uses the configured ones
// where they exist. Matching is exact, so a lower-case "test" gives None, and a number outside the
// enum, such as 9, is also shown as None.
TEST_F(StepObject, StatusTexts) {
  EXPECT_EQ(BusinessView::statusEnumFromString(L"Development", 0), BusinessView::Development);
  EXPECT_EQ(BusinessView::statusEnumFromString(L"Test", 0), BusinessView::Test);
  EXPECT_EQ(BusinessView::statusEnumFromString(L"Production", 0), BusinessView::Production);
  EXPECT_EQ(BusinessView::statusEnumFromString(L"test", 0), BusinessView::None);
  EXPECT_EQ(BusinessView::statusEnumToString(BusinessView::Test, 0), L"Test");
  EXPECT_EQ(BusinessView::statusEnumToString(BusinessView::None, 1), L"None");
  EXPECT_EQ(BusinessView::statusEnumToString(static_cast<BusinessView::statusEnum>(9), 0),
            L"None");
  ASSERT_TRUE(KXConfiguration::getInstance()
                  ->setValueString(KXConfiguration::CompDDD, L"BV_Test", L"Prüfung", L"BV_Test")
                  .ok());
  EXPECT_EQ(BusinessView::statusEnumToString(BusinessView::Test, 1), L"Prüfung");
  EXPECT_EQ(BusinessView::statusEnumFromString(L"Prüfung", 1), BusinessView::Test);
  // Once BV_Test is configured as another word, the English one no longer matches in this mode.
  // The configured text replaces the fixed one and is not an alternative to it.
  EXPECT_EQ(BusinessView::statusEnumFromString(L"Test", 1), BusinessView::None);
}

TEST_F(StepObject, NameAndTypeChecks) {
  BusinessView bv;
  // The step lacks a name and its type is out of range too. Getting 3801 and not 3802 shows that
  // the name is checked first.
  bv.bvType = 7;
  KXRC rc = bv.validateAttributes();
  EXPECT_EQ(rc.code, 3801);
  EXPECT_EQ(rc.method, L"BusinessView::validateAttributes");
  ASSERT_TRUE(bv.setName(L"STEP").ok());
  // The accepted types are not one range: 0 to 4 pass, then 65536 and 131072. The refused values
  // sit right next to these, 5 above the low group and 65535 and 65537 on both sides of 65536, so
  // a plain upper bound would not pass this test.
  for (KXULONG good : {0u, 1u, 2u, 3u, 4u, 65536u, 131072u}) {
    bv.bvType = good;
    EXPECT_TRUE(bv.validateAttributes().ok()) << good;
  }
  for (KXULONG bad : {5u, 65535u, 65537u}) {
    bv.bvType = bad;
    rc = bv.validateAttributes();
    EXPECT_EQ(rc.code, 3802) << bad;
    EXPECT_EQ(rc.tokens[0], L"STEP");
  }
}

// A null key object is refused before a list is opened, so the listNext that follows reports 3116,
// no open list. The refusals with 3106 name the step's class and the partner's class; 3484 carries
// no tokens.
TEST_F(StepObject, ListsRefuseAMissingKeyObject) {
  BusinessView bv;
  struct Case {
    const wchar_t* method;
    int32_t code;
    const wchar_t* partner;  // null: no tokens
    std::function<KXRC()> call;
  };
  const Case cases[] = {
      {L"BusinessView::listFirstChildBV", 3106, L"BusinessView",
       [&] { return bv.listFirstChildBV(nullptr); }},
      {L"BusinessView::listFirstByTargetDR", 3106, L"DataResource",
       [&] { return bv.listFirstByTargetDR(nullptr); }},
      {L"BusinessView::listFirstByTargetUDP", 3106, L"DataResource",
       [&] { return bv.listFirstByTargetUDP(nullptr); }},
      {L"BusinessView::listFirstTargetIR", 3484, nullptr,
       [&] { return bv.listFirstTargetIR(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.method));
    KXRC rc = c.call();
    EXPECT_EQ(rc.code, c.code);
    EXPECT_EQ(rc.source, L"DDDPBUSV");
    EXPECT_EQ(rc.method, c.method);
    // A token that was not set reads as an empty text, so the same two comparisons serve for the
    // case without tokens.
    EXPECT_EQ(rc.tokens[0], c.partner == nullptr ? L"" : L"BusinessView");
    EXPECT_EQ(rc.tokens[1], c.partner == nullptr ? L"" : c.partner);
    EXPECT_EQ(bv.listNext().code, 3116);
  }
}

// ---------------------------------------------------------------------------
// Loading and lists

class StepDb : public SourcesTest {
 protected:
  // The failure is reported with EXPECT because gtest's ASSERT macros can be used only in
  // functions returning void. The object is therefore returned even when the load failed, and the
  // test goes on with it.
  std::unique_ptr<BusinessView> load(DIRId id) {
    auto bv = std::make_unique<BusinessView>();
    KXRC rc = bv->retrieveId(id);
    EXPECT_TRUE(rc.ok()) << rc.code;
    return bv;
  }
  // The clause begins with a blank so that it can be appended straight after a table name or the
  // last value of a SET list.
  KXSTRING where(const DIRId& id) { return L" WHERE zelid = '" + id.toString() + L"'"; }
};

TEST_P(StepDb, LoadById) {
  DIRId id = insertStep(L"STEP", BusinessView::Test);
  ASSERT_TRUE(exec(L"UPDATE " + table(L"BusinessView") +
                   L" SET BVRetryIntrv = NULL, BVRetryCount = NULL, lastcolseqnmcreate = 7, "
                   L"lastcolseqnmalter = 9, contact = NULL")
                  .ok());
  BusinessView bv;
  // Filled before the load so that the NULL in the row can be seen to clear it rather than leave
  // the member alone.
  bv.contact = L"held";
  ASSERT_TRUE(bv.retrieveId(id).ok());
  EXPECT_TRUE(bv.isStored());
  EXPECT_EQ(bv.getName(), L"STEP");
  EXPECT_EQ(bv.getStatus(), BusinessView::Test);
  EXPECT_EQ(BusinessViewTestAccess::previousStatus(bv), BusinessView::Test);
  // NULL in the retry columns is read as -99, not as 0. The two lastcolseqnm columns behave
  // differently again: the row holds 7 and 9, yet the loaded step has 0 in both.
  EXPECT_EQ(bv.BVRetryIntrv, -99);
  EXPECT_EQ(bv.BVRetryCount, -99);
  EXPECT_EQ(bv.lastColSeqNmCreate, 0);
  EXPECT_EQ(bv.lastColSeqNmAlter, 0);
  EXPECT_EQ(bv.contact, L"");
  EXPECT_EQ(bv.ProgFuncId.toString(), L"XXXXXXXXXX");

  // Read again by its own id, the step keeps its collection objects.
  RelationCollectionBase* before = bv.collection(BusinessView::BVToOutputDR);
  ASSERT_TRUE(bv.retrieveId(id).ok());
  EXPECT_EQ(bv.collection(BusinessView::BVToOutputDR), before);

  KXRC rc;
  // The factory picks the class by the type passed in and returns it through the base pointer. The
  // caller owns the object, hence the unique_ptr.
  std::unique_ptr<DIRBase> viaFactory(DIRBase::retrieveIdBase(id, DIRBase::BusinessViewType, rc));
  ASSERT_TRUE(rc.ok());
  EXPECT_EQ(viaFactory->getName(), L"STEP");

  DIRId none;
  none.setValue("0999999999");
  BusinessView missing;
  // An id without a row gives 3142, the same code with which a list reports its end. The tokens
  // hold the class and the id that was looked for.
  rc = missing.retrieveId(none);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"BusinessView::retrieveId");
  EXPECT_EQ(rc.tokens[0], L"BusinessView");
  EXPECT_EQ(rc.tokens[1], L"0999999999");
}

TEST_P(StepDb, AStepReadAfterAnotherKeepsNothingOfItWhereItsRowHoldsNull) {
  DIRId first = insertStep(L"FIRST", BusinessView::Production);
  ASSERT_TRUE(exec(L"UPDATE " + table(L"BusinessView") +
                   L" SET contact = 'ME', EUIJoinXY = 'JOIN', max_editions = 5, bvType = 2, "
                   L"BVRetryIntrv = 30, progFuncId = '0000000042', short_description = 'D'" +
                   where(first))
                  .ok());
  DIRId second = insertStep(L"SECOND", BusinessView::Development);
  ASSERT_TRUE(exec(L"UPDATE " + table(L"BusinessView") +
                   L" SET contact = NULL, EUIJoinXY = NULL, max_editions = NULL, bvType = NULL, "
                   L"BVRetryIntrv = NULL, progFuncId = NULL, status = NULL, "
                   L"short_description = NULL" +
                   where(second))
                  .ok());
  BusinessView bv;
  ASSERT_TRUE(bv.retrieveId(first).ok());
  ASSERT_EQ(bv.contact, L"ME");
  ASSERT_EQ(bv.ProgFuncId.toString(), L"0000000042");
  // The same object is loaded a second time, so a column that is merely skipped when NULL would
  // keep the first step's value. Each kind of member falls back to its own value: texts to empty,
  // max_editions and bvType to 0, the retry interval to -99, and ProgFuncId to its row of X.
  ASSERT_TRUE(bv.retrieveId(second).ok());
  EXPECT_EQ(bv.getName(), L"SECOND");
  EXPECT_EQ(bv.getShortDescription(), L"");
  EXPECT_EQ(bv.contact, L"");
  EXPECT_EQ(bv.EUIJoinXY, L"");
  EXPECT_EQ(bv.max_editions, 0);
  EXPECT_EQ(bv.bvType, 0u);
  EXPECT_EQ(bv.BVRetryIntrv, -99);
  // Not the first step's Production: a row without a status is a new step's.
  EXPECT_EQ(bv.getStatus(), BusinessView::Development);
  EXPECT_EQ(bv.ProgFuncId.toString(), L"XXXXXXXXXX");
}

TEST_P(StepDb, StepsThatWriteOrManageATable) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  // No step writes or manages this table; it serves for the empty lists at the end.
  auto idle = makeTable(*ir, L"S", L"IDLE");
  DIRId test = insertStep(L"W_TEST", BusinessView::Test);
  DIRId dev = insertStep(L"W_DEV", BusinessView::Development);
  DIRId prod = insertStep(L"M_PROD", BusinessView::Production);
  relate(L"BV_TO_Output_DR", test, dr->getId());
  relate(L"BV_TO_Output_DR", dev, dr->getId());
  relate(L"BV_TO_UDPManagedDR", prod, dr->getId());

  BusinessView walker;
  std::vector<KXSTRING> writers;
  // The opener already delivers the first step, so the loop takes the name before it calls
  // listNext. M_PROD only manages the table and must not appear here, since this list follows
  // BV_TO_Output_DR alone.
  KXRC rc = walker.listFirstByTargetDR(dr.get());
  while (rc.ok()) {
    writers.push_back(walker.getName());
    rc = walker.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"BusinessView::listNext");
  // Sorted so that the comparison does not depend on the order in which this list delivers the
  // steps. The next list is compared unsorted because its order is part of what is tested.
  std::sort(writers.begin(), writers.end());
  EXPECT_EQ(writers, (std::vector<KXSTRING>{L"W_DEV", L"W_TEST"}));
  // Having reported the end with 3142, the list is closed, so one more call finds no open list and
  // gets 3116.
  EXPECT_EQ(walker.listNext().code, 3116);

  // In the order of the status words.
  std::vector<KXSTRING> all;
  // This list holds writers and managers together. Its order follows the words Development,
  // Production, Test, which puts M_PROD between the two writers; ordering by the status number
  // would put it last.
  rc = walker.listFirstByTargetUDP(dr.get());
  while (rc.ok()) {
    all.push_back(walker.getName());
    rc = walker.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(all, (std::vector<KXSTRING>{L"W_DEV", L"M_PROD", L"W_TEST"}));

  // No writer: the first opener closes its list, the second keeps it.
  rc = walker.listFirstByTargetDR(idle.get());
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"BusinessView::listFirstByTargetDR");
  EXPECT_EQ(rc.tokens[0], L"BusinessView");
  // The walker still holds W_TEST, the last step it read from the list before, and that name goes
  // into the message.
  EXPECT_EQ(rc.tokens[1], L"W_TEST");
  EXPECT_EQ(walker.listNext().code, 3116);
  rc = walker.listFirstByTargetUDP(idle.get());
  EXPECT_EQ(rc.code, 3142);
  // The list was left open although it is empty, so the first listNext reports the end with 3142
  // and closes it, and the next one gives 3116.
  EXPECT_EQ(walker.listNext().code, 3142);
  EXPECT_EQ(walker.listNext().code, 3116);
}

TEST_P(StepDb, TargetAndSourceResources) {
  auto src = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto tgt = makeIR(L"TGT", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto linked = makeIR(L"LINKED", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto in = makeTable(*src, L"S", L"IN");
  auto out = makeTable(*tgt, L"S", L"OUT");
  auto managedSrc = makeIR(L"MANAGED", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto managed = makeTable(*managedSrc, L"S", L"MANAGED");
  DIRId id = insertStep(L"STEP", BusinessView::Development);

  KXRC rc;
  // The step is loaded once and the relations are inserted afterwards, one by one. The getters
  // have to look them up in the tables at the time of the call to see them.
  auto bv = load(id);
  EXPECT_EQ(bv->getTargetIR(rc), nullptr);
  EXPECT_EQ(rc.code, 3713);
  EXPECT_EQ(rc.method, L"BusinessView::getTargetIR");
  EXPECT_EQ(bv->getSourceIR(rc), nullptr);
  EXPECT_EQ(rc.code, 3714);
  // For a stored step, having no output table is not an error: the result is null but rc is ok,
  // and the 3714 left by the call before is gone. Callers have to test the pointer as well as rc.
  EXPECT_EQ(bv->getTargetResource(rc), nullptr);
  EXPECT_TRUE(rc.ok());

  relate(L"BV_TO_UDPManagedDR", id, managed->getId());
  // The relations are added from the weakest to the strongest, so each new answer shows which one
  // wins: the managed table's source gives way to the output table's, and that to a source linked
  // directly through BV_TO_TargetIR.
  EXPECT_EQ(bv->getTargetIR(rc)->getName(), L"MANAGED");
  relate(L"BV_TO_Output_DR", id, out->getId());
  EXPECT_EQ(bv->getTargetIR(rc)->getName(), L"TGT");
  EXPECT_EQ(bv->getTargetResource(rc)->getTableName(), L"OUT");
  relate(L"BV_TO_TargetIR", id, linked->getId());
  EXPECT_EQ(bv->getTargetIR(rc)->getName(), L"LINKED");

  relate(L"BV_TO_Input_DR", id, in->getId());
  // The same precedence holds on the source side: the input table's source is used until a direct
  // BV_TO_SourceIR link exists.
  EXPECT_EQ(bv->getSourceIR(rc)->getName(), L"SRC");
  relate(L"BV_TO_SourceIR", id, linked->getId());
  EXPECT_EQ(bv->getSourceIR(rc)->getName(), L"LINKED");
  EXPECT_TRUE(rc.ok());
}

// ---------------------------------------------------------------------------
// Update

TEST_P(StepDb, UpdateWritesTheRowAndTheAtomicFlag) {
  auto src = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto tgt = makeIR(L"TGT", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  DIRId id = insertStep(L"STEP", BusinessView::Development);
  auto bv = load(id);
  // Without a target the step is atomic.
  bv->setPrimaryKeyNew(1);
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(queryInt(L"SELECT PrimaryKeyNew FROM " + table(L"BusinessView")), 1);
  EXPECT_EQ(queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView")), 1);
  // A second update right after matches the time the first one wrote.
  ASSERT_TRUE(bv->update().ok());

  // Source and target in one database reached alike: not atomic.
  relate(L"BV_TO_SourceIR", id, src->getId());
  relate(L"BV_TO_TargetIR", id, tgt->getId());
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView")), 0);
  // A commit row count makes the step atomic again although source and target are unchanged, so
  // the flag goes from 0 to 1.
  bv->commitRowCount = 100;
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView")), 1);
  // A flag given to the step is written as given, by every update of it ...
  bv->makeComposite();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(bv->update().ok());
    EXPECT_EQ(queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView")), 0);
  }
  // ... until the step is read again, or adjustAtomicFlag works it out.
  auto reread = load(id);
  ASSERT_TRUE(reread->update().ok());
  EXPECT_EQ(queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView")), 1);
  // A fresh load drops the flag given by makeComposite. With the commit row count back at 0 the
  // worked-out value would be 0, so the 1 read after makeAtomic can come only from the flag as
  // given. adjustAtomicFlag then works it out, writes 0 and ends the hold: the next update, with a
  // count of 100, writes 1 by itself.
  bv = load(id);
  bv->commitRowCount = 0;
  bv->makeAtomic();
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView")), 1);
  ASSERT_TRUE(bv->adjustAtomicFlag().ok());
  EXPECT_EQ(queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView")), 0);
  bv->commitRowCount = 100;
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView")), 1);

  // The multi-table flag given to the step is written (a step imported
  // again brings it while its old correlations are gone) ...
  bv->setHasMultiDRLink(1);
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(queryInt(L"SELECT multiDRLinkFlag FROM " + table(L"BusinessView")), 1);
  // ... but a flag only held since then never overwrites what the
  // correlations made of it (here: none, so 0).
  KXBOOL refreshed = 1;
  ASSERT_TRUE(BusinessView::refreshMultiDRLinkFlagOf(bv->getId(), refreshed).ok());
  EXPECT_EQ(refreshed, 0);
  // The static refresh works on the row by id and knows nothing of this object, which still holds
  // 1. The update that follows has to write 0 and also bring the member into line.
  EXPECT_EQ(bv->multiDRLinkFlag, 1);
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(queryInt(L"SELECT multiDRLinkFlag FROM " + table(L"BusinessView")), 0);
  EXPECT_EQ(bv->multiDRLinkFlag, 0);

  bv->bvType = 5;
  // The attributes are checked before the row is written. The type is set back to 0 afterwards, or
  // the last check would stop at 3802 and not reach the comparison of times.
  EXPECT_EQ(bv->update().code, 3802);
  bv->bvType = 0;

  // Someone else wrote the row since it was read.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"BusinessView") +
                   L" SET update_ts = '2001-02-03 04:05:06'")
                  .ok());
  // update matches the row by the update_ts the step holds from its last read or write. The row
  // now carries another time, so the update is refused with 3119 instead of overwriting the other
  // change.
  EXPECT_EQ(bv->update().code, 3119);
}

TEST_P(StepDb, StatusReachesTheTablesTheStepWritesOrManages) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto target = makeTable(*ir, L"S", L"TARGET");
  auto m1 = makeTable(*ir, L"S", L"M1");
  auto m2 = makeTable(*ir, L"S", L"M2");
  DIRId step = insertStep(L"STEP", BusinessView::Development);
  DIRId other = insertStep(L"OTHER", BusinessView::Test);
  relate(L"BV_TO_Output_DR", step, target->getId());
  relate(L"BV_TO_Output_DR", other, target->getId());
  relate(L"BV_TO_UDPManagedDR", step, m1->getId());
  relate(L"BV_TO_UDPManagedDR", step, m2->getId());
  KXSTRING highest = L"SELECT highestStatus FROM " + table(L"DataResource") + L" WHERE ";

  auto bv = load(step);
  // The member is assigned directly, without setStatus, so the change is noticed by comparing it
  // with the previous status held from the load. After the update the two are equal, which is why
  // a repeated update has nothing to propagate.
  bv->status = BusinessView::Production;
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(BusinessViewTestAccess::previousStatus(*bv), BusinessView::Production);
  EXPECT_EQ(queryInt(highest + L"largeTableName = 'TARGET'"), 3);
  EXPECT_EQ(queryInt(highest + L"largeTableName = 'M1'"), 3);
  EXPECT_EQ(queryInt(highest + L"largeTableName = 'M2'"), 3);

  // Back in development: the other writer's status and at least 1.
  bv->status = BusinessView::Development;
  ASSERT_TRUE(bv->update().ok());
  // highestStatus is the highest among the steps attached to the table, with Development as 1,
  // Test as 2 and Production as 3. TARGET falls from 3 to 2 because OTHER is still in Test, while
  // M1 has just this step and falls to 1.
  EXPECT_EQ(queryInt(highest + L"largeTableName = 'TARGET'"), 2);
  EXPECT_EQ(queryInt(highest + L"largeTableName = 'M1'"), 1);

  // An unchanged status reads and writes no table.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"DataResource") + L" SET highestStatus = 0").ok());
  // The column was set to 0, a value the propagation does not write since its lowest is 1. Finding
  // 0 again shows that the table was not touched.
  ASSERT_TRUE(bv->update().ok());
  EXPECT_EQ(queryInt(highest + L"largeTableName = 'TARGET'"), 0);
}

TEST_P(StepDb, RenameReachesMapsAndRunTimeRows) {
  struct Case {
    BusinessView::statusEnum status;
    int runningEdition;  // 0: none
    KXINT result;
    bool runTimeRenamed;
  };
  // The step's status decides what a rename does. In Development it succeeds even with a running
  // edition and leaves the run-time rows under the old name. In Production, with an edition that
  // is not running, it reaches those rows as well. In Test, an edition with status 9 stops it with
  // 3846 and nothing is renamed.
  const Case cases[] = {{BusinessView::Development, 2, 0, false},
                        {BusinessView::Production, 1, 0, true},
                        {BusinessView::Test, 9, 3846, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    KXSTRING oldName = L"OLD" + kx::toWString(n);
    KXSTRING newName = L"new" + kx::toWString(n++);
    DIRId id = insertStep(oldName, c.status);
    DIRId mapId;
    // n was already raised when newName was built, so the first round uses 11 and the id becomes
    // 0000000511. Adding 10 keeps the number at two digits and the id at ten characters.
    mapId.setValue(kx::toUtf8(L"00000005" + kx::toWString(10 + n)).c_str());
    ASSERT_TRUE(exec(L"INSERT INTO " + table(L"map") + L" (zelid, name, BVName) VALUES ('" +
                     mapId.toString() + L"', 'M', '" + oldName + L"')")
                    .ok());
    relate(L"BV_TO_Map", mapId, id);
    ASSERT_TRUE(exec(L"INSERT INTO " + table(L"edition") +
                     L" (businessviewid, businessview, status) VALUES ('" + id.toString() +
                     L"', '" + oldName + L"', " + kx::toWString(c.runningEdition) + L")")
                    .ok());
    ASSERT_TRUE(exec(L"INSERT INTO " + table(L"logmsgs") + L" (msgbvname) VALUES ('" + oldName +
                     L"')")
                    .ok());
    ASSERT_TRUE(exec(L"INSERT INTO " + table(L"statistics") + L" (bvname) VALUES ('" + oldName +
                     L"')")
                    .ok());

    auto bv = load(id);
    KXRC runRc;
    // The running check looks at the editions and not at the status of the step: the Development
    // case reports running for its status 2, yet its rename goes through. Status 1 counts as not
    // running.
    EXPECT_EQ(bv->checkBVRunning(runRc) != 0, c.runningEdition == 2 || c.runningEdition == 9);
    EXPECT_TRUE(runRc.ok());
    ASSERT_TRUE(bv->setName(newName).ok());
    KXRC rc = bv->update();
    EXPECT_EQ(rc.code, c.result);
    bool renamed = c.result == 0;
    EXPECT_EQ(text(L"SELECT name FROM " + table(L"BusinessView") + where(id)),
              kx::toUtf8(renamed ? newName : oldName));
    EXPECT_EQ(text(L"SELECT BVName FROM " + table(L"map") + where(mapId)),
              kx::toUtf8(renamed ? newName : oldName));
    KXSTRING expectRunTime = c.runTimeRenamed ? newName : oldName;
    EXPECT_EQ(text(L"SELECT businessview FROM " + table(L"edition") +
                   L" WHERE businessviewid = '" + id.toString() + L"'"),
              kx::toUtf8(expectRunTime));
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"logmsgs") + L" WHERE msgbvname = '" +
                       expectRunTime + L"'"),
              1);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"statistics") + L" WHERE bvname = '" +
                       expectRunTime + L"'"),
              1);
  }

  // A name that another step has.
  DIRId first = insertStep(L"FIRST", BusinessView::Development);
  insertStep(L"SECOND", BusinessView::Development);
  auto bv = load(first);
  ASSERT_TRUE(bv->setName(L"SECOND").ok());
  // The new name belongs to SECOND, and the refusal with 3105 names the class and the name that is
  // taken.
  KXRC rc = bv->update();
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.tokens[0], L"BusinessView");
  EXPECT_EQ(rc.tokens[1], L"SECOND");
}

// The run-time rows take a name with a quote, and a change of letter case
// alone, through parameters: every row of the step (by id in edition, by
// the old name in the other two), none of another step. A running edition
// (status 10) then stops the next rename before anything is written.
TEST_P(StepDb, RenameOfATestStepReachesEveryRunTimeRowOfIt) {
  DIRId id = insertStep(L"O'Brien", BusinessView::Test);
  // An ASSERT inside the lambda returns from the lambda only, so the test body would carry on; the
  // SQL text is added to the message to show which insert failed.
  auto add = [&](const KXSTRING& sql) { ASSERT_TRUE(exec(sql).ok()) << kx::toUtf8(sql); };
  // Neither status counts as running, since the first rename below succeeds. Two editions are
  // needed to show that the rename reaches more than one row.
  for (int status : {1, 4}) {
    add(L"INSERT INTO " + table(L"edition") + L" (businessviewid, businessview, status) VALUES ('" +
        id.toString() + L"', 'O''Brien', " + kx::toWString(status) + L")");
  }
  // The names are written as they stand inside an SQL literal, with the quote doubled. Two rows
  // belong to the step and one to OTHER, which must keep its name.
  for (const wchar_t* name : {L"O''Brien", L"O''Brien", L"OTHER"}) {
    add(L"INSERT INTO " + table(L"logmsgs") + L" (msgbvname) VALUES ('" + name + L"')");
    add(L"INSERT INTO " + table(L"statistics") + L" (bvname) VALUES ('" + name + L"')");
  }
  // The value is pasted between quotes, so callers pass it with its quote already doubled, as in
  // O''BRIEN.
  auto rows = [&](const wchar_t* word, const wchar_t* column, const wchar_t* value) {
    return queryInt(L"SELECT count(*) FROM " + table(word) + L" WHERE " + column + L" = '" +
                    value + L"'");
  };

  auto bv = load(id);
  // Only the letter case differs from the stored name. A comparison that ignored case would see no
  // rename and leave the run-time rows as they were.
  ASSERT_TRUE(bv->setName(L"O'BRIEN").ok());
  KXRC rc = bv->update();
  ASSERT_TRUE(rc.ok()) << rc.code;
  EXPECT_EQ(text(L"SELECT name FROM " + table(L"BusinessView") + where(id)), "O'BRIEN");
  EXPECT_EQ(rows(L"edition", L"businessview", L"O''BRIEN"), 2);
  EXPECT_EQ(rows(L"logmsgs", L"msgbvname", L"O''BRIEN"), 2);
  EXPECT_EQ(rows(L"statistics", L"bvname", L"O''BRIEN"), 2);
  EXPECT_EQ(rows(L"logmsgs", L"msgbvname", L"OTHER"), 1);
  EXPECT_EQ(rows(L"statistics", L"bvname", L"OTHER"), 1);

  add(L"INSERT INTO " + table(L"edition") + L" (businessviewid, businessview, status) VALUES ('" +
      id.toString() + L"', 'O''BRIEN', 10)");
  ASSERT_TRUE(bv->setName(L"LATER").ok());
  rc = bv->update();
  EXPECT_EQ(rc.code, 3846);
  EXPECT_EQ(rc.method, L"BusinessView::update");
  EXPECT_EQ(text(L"SELECT name FROM " + table(L"BusinessView") + where(id)), "O'BRIEN");
  // The two editions renamed before plus the one just inserted make three. None of them took the
  // name LATER, so the refusal came before the run-time rows were written.
  EXPECT_EQ(rows(L"edition", L"businessview", L"O''BRIEN"), 3);
  EXPECT_EQ(rows(L"statistics", L"bvname", L"O''BRIEN"), 2);
}

// A rename that the database refuses as a duplicate writes no text and
// propagates nothing, and the status it carried counts as written.
TEST_P(StepDb, RenameRefusedAsDuplicateWritesNothingElse) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto target = makeTable(*ir, L"S", L"TARGET");
  DIRId id = insertStep(L"FIRST", BusinessView::Development);
  insertStep(L"SECOND", BusinessView::Development);
  relate(L"BV_TO_Output_DR", id, target->getId());
  // Set to 0 so that a propagated status would show: Production would have turned it into 3.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"DataResource") + L" SET highestStatus = 0").ok());

  auto bv = load(id);
  ASSERT_TRUE(bv->setName(L"SECOND").ok());
  bv->status = BusinessView::Production;
  // The text gives the update something to write to ZELSTRINGS. Without it, the count of 0 below
  // would hold no matter in which order the row and the texts are written.
  bv->selectStmt.setValue(L"SELECT 1");
  KXRC rc = bv->update();
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.method, L"BusinessView::update");
  EXPECT_EQ(BusinessViewTestAccess::previousStatus(*bv), BusinessView::Production);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"ZELSTRINGS") +
                     L" WHERE name = 'BVselect' AND zelid = '" + id.toString() + L"'"),
            0);
  EXPECT_EQ(queryInt(L"SELECT highestStatus FROM " + table(L"DataResource")), 0);
}

TEST_P(StepDb, RenameAndStatusLeaveRowsReadBeforeUnableToWriteTheirOldValues) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto target = makeTable(*ir, L"S", L"TARGET");
  DIRId id = insertStep(L"OLD", BusinessView::Development);
  relate(L"BV_TO_Output_DR", id, target->getId());
  DIRId mapId;
  mapId.setValue("0000000501");
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"map") + L" (zelid, name, BVName) VALUES ('" +
                   mapId.toString() + L"', 'M', 'OLD')")
                  .ok());
  relate(L"BV_TO_Map", mapId, id);
  // Rows written a while ago (times are kept to the second), in the form
  // the drivers bind a time, so that the step's own update of the table
  // finds its row.
  for (const wchar_t* t : {L"map", L"DataResource"}) {
    // Times are compared to the second. If these rows had been written in the same second as the
    // step's update, their time might not change, and the stale objects below would still match
    // and write.
    ASSERT_TRUE(exec(L"UPDATE " + table(t) + L" SET update_ts = '2001-02-03 04:05:06.000'").ok());
  }
  // The map and the table are read before the step is updated, so both objects hold the old values
  // together with the old update_ts. The step's update has to give the rows a new time along with
  // the new values.
  srctest::StoredRow<srctest::MapTable> map;
  ASSERT_TRUE(map.read(mapId).ok());
  DataResource readBefore;
  DIRId tableId = target->getId();
  ASSERT_TRUE(readBefore.retrieveId(tableId).ok());

  auto bv = load(id);
  ASSERT_TRUE(bv->setName(L"NEW").ok());
  bv->status = BusinessView::Test;
  ASSERT_TRUE(bv->update().ok());

  // The map holds the old step name, the table the old highest status.
  EXPECT_EQ(map.write().code, 3119);
  // Had the propagation changed highestStatus without touching update_ts, this write would have
  // succeeded and put the old status back. The refusal with 3119 leaves the 2 for Test in place.
  EXPECT_EQ(readBefore.update(0).code, 3119);
  EXPECT_EQ(text(L"SELECT BVName FROM " + table(L"map")), "NEW");
  EXPECT_EQ(queryInt(L"SELECT highestStatus FROM " + table(L"DataResource")), 2);
}

TEST_P(StepDb, RunningCheckThatCannotBeMadeCountsAsRunning) {
  DIRId id = insertStep(L"STEP", BusinessView::Test);
  auto bv = load(id);
  KXRC rc;
  EXPECT_FALSE(bv->checkBVRunning(rc));
  EXPECT_TRUE(rc.ok());
  // Renaming the table makes the query on the editions fail. The step is in Test, where a rename
  // depends on that check.
  ASSERT_TRUE(renameTable(L"edition", L"EDGONE").ok());
  // The answer is true and rc holds the error, so a caller that looks at the result alone holds
  // back too. A caller that needs to tell a running step from a failed check must look at rc.
  EXPECT_TRUE(bv->checkBVRunning(rc));
  EXPECT_FALSE(rc.ok());
  ASSERT_TRUE(bv->setName(L"RENAMED").ok());
  EXPECT_FALSE(bv->update().ok());
  // The table gets its name back before the last check. The step must still be called STEP, which
  // shows that the failed check stopped the rename before the row was written.
  ASSERT_TRUE(renameTable(L"EDGONE", L"edition").ok());
  EXPECT_EQ(text(L"SELECT name FROM " + table(L"BusinessView")), "STEP");
}

// Tests defined with TEST_P are patterns that gtest runs once their suite is instantiated with
// parameters.
ZEL_DB_TEST_SUITE(StepDb);

}  // namespace
