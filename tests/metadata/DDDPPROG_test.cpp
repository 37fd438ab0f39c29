/*
 * Checks how a ProgFunc and its base UDPBaseFunc take values, write and read their row, link to
 * other stored objects and validate themselves. The first two tests need no database; the others
 * run on the ProgFuncTest fixture, whose helpers store partner objects and count rows in
 * RELATIONSHIP. Most database tests follow the order the code demands: a program must be created
 * or retrieved before it can be updated or linked, and its partner must be stored too. Refusals
 * are compared by code and by the source, method and tokens they report, so a changed message
 * breaks a test just as a changed result does. Rows with NULL columns are made by direct SQL, and
 * the tests then look at what the objects make of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/sources/DDDPIR.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

// ---------------------------------------------------------------------------
// Setters and statements (no database)

// The limits count bytes of the multibyte form, as the columns hold them: a
// value that a setter takes is one that the insert can write.
TEST(ProgFuncObject, SetterLimitsCountBytes) {
  struct Case {
    const char* label;
    // A pointer to a member function fits here: std::function calls it on the ProgFunc passed as
    // first argument. The field is a pointer into UDPBaseFunc because the members live in the
    // base, even where the setter belongs to ProgFunc.
    std::function<KXRC(ProgFunc&, const KXSTRING&)> set;
    KXSTRING UDPBaseFunc::*field;
    size_t limit;
    // The source, method and class word name the class that implements the setter. For userid and
    // beanClassName that is UDPBaseFunc, although the call goes through ProgFunc.
    const wchar_t* source;
    const wchar_t* method;
    const wchar_t* column;
    const wchar_t* word;
  } cases[] = {
      {"funcName", &ProgFunc::setFuncName, &UDPBaseFunc::funcName, 80, L"DDDPPROG",
       L"ProgFunc::setFuncName", L"funcName", L"ProgFunc"},
      {"contact", &ProgFunc::setContact, &UDPBaseFunc::contact, 64, L"DDDPPROG",
       L"ProgFunc::setContact", L"contact", L"ProgFunc"},
      {"programName", &ProgFunc::setProgramName, &UDPBaseFunc::programName, 240, L"DDDPPROG",
       L"ProgFunc::setProgramName", L"programName", L"ProgFunc"},
      {"userid", &ProgFunc::setUserid, &UDPBaseFunc::userid, 128, L"DDDPBUDP",
       L"UDPBaseFunc::setUserid", L"userid", L"UDPBaseFunc"},
      {"beanClassName", &ProgFunc::setBeanClassName, &UDPBaseFunc::beanClassName, 254, L"DDDPBUDP",
       L"UDPBaseFunc::setBeanClassName", L"beanClassName", L"UDPBaseFunc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgFunc p;
    // Two-byte characters up to the limit, then one byte more: the
    // characters are half the limit, the bytes one over it.
    const KXSTRING exact = KXSTRING(c.limit / 2, L'\u00e9');
    // The limits in the table are all even, so two-byte characters fill them exactly: 80 gives 40
    // characters and 80 bytes. Adding the x makes 41 characters but 81 bytes, which a check on
    // characters would let through.
    ASSERT_TRUE(c.set(p, exact).ok());
    KXRC rc = c.set(p, exact + L"x");
    expectTooLong(rc, c.source, c.method, c.column, c.word, L"(no name yet)", exact + L"x");
    // A refused value must leave the earlier one in place, not a cut or empty string.
    EXPECT_EQ(p.*c.field, exact);
    // The same limit in one-byte characters, where characters and bytes agree: 81 of them for
    // funcName.
    rc = c.set(p, KXSTRING(c.limit + 1, L'x'));
    EXPECT_EQ(rc.code, 3110);
    EXPECT_EQ(p.*c.field, exact);
  }
  ProgFunc p;
  p.setMOXDefined(1);
  EXPECT_EQ(p.MOXDefined, 1);
}

TEST(ProgFuncObject, ConstructionAndStatements) {
  ProgFunc p;
  EXPECT_EQ(p.getObjectType(), DIRBase::ProgFuncType);
  EXPECT_EQ(p.longDescription.name, L"PRGDesc");
  EXPECT_EQ(p.parmRelation, p.ProgParm_TO_ProgFunc.get());
  EXPECT_TRUE(p.parmList->empty());
  KXRC rc;
  // The qualified call bypasses the override in ProgFunc, which reports an error for a program
  // without a type; the base version answers with a fixed text and needs neither a row nor a type.
  EXPECT_EQ(p.UDPBaseFunc::getDelimiter(rc), L"BASE");
  EXPECT_TRUE(rc.ok());

  DIRInsert ins(L"ZEL.ProgFunc2");
  DIRRecord values;
  ASSERT_TRUE(UDPBaseFunc::insertColumns().bindInsert(p, ins, values).ok());
  // The order of the column names is part of the expectation, as the values are bound to the
  // question marks by position.
  EXPECT_EQ(ins.insertStatement(),
            L"INSERT INTO ZEL.ProgFunc2(zelid, updated_by, update_ts, name, short_description, "
            L"programName, funcName, uniqueKey, contact, userid, VBForm, MOXDefined, beanclassname) "
            L"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // The same builder class yields the update statement too, but from columns() instead of
  // insertColumns(). The two sets spell the last column differently, beanclassname and
  // beanClassName, so each is checked against its own spelling.
  DIRInsert upd(L"ZEL.ProgFunc2");
  DIRRecord updValues;
  ASSERT_TRUE(UDPBaseFunc::columns().bindInsert(p, upd, updValues).ok());
  EXPECT_NE(upd.updateStatement().find(L"beanClassName = ?"), KXSTRING::npos);
}

// ---------------------------------------------------------------------------
// Rows

class ProgFuncTest : public ProgramsTest {
 protected:
  // Stores a resource and hands its ownership to the caller. EXPECT is used because gtest's ASSERT
  // macros return without a value and so cannot stand in a function that returns one; after a
  // failure the caller still gets an object, but one that may not be stored.
  std::unique_ptr<InformationResource> storeIR(const KXSTRING& name) {
    auto ir = std::make_unique<InformationResource>();
    EXPECT_TRUE(ir->setName(name).ok());
    EXPECT_TRUE(ir->setDbType(IR_DBTYPE_GENERIC).ok());
    EXPECT_TRUE(ir->setSubdbType(IR_DBTYPE_GENERIC).ok());
    KXRC rc = ir->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return ir;
  }

  std::unique_ptr<UDPGrouping> storeGroup(const KXSTRING& name) {
    auto g = std::make_unique<UDPGrouping>();
    EXPECT_TRUE(g->setName(name).ok());
    EXPECT_TRUE(g->create(1).ok());
    return g;
  }

  // Creates one parameter per number, named P0, P1 and so on, and links each to the program, which
  // must already be stored. The parameter objects die at the end of each turn, so only their rows
  // and links remain. A failed ASSERT leaves this helper only; the calling test goes on.
  void addParms(ProgFunc& program, std::initializer_list<KXLONG> orderNumbers) {
    int i = 0;
    for (KXLONG n : orderNumbers) {
      auto p = makeParm(L"P" + kx::toWString(i++), n, L"v");
      ASSERT_TRUE(p->create(1).ok());
      ASSERT_TRUE(program.insertProgParm(p.get()).ok());
    }
  }

  // Counts the links of one relation that start at the given object, which shows whether a setter
  // replaced a link or added a second one.
  long long links(const KXSTRING& relation, const DIRId& source) {
    return count(L"RELATIONSHIP", L"relation_name = '" + relation + L"' AND source_zelid = '" +
                                      source.toString() + L"'");
  }
};

TEST_P(ProgFuncTest, CreateReadAndUpdate) {
  ProgFunc p;
  ASSERT_TRUE(p.setName(L"COPYTAB").ok());
  ASSERT_TRUE(p.setProgramName(L"copytab.exe").ok());
  ASSERT_TRUE(p.setFuncName(L"main").ok());
  ASSERT_TRUE(p.setContact(L"dev").ok());
  ASSERT_TRUE(p.setUserid(L"runner").ok());
  ASSERT_TRUE(p.setBeanClassName(L"com.example.Copy").ok());
  ASSERT_TRUE(p.setShortDescription(L"copies").ok());
  KXRC rc = p.create(0);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(p.isStored);
  // create fills uniqueKey itself; no setter was called for it. InstanceRowsAreNoPrograms shows
  // that retrieval by name depends on this value.
  EXPECT_EQ(p.uniqueKey, L"ProgFunc");
  EXPECT_NE(p.getId().toString(), L"XXXXXXXXXX");

  ProgFunc byName;
  rc = byName.retrieve(L"COPYTAB");
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(byName.isStored);
  EXPECT_EQ(byName.getId(), p.getId());
  EXPECT_EQ(byName.programName, L"copytab.exe");
  EXPECT_EQ(byName.funcName, L"main");
  EXPECT_EQ(byName.contact, L"dev");
  EXPECT_EQ(byName.userid, L"runner");
  EXPECT_EQ(byName.beanClassName, L"com.example.Copy");
  EXPECT_EQ(byName.uniqueKey, L"ProgFunc");
  EXPECT_EQ(byName.getShortDescription(), L"copies");

  // The change is made through the object that was read by name and checked through a third object
  // read by id, so it must have reached the row and not just one object.
  ASSERT_TRUE(byName.setFuncName(L"other").ok());
  byName.setMOXDefined(1);
  rc = byName.update();
  ASSERT_TRUE(rc.ok()) << show(rc);

  ProgFunc byId;
  DIRId id = p.getId();
  rc = byId.retrieveId(id);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(byId.funcName, L"other");
  EXPECT_EQ(byId.MOXDefined, 1);

  // The factory returns a plain DIRBase pointer that the caller owns, hence the unique_ptr. The
  // cast proves that the type argument led to a real ProgFunc with its own columns loaded.
  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::ProgFuncType, rc));
  ASSERT_TRUE(rc.ok()) << show(rc);
  auto* viaFactory = dynamic_cast<ProgFunc*>(loaded.get());
  ASSERT_NE(viaFactory, nullptr);
  EXPECT_EQ(viaFactory->funcName, L"other");

  // A second create draws another id.
  const DIRId first = p.getId();
  ASSERT_TRUE(p.setName(L"COPYTAB2").ok());
  ASSERT_TRUE(p.create(0).ok());
  EXPECT_NE(p.getId(), first);
}

TEST_P(ProgFuncTest, BaseRefusals) {
  ProgFunc unnamed;
  KXRC rc = unnamed.update();
  // An object that was neither created nor retrieved has no row to update, and this is refused
  // before its missing name matters.
  expectError(rc, 3104, L"DDDPBUDP", L"UDPBaseFunc::update", L"UDPBaseFunc", L"");
  rc = unnamed.create(1);
  expectError(rc, 3812, L"DDDPBUDP", L"UDPBaseFunc::verify_attributes");
  // The error keeps the method that found it, while the context names the method it passed through
  // on the way out.
  EXPECT_EQ(rc.context, L"UDPBaseFunc::createBase");
  ASSERT_TRUE(unnamed.setName(L"NOPROG").ok());
  rc = unnamed.create(1);
  // With the name now set, the check moves on to the missing program name. Neither attempt may
  // leave a row behind.
  expectError(rc, 3813, L"DDDPBUDP", L"UDPBaseFunc::verify_attributes", L"NOPROG");
  EXPECT_EQ(count(L"ProgFunc2"), 0);

  auto p = makeProgram(L"P1");
  ProgFunc twin;
  ASSERT_TRUE(twin.setName(L"P1").ok());
  ASSERT_TRUE(twin.setProgramName(L"x").ok());
  rc = twin.create(1);
  expectError(rc, 3105, L"DDDPBUDP", L"UDPBaseFunc::create", L"UDPBaseFunc", L"P1");
  // The name is taken, so the twin stays unstored although a row of that name exists. The next
  // call relies on this: the twin cannot take parameters.
  EXPECT_FALSE(twin.isStored);
  ProgParm parm;
  rc = twin.insertProgParm(&parm);
  expectError(rc, 3104, L"DDDPBUDP", L"UDPBaseFunc::insertProgParm", L"UDPBaseFunc", L"P1");
  // The program's own state is checked before the argument: a null parameter gives 3104 on the
  // unstored twin, but 3106 on the stored program.
  rc = twin.insertProgParm(nullptr);
  EXPECT_EQ(rc.code, 3104);
  rc = p->insertProgParm(nullptr);
  expectError(rc, 3106, L"DDDPBUDP", L"UDPBaseFunc::insertProgParm", L"UDPBaseFunc",
              L"insertProgParm");

  // An insert that fails for another reason leaves the program unstored
  // too: here a value that the setter would refuse, put into the field.
  ProgFunc wide;
  ASSERT_TRUE(wide.setName(L"WIDE").ok());
  // One byte over the 240 that setProgramName accepts; assigning the field directly gets past the
  // setter's check.
  wide.programName = KXSTRING(241, L'x');
  rc = wide.create(1);
  EXPECT_FALSE(rc.ok());
  EXPECT_FALSE(wide.isStored);
  EXPECT_EQ(wide.update().code, 3104);
  EXPECT_EQ(count(L"ProgFunc2", L"name = 'WIDE'"), 0);

  ProgFunc missing;
  // Names are matched with regard to case, so p1 does not find P1. The failed lookup does not
  // spoil the object: the next retrieve on it succeeds.
  rc = missing.retrieve(L"p1");
  expectError(rc, 3142, L"DDDPPROG", L"ProgFunc::retrieve", L"ProgFunc", L"p1");
  ASSERT_TRUE(missing.retrieve(L"P1").ok());
  DIRId nobody;
  nobody.setValue("0000000123");
  rc = missing.retrieveId(nobody);
  expectError(rc, 3142, L"DDDPBUDP", L"UDPBaseFunc::RetrieveId", L"UDPBaseFunc", L"0000000123");
  // The object held P1 a moment ago. A failed read must reset isStored, or a later update could
  // act on a row that was not the one asked for.
  EXPECT_FALSE(missing.isStored);
}

TEST_P(ProgFuncTest, InstanceRowsAreNoPrograms) {
  // Written by SQL with a uniqueKey other than ProgFunc. Such a row shares the table with
  // programs, but retrieval by name must pass it over.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ProgFunc2") +
                   L" (zelid, name, programName, uniqueKey) VALUES ('0000000001', 'INST', 'x', "
                   L"'0000000005AggreFunc')")
                  .ok());
  ProgFunc p;
  EXPECT_EQ(p.retrieve(L"INST").code, 3142);
}

// Every column comes from the row read: an object that read a full row
// keeps nothing of it when the next row holds NULL, by name, by id or in a
// list.
TEST_P(ProgFuncTest, NullColumnsClearWhatAnEarlierRowLeft) {
  auto full = makeProgram(L"AFULL");
  ASSERT_TRUE(full->setFuncName(L"fn").ok());
  ASSERT_TRUE(full->setContact(L"someone").ok());
  ASSERT_TRUE(full->setUserid(L"runner").ok());
  ASSERT_TRUE(full->setBeanClassName(L"com.example.Full").ok());
  ASSERT_TRUE(full->setShortDescription(L"described").ok());
  full->setMOXDefined(1);
  ASSERT_TRUE(full->update().ok());
  // The statement has no WHERE and so touches each row in the table. It has to run before BARE is
  // inserted, or BARE would get a VBForm as well.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgFunc2") + L" SET VBForm = 'form'").ok());
  DIRId bareId;
  bareId.setValue("0000000099");
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ProgFunc2") +
                   L" (zelid, name, programName, uniqueKey) VALUES ('0000000099', 'BARE', 'x', "
                   L"'ProgFunc')")
                  .ok());
  auto ir = storeIR(L"DB");
  ASSERT_TRUE(full->insertStoreProcIR(ir.get()).ok());
  // BARE exists only as a row, without an object to call insertStoreProcIR on, so its link is
  // written directly by id.
  relate(L"UDP_TO_IR", bareId, ir->getId());

  // A NULL text column reads as an empty string and a NULL MOXDefined as 0, while the object still
  // counts as stored.
  auto expectBare = [](const ProgFunc& p) {
    EXPECT_EQ(p.getName(), L"BARE");
    EXPECT_EQ(p.programName, L"x");
    EXPECT_EQ(p.funcName, L"");
    EXPECT_EQ(p.contact, L"");
    EXPECT_EQ(p.userid, L"");
    EXPECT_EQ(p.VBForm, L"");
    EXPECT_EQ(p.beanClassName, L"");
    EXPECT_EQ(p.MOXDefined, 0);
    EXPECT_EQ(p.getShortDescription(), L"");
    EXPECT_EQ(p.getUpdatedBy(), L"");
    EXPECT_TRUE(p.isStored);
  };
  ProgFunc byName;
  ASSERT_TRUE(byName.retrieve(L"AFULL").ok());
  // Makes sure the object really held a value before the second read; otherwise an empty field
  // afterwards would prove nothing.
  ASSERT_EQ(byName.contact, L"someone");
  ASSERT_TRUE(byName.retrieve(L"BARE").ok());
  expectBare(byName);

  ProgFunc byId;
  DIRId id = full->getId();
  ASSERT_TRUE(byId.retrieveId(id).ok());
  ASSERT_EQ(byId.VBForm, L"form");
  ASSERT_TRUE(byId.retrieveId(bareId).ok());
  expectBare(byId);

  ProgFunc walker;
  DIRId irId = ir->getId();
  // The list comes in order of name, so AFULL is read first and BARE second into the same object.
  // The names were picked to sort that way, and renaming them could reverse the test.
  ASSERT_TRUE(walker.listFirstByIR(irId).ok());
  ASSERT_EQ(walker.beanClassName, L"com.example.Full");
  ASSERT_TRUE(walker.listNext().ok());
  expectBare(walker);
}

// Values of multibyte characters up to the byte limits are stored and read
// back whole.
TEST_P(ProgFuncTest, MultibyteValuesAtTheLimitsAreStored) {
  ProgFunc p;
  ASSERT_TRUE(p.setName(L"WIDE").ok());
  const KXSTRING e(1, L'\u00e9');
  // Each value fills its column to the last byte: 120, 32, 64 and 127 two-byte characters make
  // 240, 64, 128 and 254 bytes. The function name mixes three-byte and two-byte characters to
  // reach 80.
  ASSERT_TRUE(p.setProgramName(KXSTRING(120, L'\u00e9')).ok());
  ASSERT_TRUE(p.setFuncName(KXSTRING(26, L'\u20ac') + e).ok());  // 78 + 2 bytes
  ASSERT_TRUE(p.setContact(KXSTRING(32, L'\u00e9')).ok());
  ASSERT_TRUE(p.setUserid(KXSTRING(64, L'\u00e9')).ok());
  ASSERT_TRUE(p.setBeanClassName(KXSTRING(127, L'\u00e9')).ok());
  KXRC rc = p.create(1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  ProgFunc back;
  ASSERT_TRUE(back.retrieve(L"WIDE").ok());
  EXPECT_EQ(back.programName, p.programName);
  EXPECT_EQ(back.funcName, p.funcName);
  EXPECT_EQ(back.contact, p.contact);
  EXPECT_EQ(back.userid, p.userid);
  EXPECT_EQ(back.beanClassName, p.beanClassName);
}

TEST_P(ProgFuncTest, LinksAndTheirRefusals) {
  ProgFunc unstored;
  ASSERT_TRUE(unstored.setName(L"U").ok());
  // The partner is null in each of these calls, yet the error is 3104 and not 3106: an unstored
  // program is refused before its partner is looked at.
  expectError(unstored.setUDPGrouping(nullptr), 3104, L"DDDPPROG", L" ProgFunc::setUDPGrouping",
              L" ProgFunc", L"U");
  expectError(unstored.setProgTypeObj(nullptr), 3104, L"DDDPPROG", L" ProgFunc::setProgType",
              L" ProgFunc", L"U");
  expectError(unstored.insertAgentSite(nullptr), 3104, L"DDDPPROG", L"ProgFunc::insertAgentSite",
              L"ProgFunc", L"U");
  expectError(unstored.insertStoreProcIR(nullptr), 3104, L"DDDPPROG",
              L"ProgFunc::insertStoreProcIR", L"ProgFunc", L"U");
  KXRC rc;
  EXPECT_EQ(unstored.getUDPGrouping(rc), nullptr);
  expectError(rc, 3104, L"DDDPPROG", L" ProgFunc::getUDPGrouping", L" ProgFunc", L"U");
  EXPECT_EQ(unstored.getProgTypeObj(rc), nullptr);
  expectError(rc, 3104, L"DDDPPROG", L"ProgFunc::getProgTypeObj", L" ProgFunc", L"U");

  // With -1 the program is stored without a type, so no link row exists yet and the count of zero
  // further down holds.
  auto p = makeProgram(L"P", -1);
  // A missing partner is refused as one that is not stored.
  expectError(p->setUDPGrouping(nullptr), 3106, L"DDDPPROG", L" ProgFunc::setUDPGrouping",
              L"ProgFunc", L"setUDPGrouping");
  expectError(p->setProgTypeObj(nullptr), 3106, L"DDDPPROG", L" ProgFunc::setProgType",
              L"ProgFunc", L"setProgType");
  expectError(p->insertAgentSite(nullptr), 3106, L"DDDPPROG", L"ProgFunc::insertAgentSite",
              L"ProgFunc", L"insertAgentSite");
  // Having a name is not enough: until create has run, the group is refused just like a null one.
  UDPGrouping newGroup;
  ASSERT_TRUE(newGroup.setName(L"NEW").ok());
  expectError(p->setUDPGrouping(&newGroup), 3106, L"DDDPPROG", L" ProgFunc::setUDPGrouping",
              L"ProgFunc", L"setUDPGrouping");
  ProgType missingType;
  // The failed lookup leaves the type object unstored, which makes it an unfit partner for the
  // next call.
  EXPECT_EQ(missingType.retrieveProgramNum(99).code, 3142);
  expectError(p->setProgTypeObj(&missingType), 3106, L"DDDPPROG", L" ProgFunc::setProgType",
              L"ProgFunc", L"setProgType");
  AgentSite newSite;
  ASSERT_TRUE(newSite.setName(L"SITE").ok());
  expectError(p->insertAgentSite(&newSite), 3106, L"DDDPPROG", L"ProgFunc::insertAgentSite",
              L"ProgFunc", L"insertAgentSite");
  expectError(p->insertStoreProcIR(nullptr), 3106, L"DDDPPROG", L"ProgFunc::insertStoreProcIR",
              L"ProgFunc", L"insertStoreProcIR");
  // A resource without an id is refused by the relation collection.
  InformationResource newIR;
  EXPECT_EQ(p->insertStoreProcIR(&newIR).code, 3103);
  // None of the refused calls may have written a link before it failed.
  EXPECT_EQ(count(L"RELATIONSHIP"), 0);

  // Stored partners are linked; a second group replaces the first.
  auto g1 = storeGroup(L"G1");
  auto g2 = storeGroup(L"G2");
  ASSERT_TRUE(p->setUDPGrouping(g1.get()).ok());
  ASSERT_TRUE(p->setUDPGrouping(g2.get()).ok());
  EXPECT_EQ(links(L"UDP_TO_Grouping", p->getId()), 1);
  UDPGrouping* group = p->getUDPGrouping(rc);
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getName(), L"G2");

  // The same site object that was refused above is accepted once it has been created.
  ASSERT_TRUE(newSite.create(1).ok());
  ASSERT_TRUE(p->insertAgentSite(&newSite).ok());
  EXPECT_EQ(links(L"UDP_TO_AgentSite", p->getId()), 1);
  auto ir = storeIR(L"DB");
  ASSERT_TRUE(p->insertStoreProcIR(ir.get()).ok());
  EXPECT_EQ(links(L"UDP_TO_IR", p->getId()), 1);
}

TEST_P(ProgFuncTest, TypeNumberAndDelimiter) {
  auto p = makeProgram(L"P", -1);
  KXRC rc;
  EXPECT_EQ(p->getDelimiter(rc), L"");
  expectError(rc, 3104, L"DDDPPROG", L" ProgFunc::getDelimiter", L" ProgFunc", L"P");
  // The methods report through the rc passed in, so it is emptied here to keep an earlier error
  // from being taken for the next result.
  rc = KXRC();
  // Without a type the number is 3 and the error tells why: 3784 for a stored program that has no
  // type, 3104 for an unstored one. The number alone does not show that something failed.
  EXPECT_EQ(p->getProgType(rc), 3);
  expectError(rc, 3784, L"DDDPPROG", L" ProgFunc::getProgType");
  rc = KXRC();
  // A missing type is no error here, only a null pointer, unlike in getProgType and getDelimiter.
  EXPECT_EQ(p->getProgTypeObj(rc), nullptr);
  EXPECT_TRUE(rc.ok());

  ProgFunc unstored;
  rc = KXRC();
  EXPECT_EQ(unstored.getProgType(rc), 3);
  expectError(rc, 3104, L"DDDPPROG", L" ProgFunc::getProgType", L" ProgFunc", L"");

  ProgType type;
  // The test stores no types itself; numbers 1 and 4 must already be in the database, while 99
  // must not be, as the test before this one expects.
  ASSERT_TRUE(type.retrieveProgramNum(4).ok());
  ASSERT_TRUE(p->setProgTypeObj(&type).ok());
  rc = KXRC();
  EXPECT_EQ(p->getProgType(rc), 4);
  EXPECT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(p->getDelimiter(rc), L",");
  ProgType other;
  ASSERT_TRUE(other.retrieveProgramNum(1).ok());
  ASSERT_TRUE(p->setProgTypeObj(&other).ok());
  // Number and delimiter follow the new type at once, so neither may be kept from the earlier
  // calls. The second type replaces the link to the first.
  EXPECT_EQ(p->getProgType(rc), 1);
  EXPECT_EQ(p->getDelimiter(rc), L" ");
  EXPECT_EQ(links(L"UDP_TO_ProgType", p->getId()), 1);
}

TEST_P(ProgFuncTest, ListByInformationResource) {
  auto ir = storeIR(L"DB");
  auto lonely = storeIR(L"LONELY");
  auto c = makeProgram(L"C");
  auto a = makeProgram(L"A");
  auto b = makeProgram(L"B");
  // The object is dropped right away but its row stays, so the list has a program that it must
  // leave out.
  makeProgram(L"UNLINKED");
  // Linked in the order C, A, B, so that the sorted result further down cannot come from the order
  // of insertion.
  for (ProgFunc* p : {c.get(), a.get(), b.get()}) ASSERT_TRUE(p->insertStoreProcIR(ir.get()).ok());

  ProgFunc walker;
  ASSERT_TRUE(walker.setName(L"walker").ok());
  DIRId lonelyId = lonely->getId();
  KXRC rc = walker.listFirstByIR(lonelyId);
  // The token is the walker's own name, not that of the resource, which is why the walker was
  // given one. A first call that finds nothing opens no list, so listNext then answers 3116.
  expectError(rc, 3142, L"DDDPPROG", L"ProgFunc::listFirstByIR", L"ProgFunc", L"walker");
  expectError(walker.listNext(), 3116, L"DDDPPPROG", L"ProgFunc::listNext");

  DIRId id = ir->getId();
  std::vector<KXSTRING> names;
  // The walker is both cursor and result: each step overwrites its fields with the next row, so
  // whatever is needed later must be copied out within the loop.
  for (rc = walker.listFirstByIR(id); rc.ok(); rc = walker.listNext()) {
    names.push_back(walker.getName());
    EXPECT_TRUE(walker.isStored);
    // A separate rc, because the outer one steers the loop. Reading the type between two steps
    // also shows that other queries on the walker do not disturb its open list.
    KXRC typeRc;
    EXPECT_EQ(walker.getProgType(typeRc), 1);
  }
  expectError(rc, 3142, L"DDDPPROG", L"ProgFunc::ListNext");
  EXPECT_EQ(names, (std::vector<KXSTRING>{L"A", L"B", L"C"}));
  // Reaching the end closes the list: the first call past the last row gives 3142, a further one
  // 3116.
  EXPECT_EQ(walker.listNext().code, 3116);
}

TEST_P(ProgFuncTest, Validation) {
  // No program name: checked first.
  {
    auto p = makeProgram(L"NONAME", 1);
    // Cleared in the object only; the row keeps its value. Validation must therefore look at the
    // fields in memory.
    p->programName.clear();
    expectError(p->validateRelationships(), 3746, L"DDDPPROG", L"ProgFunc::validateRelationships",
                p->getName());
  }
  // No type.
  {
    auto p = makeProgram(L"NOTYPE", -1);
    expectError(p->validateRelationships(), 3784, L"DDDPPROG", L" ProgFunc::validateRelationships",
                L"NOTYPE");
  }
  // Type 0 needs a function name; one blank is none, two blanks are one.
  struct FuncCase {
    KXLONG type;
    const wchar_t* funcName;
    int32_t expected;
  } funcCases[] = {{0, L"", 3747}, {0, L" ", 3747}, {0, L"  ", 0}, {0, L"f", 0}, {1, L"", 0}};
  // The counter runs on through the tables below, so that programs get distinct names across all
  // cases.
  int n = 0;
  for (const FuncCase& c : funcCases) {
    auto p = makeProgram(L"F" + kx::toWString(n++), c.type);
    // Set but not written with update, since validation reads the function name from the object.
    ASSERT_TRUE(p->setFuncName(c.funcName).ok());
    KXRC rc = p->validateRelationships();
    EXPECT_EQ(rc.code, c.expected) << "type " << c.type << " '" << u8(c.funcName) << "' " << show(rc);
    if (c.expected != 0) {
      EXPECT_EQ(rc.tokens[0], p->getName());
    }
  }
  // Order numbers: every repeated one fails, not only a repeat of the first.
  struct OrderCase {
    std::initializer_list<KXLONG> numbers;
    int32_t expected;
  } orderCases[] = {{{}, 0}, {{1}, 0}, {{1, 2, 3}, 0}, {{1, 1, 2}, 3819}, {{1, 2, 2}, 3819},
                    {{3, 1, 3}, 3819}};
  for (const OrderCase& c : orderCases) {
    auto p = makeProgram(L"O" + kx::toWString(n++), 1);
    addParms(*p, c.numbers);
    KXRC rc = p->validateRelationships();
    EXPECT_EQ(rc.code, c.expected) << show(rc);
    if (c.expected != 0) {
      // The message gives the number that two parameters share.
      std::vector<KXLONG> seen;
      // Works out the expected token: the first number already seen. For 3, 1, 3 the third number
      // is found among the earlier ones, so the message must give 3.
      KXLONG repeated = 0;
      for (KXLONG number : c.numbers) {
        if (std::find(seen.begin(), seen.end(), number) != seen.end()) {
          repeated = number;
          break;
        }
        seen.push_back(number);
      }
      expectError(rc, 3819, L"DDDPPROG", L" ProgFunc::validateRelationships", p->getName(),
                  kx::toWString(static_cast<long long>(repeated)));
    }
  }
  // A NULL order number counts as 0 on every engine, wherever the engine
  // sorts it (kNull marks the parameters whose order number is made NULL).
  const KXLONG kNull = -999;
  // Read with NULL as 0, the first case is 0, 0 and fails, while NULL, 1, 2 becomes 0, 1, 2 and
  // passes. Two NULLs repeat each other.
  OrderCase nullCases[] = {{{kNull, 0}, 3819},      {{0, 1, kNull}, 3819}, {{kNull, kNull}, 3819},
                           {{kNull, 1, 2}, 0},      {{1, kNull, 2}, 0}};
  for (const OrderCase& c : nullCases) {
    auto p = makeProgram(L"N" + kx::toWString(n++), 1);
    addParms(*p, c.numbers);
    // The update is not limited to one program, but the rows of earlier cases are already NULL and
    // no longer match the marker.
    ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgParm") + L" SET orderNo = NULL WHERE orderNo = " +
                     kx::toWString(kNull))
                    .ok());
    KXRC rc = p->validateRelationships();
    EXPECT_EQ(rc.code, c.expected) << show(rc);
  }
  // A stored-procedure database needs program type 4.
  auto ir = storeIR(L"DB");
  auto proc = makeProgram(L"PROC", 4);
  ASSERT_TRUE(proc->insertStoreProcIR(ir.get()).ok());
  EXPECT_TRUE(proc->validateRelationships().ok());
  auto wrong = makeProgram(L"WRONG", 2);
  // Type 2 is valid by itself; it becomes an error only once the link to the database is added.
  EXPECT_TRUE(wrong->validateRelationships().ok());
  ASSERT_TRUE(wrong->insertStoreProcIR(ir.get()).ok());
  expectError(wrong->validateRelationships(), 3306, L"DDDPPROG", L"ProgFunc::validateRelationships",
              L"WRONG");
}

// A parameter checks its own order number against its program's others
// (the import does so at the checkpoint after each parameter): a number
// that another parameter of the same program has is repeated, a NULL one
// counting as 0; a number of another program's parameter is not. So too
// for a program of more parameters than its own rows are read for.
TEST_P(ProgFuncTest, EachParameterChecksItsOrderNumberAgainstItsProgram) {
  const KXLONG kNull = -999;  // made NULL in the row
  const KXLONG many = ProgParm::kOwnParmsCounted + 6;
  std::vector<KXLONG> distinct;
  for (KXLONG k = 1; k <= many; ++k) distinct.push_back(k);
  std::vector<KXLONG> fiveTwice = distinct;
  // The last number becomes 5, which the parameter at index 4 already has. Both ends of the pair
  // are checked below, and index 5, with number 6, shows that a neighbour is not affected.
  fiveTwice.back() = 5;
  std::vector<KXLONG> nullAndZero = distinct;
  // The first parameter, formerly number 1, becomes NULL and the last one 0, so they collide;
  // index 1 keeps its number 2 and stays unique.
  nullAndZero.front() = kNull;
  nullAndZero.back() = 0;
  const struct {
    std::vector<KXLONG> numbers;
    // Index of the parameter that checks itself. The answer concerns this one alone: in 1, 1, 2
    // the parameter at index 2 passes although the other two clash, whereas validateRelationships
    // would fail the whole program.
    size_t checked;
    bool repeated;
  } cases[] = {{{1, 2, 3}, 0, false},
               {{1, 1, 2}, 1, true},
               {{1, 1, 2}, 2, false},
               {{kNull, 0}, 0, true},
               {{kNull, 0}, 1, true},
               {{kNull, 1}, 0, false},
               {{kNull, 1}, 1, false},
               {distinct, 0, false},
               {distinct, distinct.size() - 1, false},
               {fiveTwice, fiveTwice.size() - 1, true},
               {fiveTwice, 4, true},
               {fiveTwice, 5, false},
               {nullAndZero, 0, true},
               {nullAndZero, 1, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n) + ", parameter " + std::to_string(c.checked) +
                 " of " + std::to_string(c.numbers.size()));
    auto program = makeProgram(L"ORD" + kx::toWString(n++), 1);
    // Kept alive beyond the loop, unlike in addParms, because one of these objects is asked about
    // its own number afterwards.
    std::vector<std::unique_ptr<ProgParm>> parms;
    for (KXLONG number : c.numbers) {
      parms.push_back(makeParm(L"P" + kx::toWString(static_cast<long long>(parms.size())),
                               number, L"v"));
      ASSERT_TRUE(parms.back()->create(1).ok());
      ASSERT_TRUE(program->insertProgParm(parms.back().get()).ok());
    }
    ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgParm") + L" SET orderNo = NULL WHERE orderNo = " +
                     kx::toWString(kNull))
                    .ok());
    ProgParm& parm = *parms[c.checked];
    // The SQL update changed the row but not the object, which still holds the marker.
    if (parm.orderNo == kNull) parm.orderNo = 0;  // as its row reads
    // Starts as the opposite of the expected answer, so the test fails if the call returns without
    // setting it.
    bool repeated = !c.repeated;
    KXRC rc = parm.orderNoRepeated(program.get(), repeated);
    ASSERT_TRUE(rc.ok()) << show(rc);
    EXPECT_EQ(repeated, c.repeated);
    // The same question asked through the program: here a repeat is an error, while
    // orderNoRepeated succeeds and only reports it in its argument.
    rc = program->validateParmOrder(parm);
    EXPECT_EQ(rc.code, c.repeated ? 3819 : 0) << show(rc);
  }
}

TEST_P(ProgFuncTest, ParameterListIsReadAgain) {
  auto p = makeProgram(L"P");
  addParms(*p, {2, 1});
  KXRC rc;
  KXLIST<ProgParm*>* list = p->getProgParmList(rc);
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_EQ(list->size(), 2u);
  // Added as 2, 1 but listed by order number.
  EXPECT_EQ((*list)[0]->orderNo, 1);
  // The second call must empty the list before filling it, or it would hold four entries. The
  // pointer returned is the program's own parmList, so the caller must not delete it.
  EXPECT_EQ(p->getProgParmList(rc)->size(), 2u);
  EXPECT_EQ(list, p->parmList.get());
}

// Bodies written with TEST_P run only once their suite is instantiated, so without this line the
// database tests above would not be executed.
ZEL_DB_TEST_SUITE(ProgFuncTest);

}  // namespace
