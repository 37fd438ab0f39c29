// The order in which the export writes the partners of one relation: that
// of their keys, whatever order the rows were stored in and the database
// returns them (by id on one engine, as stored on the other).
#include <string>
#include <vector>

#include "export/StepPartsFixture.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"
#include "support/Thrown.h"
#include "tagexport/ProcessExport.h"
#include "tagexport/ProgramExport.h"
#include "tagexport/SourceExport.h"
#include "tagexport/StepExport.h"
#include "tagexport/StepPartExport.h"

namespace exptest {
namespace {

class ExportOrder : public StepPartsTest {
 protected:
  // The value of `keyword` in the TARGETKEY line of each relation block
  // `what`, in the file's order.
  static std::vector<std::string> targets(const std::vector<Block>& blocks,
                                          const std::string& what,
                                          const std::string& keyword) {
    std::vector<std::string> out;
    const std::string start = keyword + "(";
    for (const Block& b : blocks) {
      if (b.what != what) continue;
      for (const std::string& line : b.lines) {
        const size_t at = line.find(start, line.find("TARGETKEY("));
        if (line.rfind("    TARGETKEY(", 0) != 0 || at == std::string::npos) continue;
        const size_t from = at + start.size();
        out.push_back(line.substr(from, line.find(')', from) - from));
      }
    }
    return out;
  }
  // The NAME of each object block `what`, in the file's order.
  static std::vector<std::string> names(const std::vector<Block>& blocks, const std::string& what) {
    std::vector<std::string> out;
    for (const Block& b : blocks)
      if (b.what == what) out.push_back(b.value("NAME"));
    return out;
  }
};

using Names = std::vector<std::string>;

// Each partner is stored, and linked, in the order opposite to its key's
// (ZED before MID before ALPHA): the file names ALPHA first all the same.
TEST_P(ExportOrder, PartnersOfARelationInTheOrderOfTheirKeys) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto zed = makeTable(*ir, L"S", L"ZED");
  auto mid = makeTable(*ir, L"S", L"MID");
  auto alpha = makeTable(*ir, L"S", L"ALPHA");
  auto zedGroup = makeGroup(L"ZED");
  auto alphaGroup = makeGroup(L"ALPHA");
  for (SecurityGroup* g : {zedGroup.get(), alphaGroup.get()}) ZEL_ASSERT_OK(g->addSourceIR(ir.get()));
  auto zedColumn = makeColumn(*zed, L"Z", 1);
  auto alphaColumn = makeColumn(*alpha, L"A", 1);

  auto star = makeStar(L"STAR");
  for (DataResource* t : {zed.get(), mid.get(), alpha.get()})
    ZEL_ASSERT_OK(star->addDataResource(t));
  makeLink(nullptr, star.get(), L"ZLINK", zedColumn.get(), alphaColumn.get());
  makeLink(nullptr, star.get(), L"ALINK", alphaColumn.get(), zedColumn.get());

  auto step = makeStep(L"STEP");
  auto process = makeProcess(L"P");
  ZEL_ASSERT_OK(process->addBusinessView(step.get()));
  for (DataResource* t : {zed.get(), mid.get(), alpha.get()}) {
    ZEL_ASSERT_OK(process->addDataResource(t));  // a step's tables are its process's
    ZEL_ASSERT_OK(step->insertSourceResource(t));
  }
  ZEL_ASSERT_OK(connection()->commit());

  ExportFlags flags;
  ZEL_ASSERT_OK(zeltest::thrown([&] {
    export_StarSchema(run(), *reread<StarSchema>(*star), flags);
    export_BV(run(), *reread<BusinessView>(*step), 0, flags);
  }));
  const auto blocks = written();

  EXPECT_EQ(targets(blocks, "DATABASE>ZELSCGRP LINK", "NAME"), (Names{"ALPHA", "ZED"}));
  EXPECT_EQ(targets(blocks, "STARSCHM>TABLES CONTAIN", "TABLES"), (Names{"ALPHA", "MID", "ZED"}));
  EXPECT_EQ(names(blocks, "TABLES"), (Names{"S.ALPHA", "S.MID", "S.ZED"}));
  EXPECT_EQ(names(blocks, "ZELATLNK"), (Names{"ALINK", "ZLINK"}));
  EXPECT_EQ(targets(blocks, "BVINPTBL>TABLES CONTAIN", "TABLES"), (Names{"ALPHA", "MID", "ZED"}));
}

// Names that differ in case, which the PostgreSQL test database's collation
// sorts unlike code points ("b" before "C" there, "C" before "b" by code
// point), each stored in the order that collation gives: every list comes
// in code-point order on both engines. Columns come by position, which is
// neither order of their names.
TEST_P(ExportOrder, ListsInCodePointOrderWhateverTheCollation) {
  auto programs = makeProgramGroup(L"G");
  auto lowerProgram = makeProgram(L"Prog b", *programs);
  auto upperProgram = makeProgram(L"Prog C", *programs);
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto lowerTable = makeTable(*ir, L"S", L"b");
  auto upperTable = makeTable(*ir, L"S", L"C");
  auto first = makeColumn(*lowerTable, L"z", 1);
  auto second = makeColumn(*lowerTable, L"Y", 2);
  auto third = makeColumn(*lowerTable, L"a", 3);
  auto lowerGroup = makeGroup(L"Grp b");
  auto upperGroup = makeGroup(L"Grp C");
  auto process = makeProcess(L"P");
  for (DataResource* t : {lowerTable.get(), upperTable.get()})
    ZEL_ASSERT_OK(process->addDataResource(t));
  for (SecurityGroup* g : {lowerGroup.get(), upperGroup.get()})
    ZEL_ASSERT_OK(process->addSecurityGroup(g));
  ZEL_ASSERT_OK(connection()->commit());

  ZEL_ASSERT_OK(zeltest::thrown([&] {
    export_UDPGroup(run(), *reread<UDPGrouping>(*programs));
    export_Process(run(), *reread<Process>(*process), ExportFlags{});
  }));
  const auto blocks = written();

  EXPECT_EQ(names(blocks, "ZELPROGF"), (Names{"Prog C", "Prog b"}));
  EXPECT_EQ(targets(blocks, "PROCESS>TABLES LINK", "TABLES"), (Names{"C", "b"}));
  EXPECT_EQ(targets(blocks, "PROCESS>ZELSCGRP LINK", "NAME"), (Names{"Grp C", "Grp b"}));
  EXPECT_EQ(targets(blocks, "TABLES>COLUMN CONTAIN", "COLUMNS"), (Names{"z", "Y", "a"}));
}

ZEL_DB_TEST_SUITE(ExportOrder);

}  // namespace
}  // namespace exptest
