// Processes and subject areas written to the tag file.
#include "tagexport/ProcessExport.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "export/StepFixture.h"
#include "tagexport/SourceExport.h"
#include "tagexport/StepExport.h"

namespace exptest {
namespace {

using Outline = std::vector<std::string>;

class ProcessExport : public StepExportTest {};

// The subject area with its groups, the process block and its links, its
// tables, steps and (under /s) schedule, a checkpoint, then the step it
// starts after success and the links to it.
TEST_P(ProcessExport, ProcessWithSubjectTablesStepsScheduleAndCascade) {
  StepWorld w = makeWorld();
  w.p->longDescription.setValue(L"long (text)");
  ZEL_ASSERT_OK(w.p->setContact(L"me"));
  ZEL_ASSERT_OK(w.p->update());
  auto p = loadProcess(L"P");
  export_Process(run(), *p, flags(1, 1, 0));
  const auto blocks = written();
  const Outline all = outline(blocks);

  EXPECT_TRUE(inOrder(
      all, {"INFOGRPS", "ZELSCGRP", "INFOGRPS>ZELSCGRP CONTAIN", "CHKPID", "ZELSCGRP", "PROCESS",
            "INFOGRPS>PROCESS CONTAIN", "PROCESS>ZELSCGRP LINK", "PROCESS>ZELSCGRP LINK", "TABLES",
            "PROCESS>TABLES LINK", "ZELSAVU", "ZELSCHED", "PROCESS>ZELSCHED CONTAIN", "CHKPID",
            "PROCESS", "ZELSAVU", "PRPOSTBV", "PROCESS>PRPOSTBV LINK", "PRPOSTBV>ZELSAVU LINK",
            "CHKPID"}))
      << joined(all);
  const Block* subject = nth(blocks, "INFOGRPS");
  EXPECT_EQ(subject->value("NAME"), "SUBJ");
  EXPECT_EQ(subject->value("CONTACT"), "ops'('1')'");
  EXPECT_FALSE(subject->has("SHRTDESC"));
  const Block* process = nth(blocks, "PROCESS");
  EXPECT_EQ(process->value("NAME"), "P");
  EXPECT_EQ(process->value("LONGDESC"), "long '('text')'");
  EXPECT_EQ(process->value("CONTACT"), "me");
  EXPECT_EQ(process->value("PRCTYPE"), "1");
  EXPECT_EQ(process->lines,
            (std::vector<std::string>{"    NAME(P)", "    LONGDESC(long '('text')')",
                                      "    CONTACT(me)", "    PRCTYPE(1)"}));
  EXPECT_EQ(countOf(blocks, "PROCESS>ZELSCGRP LINK"), 2u);
  EXPECT_EQ(countOf(blocks, "PROCESS>TABLES LINK"), 2u);
  // The relation object of the process's cascade holds the process's key.
  EXPECT_EQ(nth(blocks, "PRPOSTBV")->lines, (std::vector<std::string>{"    NAME(P) "}));
  EXPECT_EQ(nth(blocks, "PRPOSTBV>ZELSAVU LINK")->lines.at(1), "    TARGETKEY(NAME(E) )");
  EXPECT_EQ(countOf(blocks, "PRFAILBV"), 0u);
  // E's process R came along with it, before the link.
  EXPECT_EQ(blocksNamed(blocks, "PROCESS", "R"), 1u);
  EXPECT_EQ(countOf(blocks, "INFOGRPS"), 1u);
}

// A process whose type is not 1 is written as any other, with its type and
// its subject area: its steps name it, and the import needs its block.
TEST_P(ProcessExport, ProcessOfAnotherTypeIsWrittenWithItsSubjectArea) {
  auto subject = makeSubject(L"S");
  auto process = makeProcess(L"OTHER", subject.get());
  ZEL_ASSERT_OK(process->setProcessType(2));
  ZEL_ASSERT_OK(process->update());
  auto step = makeStep(L"X", process.get());
  auto p = loadProcess(L"OTHER");
  export_Process(run(), *p, flags(0, 1, 1));
  const auto blocks = written();
  EXPECT_EQ(outline(blocks),
            (Outline{"INFOGRPS", "CHKPID", "PROCESS", "INFOGRPS>PROCESS CONTAIN", "ZELSAVU",
                     "PROCESS>ZELSAVU CONTAIN", "CHKPID", "CHKPID"}));
  EXPECT_EQ(nth(blocks, "PROCESS")->value("PRCTYPE"), "2");
  EXPECT_EQ(nth(blocks, "PROCESS>ZELSAVU CONTAIN")->lines.at(0), "    SOURCEKEY(NAME(OTHER) )");
}

// A process's tables and the steps it starts are written in the order of
// their keys, whatever order their rows were stored in: two exports of the
// same rows are the same file.
TEST_P(ProcessExport, TablesAndStartedStepsInTheOrderOfTheirKeys) {
  auto subject = makeSubject(L"S");
  auto process = makeProcess(L"P", subject.get());
  auto other = makeProcess(L"Q", subject.get());
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto group = makeProgramGroup(L"GRP");
  auto notifier = makeProgram(L"NOTIFY", *group);
  ProgType notification;
  ZEL_ASSERT_OK(notification.retrieveProgramNum(6));
  ZEL_ASSERT_OK(notifier->setProgTypeObj(&notification));
  for (const wchar_t* name : {L"Z", L"M", L"A"}) {
    auto table = makeTable(*ir, L"S", name);
    ZEL_ASSERT_OK(process->addDataResource(table.get()));
    auto step = makeStep(name, other.get());
    AggreFunc instance;
    ASSERT_TRUE(instance.setName(KXSTRING(name) + L"_NOTE").ok());
    ZEL_ASSERT_OK(step->createBVAggreFunc(&instance, notifier.get()));
    ZEL_ASSERT_OK(process->insertPostCascadeToBVSuccess(step.get()));
  }
  export_Process(run(), *loadProcess(L"P"), flags(0, 1, 1));
  const auto blocks = written();
  std::vector<std::string> tables, started;
  for (const Block& b : blocks) {
    if (b.what == "PROCESS>TABLES LINK") tables.push_back(b.lines.at(1));
    if (b.what == "PRPOSTBV>ZELSAVU LINK") started.push_back(b.lines.at(1));
  }
  EXPECT_EQ(tables, (std::vector<std::string>{"    TARGETKEY(DBNAME(WH) OWNER(S) TABLES(A) )",
                                               "    TARGETKEY(DBNAME(WH) OWNER(S) TABLES(M) )",
                                               "    TARGETKEY(DBNAME(WH) OWNER(S) TABLES(Z) )"}));
  EXPECT_EQ(started, (std::vector<std::string>{"    TARGETKEY(NAME(A) )", "    TARGETKEY(NAME(M) )",
                                                "    TARGETKEY(NAME(Z) )"}));
}

// Two processes of one subject area: the area and its groups once, a
// relation from it to each process; an empty process is its block, the
// relation and a checkpoint.
TEST_P(ProcessExport, SharedSubjectAreaWrittenOnce) {
  auto subject = makeSubject(L"S");
  auto group = makeGroup(L"G");
  ZEL_ASSERT_OK(subject->addSecurityGroup(group.get()));
  auto first = makeProcess(L"P1", subject.get());
  auto second = makeProcess(L"P2", subject.get());
  export_Process(run(), *first, flags(0, 1, 1));
  export_Process(run(), *second, flags(0, 1, 1));
  export_Process(run(), *first, flags(0, 1, 1));
  EXPECT_EQ(outline(written()),
            (Outline{"INFOGRPS", "ZELSCGRP", "CHKPID", "INFOGRPS>ZELSCGRP CONTAIN", "CHKPID",
                     "PROCESS", "INFOGRPS>PROCESS CONTAIN", "CHKPID", "PROCESS",
                     "INFOGRPS>PROCESS CONTAIN", "CHKPID"}));
}

// A process of no subject area is written by its own block, as the import
// stores it, without a subject area.
TEST_P(ProcessExport, ProcessWithoutSubjectAreaIsWrittenWithoutOne) {
  auto process = makeProcess(L"LOOSE", nullptr);
  export_Process(run(), *process, flags(0, 1, 1));
  EXPECT_EQ(outline(written()), (Outline{"PROCESS", "CHKPID"}));
}

// The names of the source and target rows of `relation` in the database
// that `connection` reaches, as "SOURCE>TARGET".
std::set<std::string> related(KXOdbcConnect& connection, const std::string& prefix,
                              const std::string& relation, const std::string& sourceTable,
                              const std::string& targetTable) {
  std::set<std::string> out;
  KXOdbcCursor cursor;
  cursor.setConnection(&connection);
  const std::string sql = "SELECT s.name, t.name FROM " + prefix + ".RELATIONSHIP r, " + prefix +
                          "." + sourceTable + " s, " + prefix + "." + targetTable +
                          " t WHERE r.relation_name = '" + relation +
                          "' AND r.source_zelid = s.zelid AND r.target_zelid = t.zelid";
  KXRC rc = cursor.prepare(kx::fromUtf8(sql));
  EXPECT_TRUE(rc.ok()) << show(rc);
  while (rc.ok() && cursor.fetch(rc) == 1) {
    std::string names[2];
    for (SQLUSMALLINT c = 1; c <= 2; ++c) {
      char buffer[256] = {};
      SQLLEN length = 0;
      cursor.getData(c, SQL_C_CHAR, buffer, sizeof buffer, &length, L"related", rc);
      names[c - 1] = buffer;
    }
    out.insert(names[0] + ">" + names[1]);
  }
  EXPECT_TRUE(rc.ok()) << show(rc);
  return out;
}

// A process's own steps come in the order of their keys, whatever order
// they were stored in: two processes alike but for that order give their
// steps in the same order.
TEST_P(ProcessExport, OwnStepsComeInTheOrderOfTheirKeys) {
  auto first = makeProcess(L"PA", nullptr);
  auto second = makeProcess(L"PB", nullptr);
  for (const wchar_t* name : {L"A2", L"A1", L"A3"}) makeStep(name, first.get());
  for (const wchar_t* name : {L"B3", L"B1", L"B2"}) makeStep(name, second.get());
  ZEL_ASSERT_OK(connection()->commit());
  for (const wchar_t* name : {L"PA", L"PB"}) {
    auto p = loadProcess(name);
    export_Process(run(), *p, flags(0, 0, 0));
  }
  std::string inA, inB;
  for (const Block& b : written()) {
    if (b.what != "ZELSAVU") continue;
    const std::string name = b.value("NAME");
    (name[0] == 'A' ? inA : inB) += name.substr(1);
  }
  EXPECT_EQ(inA, "123");
  EXPECT_EQ(inB, inA);
}

// What the export writes of processes, steps and cascades, the import
// reads back: into an empty control database, the processes hold their
// steps, the subject area its processes, the links between steps and the
// cascades stand as they stood.
TEST_P(ProcessExport, ImportReadsTheProcessesBack) {
  StepWorld w = makeWorld();
  run().tagFile.writeHeader(L"SOURCEDB");
  auto p = loadProcess(L"P");
  export_Process(run(), *p, flags(1, 1, 1));
  export_StepCascades(run(), flags(1, 1, 1));
  export_ForeignKeys(run());
  run().tagFile.writeTrailer();
  run().tagFile.close();

  zeltest::ControlDatabase empty(engine(), "ZEL");
  empty.installation().writeFile(
      "bin/prvoxolv.str", tagtest::readFile(zeltest::sourceDir() + "/install/text/prvoxolv.str"));
  const char* binary = std::getenv("ZEL_BINARY_DIR");
  const std::string logs = dir.file("logs");
  std::filesystem::create_directories(logs);
  std::string out;
  const int status = zeltest::runCommand(
      {std::string(binary ? binary : ZEL_BINARY_DIR) + "/ZEL2IMP2", tagFile(), logs, empty.dsn(),
       empty.user(), empty.password(), "prefix=" + empty.prefix()},
      {"KXSPATH=" + empty.installation().root()}, out);
  ASSERT_EQ(status, 0) << out << tagtest::readFile(logs + "/EXPORT.log");

  KXOdbcConnect* other = KXOdbc::getConnection(1);
  ZEL_ASSERT_OK(other->connect(kx::fromUtf8(empty.dsn()), kx::fromUtf8(empty.user()),
                               kx::fromUtf8(empty.password())));
  ZEL_ASSERT_OK(other->usePrefix(kx::fromUtf8(empty.prefix())));
  const std::string pre = empty.prefix();
  using Names = std::set<std::string>;
  EXPECT_EQ(related(*other, pre, "COLL_TO_Process", "Subject", "Process"),
            (Names{"SUBJ>P", "SUBJ>Q", "SUBJ>R"}));
  EXPECT_EQ(related(*other, pre, "Process_TO_BV", "Process", "BusinessView"),
            (Names{"P>A(1)", "Q>B", "R>C", "R>E"}));
  EXPECT_EQ(related(*other, pre, "BV_TO_ChildBV", "BusinessView", "BusinessView"),
            (Names{"A(1)>B"}));
  EXPECT_EQ(related(*other, pre, "BV_POSTCASCADE_TO_BV", "BusinessView", "BusinessView"),
            (Names{"A(1)>C"}));
  EXPECT_EQ(related(*other, pre, "BV_POSTCAS_TO_BVFAIL", "BusinessView", "BusinessView"),
            (Names{"C>A(1)"}));
  EXPECT_EQ(related(*other, pre, "Process_TO_BVPOSTCAS", "Process", "BusinessView"),
            (Names{"P>E"}));
  EXPECT_EQ(related(*other, pre, "Process_TO_SG", "Process", "SecurityGroup"),
            (Names{"P>SG_PROC", "P>SG_SUBJ"}));
  EXPECT_EQ(related(*other, pre, "BV_TO_BVAlias", "BusinessView", "BVAlias"), (Names{"A(1)>AL"}));
  ZEL_EXPECT_OK(other->disconnect());
}

ZEL_DB_TEST_SUITE(ProcessExport);

}  // namespace
}  // namespace exptest
