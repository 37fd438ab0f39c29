// Two import runs in one process share nothing: what one run learned of the
// control database never stands in for what the next one reads. Here it is
// the passwords a run keeps of a program it imports again: another program
// renames that program before the next run, which makes a new one of the
// old name and must not give it the old program's password.
#include <gtest/gtest.h>

#include "BuilderRunSupport.h"
#include "runtime/KXResolveMessage.h"
#include "tagimport/DDLIMPRT.h"
#include "tagimport/ImportRun.h"

using namespace importtest;

namespace {

class TwoImportRunsTest : public BuilderRunTest {
 protected:
  // Imports the tag file `name` in this process, with a run of its own.
  KXRC importHere(const std::string& name, const std::string& tagText) {
    writeText(file(name + ".tag"), tagText);
    EXPECT_TRUE(connection()->rollback().ok());
    ImportRun run(*connection());
    KXResolveMessage resolver;
    return import_tagfile(run, kx::fromUtf8(file(name + ".tag")), kx::fromUtf8(work_),
                          kx::fromUtf8(file(name + ".fb")), 0, kx::fromUtf8(db().dsn()),
                          resolver, ImportTexts{});
  }
};

TEST_P(TwoImportRunsTest, ASecondRunKnowsNothingTheFirstLearned) {
  const std::string program = objinst("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)");
  const std::string withPassword =
      objinst("ZELPARM", "PRMID(101) NAME(OLD) PRMORDER(1) PRMDATA(Secr3tPw) PRMTYPE(3)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(101)");
  ZEL_ASSERT_OK(importHere("first", tagFile(program + withPassword)));
  // Imported again without its parameter: the run keeps the stored
  // password for a parameter of that name that would come later.
  ZEL_ASSERT_OK(importHere("again", tagFile(program)));
  ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"ProgFunc2") +
                        L" SET name = 'GONE' WHERE name = 'PROG1' AND uniqueKey = 'ProgFunc'"));
  ZEL_ASSERT_OK(connection()->commit());

  const std::string withoutPassword =
      objinst("ZELPARM", "PRMID(102) NAME(OLD) PRMORDER(1) PRMTYPE(3)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(102)");
  ZEL_ASSERT_OK(importHere("new", tagFile(program + withoutPassword)));
  EXPECT_EQ(parameter("OLD"), L"");
}

ZEL_DB_TEST_SUITE(TwoImportRunsTest);

}  // namespace
