/*
 * Checks program parameters as single objects, as rows and as the complete set belonging to one
 * owner. A value takes one of three ways into the database: up to 3000 UTF-8 bytes go into the
 * row, longer ones into ZELSTRINGS, and passwords in enciphered form into BinaryPassword;
 * getParmData hides the difference from the caller. createProgParms stores a list for an owner,
 * listFirstByRef with listNext or populateProgParmList reads it back by order number, and
 * removeProgParm deletes it. Many tests read the tables by SQL as well, so that an error made
 * alike in writing and reading cannot go unnoticed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/KXDES.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/steps/DDDPAGRF.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

// Owns the parameters of a list, as the callers do.
struct ParmList {
  // Raw pointers owned by this struct, including the objects that populateProgParmList adds.
  KXLIST<ProgParm*> items;
  ~ParmList() {
    for (ProgParm* p : items) delete p;
  }
  // Ownership passes to the list; the caller's pointer is empty afterwards and the object is
  // reached through items.
  void add(std::unique_ptr<ProgParm> p) { items.push_back(p.release()); }
};

// ---------------------------------------------------------------------------
// The object (no database)

TEST(ProgParmObject, DefaultsAndDataTypes) {
  ProgParm p;
  EXPECT_EQ(p.getObjectType(), DIRBase::ProgParmType);
  EXPECT_EQ(p.longDescription.name, L"PARMDesc");
  EXPECT_EQ(p.parmDataXLong.name, L"parmDataXLong");
  EXPECT_EQ(p.parmDataType, ProgParm::CHARACTER);
  EXPECT_EQ(p.orderNo, 0);
  EXPECT_FALSE(p.isStored);
  // The setter takes any number without checking it. What becomes of an unknown type in the row is
  // shown in UnknownDataTypeAndNotifyBits.
  p.setParmDataType(99);
  EXPECT_EQ(p.parmDataType, 99);
  EXPECT_EQ(ProgParm::relationNameOf(DIRBase::ProgFuncType), L"ProgParm_TO_ProgFunc");
  EXPECT_EQ(ProgParm::relationNameOf(DIRBase::TrigFuncType), L"ProgParm_TO_TrigFunc");
  // This relation has no underscore after TO, unlike the two above. The text is stored in
  // RELATIONSHIP rows, so it must stay exactly as it is.
  EXPECT_EQ(ProgParm::relationNameOf(DIRBase::AggreFuncType), L"ProgParm_TOAggreFunc");
  // A kind of object that cannot own parameters gives an empty name instead of an error.
  EXPECT_EQ(ProgParm::relationNameOf(DIRBase::SubjectType), L"");
}

TEST(ProgParmObject, ValueSplitsByCharactersAndBytes) {
  struct Case {
    const char* label;
    KXSTRING value;
    bool inRow;
  } cases[] = {
      {"3000 characters", KXSTRING(3000, L'a'), true},
      {"3001 characters", KXSTRING(3001, L'a'), false},
      {"3000 bytes with a two-byte character", KXSTRING(2998, L'a') + L"\u00e9", true},
      // 3000 characters, 3001 bytes: the row's column cannot hold it.
      {"3000 characters, 3001 bytes", KXSTRING(2999, L'a') + L"\u00e9", false},
      {"empty", KXSTRING(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgParm p;
    // A first value is set so that anything left of it would show, in the row's part or in the
    // long one.
    p.setParmData(L"previous");
    p.setParmData(c.value);
    KXRC rc;
    if (c.inRow) {
      EXPECT_EQ(p.parmDataLong, c.value);
      EXPECT_EQ(p.parmDataXLong.getValue(rc), L"");
    } else {
      // The two places exclude each other: a value of 3001 bytes empties the row's part instead of
      // being cut, and a short one empties the long part.
      EXPECT_TRUE(p.parmDataLong.empty());
      EXPECT_EQ(p.parmDataXLong.getValue(rc), c.value);
    }
    // Holds for short values too: the long part was set to empty, so a later create writes that
    // empty text as well.
    EXPECT_TRUE(p.parmDataXLong.isModified());
    EXPECT_EQ(p.getParmData(), c.value);
  }
}

// ---------------------------------------------------------------------------
// One parameter

class ProgParmTest : public ProgramsTest {
 protected:
  // A test may have made a local user object the current one. It is gone when the test body ends,
  // so the pointer is cleared before anything else can use it.
  void TearDown() override {
    setCurrentUser(nullptr);
    ProgramsTest::TearDown();
  }

  // Starts with a blank because it is appended directly to a table name.
  KXSTRING where(const ProgParm& p) { return L" WHERE zelid = '" + p.getId().toString() + L"'"; }

  long long strings(const KXSTRING& name, const DIRId& id) {
    return count(L"ZELSTRINGS", L"name = '" + name + L"' AND zelid = '" + id.toString() + L"'");
  }

  // Lets the table take values longer than its columns, so that a fetch
  // meets a value that does not fit its buffer.
  void allowOverlongValues(const KXSTRING& tableWord, const KXSTRING& column) {
    // SQLite does not enforce a column's declared length, so switching off the check constraints
    // is enough. A failed ASSERT in here leaves only this helper, and the calling test carries on.
    if (engine() == zeltest::Engine::SQLite) {
      ASSERT_TRUE(exec(L"PRAGMA ignore_check_constraints = ON").ok());
    } else {
      KXSTRING lower;
      // Builds the constraint's name from table and column in lower case: ProgParm and parmData
      // give progparm_parmdata_check.
      for (wchar_t ch : tableWord + L"_" + column) lower += static_cast<wchar_t>(std::towlower(ch));
      KXRC rc = exec(L"ALTER TABLE " + table(tableWord) + L" DROP CONSTRAINT " + lower + L"_check");
      ASSERT_TRUE(rc.ok()) << show(rc);
      rc = exec(L"ALTER TABLE " + table(tableWord) + L" ALTER COLUMN " + column + L" TYPE TEXT");
      ASSERT_TRUE(rc.ok()) << show(rc);
    }
  }
};

// The texts come from the installation's message catalogue.
TEST_P(ProgParmTest, DataTypeTexts) {
  EXPECT_EQ(ProgParm::parmTypeToString(1), L"NUMERIC");
  EXPECT_EQ(ProgParm::parmTypeToString(2), L"CHARACTER");
  EXPECT_EQ(ProgParm::parmTypeToString(3), L"PASSWORD");
  EXPECT_EQ(ProgParm::parmTypeToString(99), L"");
}

TEST_P(ProgParmTest, CreateAndReadAllColumns) {
  auto p = makeParm(L"P1", 7, L"value one", ProgParm::NUMERIC);
  ASSERT_TRUE(p->setShortDescription(L"first").ok());
  p->notify1 = 1;
  p->notify3 = 1;
  KXRC rc = p->create(1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(p->isStored);
  EXPECT_EQ(queryText(L"SELECT parmDataType FROM " + table(L"ProgParm") + where(*p)), "NUMERIC");
  // The three flags share one number: notify1 counts 1, notify2 counts 2 and notify3 counts 4, so
  // the first and third together make 5.
  EXPECT_EQ(queryInt(L"SELECT notifyCondition FROM " + table(L"ProgParm") + where(*p)), 5);
  EXPECT_EQ(queryText(L"SELECT parmDataLong FROM " + table(L"ProgParm") + where(*p)), "value one");
  EXPECT_EQ(queryInt(L"SELECT length(BinaryPassword) FROM " + table(L"ProgParm") + where(*p)), 0);
  // The long value is written, empty, because setting the value set it.
  EXPECT_EQ(strings(L"parmDataXLong", p->getId()), 1);

  // Fills two columns by SQL so that their reading can be checked. There is no WHERE because the
  // table holds a single row.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgParm") + L" SET parmData = 'short', KXProgKey = 12").ok());
  ProgParm read;
  DIRId id = p->getId();
  rc = read.retrieveId(id);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(read.isStored);
  EXPECT_EQ(read.getName(), L"P1");
  EXPECT_EQ(read.getShortDescription(), L"first");
  EXPECT_EQ(read.orderNo, 7);
  EXPECT_EQ(read.parmData, L"short");
  EXPECT_EQ(read.KXProgKey, 12);
  // The value comes from parmDataLong; the text just put into parmData does not take its place.
  EXPECT_EQ(read.getParmData(), L"value one");
  EXPECT_EQ(read.parmDataType, ProgParm::NUMERIC);
  EXPECT_TRUE(read.notify1);
  EXPECT_FALSE(read.notify2);
  EXPECT_TRUE(read.notify3);

  // Loads the same row through the general entry point, which picks the class from the type. The
  // caller owns the result.
  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::ProgParmType, rc));
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_NE(dynamic_cast<ProgParm*>(loaded.get()), nullptr);

  DIRId nobody;
  nobody.setValue("0000012345");
  rc = read.retrieveId(nobody);
  // The method text is spelled RetrieveId with a capital R, unlike the method itself, and is
  // compared literally.
  expectError(rc, 3142, L"DDDPPARM", L"ProgParm::RetrieveId", L"ProgParm", L"0000012345");
  EXPECT_FALSE(read.isStored);
}

TEST_P(ProgParmTest, LongValuesLiveInTheStringsTable) {
  auto atLimit = makeParm(L"AT", 1, KXSTRING(3000, L'x'));
  ASSERT_TRUE(atLimit->create(1).ok());
  // Exactly at the limit the whole value is in the row, and the long text exists but is empty.
  EXPECT_EQ(queryInt(L"SELECT length(parmDataLong) FROM " + table(L"ProgParm") + where(*atLimit)),
            3000);
  EXPECT_EQ(queryText(L"SELECT text FROM " + table(L"ZELSTRINGS") + L" WHERE zelid = '" +
                      atLimit->getId().toString() + L"' AND name = 'parmDataXLong'"),
            "");

  const KXSTRING longValue = KXSTRING(2999, L'y') + L"\u00e9";  // 3000 characters, 3001 bytes
  auto over = makeParm(L"OVER", 2, longValue);
  KXRC rc = over->create(1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(queryText(L"SELECT parmDataLong FROM " + table(L"ProgParm") + where(*over)), "");

  ProgParm read;
  DIRId id = over->getId();
  ASSERT_TRUE(read.retrieveId(id).ok());
  // Reading the row leaves the long text alone. It is fetched by the first getParmData, which is
  // why the next line still sees the full value.
  EXPECT_FALSE(read.parmDataXLong.isLoaded());
  EXPECT_EQ(read.getParmData(), longValue);
}

TEST_P(ProgParmTest, PasswordValuesAreEnciphered) {
  auto p = makeParm(L"PW", 1, L"abc", ProgParm::PASSWORD);
  KXRC rc = p->create(1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  std::vector<uint8_t> expected;
  // Enciphering the same text again has to give the same bytes, otherwise this comparison with the
  // stored column could not work.
  ASSERT_TRUE(kx::encipherPassword(L"abc", expected).ok());
  EXPECT_EQ(queryBytes(L"SELECT BinaryPassword FROM " + table(L"ProgParm") + where(*p)), expected);
  EXPECT_EQ(queryText(L"SELECT parmDataLong FROM " + table(L"ProgParm") + where(*p)), "");
  EXPECT_EQ(queryText(L"SELECT parmDataType FROM " + table(L"ProgParm") + where(*p)), "PASSWORD");

  ProgParm read;
  DIRId id = p->getId();
  ASSERT_TRUE(read.retrieveId(id).ok());
  EXPECT_EQ(read.getParmData(), L"abc");

  auto empty = makeParm(L"PW0", 2, L"", ProgParm::PASSWORD);
  ASSERT_TRUE(empty->create(1).ok());
  // An empty password is stored as zero bytes, not as the enciphered form of an empty text.
  EXPECT_EQ(queryInt(L"SELECT length(BinaryPassword) FROM " + table(L"ProgParm") + where(*empty)), 0);
  ProgParm readEmpty;
  id = empty->getId();
  ASSERT_TRUE(readEmpty.retrieveId(id).ok());
  EXPECT_EQ(readEmpty.getParmData(), L"");

  // 74 characters fit the 150-byte column; 75 do not and nothing is written,
  // neither the row nor a long value in clear.
  auto longest = makeParm(L"PW74", 3, KXSTRING(74, L'k'), ProgParm::PASSWORD);
  ASSERT_TRUE(longest->create(1).ok());
  auto tooLong = makeParm(L"PW75", 4, KXSTRING(75, L'k'), ProgParm::PASSWORD);
  rc = tooLong->create(1);
  expectError(rc, 3110, L"DDDPPARM", L"ProgParm::create", L"BinaryPassword", L"ProgParm");
  // The parameter is named; its password value never is.
  EXPECT_EQ(u8(rc.tokens[2]), "PW75") << show(rc);
  EXPECT_EQ(u8(rc.tokens[3]), u8(kx::kHiddenValue)) << show(rc);
  EXPECT_FALSE(tooLong->isStored);
  // With 4000 characters this value is over the row's limit too and would go to ZELSTRINGS as
  // plain text, so the length check must come before any write.
  auto huge = makeParm(L"PWX", 5, KXSTRING(4000, L'k'), ProgParm::PASSWORD);
  EXPECT_EQ(huge->create(1).code, 3110);
  // PW, PW0 and PW74; the two refused parameters left no row.
  EXPECT_EQ(count(L"ProgParm"), 3);
  EXPECT_EQ(count(L"ZELSTRINGS", L"text LIKE 'kkk%'"), 0);
}

TEST_P(ProgParmTest, UnknownDataTypeAndNotifyBits) {
  auto p = makeParm(L"ODD", 1, L"v", 99);
  ASSERT_TRUE(p->create(1).ok());
  EXPECT_EQ(queryText(L"SELECT parmDataType FROM " + table(L"ProgParm") + where(*p)), "");
  // 6 is 2 + 4: the second and third flags without the first.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgParm") + L" SET notifyCondition = 6").ok());
  ProgParm read;
  DIRId id = p->getId();
  ASSERT_TRUE(read.retrieveId(id).ok());
  // The unknown type was stored as an empty text, and a text that matches no type reads as -1, so
  // the original 99 is lost.
  EXPECT_EQ(read.parmDataType, -1);
  EXPECT_FALSE(read.notify1);
  EXPECT_TRUE(read.notify2);
  EXPECT_TRUE(read.notify3);
}

TEST_P(ProgParmTest, DuplicateIdIsRefused) {
  auto p = makeParm(L"A", 1, L"v");
  ASSERT_TRUE(p->create(1).ok());
  auto twin = makeParm(L"B", 2, L"w");
  twin->setId(p->getId());
  // Passing 0 keeps the id copied from the first parameter, so the insert collides with its row.
  KXRC rc = twin->create(0);
  expectError(rc, 3105, L"DDDPPARM", L"ProgParm::create", L"ProgParm", L"B");
  EXPECT_FALSE(twin->isStored);
}

TEST_P(ProgParmTest, OwnersOfOneKindOnly) {
  auto program = makeProgram(L"PROG");
  auto p = makeParm(L"P", 1, L"v");
  ASSERT_TRUE(p->create(1).ok());
  // A parameter without an owner is valid, and so is one owned by a program. Only owners of
  // different kinds at the same time are refused below.
  EXPECT_TRUE(p->validateRelationships().ok());
  ASSERT_TRUE(program->insertProgParm(p.get()).ok());
  EXPECT_TRUE(p->validateRelationships().ok());
  // Adds an owner of a second kind by SQL alone. In these links the owner is the source and the
  // parameter the target.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                   L" (relation_name, source_zelid, target_zelid) VALUES ('ProgParm_TOAggreFunc', '0000000001', '" +
                   p->getId().toString() + L"')")
                  .ok());
  KXRC rc = p->validateRelationships();
  expectError(rc, 3818, L"DDDPPARM", L"ProgParm::validateRelationships", L"P");
}

// ---------------------------------------------------------------------------
// All parameters of one owner

TEST_P(ProgParmTest, MultiRowStoreListAndRemove) {
  auto program = makeProgram(L"PROG");
  auto other = makeProgram(L"OTHER");
  // A row without an owner that uses up id 41: the new parameters must be numbered from 42, and
  // removing an owner's parameters must leave this row alone.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ProgParm") + L" (zelid, name) VALUES ('0000000041', 'OLD')").ok());

  KXUser admin;
  ASSERT_TRUE(admin.setName(L"Admin").ok());
  ASSERT_TRUE(admin.setUserid(L"admin").ok());
  setCurrentUser(&admin);

  // Nine parameters, each with a long value but the fourth, stored in
  // reverse order of their order numbers.
  ParmList list;
  std::vector<KXSTRING> values;
  for (int i = 0; i < 9; ++i) {
    // The lengths run from 3001 to 3009, all over the row's limit, and each value has its own
    // letter, so long texts attached to the wrong parameter would be noticed.
    KXSTRING v = i == 3 ? L"short" : KXSTRING(3001 + i, static_cast<wchar_t>(L'a' + i));
    values.push_back(v);
    // Order numbers fall from 9 for P0 to 1 for P8, so a list read back in the order of storing
    // would fail.
    auto p = makeParm(L"P" + kx::toWString(i), 9 - i, v);
    ASSERT_TRUE(p->setShortDescription(L"d" + kx::toWString(i)).ok());
    p->notify2 = (i % 2);
    list.add(std::move(p));
  }
  auto pw = makeParm(L"PWD", 10, L"s3cr3t", ProgParm::PASSWORD);
  list.add(std::move(pw));

  // Only carries the call: the rows are made from the list's objects, which receive their ids and
  // stored flags.
  ProgParm writer;
  KXRC rc = writer.createProgParms(&list.items, program.get());
  ASSERT_TRUE(rc.ok()) << show(rc);
  for (size_t k = 0; k < list.items.size(); ++k) {
    EXPECT_TRUE(list.items[k]->isStored);
    wchar_t expected[11];
    // Ids follow the list's positions without gaps: the first gets 0000000042 and the tenth
    // 0000000051. The buffer holds ten digits and the terminator.
    swprintf(expected, 11, L"%010u", static_cast<unsigned>(42 + k));
    EXPECT_EQ(list.items[k]->getId().toString(), expected);
  }
  EXPECT_EQ(count(L"ProgParm"), 11);
  // The column takes the user id, admin, and not the user's name. OLD was inserted without it,
  // hence 10 of the 11 rows.
  EXPECT_EQ(count(L"ProgParm", L"updated_by = 'admin'"), 10);
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'ProgParm_TO_ProgFunc' AND source_zelid = '" +
                                       program->getId().toString() + L"'"),
            10);
  // Nine parameters less the short P3. Unlike a single create, storing a list writes no empty long
  // text, so neither P3 nor the password adds a row.
  EXPECT_EQ(count(L"ZELSTRINGS", L"name = 'parmDataXLong'"), 8);
  EXPECT_EQ(count(L"ProgParm", L"parmData = '' AND parmDataLong = 'short'"), 1);
  std::vector<uint8_t> expectedPw;
  ASSERT_TRUE(kx::encipherPassword(L"s3cr3t", expectedPw).ok());
  EXPECT_EQ(queryBytes(L"SELECT BinaryPassword FROM " + table(L"ProgParm") + L" WHERE name = 'PWD'"),
            expectedPw);
  EXPECT_EQ(queryText(L"SELECT parmDataLong FROM " + table(L"ProgParm") + L" WHERE name = 'PWD'"), "");

  // Listed back in order-number order, long values read on first use.
  ProgParm walker;
  std::vector<KXSTRING> names;
  for (rc = walker.listFirstByRef(program.get()); rc.ok(); rc = walker.listNext()) {
    names.push_back(walker.getName());
    // Must hold again for each row: P0's long text is loaded by the call below, and PWD, which
    // follows it, has to start unloaded.
    EXPECT_FALSE(walker.parmDataXLong.isLoaded());
    if (walker.getName() == L"P0") {
      EXPECT_EQ(walker.getParmData(), values[0]);
    }
    if (walker.getName() == L"P3") {
      EXPECT_EQ(walker.getParmData(), L"short");
    }
    if (walker.getName() == L"PWD") {
      EXPECT_EQ(walker.getParmData(), L"s3cr3t");
    }
  }
  // The end of the list is reported as ListNext with 3142, the call without an open list as
  // listNext with 3116. The two spellings differ and both are compared.
  expectError(rc, 3142, L"DDDPPARM", L"ProgParm::ListNext");
  EXPECT_EQ(names, (std::vector<KXSTRING>{L"P8", L"P7", L"P6", L"P5", L"P4", L"P3", L"P2", L"P1",
                                          L"P0", L"PWD"}));
  expectError(walker.listNext(), 3116, L"DDDPPARM", L"ProgParm::listNext");

  ParmList read;
  rc = writer.populateProgParmList(&read.items, program.get());
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_EQ(read.items.size(), 10u);
  EXPECT_EQ(read.items[0]->getName(), L"P8");
  EXPECT_EQ(read.items[0]->getShortDescription(), L"d8");
  EXPECT_EQ(read.items[0]->orderNo, 1);
  // The list begins with P8, whose even number left the flag off; the next entry is P7, where it
  // is on.
  EXPECT_TRUE(read.items[0]->notify2 == 0);
  EXPECT_TRUE(read.items[1]->notify2 != 0);
  EXPECT_EQ(read.items[0]->getParmData(), values[8]);

  // Removing takes the rows, every long text and the links of this owner only.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ZELSTRINGS") + L" (name, zelid, seqno, text) VALUES ('PARMDesc', '" +
                   list.items[0]->getId().toString() + L"', 1, 'a description')")
                  .ok());
  // A second owner with a long value of its own shows whether removal reaches beyond the owner it
  // is given.
  ParmList others;
  others.add(makeParm(L"Q", 1, KXSTRING(3100, L'q')));
  ASSERT_TRUE(writer.createProgParms(&others.items, other.get()).ok());
  rc = ProgParm::removeProgParm(program.get());
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(count(L"ProgParm"), 2);  // OLD and Q
  // What remains is Q's long value; the description added by hand above is gone along with the
  // long values of the removed owner.
  EXPECT_EQ(count(L"ZELSTRINGS", L"name IN ('parmDataXLong', 'PARMDesc')"), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'ProgParm_TO_ProgFunc'"), 1);
  ProgParm probe;
  EXPECT_EQ(probe.listFirstByRef(program.get()).code, 3142);
  // An owner without parameters is removed from successfully.
  EXPECT_TRUE(ProgParm::removeProgParm(program.get()).ok());
}

TEST_P(ProgParmTest, ListRefusalsAndEmptyOwners) {
  auto program = makeProgram(L"PROG");
  ProgParm walker;
  ASSERT_TRUE(walker.setName(L"walker").ok());
  KXRC rc = walker.listFirstByRef(program.get());
  // The second token is the name of the object doing the listing, as nothing was found that could
  // be named.
  expectError(rc, 3142, L"DDDPPARM", L"ProgParm::listFirstByRef", L"ProgParm", L"walker");
  EXPECT_FALSE(walker.list.isOpen());
  expectError(walker.listNext(), 3116, L"DDDPPARM", L"ProgParm::listNext");

  ParmList empty;
  ProgParm writer;
  // Storing an empty list is an error, while reading an owner without parameters, just below,
  // succeeds and leaves the list empty.
  expectError(writer.createProgParms(&empty.items, program.get()), 3775, L"DDDPPARM",
              L"ProgParm::createProgParms");
  rc = writer.populateProgParmList(&empty.items, program.get());
  EXPECT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(empty.items.empty());
  expectError(writer.populateProgParmList(&empty.items, nullptr), 3106, L"DDDPPARM",
              L"ProgParm::populateProgParmList", L"ProgParm", L"populateProgParmList");
  // A missing owner is refused by every operation on an owner's parameters.
  ParmList one;
  one.add(makeParm(L"A", 1, L"x"));
  expectError(writer.createProgParms(&one.items, nullptr), 3106, L"DDDPPARM",
              L"ProgParm::createProgParms", L"ProgParm", L"createProgParms");
  expectError(walker.listFirstByRef(nullptr), 3106, L"DDDPPARM", L"ProgParm::listFirstByRef",
              L"ProgParm", L"listFirstByRef");
  expectError(ProgParm::removeProgParm(nullptr), 3106, L"DDDPPARM", L"ProgParm::removeProgParm",
              L"ProgParm", L"removeProgParm");
  // The list in one was valid, so this also shows that the missing owner is noticed before
  // anything is written.
  EXPECT_EQ(count(L"ProgParm"), 0);
}

TEST_P(ProgParmTest, FirstIdsOfAnEmptyTable) {
  auto program = makeProgram(L"PROG");
  ParmList list;
  list.add(makeParm(L"A", 1, L"x"));
  list.add(makeParm(L"B", 2, L""));
  ProgParm writer;
  KXRC rc = writer.createProgParms(&list.items, program.get());
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(list.items[0]->getId().toString(), L"0000000001");
  EXPECT_EQ(list.items[1]->getId().toString(), L"0000000002");
  // Neither the short value nor the empty one produces a long text when a list is stored.
  EXPECT_EQ(count(L"ZELSTRINGS"), 0);
}

// The parameters' ids come from the table's count: above the ids that
// another run reserved and above the rows another tool inserted.
TEST_P(ProgParmTest, ParameterIdsComeFromTheTablesCount) {
  auto program = makeProgram(L"PROG");
  // Ends the transaction that holds the new program, so that the statement sent through otherExec
  // does not meet its locks.
  ZEL_ASSERT_OK(connection()->commit());
  // The counter says that ids up to 100 are taken although the table is empty, so the next ones
  // are 101 and 102. The table's name is kept in lower case.
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + table(L"ZELIDS") +
                          L" (table_name, last_id) VALUES ('progparm', '0000000100')"));
  ParmList list;
  list.add(makeParm(L"A", 1, L"x"));
  list.add(makeParm(L"B", 2, L""));
  ProgParm writer;
  KXRC rc = writer.createProgParms(&list.items, program.get());
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(list.items[0]->getId().toString(), L"0000000101");
  EXPECT_EQ(list.items[1]->getId().toString(), L"0000000102");
  ZEL_ASSERT_OK(connection()->commit());

  // Moves a row above the counter, which stands at 102. The next id is 301, one above the larger
  // of the counter and the highest id in the table.
  ZEL_ASSERT_OK(otherExec(L"UPDATE " + table(L"ProgParm") +
                          L" SET zelid = '0000000300' WHERE zelid = '0000000102'"));
  ParmList more;
  more.add(makeParm(L"C", 3, L"y"));
  rc = writer.createProgParms(&more.items, program.get());
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(more.items[0]->getId().toString(), L"0000000301");
}

TEST_P(ProgParmTest, CopiedLongValuesFollowTheNewIds) {
  // The parameters of one owner, read into a list and stored for another:
  // values over 3000 characters must reach the new rows.
  auto program = makeProgram(L"PROG");
  auto copy = makeProgram(L"COPY");
  ParmList list;
  const KXSTRING longValue(5000, L'z');
  list.add(makeParm(L"LONG", 1, longValue));
  list.add(makeParm(L"SHORT", 2, L"plain"));
  ProgParm writer;
  ASSERT_TRUE(writer.createProgParms(&list.items, program.get()).ok());

  ParmList read;
  ASSERT_TRUE(writer.populateProgParmList(&read.items, program.get()).ok());
  ASSERT_EQ(read.items.size(), 2u);
  // The long text is still only in the database under the old id. createProgParms therefore has to
  // load it before giving the object a new id, or the copy would be stored without its value.
  EXPECT_FALSE(read.items[0]->parmDataXLong.isLoaded());
  // Copied now because storing the list again overwrites the ids in its objects.
  const DIRId oldId = read.items[0]->getId();
  KXRC rc = writer.createProgParms(&read.items, copy.get());
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_NE(read.items[0]->getId(), oldId);
  EXPECT_EQ(strings(L"parmDataXLong", read.items[0]->getId()), 1);

  ParmList copied;
  ASSERT_TRUE(writer.populateProgParmList(&copied.items, copy.get()).ok());
  ASSERT_EQ(copied.items.size(), 2u);
  EXPECT_EQ(copied.items[0]->getParmData(), longValue);
  EXPECT_EQ(copied.items[1]->getParmData(), L"plain");
  // The first owner keeps its own.
  EXPECT_EQ(strings(L"parmDataXLong", oldId), 1);
}

// A value cut to its buffer is a warning, not a failure: the row is listed
// with what fits, the rows after it follow, and the warning is the result.
TEST_P(ProgParmTest, RowCutToItsBufferIsListedWithTheWarning) {
  auto program = makeProgram(L"PROG");
  ParmList list;
  list.add(makeParm(L"A", 1, L"x"));
  list.add(makeParm(L"B", 2, L"y"));
  list.add(makeParm(L"C", 3, L"z"));
  ProgParm writer;
  ASSERT_TRUE(writer.createProgParms(&list.items, program.get()).ok());
  // Done after the parameters are stored and before the update, which would otherwise run into the
  // column's limit.
  allowOverlongValues(L"ProgParm", L"parmData");
  KXRC rc = exec(L"UPDATE " + table(L"ProgParm") + L" SET parmData = '" + KXSTRING(300, L'w') +
                 L"' WHERE name = 'B'");
  ASSERT_TRUE(rc.ok()) << show(rc);

  ParmList read;
  rc = writer.populateProgParmList(&read.items, program.get());
  // The warning of the second row is kept as the result although the third row was read cleanly
  // after it.
  EXPECT_EQ(rc.code, 2015) << show(rc);
  ASSERT_EQ(read.items.size(), 3u);
  // The buffer for this column holds 240 characters, so 60 of the 300 are cut.
  EXPECT_EQ(read.items[1]->parmData, KXSTRING(240, L'w'));
  EXPECT_EQ(read.items[2]->getName(), L"C");
  EXPECT_TRUE(read.items[2]->isStored);
  // The order numbers are whole: a check of them passes.
  EXPECT_TRUE(program->validateRelationships().ok());
}

// A read that fails is no end of the parameters: the caller must not take
// the list for complete.
TEST_P(ProgParmTest, FailedReadIsNoEndOfData) {
  auto program = makeProgram(L"PROG");
  ParmList list;
  list.add(makeParm(L"A", 1, L"x"));
  list.add(makeParm(L"B", 2, L"y"));
  ProgParm writer;
  ASSERT_TRUE(writer.createProgParms(&list.items, program.get()).ok());
  // Makes the orderNo of row B unreadable. The two column lists give the table's other columns,
  // those before and those after it.
  failReadsOf(L"ProgParm", L"zelid, updated_by, update_ts, name, short_description", L"orderNo",
              L"name = 'B'",
              L"parmData, KXProgKey, parmDataLong, parmDataType, BinaryPassword, notifyCondition");

  ParmList read;
  KXRC rc = writer.populateProgParmList(&read.items, program.get());
  EXPECT_FALSE(rc.ok());
  // Not found is how a list normally ends, so a failed read reported that way would pass for a
  // complete list.
  EXPECT_FALSE(DIRBase::isNotFound(rc)) << show(rc);
  EXPECT_EQ(rc.context, L"ProgParm::populateProgParmList");
  // Row A was readable, yet the list stays empty: the caller gets no partial result along with an
  // error.
  EXPECT_TRUE(read.items.empty());
}

// Every column comes from the row read: a parameter object that read a full
// row keeps nothing of it when the next row holds NULL, by id or in a list.
TEST_P(ProgParmTest, NullColumnsClearWhatAnEarlierRowLeft) {
  auto program = makeProgram(L"PROG");
  auto full = makeParm(L"FULL", 7, L"abc", ProgParm::PASSWORD);
  ASSERT_TRUE(full->setShortDescription(L"described").ok());
  // Sets as many columns as possible, together with a password value, so that a column not cleared
  // by the next row has something to betray it.
  full->notify1 = full->notify2 = full->notify3 = 1;
  ASSERT_TRUE(full->create(1).ok());
  // Runs before BARE is inserted. It has no WHERE, so afterwards it would fill the very columns
  // that have to stay NULL.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgParm") + L" SET parmData = 'short', KXProgKey = 3").ok());
  ASSERT_TRUE(program->insertProgParm(full.get()).ok());
  DIRId bareId;
  bareId.setValue("0000009999");
  // Names only id, name and order number. The 8 puts this row after FULL with its 7, so the walker
  // below reaches it second.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ProgParm") + L" (zelid, name, orderNo) VALUES ('" +
                   bareId.toString() + L"', 'BARE', 8)")
                  .ok());
  relate(L"ProgParm_TO_ProgFunc", program->getId(), bareId);

  // Used for both ways of reading a row, by id and through a list, so that they are held to the
  // same rules.
  auto expectBare = [](ProgParm& p) {
    EXPECT_EQ(p.getName(), L"BARE");
    EXPECT_EQ(p.getShortDescription(), L"");
    EXPECT_EQ(p.parmData, L"");
    EXPECT_EQ(p.KXProgKey, 0);
    EXPECT_EQ(p.parmDataLong, L"");
    EXPECT_EQ(p.getParmData(), L"");
    EXPECT_EQ(p.parmDataType, -1);  // no type text
    EXPECT_FALSE(p.notify1);
    EXPECT_FALSE(p.notify2);
    EXPECT_FALSE(p.notify3);
    EXPECT_TRUE(p.isStored);
  };
  ProgParm byId;
  DIRId id = full->getId();
  ASSERT_TRUE(byId.retrieveId(id).ok());
  // Getting the value deciphers the password first, so the object holds the clear text when the
  // empty row is read over it.
  ASSERT_EQ(byId.getParmData(), L"abc");
  ASSERT_TRUE(byId.notify2);
  ASSERT_TRUE(byId.retrieveId(bareId).ok());
  expectBare(byId);

  ProgParm walker;
  ASSERT_TRUE(walker.listFirstByRef(program.get()).ok());
  ASSERT_EQ(walker.getParmData(), L"abc");
  ASSERT_EQ(walker.KXProgKey, 3);
  // The step under test: the walker goes from the full row to the bare one without being reset by
  // the caller.
  ASSERT_TRUE(walker.listNext().ok());
  expectBare(walker);
  EXPECT_EQ(walker.orderNo, 8);
}

// A program with more parameters than one statement can carry: they are
// stored in batches and read back whole and in order on every engine.
TEST_P(ProgParmTest, TenThousandParametersStoreAndListBack) {
  auto program = makeProgram(L"PROG");
  const size_t n = 10000;
  ParmList list;
  for (size_t i = 0; i < n; ++i) {
    // Numbered backwards, so that the list comes back reversed; every
    // thousandth with a long value, one a password.
    const KXSTRING v = i % 1000 == 5 ? KXSTRING(3100, static_cast<wchar_t>(L'a' + i / 1000))
                                     : L"v" + kx::toWString(static_cast<long long>(i));
    // P0 gets order number 10000 and P9999 gets 1. The long values fall on 5, 1005 and so on up to
    // 9005, ten in all, with the letters a to j.
    list.add(makeParm(L"P" + kx::toWString(static_cast<long long>(i)),
                      static_cast<KXLONG>(n - i), v,
                      i == 7 ? ProgParm::PASSWORD : ProgParm::CHARACTER));
  }
  ProgParm writer;
  KXRC rc = writer.createProgParms(&list.items, program.get());
  ASSERT_TRUE(rc.ok()) << show(rc);
  // Ids run on without a gap from one batch to the next, so the last parameter's id equals the
  // number of parameters.
  EXPECT_EQ(list.items.back()->getId().toString(), L"0000010000");
  EXPECT_EQ(count(L"ProgParm"), static_cast<long long>(n));
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'ProgParm_TO_ProgFunc' AND source_zelid = '" +
                                       program->getId().toString() + L"'"),
            static_cast<long long>(n));
  EXPECT_EQ(count(L"ZELSTRINGS", L"name = 'parmDataXLong'"), 10);

  ProgParm walker;
  size_t seen = 0;
  bool inOrder = true;
  for (rc = walker.listFirstByRef(program.get()); rc.ok(); rc = walker.listNext()) {
    // Turns the position in the list into the index at storing: the first row seen is 9999 with
    // order number 1, the last is 0 with 10000.
    const size_t i = n - 1 - seen++;
    // Collects the comparison in one flag, so a wrong order gives a single failure and not
    // thousands.
    inOrder = inOrder && walker.orderNo == static_cast<KXLONG>(n - i) &&
              walker.getName() == L"P" + kx::toWString(static_cast<long long>(i));
    if (i % 1000 == 5) {
      EXPECT_EQ(walker.getParmData(), list.items[i]->getParmData());
    }
    if (i == 7) {
      EXPECT_EQ(walker.getParmData(), L"v7");
    }
  }
  // The loop stops on any failure; this code and the count of rows seen show that it stopped at
  // the real end.
  EXPECT_EQ(rc.code, 3142) << show(rc);
  EXPECT_EQ(seen, n);
  EXPECT_TRUE(inOrder);
}

ZEL_DB_TEST_SUITE(ProgParmTest);

}  // namespace
