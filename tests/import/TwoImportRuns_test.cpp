// Two import runs in one process share nothing: what one run learned of the
// control database never stands in for what the next one reads. Here it is
// the passwords a run keeps of a program it imports again: another program
// renames that program before the next run, which makes a new one of the
// old name and must not give it the old program's password.
#include <gtest/gtest.h>

#include "BuilderRunSupport.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/Timestamp.h"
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

int64_t clockMicros = 0;
int64_t runClock() { return clockMicros; }

// A run that changes a row stamps it later than the stamp it read, also
// where its clock is behind that stamp (set back, or another writer's clock
// ahead): a run that read the row before must find it changed.
TEST_P(TwoImportRunsTest, AChangeIsStampedLaterThanTheStampItReplaces) {
  struct RunClock {
    Timestamp::Clock before = Timestamp::useClock(&runClock);
    ~RunClock() { Timestamp::useClock(before); }
  } clock;
  const int64_t oneInstant = int64_t{1797372000} * 1000000;
  clockMicros = oneInstant;
  ZEL_ASSERT_OK(importHere("first", tagFile(objinst("ZELUDPGR", "NAME(G) SHRTDESC(one)"))));
  const KXSTRING group = table(L"UDPGROUP");
  const std::string stamp = text(L"SELECT update_ts FROM " + group + L" WHERE name = 'G'");
  for (const int64_t back : {int64_t{0}, int64_t{3600} * 1000000}) {
    clockMicros = oneInstant - back;
    const std::string seen = text(L"SELECT update_ts FROM " + group + L" WHERE name = 'G'");
    const std::string desc = back == 0 ? "two" : "three";
    ZEL_ASSERT_OK(importHere("again-" + desc,
                             tagFile(objinst("ZELUDPGR", "NAME(G) SHRTDESC(" + desc + ")"))));
    EXPECT_EQ(count(L"SELECT count(*) FROM " + group + L" WHERE name = 'G' AND short_description = '" +
                    kx::fromUtf8(desc) + L"' AND update_ts > '" + kx::fromUtf8(seen) + L"'"),
              1)
        << "clock " << back << " us behind the stamp " << seen << " (first " << stamp << ")";
  }
}

ZEL_DB_TEST_SUITE(TwoImportRunsTest);

}  // namespace
