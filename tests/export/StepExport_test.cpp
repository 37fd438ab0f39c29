// Steps written to the tag file: the step's block and its links, what the
// run flags leave out, each object once, and the cascade links of the end
// pass.
#include "tagexport/StepExport.h"

#include <algorithm>

#include "export/RoundTripSupport.h"
#include "export/StepFixture.h"
#include "support/Thrown.h"
#include "tagexport/SourceExport.h"
#include "tagexport/ProcessExport.h"
#include "tagexport/TAGXPORT.h"

namespace exptest {
namespace {

using Outline = std::vector<std::string>;

class StepExport : public StepExportTest {};

// A step exported on its own brings its process first; its block carries
// its values, its statement travels in a side file, and its links follow
// the block up to the checkpoint that ends the step.
TEST_P(StepExport, BlockPropertiesSideFileAndLinks) {
  StepWorld w = makeWorld();
  auto a = load(L"A(1)");
  export_BV(run(), *a, 0, flags(0, 1, 1));
  const auto blocks = written();
  const Outline all = outline(blocks);

  // The process and what it holds come before the step's block.
  EXPECT_TRUE(inOrder(all, {"INFOGRPS", "PROCESS", "INFOGRPS>PROCESS CONTAIN", "ZELSAVU"}));
  EXPECT_EQ(blocksNamed(blocks, "PROCESS", "P"), 1u);

  const Block* step = nullptr;
  for (size_t i = 0; findBlock(blocks, "ZELSAVU", i); ++i) {
    if (nth(blocks, "ZELSAVU", i)->value("NAME") == "A'('1')'") step = nth(blocks, "ZELSAVU", i);
  }
  ASSERT_NE(step, nullptr);
  const struct {
    const char* keyword;
    const char* value;
  } props[] = {
      {"ZELCMPOS", "N"},        {"ZELRQSCH", "N"},
      {"ZELRTRYI", "7"},        {"ZELRTRYC", "2"},
      {"ZELSELGN", "N"},        {"ZELSELST", "SELECT SUM'('X')'\nFROM T"},
      {"ZELCROWS", "500"},      {"MULTDRFL", "N"},
      {"ZELSQLFR", "T\nU"},      {"ZELSQLEN", "7"},
      {"ZELSQL", "1"},          {"HASSCHED", "<none>"},
      {"SHRTDESC", "<none>"},
  };
  for (const auto& p : props) EXPECT_EQ(step->value(p.keyword), p.value) << p.keyword;
  // The length comes first: the import reads the side file by it.
  const auto len = std::find(step->lines.begin(), step->lines.end(), "    ZELSQLEN(7)");
  const auto file = std::find(step->lines.begin(), step->lines.end(), "    ZELSQL(1)");
  EXPECT_LT(len, file);
  // The import finds the side file in the tag file's folder by the number.
  EXPECT_EQ(tagtest::readFile(dir.file("EXPORT.1")), w.statement);

  const Outline section = sectionOf(blocks, "ZELSAVU", "A'('1')'");
  EXPECT_TRUE(inOrder(section,
                      {"ZELSAVU", "PROCESS>ZELSAVU CONTAIN", "ZELBVALI", "ZELSAVU>ZELBVALI CONTAIN",
                       "BVPARENT", "ZELSAVU>BVPARENT CONTAIN", "BVPARENT>ZELSAVU CONTAIN",
                       "ZELSAVU>BVTARIR CONTAIN", "BVTARIR>DATABASE CONTAIN",
                       "ZELSAVU>BVSRCIR CONTAIN", "BVSRCIR>DATABASE CONTAIN", "BVOUTTBL",
                       "ZELSAVU>BVOUTTBL CONTAIN", "BVOUTTBL>TABLES CONTAIN", "BVINPTBL",
                       "ZELSAVU>BVINPTBL CONTAIN", "BVINPTBL>TABLES CONTAIN", "ZELAGGRF",
                       "ZELSAVU>ZELAGENT LINK", "CHKPID"}))
      << joined(section);
  // One checkpoint: an import restarted at one never begins amid the step.
  EXPECT_EQ(std::count(section.begin(), section.end(), "CHKPID"), 1);
  // Schedules and notified groups, with their links, only under /s.
  EXPECT_EQ(countOf(blocks, "ZELSCHED"), 0u);
  EXPECT_EQ(countOf(blocks, "BVNTFYSG"), 0u);
  EXPECT_EQ(blocksNamed(blocks, "ZELSCGRP", "SG_NTFY"), 0u);
  // Relation objects repeat the step's key; relations name both ends.
  EXPECT_EQ(nth(blocks, "BVPARENT")->lines, (std::vector<std::string>{"    NAME(A'('1')') "}));
  EXPECT_EQ(nth(blocks, "BVPARENT>ZELSAVU CONTAIN")->lines.at(1), "    TARGETKEY(NAME(B) )");
  EXPECT_EQ(nth(blocks, "BVOUTTBL>TABLES CONTAIN")->lines.at(1),
            "    TARGETKEY(DBNAME(WH) OWNER(S) TABLES(TGT) )");
  EXPECT_EQ(nth(blocks, "BVTARIR>DATABASE CONTAIN")->lines.at(1),
            "    TARGETKEY(NAME(WH) DBNAME(WHDB) )");
  EXPECT_EQ(nth(blocks, "BVSRCIR>DATABASE CONTAIN")->lines.at(1),
            "    TARGETKEY(NAME(SRC) DBNAME(SRCDB) )");
}

// Each run flag with what it leaves out and what it keeps.
TEST_P(StepExport, RunFlagsLeaveOutWhatTheySay) {
  struct Case {
    const char* name;
    KXINT s, r, b;
  } cases[] = {{"all", 1, 1, 1}, {"/r", 0, 0, 1}, {"/b", 0, 1, 0}};
  StepWorld w = makeWorld();
  // A table the step's program manages and one it hides, both of a
  // database that is no warehouse: written in full under every flag.
  auto aux = makeIR(L"AUX", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0);
  auto managed = makeTable(*aux, L"S", L"MGD");
  auto hidden = makeTable(*aux, L"S", L"HID");
  ZEL_ASSERT_OK(w.a->insertUDPManagedDR(managed.get()));
  ZEL_ASSERT_OK(w.a->insertHiddenDR(hidden.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newRun();
    ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
    auto a = load(L"A(1)");
    export_BV(run(), *a, 0, flags(c.s, c.r, c.b));
    // Under /b the links to a child not written are held back for the
    // run's end pass.
    if (c.b == 0) export_StepCascades(run(), flags(c.s, c.r, c.b));
    const auto blocks = written();
    const Block* step = nullptr;
    for (size_t i = 0; findBlock(blocks, "ZELSAVU", i); ++i) {
      if (nth(blocks, "ZELSAVU", i)->value("NAME") == "A'('1')'") step = nth(blocks, "ZELSAVU", i);
    }
    ASSERT_NE(step, nullptr);

    // /s: the has-schedules flag, the step's and process's schedules and
    // the links to the notified groups.
    EXPECT_EQ(step->value("HASSCHED"), c.s ? "Y" : "<none>");
    // Every line of the block in its order; the flag, when written, between
    // the commit count and the multi-table flag.
    std::vector<std::string> order = {
        "NAME",     "ZELCMPOS", "ZELRQSCH", "ZELRTRYI", "ZELRTRYC", "ZELSELGN", "ZELSELST",
        "ZELEXPOP", "ZELBVTYP", "ZELSQLW",  "ZELDIST",  "ZELGROUP", "ZELAVING", "ZELRQDAT",
        "ZELCOMIT", "ZELCROWS", "MULTDRFL", "ZELSQLFR", "ZELSQLEN", "ZELSQL"};
    if (c.s) order.insert(order.begin() + 16, "HASSCHED");
    EXPECT_EQ(step->keywords(), order);
    EXPECT_EQ(countOf(blocks, "ZELSCHED"), c.s ? 2u : 0u);
    EXPECT_EQ(countOf(blocks, "ZELSAVU>ZELSCHED CONTAIN"), c.s ? 1u : 0u);
    EXPECT_EQ(countOf(blocks, "PROCESS>ZELSCHED CONTAIN"), c.s ? 1u : 0u);
    EXPECT_EQ(countOf(blocks, "BVNTFYSG"), c.s ? 1u : 0u);
    EXPECT_EQ(countOf(blocks, "ZELSAVU>BVNTFYSG LINK"), c.s ? 1u : 0u);
    EXPECT_EQ(countOf(blocks, "BVNTFYSG>ZELSCGRP LINK"), c.s ? 1u : 0u);
    EXPECT_EQ(blocksNamed(blocks, "ZELSCGRP", "SG_NTFY"), c.s ? 1u : 0u);

    // /r: the source table of a non-warehouse database is linked, not
    // written; the warehouse's target table is written.
    EXPECT_EQ(blocksNamed(blocks, "TABLES", "S.SRC1"),
              c.r ? 1u : 0u);
    EXPECT_EQ(countOf(blocks, "BVINPTBL>TABLES CONTAIN"), 1u);
    EXPECT_EQ(countOf(blocks, "PROCESS>TABLES LINK"), 2u);
    EXPECT_EQ(countOf(blocks, "TABLES"), c.r ? 4u : 3u);
    // The source database's block all the same, for the step's link to it.
    EXPECT_EQ(blocksNamed(blocks, "DATABASE", "SRC"), 1u);
    EXPECT_EQ(countOf(blocks, "BVSRCIR>DATABASE CONTAIN"), 1u);
    for (const auto& [keyword, table] : {std::make_pair("BVUDPOUT", "S.MGD"),
                                         std::make_pair("BVHIDTBL", "S.HID")}) {
      EXPECT_EQ(blocksNamed(blocks, "TABLES", table), 1u) << table;
      EXPECT_EQ(countOf(blocks, keyword), 1u) << keyword;
      EXPECT_EQ(countOf(blocks, std::string(keyword) + ">TABLES CONTAIN"), 1u) << keyword;
      EXPECT_EQ(nth(blocks, std::string(keyword) + ">TABLES CONTAIN")->lines.at(1),
                std::string("    TARGETKEY(DBNAME(AUX) OWNER(S) TABLES(") + (table + 2) + ") )");
    }

    // /b: child B (of another process) is linked, not written.
    EXPECT_EQ(blocksNamed(blocks, "ZELSAVU", "B"), c.b ? 1u : 0u);
    EXPECT_EQ(blocksNamed(blocks, "PROCESS", "Q"), c.b ? 1u : 0u);
    EXPECT_EQ(countOf(blocks, "BVPARENT>ZELSAVU CONTAIN"), 1u);
  }
}

// A step reached as a process member, as a child, again on its own and as
// a cascade target is written once, and so are its process and subject.
TEST_P(StepExport, EachObjectOnceHoweverReached) {
  StepWorld w = makeWorld();
  export_BV(run(), *w.b, 0, flags(1, 1, 1));  // B and Q first
  auto p = loadProcess(L"P");
  export_Process(run(), *p, flags(1, 1, 1));
  export_Process(run(), *p, flags(1, 1, 1));
  auto a = load(L"A(1)");
  export_BV(run(), *a, 0, flags(1, 1, 1));
  export_BV(run(), *a, 1, flags(1, 1, 1));
  export_StepCascades(run(), flags(1, 1, 1));
  const auto blocks = written();
  for (const char* name : {"A'('1')'", "B", "C", "E"})
    EXPECT_EQ(blocksNamed(blocks, "ZELSAVU", name), 1u) << name;
  for (const char* name : {"P", "Q", "R"}) EXPECT_EQ(blocksNamed(blocks, "PROCESS", name), 1u);
  EXPECT_EQ(countOf(blocks, "INFOGRPS"), 1u);
  EXPECT_EQ(countOf(blocks, "INFOGRPS>PROCESS CONTAIN"), 3u);
  EXPECT_EQ(countOf(blocks, "PROCESS>ZELSAVU CONTAIN"), 4u);
  EXPECT_EQ(countOf(blocks, "ZELBVALI"), 1u);
  EXPECT_EQ(countOf(blocks, "ZELAGGRF"), 2u);
  EXPECT_EQ(countOf(blocks, "BVPOSTBV"), 1u);
  EXPECT_EQ(countOf(blocks, "BVFAILBV"), 1u);
}

// The end pass: a cascade target whose process no section named brings its
// process before the link; two steps that start each other get their links
// once each; the name with parentheses is read back under its stored name.
TEST_P(StepExport, EndPassWritesCascadeTargetsAndLinks) {
  StepWorld w = makeWorld();
  auto p = loadProcess(L"P");
  export_Process(run(), *p, flags(0, 1, 0));
  export_StepCascades(run(), flags(0, 1, 0));
  export_StepCascades(run(), flags(0, 1, 0));  // all done: nothing more
  const auto blocks = written();
  const Outline all = outline(blocks);

  EXPECT_EQ(blocksNamed(blocks, "ZELSAVU", "C"), 1u);
  EXPECT_EQ(blocksNamed(blocks, "ZELSAVU", "B"), 0u);  // only linked (/b)
  EXPECT_TRUE(inOrder(all, {"PROCESS", "ZELSAVU", "BVPOSTBV", "ZELSAVU>BVPOSTBV CONTAIN",
                            "BVPOSTBV>ZELSAVU CONTAIN", "CHKPID", "BVFAILBV",
                            "ZELSAVU>BVFAILBV CONTAIN", "BVFAILBV>ZELSAVU CONTAIN", "CHKPID"}))
      << joined(all);
  // R (C's process) is written before A(1)'s link to C.
  const auto r = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) {
    return b.what == "PROCESS" && b.value("NAME") == "R";
  });
  const auto post = std::find_if(blocks.begin(), blocks.end(),
                                 [](const Block& b) { return b.what == "BVPOSTBV"; });
  ASSERT_NE(r, blocks.end());
  EXPECT_LT(r, post);
  EXPECT_EQ(post->lines, (std::vector<std::string>{"    NAME(A'('1')') "}));
  EXPECT_EQ(nth(blocks, "BVPOSTBV>ZELSAVU CONTAIN")->lines,
            (std::vector<std::string>{"    SOURCEKEY(NAME(A'('1')') )",
                                      "    TARGETKEY(NAME(C) )"}));
  EXPECT_EQ(nth(blocks, "BVFAILBV")->lines, (std::vector<std::string>{"    NAME(C) "}));
  EXPECT_EQ(nth(blocks, "BVFAILBV>ZELSAVU CONTAIN")->lines.at(1),
            "    TARGETKEY(NAME(A'('1')') )");
  EXPECT_EQ(countOf(blocks, "BVPOSTBV"), 1u);
  EXPECT_EQ(countOf(blocks, "BVFAILBV"), 1u);
  EXPECT_EQ(countOf(blocks, "BVPREBV"), 0u);
}

// A step without cascades gets nothing, not even a checkpoint, and is done.
TEST_P(StepExport, StepWithoutCascadesWritesNothing) {
  auto subject = makeSubject(L"S");
  auto process = makeProcess(L"P", subject.get());
  auto step = makeStep(L"LONE", process.get());
  export_BV(run(), *step, 0, flags(0, 1, 1));
  const size_t before = written().size();
  ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
  export_BVCascades(run(), *step, flags(0, 1, 1));
  EXPECT_TRUE(written().empty());
  EXPECT_TRUE(run().list.isDone(step.get()));
  EXPECT_GT(before, 0u);
}

// A step of no process cannot be placed by the import: a message names it,
// whoever calls.
TEST_P(StepExport, StepWithoutProcessIsReported) {
  auto step = makeStep(L"ORPHAN", nullptr);
  for (KXINT fromProcess : {0, 1}) {
    try {
      export_BV(run(), *step, fromProcess, flags(0, 1, 1));
      ADD_FAILURE() << "no message";
    } catch (const KXRC& rc) {
      EXPECT_EQ(rc.code, 13121) << show(rc);
      EXPECT_EQ(rc.tokens[0], L"ORPHAN");
    }
  }
  EXPECT_EQ(countOf(written(), "ZELSAVU"), 0u);
}

// How a step's own values are written: generated or handwritten (also
// empty, also with a Windows line end) select, atomic or composite, retry
// settings of its own or the configured ones, a stored statement (also of
// one byte) or none.
TEST_P(StepExport, StepValuesAsWritten) {
  struct Case {
    const wchar_t* name;
    KXBOOL atomic, generated;
    const wchar_t* select;
    KXLONG retry;  // interval and count; -99: the configured ones
    const char* blob;
    const char* cmpos;
    const char* selgn;
    const char* selst;
    const char* retryInterval;
    const char* retryCount;
    const char* sqlen;
  } cases[] = {
      {L"GEN", 0, 1, L"ignored", -99, "", "Y", "Y", "<none>", "5", "3", "<none>"},
      {L"EMPTY", 1, 0, L"", 4, "", "N", "N", "", "4", "4", "<none>"},
      {L"TWOLINES", 1, 0, L"SELECT A\r\nFROM (T)", 0, "xy", "N", "N", "SELECT A\r\nFROM '('T')'",
       "0", "0", "2"},
      {L"ONEBYTE", 1, 0, L"", 0, ";", "N", "N", "", "0", "0", "1"},
  };
  auto subject = makeSubject(L"S");
  auto process = makeProcess(L"P", subject.get());
  for (const Case& c : cases) {
    BusinessView step;
    ASSERT_TRUE(step.setName(c.name).ok());
    c.atomic ? step.makeAtomic() : step.makeComposite();
    step.setAutoGenSelectStmt(c.generated);
    step.selectStmt.setValue(c.select);
    step.setRetryInterval(c.retry);
    step.setRetryCount(c.retry);
    const std::string blob = c.blob;
    if (!blob.empty()) step.setBLOBDATA(static_cast<KXLONG>(blob.size()), blob.data());
    ZEL_ASSERT_OK(step.create(1));
    ZEL_ASSERT_OK(process->addBusinessView(&step));
  }
  auto p = loadProcess(L"P");
  export_Process(run(), *p, flags(0, 1, 1));
  const auto blocks = written();
  for (const Case& c : cases) {
    const std::string name = u8(c.name);
    SCOPED_TRACE(name);
    const Block* step = nullptr;
    for (size_t i = 0; findBlock(blocks, "ZELSAVU", i); ++i) {
      if (nth(blocks, "ZELSAVU", i)->value("NAME") == name) step = nth(blocks, "ZELSAVU", i);
    }
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->value("ZELCMPOS"), c.cmpos);
    EXPECT_EQ(step->value("ZELSELGN"), c.selgn);
    EXPECT_EQ(step->value("ZELSELST"), c.selst);
    EXPECT_EQ(step->value("ZELRTRYI"), c.retryInterval);
    EXPECT_EQ(step->value("ZELRTRYC"), c.retryCount);
    EXPECT_EQ(step->value("ZELSQLEN"), c.sqlen);
    EXPECT_EQ(step->has("ZELSQL"), step->has("ZELSQLEN"));
    if (*c.blob) {
      EXPECT_EQ(tagtest::readFile(dir.file("EXPORT." + step->value("ZELSQL"))), c.blob);
    }
  }
  // A side file for each step with a stored statement.
  EXPECT_EQ(run().tagFile.sideFileCount(), 2);
}

// Every source and program-managed table has a relation object of its own;
// the hidden tables share one; two steps started after success share one
// cascade object and one checkpoint.
TEST_P(StepExport, TablesOfEveryKindAndTwoCascadeTargets) {
  auto subject = makeSubject(L"S");
  auto process = makeProcess(L"P", subject.get());
  auto wh = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  std::vector<std::unique_ptr<DataResource>> tables;
  for (const wchar_t* name : {L"IN1", L"IN2", L"UDP", L"HID1", L"HID2"}) {
    tables.push_back(makeTable(*wh, L"S", name));
    ZEL_ASSERT_OK(process->addDataResource(tables.back().get()));
  }
  auto step = makeStep(L"M", process.get());
  ZEL_ASSERT_OK(step->insertSourceResource(tables[0].get()));
  ZEL_ASSERT_OK(step->insertSourceResource(tables[1].get()));
  ZEL_ASSERT_OK(step->insertUDPManagedDR(tables[2].get()));
  ZEL_ASSERT_OK(step->insertHiddenDR(tables[3].get()));
  ZEL_ASSERT_OK(step->insertHiddenDR(tables[4].get()));
  auto x = makeStep(L"X", process.get());
  auto y = makeStep(L"Y", process.get());
  ZEL_ASSERT_OK(step->insertPostCascadeToBV(x.get()));
  ZEL_ASSERT_OK(step->insertPostCascadeToBV(y.get()));

  auto p = loadProcess(L"P");
  export_Process(run(), *p, flags(0, 0, 1));
  export_StepCascades(run(), flags(0, 0, 1));
  const auto blocks = written();
  EXPECT_EQ(countOf(blocks, "TABLES"), 5u);  // a warehouse's tables also under /r
  for (const auto& [relationObject, n] :
       {std::make_pair("BVINPTBL", 2u), std::make_pair("BVUDPOUT", 1u),
        std::make_pair("BVHIDTBL", 1u), std::make_pair("BVPOSTBV", 1u)}) {
    SCOPED_TRACE(relationObject);
    EXPECT_EQ(countOf(blocks, relationObject), n);
    EXPECT_EQ(countOf(blocks, std::string("ZELSAVU>") + relationObject + " CONTAIN"), n);
  }
  EXPECT_EQ(countOf(blocks, "BVINPTBL>TABLES CONTAIN"), 2u);
  EXPECT_EQ(countOf(blocks, "BVUDPOUT>TABLES CONTAIN"), 1u);
  EXPECT_EQ(countOf(blocks, "BVHIDTBL>TABLES CONTAIN"), 2u);
  EXPECT_EQ(sectionOf(blocks, "BVPOSTBV", "<none>"),
            (Outline{"BVPOSTBV", "ZELSAVU>BVPOSTBV CONTAIN", "BVPOSTBV>ZELSAVU CONTAIN",
                     "BVPOSTBV>ZELSAVU CONTAIN", "CHKPID"}));
  EXPECT_EQ(nth(blocks, "BVPOSTBV>ZELSAVU CONTAIN", 1)->lines.at(1), "    TARGETKEY(NAME(Y) )");
}

// A correlation's table, one of no other part of the step, is written before
// the step (under /r only a warehouse's), so that the correlation's link
// names a table of the file, or one /r leaves named.
TEST_P(StepExport, CorrelationTableBeforeTheStep) {
  auto subject = makeSubject(L"S");
  auto wh = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto src = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0);
  const struct {
    const wchar_t* name;
    bool warehouse;
    KXINT r;  // 0 under /r
    bool written;
  } cases[] = {
      {L"WT", true, 0, true}, {L"ST", false, 1, true}, {L"SR", false, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.name));
    auto process = makeProcess(c.name, subject.get());
    auto table = makeTable(c.warehouse ? *wh : *src, L"S", c.name);
    auto step = makeStep(c.name, process.get());
    DRCorrelation correlation;
    ASSERT_TRUE(correlation.setName(L"C").ok());
    ZEL_ASSERT_OK(correlation.setCorrelationName(L"C"));
    ZEL_ASSERT_OK(correlation.create(1));
    ZEL_ASSERT_OK(correlation.setBusinessViewRel(step.get()));
    ZEL_ASSERT_OK(correlation.setDataResourceRel(table.get()));

    newRun();
    ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
    run().list.checkRelations(c.r == 0, false);
    auto p = loadProcess(c.name);
    const KXRC rc = zeltest::thrown([&] { export_Process(run(), *p, flags(0, c.r, 1)); });
    ZEL_ASSERT_OK(rc);
    EXPECT_EQ(rttest::namedBeforeDefined(writtenText(), c.r == 0, false), "");
    const auto blocks = readBlocks(tagFile());
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(),
                            [&](const Block& b) {
                              return b.what == "TABLES" &&
                                     std::any_of(b.lines.begin(), b.lines.end(),
                                                 [&](const std::string& l) {
                                                   return l.find("TABLES(" + u8(c.name) + ")") !=
                                                          std::string::npos;
                                                 });
                            }),
              c.written ? 1 : 0);
    EXPECT_TRUE(inOrder(outline(blocks), {"ZELSAVU", "CORRELNM", "CORRELNM>TABLES CONTAIN"}))
        << joined(outline(blocks));
  }
}

// Under /r a table that a relation only named is never written after it:
// a process's table of a database that is not a warehouse, which a step of
// the process manages, ends the run with 13291 naming the table; with its
// database exported first, the table is written before anything names it.
TEST_P(StepExport, TableOnlyNamedIsNotWrittenLater) {
  auto subject = makeSubject(L"S");
  auto src = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0);
  auto table = makeTable(*src, L"S", L"T");
  auto process = makeProcess(L"P", subject.get());
  ZEL_ASSERT_OK(process->addDataResource(table.get()));
  auto step = makeStep(L"FILLS", process.get());
  ZEL_ASSERT_OK(step->insertUDPManagedDR(table.get()));
  for (const bool databaseFirst : {false, true}) {
    SCOPED_TRACE(databaseFirst);
    newRun();
    ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
    run().list.checkRelations(true, false);
    const KXRC rc = zeltest::thrown([&] {
      if (databaseFirst) export_DatabaseTables(run(), *src);
      export_Process(run(), *loadProcess(L"P"), flags(0, 0, 1));
    });
    if (databaseFirst) {
      ZEL_EXPECT_OK(rc);
      EXPECT_EQ(rttest::namedBeforeDefined(writtenText(), true, false), "");
      continue;
    }
    EXPECT_EQ(rc.code, 13291) << show(rc);
    EXPECT_EQ(rc.tokens[0], L"TABLES");
    EXPECT_EQ(rc.tokens[1], L"DBNAME(SRC) OWNER(S) TABLES(T)");
  }
}

// Two steps that are each other's child: the link from the step written
// first to its child, whose block follows, is kept until every step is
// written, with and without /b.
TEST_P(StepExport, ChildThatLeadsBackIsLinkedAfterItsBlock) {
  auto subject = makeSubject(L"S");
  auto process = makeProcess(L"P", subject.get());
  auto a = makeStep(L"A", process.get());
  auto b = makeStep(L"B", process.get());
  ZEL_ASSERT_OK(a->insertChildBV(b.get()));
  ZEL_ASSERT_OK(b->insertChildBV(a.get()));
  for (const KXINT childSteps : {1, 0}) {
    SCOPED_TRACE(childSteps);
    newRun();
    ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
    run().list.checkRelations(false, childSteps == 0);
    const KXRC rc = zeltest::thrown([&] {
      export_Process(run(), *loadProcess(L"P"), flags(0, 1, childSteps));
      export_StepCascades(run(), flags(0, 1, childSteps));
    });
    ZEL_ASSERT_OK(rc);
    EXPECT_EQ(rttest::namedBeforeDefined(writtenText(), false, childSteps == 0), "");
    const auto blocks = readBlocks(tagFile());
    EXPECT_EQ(countOf(blocks, "BVPARENT>ZELSAVU CONTAIN"), 2u);
  }
}

// A relation row that another program left behind, naming an object that
// no longer exists (an id that sorts before every live one), hides none of
// the live partners: each is written, and the row is passed over with a
// warning that names the relation in the file's words and its owner.
TEST_P(StepExport, RowNamingAMissingPartnerHidesNoLiveOne) {
  StepWorld w = makeWorld();
  PrimaryKey primary;
  makePrimaryKey(*w.target, primary, L"PK_TGT", L"PKM", *w.targetColumn);
  DIRId missing;
  missing.setValue("0000000000");
  const struct {
    const wchar_t* relation;
    bool ownerIsSource;
    const DIRBase* owner;
    const char* live;  // the block that must still be written
    const char* warned;
    size_t times = 1;  // blocks of that kind in the whole file
  } cases[] = {
      {L"BV_TO_Input_DR", true, w.a.get(), "BVINPTBL>TABLES CONTAIN",
       "ZELSAVU object NAME(A'('1')') is related under BVINPTBL to an object that no longer exists"},
      {L"BV_TO_Output_DR", true, w.a.get(), "BVOUTTBL>TABLES CONTAIN",
       "related under BVOUTTBL to an object that no longer exists"},
      {L"BV_TO_Map", false, w.a.get(), "ZELBVMAP",
       "related under ZELBVMAP to an object that no longer exists"},
      {L"DR_TO_PrimaryKey_Rel", true, w.target.get(), "TABLES>ZELPKEY CONTAIN",
       "The TABLES object DBNAME(WH) OWNER(S) TABLES(TGT) is related under ZELPKEY to an object that no longer exists"},
      // Relations to one partner, read from the end that has one.
      {L"IR_TO_DR_Rel", false, w.target.get(), "DATABASE>TABLES CONTAIN",
       "The TABLES object DBNAME(WH) OWNER(S) TABLES(TGT) is related under DATABASE to an object that no longer exists",
       2},
      {L"UDP_TO_Grouping", true, w.program.get(), "ZELUDPGR>ZELPROGF CONTAIN",
       "The ZELPROGF object NAME(PROG) is related under ZELUDPGR to an object that no longer exists",
       2},
      {L"UDP_TO_ProgType", true, w.program.get(), "ZELPROGF",
       "The ZELPROGF object NAME(PROG) is related under PGMTYPE to an object that no longer exists",
       2},
  };
  for (const auto& c : cases) {
    if (c.ownerIsSource)
      relate(c.relation, c.owner->getId(), missing);
    else
      relate(c.relation, missing, c.owner->getId());
  }
  ZEL_ASSERT_OK(connection()->commit());
  auto a = load(L"A(1)");
  testing::internal::CaptureStdout();
  // A throw here would leave stdout captured for the next test.
  EXPECT_NO_THROW(export_BV(run(), *a, 0, flags(0, 1, 1)));
  const std::string said = testing::internal::GetCapturedStdout();
  const auto blocks = written();
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.relation));
    EXPECT_EQ(countOf(blocks, c.live), c.times) << joined(outline(blocks));
    EXPECT_NE(said.find(c.warned), std::string::npos) << said;
  }
  EXPECT_EQ(run().lastWarning().code, 13114);
}

// The end of a run: first the cascade links, which bring a process that no
// section named (and its tables), then the foreign keys of every table
// written, that process's tables too.
TEST_P(StepExport, ForeignKeysOfTablesACascadeBrought) {
  auto subject = makeSubject(L"S");
  auto named = makeProcess(L"P", subject.get());
  auto brought = makeProcess(L"R", subject.get());
  auto first = makeStep(L"FIRST", named.get());
  auto next = makeStep(L"NEXT", brought.get());
  ZEL_ASSERT_OK(first->insertPostCascadeToBV(next.get()));
  auto wh = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto cust = makeTable(*wh, L"S", L"CUST");
  auto orders = makeTable(*wh, L"S", L"ORDERS");
  auto cid = makeColumn(*cust, L"CID", 1);
  auto ocid = makeColumn(*orders, L"O_CID", 1);
  PrimaryKey pk;
  auto pkMap = makePrimaryKey(*cust, pk, L"PK_C", L"KMC", *cid);
  ForeignKey fk;
  ASSERT_TRUE(fk.setName(L"FK_OC").ok());
  ZEL_ASSERT_OK(orders->createForeignKey(&fk, &pk));
  auto fkMap = makeKeyMap(L"KMOC", 1);
  ZEL_ASSERT_OK(fk.insertKeyMap(fkMap.get()));
  ZEL_ASSERT_OK(fkMap->setPrimaryKeyAttribute(cid.get()));
  ZEL_ASSERT_OK(fkMap->setForeignKeyAttribute(ocid.get()));
  ZEL_ASSERT_OK(brought->addDataResource(orders.get()));

  const std::string list = dir.file("END.LST");
  tagtest::writeFile(list, "<PROC>\nP\n");
  ExportRun whole(*connection());
  ZEL_ASSERT_OK(export_tagfile(whole, list, L"WHCTL", L"", ExportFlags{}, ExportTexts{}));
  const auto blocks = readBlocks(export_tagfile_name(list));
  EXPECT_EQ(blocksNamed(blocks, "PROCESS", "R"), 1u);
  EXPECT_EQ(blocksNamed(blocks, "ZELFKEY", "FK_OC"), 1u);
}

ZEL_DB_TEST_SUITE(StepExport);

}  // namespace
}  // namespace exptest
