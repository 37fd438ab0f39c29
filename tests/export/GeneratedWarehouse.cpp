/*
 * Fills the test database with a warehouse whose shape is drawn from a seed: tables with keys in
 * two databases, programs, two processes with their steps, cascades between the steps, and a star
 * schema. Later parts refer to earlier ones by index, so the order of building matters: tables and
 * programs come before the steps, and all the steps' targets before their sources. Each choice
 * takes the next number of one random sequence, so a draw added or left out changes everything
 * generated after it for the same seed.
 */
#include "export/GeneratedWarehouse.h"

#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
#include "metadata/steps/DDDPSUBJ.h"

namespace exptest {
namespace {

KXSTRING numbered(const wchar_t* stem, size_t n) { return stem + kx::toWString(static_cast<long long>(n)); }

}  // namespace

void GeneratedWarehouseTest::generate(unsigned seed) {
  random.seed(seed);
  auto source = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0);
  auto warehouse = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  const size_t tableCount = 3 + pick(3);
  std::vector<std::unique_ptr<DataResource>> tables;
  std::vector<std::vector<std::unique_ptr<Attribute>>> columns(tableCount);
  std::vector<std::unique_ptr<PrimaryKey>> primaries;
  for (size_t t = 0; t < tableCount; ++t) {
    // T0 is the source's, T1 and T2 the warehouse's, the others either.
    InformationResource& in = t == 0 || (t > 2 && coin()) ? *source : *warehouse;
    tables.push_back(makeTable(in, L"S", numbered(L"T", t)));
    const size_t width = 2 + pick(2);
    // A table has two or three columns, so t * 10 + c gives each column a name of its own: table 2
    // has C20, C21 and perhaps C22.
    for (size_t c = 0; c < width; ++c)
      columns[t].push_back(makeColumn(*tables[t], numbered(L"C", t * 10 + c), static_cast<KXINT>(c + 1)));
    primaries.push_back(std::make_unique<PrimaryKey>());
    makePrimaryKey(*tables[t], *primaries[t], numbered(L"PK_T", t), numbered(L"KM_T", t),
                   *columns[t][0]);
    // T0 has no earlier table to refer to. The others may pick one of those before them, whose
    // primary key already exists, so foreign keys can form no circle.
    if (t == 0 || !coin()) continue;
    const size_t to = pick(t);
    ForeignKey fk;
    ASSERT_TRUE(fk.setName(numbered(L"FK_T", t * 10 + to)).ok());
    ZEL_ASSERT_OK(tables[t]->createForeignKey(&fk, primaries[to].get()));
    auto km = makeKeyMap(numbered(L"KM_FK", t * 10 + to), 1);
    ZEL_ASSERT_OK(fk.insertKeyMap(km.get()));
    ZEL_ASSERT_OK(km->setPrimaryKeyAttribute(columns[to][0].get()));
    // The second column exists in each table because the width is at least 2; the first one
    // carries the primary key.
    ZEL_ASSERT_OK(km->setForeignKeyAttribute(columns[t][1].get()));
  }
  // A fatal failure inside a helper returns only from that helper. Without this check the code
  // below would go on with tables or keys that were not made.
  if (HasFatalFailure()) return;

  auto group = makeProgramGroup(L"GRP");
  std::vector<std::unique_ptr<ProgFunc>> programs;
  for (size_t p = 0; p < 2; ++p) {
    programs.push_back(makeProgram(numbered(L"PROG", p), *group));
    // None, one or two parameters. Only the second is a password, so a program with fewer has
    // none.
    const size_t parms = pick(3);
    for (size_t k = 0; k < parms; ++k)
      makeParm(*programs[p], numbered(L"PARM", k), static_cast<KXLONG>(k + 1),
               numbered(L"value ", k), k == 1 ? ProgParm::PASSWORD : ProgParm::CHARACTER);
  }

  Subject subject;
  ASSERT_TRUE(subject.setName(L"SUBJ").ok());
  ZEL_ASSERT_OK(subject.create(1));
  std::vector<std::unique_ptr<Process>> processes;
  std::vector<std::unique_ptr<BusinessView>> steps;
  std::vector<size_t> targets;  // per step; tableCount: none
  const size_t first = pick(tableCount);
  for (size_t p = 0; p < 2; ++p) {
    processes.push_back(std::make_unique<Process>());
    Process& process = *processes.back();
    ASSERT_TRUE(process.setName(numbered(L"P", p)).ok());
    ZEL_ASSERT_OK(process.create(1));
    ZEL_ASSERT_OK(subject.addProcess(&process));
    for (auto& table : tables) ZEL_ASSERT_OK(process.addDataResource(table.get()));
    const size_t count = 2 + pick(2);
    for (size_t s = 0; s < count; ++s) {
      auto step = std::make_unique<BusinessView>();
      ASSERT_TRUE(step->setName(numbered(L"S", p * 10 + s)).ok());
      step->setBVType(2);
      ZEL_ASSERT_OK(step->create(1));
      ZEL_ASSERT_OK(process.addBusinessView(step.get()));
      // The warehouse tables in turn, from a place of the seed's.
      size_t target = tableCount;
      // The search starts one table further for each step made so far, over both processes, and
      // takes the first that belongs to WH. With three tables and first = 1, the second step
      // starts at T2 and takes it; the third starts at T0, which is the source's, and takes T1.
      // The count is right only because the step is appended after the search.
      for (size_t k = 0; k < tableCount && target == tableCount; ++k) {
        const size_t t = (steps.size() + first + k) % tableCount;
        if (tables[t]->getIRName() == L"WH") target = t;
      }
      if (target < tableCount) ZEL_ASSERT_OK(step->setTargetResource(tables[target].get()));
      targets.push_back(target);
      steps.push_back(std::move(step));
    }
  }
  // Every target is set before any step reads: a reader's writers are
  // then all its children, as the import makes them (a step that starts
  // to write a table later is no child of its readers; see the note of
  // this test's issue).
  for (size_t i = 0; i < steps.size(); ++i) {
    BusinessView& step = *steps[i];
    const size_t target = targets[i];
    if (target < tableCount) {
      // Mostly a table another step writes (that step becomes this
      // one's child), else any other.
      size_t read = pick(tableCount);
      // This may draw the step's own target. The step then reads nothing, and its maps below all
      // stay literals.
      if (pick(3) != 0) read = targets[pick(targets.size())];
      if (read == tableCount) read = 0;
      if (read != target) ZEL_ASSERT_OK(step.insertSourceResource(tables[read].get()));
      if (coin()) {
        ZEL_ASSERT_OK(step.createMapsTar(tables[target].get()));
      } else {
        for (size_t c = 0; c < columns[target].size(); ++c) {
          Map map;
          ASSERT_TRUE(map.setName(numbered(L"M", c)).ok());
          map.setSeqNo(static_cast<KXINT>(c + 1));
          const bool fromColumn = read != target && coin();
          map.setTypeOfMap(fromColumn ? Map::AttributeMap : Map::Literal);
          map.setExpression(fromColumn ? L"" : numbered(L"'x", c) + L"'");
          ZEL_ASSERT_OK(step.createMap(&map));
          ZEL_ASSERT_OK(map.setOutputAttribute(columns[target][c].get()));
          if (fromColumn) ZEL_ASSERT_OK(map.setInputAttribute(columns[read][0].get()));
        }
      }
    }
    if (pick(3) == 0) {
      AggreFunc instance;
      ASSERT_TRUE(instance.setName(step.getName() + L" INST").ok());
      ZEL_ASSERT_OK(step.createBVAggreFunc(&instance, programs[pick(2)].get()));
    }
  }
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    // Picks a later step: with four steps and i = 2, only step 3 is left. The loop ends one step
    // early so that there is always at least one to pick.
    const size_t next = i + 1 + pick(steps.size() - i - 1);
    if (coin()) ZEL_ASSERT_OK(steps[i]->insertPostCascadeToBV(steps[next].get()));
    // The failure link runs from the later step back to the earlier, so both kinds together may
    // close a circle, which the forward links alone cannot.
    if (pick(3) == 0) ZEL_ASSERT_OK(steps[next]->insertPostCascadeToBVFail(steps[i].get()));
  }

  StarSchema star;
  ASSERT_TRUE(star.setName(L"STAR").ok());
  ZEL_ASSERT_OK(star.create(1));
  // T0 and T1 exist for any seed, and lie in different databases, so the star spans both.
  ZEL_ASSERT_OK(star.addDataResource(tables[0].get()));
  ZEL_ASSERT_OK(star.addDataResource(tables[1].get()));
  AttributeLink link;
  ASSERT_TRUE(link.setName(L"JOIN").ok());
  link.setLinkType(AttributeLink::FreeExpression);
  ZEL_ASSERT_OK(link.create(1));
  ZEL_ASSERT_OK(star.addAttributeLink(&link));
  ZEL_ASSERT_OK(link.setAttribute1(columns[0][0].get()));
  ZEL_ASSERT_OK(link.setAttribute2(columns[1][0].get()));
  ZEL_ASSERT_OK(connection()->commit());
}

}  // namespace exptest
