// Program instances: UDPInstance through the step's AggreFunc and TrigFunc.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/KXDES.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPI.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPBUSV.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

// The tests store a program, insert a step and create an instance that joins the two. AggreFunc
// and TrigFunc stand for the two kinds of instance, each with a relation of its own to the
// program.
class UDPInstanceTest : public ProgramsTest {
 protected:
  // A program with its parameters: a long value, a password and a plain one.
  std::unique_ptr<ProgFunc> programWithParms(const KXSTRING& name, KXLONG type = 1) {
    auto p = makeProgram(name, type);
    // ASSERT_PARMS is a function in spite of its capitals. A fatal failure inside it ends only
    // that function, and the program is returned all the same.
    ASSERT_PARMS(*p);
    return p;
  }

  // Returns void because the ASSERT macros require it. The numbers 1 to 3 fix the order LONG, PW,
  // PLAIN, which the tests rely on when they index the lists.
  void ASSERT_PARMS(ProgFunc& p) {
    std::vector<std::unique_ptr<ProgParm>> parms;
    parms.push_back(makeParm(L"LONG", 1, longValue));
    parms.push_back(makeParm(L"PW", 2, L"pw", ProgParm::PASSWORD));
    parms.push_back(makeParm(L"PLAIN", 3, L"plain", ProgParm::NUMERIC));
    ASSERT_TRUE(parms[0]->setShortDescription(L"the long one").ok());
    parms[2]->notify2 = 1;
    // A parameter is stored first and then linked to the program. The objects are freed when this
    // function ends, so what the tests use later are the rows.
    for (auto& parm : parms) {
      KXRC rc = parm->create(1);
      ASSERT_TRUE(rc.ok()) << show(rc);
      ASSERT_TRUE(p.insertProgParm(parm.get()).ok());
    }
  }

  // The list is filled with new objects that the caller has to free, so they move into owning
  // pointers before anything else happens. Reading through a separate ProgParm shows the stored
  // rows, whatever the owner may hold in memory.
  std::vector<std::unique_ptr<ProgParm>> readParms(UDPBaseFunc& owner) {
    KXLIST<ProgParm*> list;
    ProgParm reader;
    KXRC rc = reader.populateProgParmList(&list, &owner);
    EXPECT_TRUE(rc.ok()) << show(rc);
    std::vector<std::unique_ptr<ProgParm>> owned;
    for (ProgParm* p : list) owned.emplace_back(p);
    return owned;
  }

  // Long enough that its text is kept in ZELSTRINGS under parmDataXLong. Copying, replacing and
  // deleting parameters must therefore deal with a second table as well.
  const KXSTRING longValue = KXSTRING(4000, L'L');
};

// Create copies only part of the program's row. Name, function name, contact, user id, VBForm and
// MOXDefined are taken over, while the short description and the bean class name stay empty.
TEST_P(UDPInstanceTest, CreateCopiesTheProgramAndItsParameters) {
  auto program = programWithParms(L"COPYPROG");
  ASSERT_TRUE(program->setFuncName(L"fn").ok());
  ASSERT_TRUE(program->setContact(L"owner").ok());
  ASSERT_TRUE(program->setUserid(L"runner").ok());
  ASSERT_TRUE(program->setShortDescription(L"not copied").ok());
  program->setMOXDefined(1);
  ASSERT_TRUE(program->setBeanClassName(L"not.copied").ok());
  ASSERT_TRUE(program->update().ok());
  ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgFunc2") + L" SET VBForm = 'form1'").ok());
  // The form was set by SQL behind the object's back, so the program is read again before the
  // instance is made from it.
  ASSERT_TRUE(program->retrieve(L"COPYPROG").ok());
  const DIRId step = insertStep(L"STEP1");

  AggreFunc instance;
  EXPECT_EQ(instance.getObjectType(), DIRBase::AggreFuncType);
  EXPECT_EQ(instance.longDescription.name, L"AGRDesc");
  EXPECT_EQ(instance.callText.name, L"UDPcall");
  DIRId stepId = step;
  KXRC rc = instance.create(program.get(), stepId, 1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(instance.isStored);
  // The key is the step's id followed by the kind, so instances of different kinds on the same
  // step have different keys.
  EXPECT_EQ(instance.uniqueKey, step.toString() + L"AggreFunc");
  EXPECT_EQ(instance.programId, program->getId());
  EXPECT_NE(instance.getId(), program->getId());

  // The columns are read by plain SQL because a read through the class mixes in fields of the
  // program and would hide what the instance's own row holds.
  const KXSTRING row = L" WHERE zelid = '" + instance.getId().toString() + L"'";
  EXPECT_EQ(queryText(L"SELECT name FROM " + table(L"ProgFunc2") + row), "COPYPROG");
  EXPECT_EQ(queryText(L"SELECT short_description FROM " + table(L"ProgFunc2") + row), "");
  EXPECT_EQ(queryText(L"SELECT funcName FROM " + table(L"ProgFunc2") + row), "fn");
  EXPECT_EQ(queryText(L"SELECT contact FROM " + table(L"ProgFunc2") + row), "owner");
  EXPECT_EQ(queryText(L"SELECT userid FROM " + table(L"ProgFunc2") + row), "runner");
  EXPECT_EQ(queryText(L"SELECT VBForm FROM " + table(L"ProgFunc2") + row), "form1");
  EXPECT_EQ(queryText(L"SELECT beanClassName FROM " + table(L"ProgFunc2") + row), "");
  EXPECT_EQ(queryInt(L"SELECT MOXDefined FROM " + table(L"ProgFunc2") + row), 1);
  // The instance is the source of this link and the program its target.
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'UDP_TO_AggreFuncs' AND source_zelid = '" +
                                       instance.getId().toString() + L"' AND target_zelid = '" +
                                       program->getId().toString() + L"'"),
            1);

  // The parameters are the instance's own copies, long value and password included.
  auto copied = readParms(instance);
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[0]->getName(), L"LONG");
  EXPECT_EQ(copied[0]->getShortDescription(), L"the long one");
  EXPECT_EQ(copied[0]->getParmData(), longValue);
  EXPECT_EQ(copied[1]->getParmData(), L"pw");
  EXPECT_EQ(copied[1]->parmDataType, ProgParm::PASSWORD);
  EXPECT_EQ(copied[2]->getParmData(), L"plain");
  EXPECT_EQ(copied[2]->parmDataType, ProgParm::NUMERIC);
  EXPECT_TRUE(copied[2]->notify2);
  auto original = readParms(*program);
  ASSERT_EQ(original.size(), 3u);
  // The copies need ids of their own, or a change to a parameter of the instance would reach the
  // program's.
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(copied[i]->getId(), original[i]->getId());
  EXPECT_EQ(original[0]->getParmData(), longValue);
  std::vector<uint8_t> pw;
  // The column holds the enciphered bytes and not the text. The comparison works because
  // enciphering the same text again gives the same bytes.
  ASSERT_TRUE(kx::encipherPassword(L"pw", pw).ok());
  EXPECT_EQ(queryBytes(L"SELECT BinaryPassword FROM " + table(L"ProgParm") + L" WHERE zelid = '" +
                       copied[1]->getId().toString() + L"'"),
            pw);

  // Read back by id: the program's fields with the instance's own.
  AggreFunc read;
  DIRId id = instance.getId();
  rc = read.retrieveId(id);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_TRUE(read.isStored);
  EXPECT_EQ(read.getName(), L"COPYPROG");
  // The instance's own row has an empty description, as the SQL check above showed, so this text
  // has to come through the link to the program.
  EXPECT_EQ(read.getShortDescription(), L"not copied");  // the program's
  EXPECT_EQ(read.uniqueKey, step.toString() + L"AggreFunc");
  EXPECT_EQ(read.programId, program->getId());
  EXPECT_EQ(read.funcName, L"fn");
  EXPECT_EQ(read.VBForm, L"form1");
  EXPECT_EQ(read.MOXDefined, 1);
  // Reading the row does not fetch the call text, so the field still counts as not loaded.
  EXPECT_FALSE(read.callText.isLoaded());

  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::AggreFuncType, rc));
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_NE(dynamic_cast<AggreFunc*>(loaded.get()), nullptr);
}

// The relation name is a value of the select, never part of its text: a
// name with a quote finds nothing and breaks nothing.
TEST_P(UDPInstanceTest, RelationNameIsBound) {
  auto program = makeProgram(L"P");
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  ASSERT_TRUE(instance.create(program.get(), step, 1).ok());
  struct Case {
    const wchar_t* relation;
    // An expected 0 means that the instance is found; 3142 means that no row matched.
    int32_t expected;
  } cases[] = {
      {L"UDP_TO_AggreFuncs", 0},
      {L"O'Brien", 3142},
      {L"UDP_TO_AggreFuncs' or 'a'='a", 3142},
      {L"UDP_TO_TrigFuncs", 3142},
  };
  // Pasted into the SQL text, the third name would close its quote and add a condition that is
  // true, so the instance would be found. The fourth is a proper relation name, but of the other
  // kind.
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.relation));
    AggreFunc read;
    ASSERT_TRUE(read.setName(L"asked").ok());
    DIRId id = instance.getId();
    // The qualified call reaches the base class method, which takes the relation as an argument.
    // The one in AggreFunc takes only the id.
    KXRC rc = read.UDPInstance::retrieveId(id, c.relation);
    EXPECT_EQ(rc.code, c.expected) << show(rc);
    EXPECT_EQ(read.isStored != 0, c.expected == 0);
    if (c.expected != 0) {
      // The error carries the name the object had before the read, which is why it was set to a
      // known word.
      expectError(rc, 3142, L"DDDPUDPI", L"UDPInstance::retrieveId", L"UDPInstance", L"asked");
    }
  }
}

// One program serves three instances: two of the same kind on different steps, and one of the
// other kind on the first step. All three must be accepted.
TEST_P(UDPInstanceTest, KindsAndStepsMakeTheUniqueKey) {
  auto program = makeProgram(L"PLAIN");
  const DIRId s1 = insertStep(L"S1");
  const DIRId s2 = insertStep(L"S2");
  AggreFunc a1, a2;
  TrigFunc t1;
  DIRId id1 = s1, id2 = s2;
  ASSERT_TRUE(a1.create(program.get(), id1, 1).ok());
  ASSERT_TRUE(a2.create(program.get(), id2, 1).ok());
  KXRC rc = t1.create(program.get(), id1, 1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(a1.uniqueKey, s1.toString() + L"AggreFunc");
  EXPECT_EQ(a2.uniqueKey, s2.toString() + L"AggreFunc");
  EXPECT_EQ(t1.uniqueKey, s1.toString() + L"TrigFunc");
  // The program has no parameters, so creating three instances of it must not write any.
  EXPECT_EQ(count(L"ProgParm"), 0);
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'UDP_TO_TrigFuncs'"), 1);

  TrigFunc readT;
  DIRId tid = t1.getId();
  ASSERT_TRUE(readT.retrieveId(tid).ok());
  EXPECT_EQ(readT.uniqueKey, s1.toString() + L"TrigFunc");
  // Read through the other kind's relation, the instance is not found.
  AggreFunc wrongKind;
  ASSERT_TRUE(wrongKind.setName(L"asked").ok());
  rc = wrongKind.retrieveId(tid);
  expectError(rc, 3142, L"DDDPUDPI", L"UDPInstance::retrieveId", L"UDPInstance", L"asked");
  EXPECT_FALSE(wrongKind.isStored);
  // The type passed to the factory decides which relation is read. The id that failed as an
  // AggreFunc loads as a TrigFunc.
  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(tid, DIRBase::TrigFuncType, rc));
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_NE(dynamic_cast<TrigFunc*>(loaded.get()), nullptr);
}

// A null program and one that was never stored are refused alike, before anything is written for
// the instance.
TEST_P(UDPInstanceTest, CreateNeedsAStoredProgram) {
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  expectError(instance.create(nullptr, step, 1), 3106, L"DDDPUDPI", L"UDPInstance::create",
              L"UDPInstance", L"create");
  ProgFunc unstored;
  ASSERT_TRUE(unstored.setName(L"U").ok());
  expectError(instance.create(&unstored, step, 1), 3106, L"DDDPUDPI", L"UDPInstance::create",
              L"UDPInstance", L"create");
  // No program was stored in this test either, so a single row here could only come from a refused
  // create.
  EXPECT_EQ(count(L"ProgFunc2"), 0);
  EXPECT_FALSE(instance.isStored);
}

TEST_P(UDPInstanceTest, DelimiterAndTypeComeFromTheProgram) {
  AggreFunc unstored;
  ASSERT_TRUE(unstored.setName(L"I").ok());
  KXRC rc;
  // The value is the return and the error goes into rc. On failure the value is an empty text or
  // 0, so callers must look at rc before they use it.
  EXPECT_EQ(unstored.getDelimiter(rc), L"");
  expectError(rc, 3104, L"DDDPUDPI", L" UDPInstance::getDelimiter", L" UDPInstance", L"I");
  // The result is reset between calls, so that an error from the earlier call cannot satisfy the
  // next check.
  rc = KXRC();
  EXPECT_EQ(unstored.getProgType(rc), 0);
  expectError(rc, 3104, L"DDDPUDPI", L" UDPInstance::getProgType", L" UDPInstance", L"I");
  expectError(unstored.setProgParmList(nullptr), 3104, L"DDDPUDPI",
              L" UDPInstance::setProgParmList", L" UDPInstance", L"I");

  auto program = makeProgram(L"P", 4);
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  ASSERT_TRUE(instance.create(program.get(), step, 1).ok());
  rc = KXRC();
  // The instance has no setting of its own for this. The comma goes with program type 4, which was
  // given to makeProgram above.
  EXPECT_EQ(instance.getDelimiter(rc), L",");
  EXPECT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(instance.getProgType(rc), 4);
  ProgFunc* p = instance.getProgFunc(rc);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getId(), program->getId());

  // Without its program link.
  ASSERT_TRUE(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                   L" WHERE relation_name = 'UDP_TO_AggreFuncs'")
                  .ok());
  rc = KXRC();
  // The same object answered correctly a moment ago. With the link row gone it must fail, so the
  // answer has to come from the database and not from what was loaded before.
  EXPECT_EQ(instance.getDelimiter(rc), L"");
  expectError(rc, 3783, L"DDDPUDPI", L" UDPInstance::getDelimiter");
  rc = KXRC();
  EXPECT_EQ(instance.getProgType(rc), 0);
  expectError(rc, 3783, L"DDDPUDPI", L" UDPInstance::getProgType");
}

TEST_P(UDPInstanceTest, ParameterListIsReplaced) {
  auto program = programWithParms(L"P");
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  ASSERT_TRUE(instance.create(program.get(), step, 1).ok());
  // Three rows belong to the program and three are the copies made for the instance.
  EXPECT_EQ(count(L"ProgParm"), 6);

  // The program's own list, read again, replaces the instance's: long
  // values come along under the new ids.
  KXRC rc;
  KXLIST<ProgParm*>* list = program->getProgParmList(rc);
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_EQ(list->size(), 3u);
  (*list)[2]->setParmData(L"changed");
  // The list comes from another owner, so its parameters must be written as new rows for the
  // instance, and the program has to keep its own three.
  rc = instance.setProgParmList(list);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(count(L"ProgParm"), 6);
  // The program's single-row creates wrote a text for LONG and an empty one
  // for PLAIN; the copies write only the long value.
  EXPECT_EQ(count(L"ZELSTRINGS", L"name = 'parmDataXLong'"), 3);
  auto now = readParms(instance);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0]->getParmData(), longValue);
  EXPECT_EQ(now[2]->getParmData(), L"changed");

  // An empty list leaves the instance without parameters.
  KXLIST<ProgParm*> none;
  ASSERT_TRUE(instance.setProgParmList(&none).ok());
  EXPECT_EQ(readParms(instance).size(), 0u);
  // The three rows left are the program's, which clearing the instance must not touch.
  EXPECT_EQ(count(L"ProgParm"), 3);
  // The instance's one long text goes together with its parameters, and the two of the program
  // remain.
  EXPECT_EQ(count(L"ZELSTRINGS", L"name = 'parmDataXLong'"), 2);
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'ProgParm_TOAggreFunc'"), 0);
}

// The instance's own list, read and written back: its long values are read
// before the old rows go.
TEST_P(UDPInstanceTest, OwnParameterListWrittenBackKeepsItsValues) {
  auto program = programWithParms(L"P");
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  ASSERT_TRUE(instance.create(program.get(), step, 1).ok());
  KXRC rc;
  KXLIST<ProgParm*>* list = instance.getProgParmList(rc);
  ASSERT_TRUE(rc.ok()) << show(rc);
  ASSERT_EQ(list->size(), 3u);
  (*list)[2]->setParmData(L"changed");
  // The rows about to be replaced are the ones this list was read from. Had the long value not
  // been fetched before they are deleted, it would be lost.
  rc = instance.setProgParmList(list);
  ASSERT_TRUE(rc.ok()) << show(rc);
  auto now = readParms(instance);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0]->getParmData(), longValue);
  EXPECT_EQ(now[1]->getParmData(), L"pw");
  EXPECT_EQ(now[2]->getParmData(), L"changed");
}

// The call form appears when the step has a Quenby site and the program is of type 1; with type 4,
// another system or no site the bare name is returned. MOXDefined adds the library, so PGM1
// becomes CALL PGM(QZEL/PGM1), unless the name already starts with it. That test respects case, so
// qzel/PGM1 gets the library as well.
TEST_P(UDPInstanceTest, CallNameForTheStepsAgentSite) {
  struct Case {
    const char* label;
    const wchar_t* programName;
    // Stored as the program's MOXDefined, which decides whether the library is put in front of the
    // name.
    KXINT maker;
    ostype os;
    KXLONG type;
    // When false, the site is still stored but not linked to the step, so the instance has no way
    // to reach it.
    bool linkSite;
    const wchar_t* expected;
  } cases[] = {
      {"not maker-defined", L"PGM1", 0, AgentSite::Quenby, 1, true, L"CALL PGM(PGM1)"},
      {"maker-defined", L"PGM1", 1, AgentSite::Quenby, 1, true, L"CALL PGM(QZEL/PGM1)"},
      {"library named", L"QZEL/PGM1", 1, AgentSite::Quenby, 1, true, L"CALL PGM(QZEL/PGM1)"},
      {"case counts", L"qzel/PGM1", 1, AgentSite::Quenby, 1, true, L"CALL PGM(QZEL/qzel/PGM1)"},
      {"stored procedure", L"PGM1", 1, AgentSite::Quenby, 4, true, L"PGM1"},
      {"other system", L"PGM1", 1, AgentSite::WindowsNT, 1, true, L"PGM1"},
      {"no agent site", L"PGM1", 1, AgentSite::Quenby, 1, false, L"PGM1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases share one database, so programs, steps and sites get a number to keep their names
    // apart.
    const KXSTRING suffix = kx::toWString(n++);
    auto program = makeProgram(L"P" + suffix, c.type, c.programName);
    program->setMOXDefined(c.maker);
    ASSERT_TRUE(program->update().ok());
    const DIRId step = insertStep(L"S" + suffix);
    AgentSite site;
    ASSERT_TRUE(site.setName(L"SITE" + suffix).ok());
    site.setSiteOS(c.os);
    ASSERT_TRUE(site.create(1).ok());
    if (c.linkSite) relate(L"BV_TO_AgentSite", site.getId(), step);
    AggreFunc instance;
    DIRId stepId = step;
    ASSERT_TRUE(instance.create(program.get(), stepId, 1).ok());
    // The instance reaches the agent site by way of its step, and create does not write this link.
    // Without it each case would have to give the bare name.
    relate(L"BV_TO_AggregFunc", step, instance.getId());
    EXPECT_EQ(instance.getProgramName(), c.expected);
  }
}

TEST_P(UDPInstanceTest, Validation) {
  auto program = makeProgram(L"P");
  const DIRId step = insertStep(L"S");
  AggreFunc instance;
  DIRId stepId = step;
  ASSERT_TRUE(instance.create(program.get(), stepId, 1).ok());
  // Create writes the link to the program but not the one to the step, so a fresh instance fails
  // this check until the step is linked.
  expectError(instance.validateRelationships(), 3815, L"DDDPUDPI",
              L" UDPInstance::validateRelationships", L"P");
  relate(L"BV_TO_AggregFunc", step, instance.getId());
  EXPECT_TRUE(instance.validateRelationships().ok());

  struct Case {
    std::vector<KXLONG> numbers;
    int32_t expected;
  } cases[] = {{{5}, 0}, {{1, 2, 3}, 0}, {{1, 1, 2}, 3819}, {{1, 2, 2}, 3819}};
  // The numbers need not start at 1, but none may occur twice. Both 1, 1, 2 and 1, 2, 2 are
  // refused, so a repeat is noticed at either end of the list.
  for (const Case& c : cases) {
    KXLIST<ProgParm*> list;
    int i = 0;
    // These parameters are never stored by the test. The raw list takes them over, and the loop
    // after setProgParmList has to free them.
    for (KXLONG number : c.numbers) list.push_back(makeParm(L"X" + kx::toWString(i++), number, L"v").release());
    KXRC rc = instance.setProgParmList(&list);
    // The objects are freed before the validation, so the instance must not depend on the caller's
    // list once it has been set. This comes before the ASSERT so that a failure does not leak
    // them.
    for (ProgParm* p : list) delete p;
    ASSERT_TRUE(rc.ok()) << show(rc);
    rc = instance.validateRelationships();
    EXPECT_EQ(rc.code, c.expected) << show(rc);
  }

  ASSERT_TRUE(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                   L" WHERE relation_name = 'UDP_TO_AggreFuncs'")
                  .ok());
  // The step is still linked, so the missing program gives a code of its own, 3816 and not 3815.
  expectError(instance.validateRelationships(), 3816, L"DDDPUDPI",
              L" UDPInstance::validateRelationships", L"P");
}

// A value cut to its buffer is a warning: the instance is loaded with what
// fits, and the warning is the result.
TEST_P(UDPInstanceTest, RowCutToItsBufferIsLoadedWithTheWarning) {
  auto program = makeProgram(L"P");
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  ASSERT_TRUE(instance.create(program.get(), step, 1).ok());
  // The column would refuse a name of 300 characters, so its limit is lifted first. SQLite can
  // switch its checks off, while the other engine needs the constraint dropped and the column
  // widened.
  if (engine() == zeltest::Engine::SQLite) {
    ASSERT_TRUE(exec(L"PRAGMA ignore_check_constraints = ON").ok());
  } else {
    ASSERT_TRUE(exec(L"ALTER TABLE " + table(L"ProgFunc2") + L" DROP CONSTRAINT progfunc2_programname_check").ok());
    ASSERT_TRUE(exec(L"ALTER TABLE " + table(L"ProgFunc2") + L" ALTER COLUMN programName TYPE TEXT").ok());
  }
  // Has no WHERE clause, so the program's row gets the long name along with the instance's.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgFunc2") + L" SET programName = '" + KXSTRING(300, L'n') + L"'").ok());
  AggreFunc read;
  DIRId id = instance.getId();
  KXRC rc = read.retrieveId(id);
  EXPECT_EQ(rc.code, 2015) << show(rc);
  EXPECT_TRUE(read.isStored);
  // Of the 300 characters stored, the first 240 arrive. A caller that treats 2015 as a failure
  // would throw away an object that is loaded and marked as stored.
  EXPECT_EQ(read.programName, KXSTRING(240, L'n'));
  EXPECT_EQ(read.getName(), L"P");
}

// A read that fails is reported as itself, not as a missing instance.
TEST_P(UDPInstanceTest, FailedReadIsNoMissingInstance) {
  auto program = makeProgram(L"P");
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  ASSERT_TRUE(instance.create(program.get(), step, 1).ok());
  // Comes after the create, which still needs the table to work.
  failReadsOf(L"ProgFunc2",
              L"zelid, updated_by, update_ts, name, short_description, programName, funcName, "
              L"uniqueKey, contact, userid, VBForm",
              L"MOXDefined", L"uniqueKey = 'ProgFunc'", L"beanClassName");
  AggreFunc read;
  DIRId id = instance.getId();
  KXRC rc = read.retrieveId(id);
  EXPECT_FALSE(rc.ok());
  // A caller may take not found to mean that the instance can be made anew, so a broken read must
  // not look the same.
  EXPECT_FALSE(DIRBase::isNotFound(rc)) << show(rc);
  EXPECT_FALSE(read.isStored);
}

// Every column comes from the row read: an instance object that read a
// full row keeps nothing of it when the next row holds NULL.
TEST_P(UDPInstanceTest, NullColumnsClearWhatAnEarlierRowLeft) {
  auto program = makeProgram(L"FULL");
  ASSERT_TRUE(program->setFuncName(L"fn").ok());
  ASSERT_TRUE(program->setContact(L"someone").ok());
  ASSERT_TRUE(program->setUserid(L"runner").ok());
  ASSERT_TRUE(program->setShortDescription(L"described").ok());
  program->setMOXDefined(1);
  ASSERT_TRUE(program->update().ok());
  DIRId step = insertStep(L"S");
  AggreFunc full;
  ASSERT_TRUE(full.create(program.get(), step, 1).ok());
  // Runs before the bare rows are inserted, because without a WHERE clause it would fill their
  // form too.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgFunc2") + L" SET VBForm = 'form'").ok());

  // A bare program and a bare instance of it, written as another writer might.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ProgFunc2") +
                   L" (zelid, name, programName, uniqueKey) VALUES ('0000000090', 'BARE', 'x', "
                   L"'ProgFunc')")
                  .ok());
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ProgFunc2") +
                   L" (zelid, name, programName, uniqueKey) VALUES ('0000000091', 'BARE', 'x', "
                   L"NULL)")
                  .ok());
  DIRId bareProgram, bareInstance;
  bareProgram.setValue("0000000090");
  bareInstance.setValue("0000000091");
  // An instance is found through the link to its program, so the bare rows alone could not be
  // read.
  relate(L"UDP_TO_AggreFuncs", bareInstance, bareProgram);

  AggreFunc read;
  DIRId id = full.getId();
  ASSERT_TRUE(read.retrieveId(id).ok());
  // Proves that the first read did fill the fields. Otherwise the empty values checked below would
  // say nothing about clearing.
  ASSERT_EQ(read.contact, L"someone");
  ASSERT_EQ(read.VBForm, L"form");
  KXRC rc = read.retrieveId(bareInstance);
  ASSERT_TRUE(rc.ok()) << show(rc);
  EXPECT_EQ(read.getId(), bareInstance);
  // The program id must follow the new instance's link and not stay with the program of the full
  // one.
  EXPECT_EQ(read.programId, bareProgram);
  EXPECT_EQ(read.getName(), L"BARE");
  EXPECT_EQ(read.getShortDescription(), L"");
  EXPECT_EQ(read.funcName, L"");
  EXPECT_EQ(read.contact, L"");
  EXPECT_EQ(read.userid, L"");
  EXPECT_EQ(read.VBForm, L"");
  // Even the key may be NULL in the row. It reads as empty and is not rebuilt from a step and a
  // kind.
  EXPECT_EQ(read.uniqueKey, L"");
  EXPECT_EQ(read.MOXDefined, 0);
  EXPECT_TRUE(read.isStored);
}

ZEL_DB_TEST_SUITE(UDPInstanceTest);

}  // namespace
