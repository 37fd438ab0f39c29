// Subject areas: their row and their processes and security groups.
#include <gtest/gtest.h>

#include "dbaccess/KXOdbc.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

TEST(SubjectObject, Collections) {
  Subject s;
  EXPECT_EQ(s.getObjectType(), DIRBase::SubjectType);
  EXPECT_EQ(s.longDescription.name, L"COLDesc");
  struct Coll {
    Subject::Collection c;
    const wchar_t* name;
    DIRBase::objectType partner;
  } colls[] = {{Subject::CollToSG, L"COLL_TO_SG", DIRBase::SecurityGroupType},
               {Subject::CollToBV, L"COLL_TO_BV", DIRBase::BusinessViewType},
               {Subject::CollToProcess, L"COLL_TO_Process", DIRBase::ProcessType}};
  for (const Coll& c : colls) {
    SCOPED_TRACE(u8(c.name));
    EXPECT_EQ(s.collection(c.c)->getName(), c.name);
    EXPECT_FALSE(s.collection(c.c)->isReverse());
    EXPECT_EQ(s.collection(c.c)->getPartnerType(), c.partner);
    EXPECT_FALSE(s.collection(c.c)->isToOne());
  }
}

class SubjectTest : public StepGroupsTest {};

TEST_P(SubjectTest, StoredShape) { checkStoredShape<Subject>(L"Subject", L"Subject::RetrieveId"); }

TEST_P(SubjectTest, ProcessesAndGroups) {
  auto process = made<Process>(L"P");
  auto group = makeGroup(L"G");

  // Nothing is linked before both ends are stored.
  Subject fresh;
  ASSERT_TRUE(fresh.setName(L"NEW").ok());
  expectError(fresh.addProcess(process.get()), 3104, L"DDDPSUBJ", L" Subject::addProcess",
              L"Subject", L"NEW");
  expectError(fresh.addSecurityGroup(group.get()), 3104, L"DDDPSUBJ",
              L" Subject::addSecurityGroup", L"Subject", L"NEW");
  auto first = made<Subject>(L"FIRST");
  // A partner that is not stored is the one named.
  Process newProcess;
  ASSERT_TRUE(newProcess.setName(L"NP").ok());
  expectError(first->addProcess(&newProcess), 3104, L"DDDPSUBJ", L" Subject::addProcess",
              L"Process", L"NP");
  SecurityGroup newGroup;
  ASSERT_TRUE(newGroup.setName(L"NG").ok());
  expectError(first->addSecurityGroup(&newGroup), 3104, L"DDDPSUBJ",
              L" Subject::addSecurityGroup", L"SecurityGroup", L"NG");
  expectError(first->addProcess(nullptr), 3106, L"DDDPSUBJ", L" Subject::addProcess",
              L"Subject", L"Process");
  EXPECT_EQ(links(L"COLL_TO_Process") + links(L"COLL_TO_SG"), 0);

  ZEL_ASSERT_OK(first->addProcess(process.get()));
  ZEL_ASSERT_OK(first->addSecurityGroup(group.get()));
  EXPECT_EQ(links(L"COLL_TO_Process", first->getId(), process->getId()), 1);
  EXPECT_EQ(links(L"COLL_TO_SG", first->getId(), group->getId()), 1);
  EXPECT_EQ(first->addSecurityGroup(group.get()).code, 3102);

  // A process belongs to one subject area: it moves.
  auto second = made<Subject>(L"SECOND");
  ZEL_ASSERT_OK(second->addProcess(process.get()));
  EXPECT_EQ(links(L"COLL_TO_Process"), 1);
  EXPECT_EQ(links(L"COLL_TO_Process", second->getId(), process->getId()), 1);

  // The factory loads a subject area as the partner of a process.
  Process reread;
  DIRId pid = process->getId();
  ZEL_ASSERT_OK(reread.retrieveId(pid));
  KXRC rc;
  auto* owner =
      dynamic_cast<Subject*>(reread.collection(Process::CollToProcess)->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->getName(), L"SECOND");
  EXPECT_TRUE(owner->isStored());

  // The export finds the subject area of a process by the process's id.
  Subject ofProcess;
  ASSERT_TRUE(ofProcess.setName(L"BEFORE").ok());
  ZEL_ASSERT_OK(ofProcess.listFirstByProcess(pid));
  EXPECT_EQ(ofProcess.getName(), L"SECOND");
  EXPECT_EQ(ofProcess.getId(), second->getId());
  EXPECT_TRUE(ofProcess.isStored());
  auto alone = made<Process>(L"ALONE");
  DIRId aloneId = alone->getId();
  expectError(ofProcess.listFirstByProcess(aloneId), 3142, L"DDDPSUBJ",
              L"Subject::listFirstByProcess", L"Subject", L"SECOND");
  EXPECT_EQ(ofProcess.getName(), L"SECOND");
}

// Rows of a class are inserted through one kept statement whose parameters
// are bound once: the next rows only refill the buffers (names of the same
// length, so not even the name is bound again).
TEST_P(SubjectTest, RowsOfAClassBindTheirInsertOnce) {
  auto first = made<Subject>(L"S1");
  DIRInsert ins(Subject::columns().tableName());
  DIRRecord values;
  ZEL_ASSERT_OK(Subject::columns().bindInsert(*first, ins, values));
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(ins.insertStatement());
  const uint64_t binds = cursor.driverBinds();
  EXPECT_GE(binds, 5u + ins.getColumns().size());
  auto second = made<Subject>(L"S2");
  auto third = made<Subject>(L"S3");
  EXPECT_EQ(cursor.driverBinds(), binds);
  for (const wchar_t* name : {L"S1", L"S2", L"S3"}) {
    Subject read;
    ZEL_EXPECT_OK(read.retrieve(name));
    EXPECT_EQ(read.getName(), name);
  }
  EXPECT_NE(second->getId().toString(), third->getId().toString());
}

ZEL_DB_TEST_SUITE(SubjectTest);

}  // namespace
