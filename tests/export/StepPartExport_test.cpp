// Schedules, column maps, attribute links, star schemas and correlations
// written to the tag file: their blocks, the relation blocks that tie them
// to their owners and columns, and the keys by which the import finds them.
#include "tagexport/StepPartExport.h"

#include <map>
#include <set>

#include "export/StepPartsFixture.h"
#include "support/Thrown.h"
#include "tagexport/SourceExport.h"
#include "tagexport/StepExport.h"
#include "tagexport/TAGXPORT.h"

namespace exptest {
namespace {

using Outline = std::vector<std::string>;

// The object type codes that the relation calls below take for the owner or the target.
constexpr KXINT kStep = DIRBase::BusinessViewType;
constexpr KXINT kProcess = DIRBase::ProcessType;
constexpr KXINT kSchedule = DIRBase::BVScheduleType;

// Builds a one-entry key NAME(...). The name must come in already quoted, with each parenthesis
// between apostrophes, so the step A(1) is passed as A'('1')'. The exporters take this text over
// as it is: the expected MAPBVNAM and SOURCEKEY values show it quoted once, not twice.
Euit_ParmList nameKey(const KXSTRING& quotedName) {
  Euit_ParmList key;
  key.append(L"NAME", quotedName);
  return key;
}

// The KEYWORD(...) line of a relation block without its lead and keyword.
std::string keyOf(const Block& relation, const std::string& keyword) {
  for (const std::string& l : relation.lines) {
    const std::string head = "    " + keyword + "(";
    if (l.rfind(head, 0) == 0) return l.substr(head.size(), l.size() - head.size() - 1);
  }
  return "<none>";
}

using zeltest::thrown;

class ScheduleExport : public StepPartsTest {};

// Each schedule written as its owner's exporter does it: the block, then
// the owner's CONTAIN relation with the key the export list gives. The key
// the relation names must be the one the block's properties make, or the
// import finds no schedule for the relation.
TEST_P(ScheduleExport, BlockAndRelationCarryOneKey) {
  // Takes two owners, a step whose name needs quoting and a process, and runs each schedule
  // through the same steps. An unnamed schedule gets its owner's name as NAME; a named one keeps
  // its own, quoted.
  auto step = makeStep(L"A(1)");
  auto process = makeProcess(L"NIGHTLY");
  // The fields are given by position in the order of ScheduleFields, with years less 1900: 102 is
  // written as 2002, and an end year left at 0 as 1900. Month, day, hour, minute and second are
  // padded to two digits, so 5, 7, 9, 5, 0 in year 102 gives 2002-05-07-09:05:00.000000. A 99 goes
  // into SCHTIME unchanged. The expected map lists just the values that matter to the case.
  struct Case {
    const char* what;
    bool ofStep;
    ScheduleFields fields;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"unnamed schedule of a step",
       true,
       {L"", BVSchedule::daily, 102, 5, 7, 9, 5, 0, 1, 9, 3, 105},
       {{"NAME", "A'('1')'"},
        {"SCHTYPE", "3"},
        {"SCHYEAR", "2002"},
        {"SCHMONOY", "05"},
        {"SCHDAYOM", "07"},
        {"SCHHOUR", "09"},
        {"SCHMIN", "05"},
        {"SCHSEC", "00"},
        {"SCHTIME", "2002-05-07-09:05:00.000000"},
        {"SCHFTYPE", "1"},
        {"SCHENDDY", "9"},
        {"SCHENDMN", "3"},
        {"SCHENDYR", "2005"}}},
      {"named schedule of a step, hour not in use",
       true,
       {L"LATE(2)", BVSchedule::hourly, 110, 12, 31, 99, 30, 15, 24},
       {{"NAME", "LATE'('2')'"},
        {"SCHTYPE", "2"},
        {"SCHHOUR", "99"},
        {"SCHTIME", "2010-12-31-99:30:15.000000"},
        {"SCHFTYPE", "24"}}},
      {"weekly schedule",
       true,
       {L"WEEKLY", BVSchedule::weekly, 126, 99, 99, 6, 0, 0, 2, 0, 0, 0, 3},
       {{"SCHTYPE", "4"},
        {"SCHDAYOW", "3"},
        {"SCHMONOY", "99"},
        {"SCHDAYOM", "99"},
        {"SCHTIME", "2026-99-99-06:00:00.000000"},
        {"SCHFTYPE", "2"},
        {"SCHDATES", "0"},
        {"SCHDAYS", "0"},
        {"SCHENDYR", "1900"}}},
      {"schedule on dates of the month",
       true,
       {L"DATES", BVSchedule::datesOfMonth, 126, 1, 1, 0, 0, 0, 3, 0, 0, 0, 0, 15},
       {{"SCHTYPE", "10"}, {"SCHFTYPE", "3"}, {"SCHDATES", "15"}, {"SCHDAYOW", "0"}}},
      {"unnamed schedule of a process",
       false,
       {L"", BVSchedule::selectDates, 99, 3, 5, 7, 5, 0},
       {{"NAME", "NIGHTLY"}, {"SCHTIME", "1999-03-05-07:05:00.000000"}}},
      {"named schedule of a process",
       false,
       {L"WEEKEND", BVSchedule::selectDates, 120, 1, 1, 0, 0, 0},
       {{"NAME", "WEEKEND"}, {"SCHTIME", "2020-01-01-00:00:00.000000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own run and tag file, because the outline below must hold exactly one
    // schedule block and one relation.
    newRun();
    ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
    // Exactly one of the two owners is passed; makeSchedule uses the process when the step is
    // null.
    auto schedule = makeSchedule(c.ofStep ? step.get() : nullptr, c.ofStep ? nullptr : process.get(),
                                 c.fields);
    const Euit_ParmList ownerKey =
        c.ofStep ? nameKey(L"A'('1')'") : nameKey(L"NIGHTLY");
    // The owner's key is passed so that an unnamed schedule can take its NAME from it.
    export_Schedule(run(), *schedule, ownerKey);
    // The list is asked for the key only after export_Schedule has run, and by the same object
    // pointer. The relation is then written with that key and not with one put together in the
    // test, so a difference between list and block shows up below.
    Euit_ParmList key;
    run().list.keyOf(schedule.get(), key);
    export_relation(run().tagFile, run().blocks, c.ofStep ? kStep : kProcess, ownerKey, kSchedule, key, 1);
    export_Schedule(run(), *schedule, ownerKey);  // reached again: nothing more

    const auto blocks = written();
    const std::string owner = c.ofStep ? "ZELSAVU" : "PROCESS";
    // An ASSERT, because blocks[0] and blocks[1] are read after it.
    ASSERT_EQ(outline(blocks), (Outline{"ZELSCHED", owner + ">ZELSCHED CONTAIN"}));
    const Block& block = blocks[0];
    for (const auto& [keyword, value] : c.expected) EXPECT_EQ(block.value(keyword), value) << keyword;
    // Every line in its order: the setters check a value against the kind,
    // so the kind comes before the fields.
    EXPECT_EQ(block.keywords(),
              (std::vector<std::string>{"NAME", "SCHTYPE", "SCHDAYOW", "SCHYEAR", "SCHMONOY",
                                        "SCHDAYOM", "SCHHOUR", "SCHMIN", "SCHSEC", "SCHTIME",
                                        "SCHFTYPE", "SCHDATES", "SCHDAYS", "SCHENDDY", "SCHENDMN",
                                        "SCHENDYR", "SCHDIRID"}));
    // The id is written too, and is part of the relation's key below.
    EXPECT_EQ(block.value("SCHDIRID"), u8(schedule->getId().toString()));
    // The expected key is put together from the values in the block itself, so this compares the
    // relation with the block for each case, whatever the values are. Its parts are NAME, SCHTYPE,
    // SCHTIME and SCHDIRID in this order, each followed by a blank.
    EXPECT_EQ(keyOf(blocks[1], "TARGETKEY"), "NAME(" + block.value("NAME") + ") SCHTYPE(" +
                                                 block.value("SCHTYPE") + ") SCHTIME(" +
                                                 block.value("SCHTIME") + ") SCHDIRID(" +
                                                 block.value("SCHDIRID") + ") ");
  }
}

// Gives the map, link and correlation tests one database SRC with the tables S.ORDERS (column
// AMOUNT) and S.TOTALS (columns TOTAL(X) and LABEL), and the step S(1). The parentheses in
// TOTAL(X) and S(1) are there so that each key built from them has to be quoted.
class MapExport : public StepPartsTest {
 protected:
  // The base class is set up first, since the objects below are made with its helpers. The order
  // here follows ownership: the tables need the database and the columns need their tables.
  void SetUp() override {
    StepPartsTest::SetUp();
    ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    source = makeTable(*ir, L"S", L"ORDERS");
    target = makeTable(*ir, L"S", L"TOTALS");
    amount = makeColumn(*source, L"AMOUNT", 1);
    total = makeColumn(*target, L"TOTAL(X)", 1);
    label = makeColumn(*target, L"LABEL", 2);
    step = makeStep(L"S(1)");
  }
  // Members are destroyed in reverse order, so the step and the columns go before the tables, and
  // the database goes last.
  std::unique_ptr<InformationResource> ir;
  std::unique_ptr<DataResource> source, target;
  std::unique_ptr<Attribute> amount, total, label;
  std::unique_ptr<BusinessView> step;
};

// Exports an attribute map with everything the test can give it, and a literal map with only an
// output column, then checks the order of the blocks, the lines of each and the keys that tie them
// together.
TEST_P(MapExport, MapsWithTheirColumnsAndCorrelation) {
  auto correlation = makeCorrelation(*step, source.get(), L"O(1)");
  // This map is built by hand, not with makeMap, because it also needs flags and a correlation. As
  // in makeMap, its plain fields are set before createMap and its columns after it.
  Map sum;
  ASSERT_TRUE(sum.setName(L"M1").ok());
  sum.setSeqNo(1);
  sum.setTypeOfMap(Map::AttributeMap);
  sum.setExpression(L"SUM(X)");
  // A map refers to its correlation in two ways. This name ends up in the ATTRCREL line of the
  // map's block; the id set further down gives the ZELBVMAP to CORRELNM relation, whose key is
  // KEYID.
  ZEL_ASSERT_OK(sum.setIAttrCRELName(L"O(1)"));
  sum.setAttr1Flags(5);
  ZEL_ASSERT_OK(step->createMap(&sum));
  ZEL_ASSERT_OK(sum.setInputAttribute(amount.get()));
  ZEL_ASSERT_OK(sum.setOutputAttribute(total.get()));
  DIRId correlationId = correlation->getId();
  ZEL_ASSERT_OK(sum.setCorrelationName(correlationId));
  auto summed = reread<Map>(sum);
  // Map number 2 reads no column, so no MAPINCOL block or relation is expected for it.
  auto literal = makeMap(*step, L"M2", 2, Map::Literal, nullptr, label.get());

  const Euit_ParmList stepKey = nameKey(L"S'('1')'");
  // The correlation goes out before the map that links to it. Exporting the first map again at the
  // end must add nothing to the file.
  export_Correlation(run(), *correlation, stepKey);
  export_Map(run(), *summed, stepKey);
  export_Map(run(), *literal, stepKey);
  export_Map(run(), *summed, stepKey);
  const auto blocks = written();

  // For each map: its block, the step's relation to it, the input column with its two relations,
  // the output column with its two, and last the link to the correlation. The literal map has just
  // the output part.
  EXPECT_EQ(outline(blocks),
            (Outline{"CORRELNM", "CORRELNM>TABLES CONTAIN", "CORRELNM>ZELSAVU CONTAIN",
                     "ZELBVMAP", "ZELSAVU>ZELBVMAP CONTAIN", "MAPINCOL",
                     "ZELBVMAP>MAPINCOL CONTAIN", "MAPINCOL>COLUMN CONTAIN", "MAPOTCOL",
                     "ZELBVMAP>MAPOTCOL CONTAIN", "MAPOTCOL>COLUMN CONTAIN",
                     "ZELBVMAP>CORRELNM LINK", "ZELBVMAP", "ZELSAVU>ZELBVMAP CONTAIN", "MAPOTCOL",
                     "ZELBVMAP>MAPOTCOL CONTAIN", "MAPOTCOL>COLUMN CONTAIN"}));
  const Block* m1 = nth(blocks, "ZELBVMAP");
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(m1->value("NAME"), "M1");
  EXPECT_EQ(m1->value("MAPBVNAM"), "S'('1')'");
  EXPECT_EQ(m1->value("MAPSEQNO"), "1");
  EXPECT_EQ(m1->value("MAPTYPE"), "2");
  EXPECT_EQ(m1->value("MAPEXPR"), "SUM'('X')'");
  EXPECT_EQ(m1->value("ATTR1FLG"), "5");
  EXPECT_EQ(m1->value("ATTR2FLG"), "0");
  EXPECT_EQ(m1->value("ATTRCREL"), "O'('1')'");
  // A value that is not there is treated in one of two ways: TRANSNAM has no line at all, while
  // ATTR2FLG, which the test never sets, is written as 0.
  EXPECT_FALSE(m1->has("TRANSNAM"));
  // Comparing the whole list of lines also fixes their order and shows that no further line is
  // written.
  EXPECT_EQ(m1->lines, (std::vector<std::string>{"    NAME(M1)", "    MAPBVNAM(S'('1')')",
                                                 "    MAPSEQNO(1)", "    MAPTYPE(2)",
                                                 "    MAPEXPR(SUM'('X')')", "    ATTR1FLG(5)",
                                                 "    ATTR2FLG(0)", "    ATTRCREL(O'('1')')"}));
  const Block* m2 = nth(blocks, "ZELBVMAP", 1);
  EXPECT_EQ(m2->value("MAPTYPE"), "1");
  // makeMap was given no expression, so the line is left out and not written empty.
  EXPECT_FALSE(m2->has("MAPEXPR"));

  // A map is found by its step and its number; its own name is no part of the key. That is why two
  // maps of one step cannot share a number in the file.
  const std::string mapKey = "MAPBVNAM(S'('1')') MAPSEQNO(1) ";
  // The column block holds nothing but the key of its map, one part a line. The relation from the
  // map to this block therefore carries the same key on its target side.
  EXPECT_EQ(nth(blocks, "MAPINCOL")->lines,
            (std::vector<std::string>{"    MAPBVNAM(S'('1')') ", "    MAPSEQNO(1) "}));
  EXPECT_EQ(keyOf(*nth(blocks, "ZELSAVU>ZELBVMAP CONTAIN"), "SOURCEKEY"), "NAME(S'('1')') ");
  EXPECT_EQ(keyOf(*nth(blocks, "ZELSAVU>ZELBVMAP CONTAIN"), "TARGETKEY"), mapKey);
  EXPECT_EQ(keyOf(*nth(blocks, "ZELBVMAP>MAPINCOL CONTAIN"), "TARGETKEY"), mapKey);
  // A column is named by database, owner, table and column together, each part quoted on its own,
  // as TOTAL'('X')' shows.
  EXPECT_EQ(keyOf(*nth(blocks, "MAPINCOL>COLUMN CONTAIN"), "TARGETKEY"),
            "DBNAME(SRC) OWNER(S) TABLES(ORDERS) COLUMNS(AMOUNT) ");
  EXPECT_EQ(keyOf(*nth(blocks, "MAPOTCOL>COLUMN CONTAIN"), "TARGETKEY"),
            "DBNAME(SRC) OWNER(S) TABLES(TOTALS) COLUMNS(TOTAL'('X')') ");
  // Index 1 is the relation of the second map, so its source key must carry the number 2.
  EXPECT_EQ(keyOf(*nth(blocks, "MAPOTCOL>COLUMN CONTAIN", 1), "SOURCEKEY"),
            "MAPBVNAM(S'('1')') MAPSEQNO(2) ");
  // A correlation is found by its id alone, not by its name.
  EXPECT_EQ(keyOf(*nth(blocks, "ZELBVMAP>CORRELNM LINK"), "TARGETKEY"),
            "KEYID(" + u8(correlation->getId().toString()) + ") ");
}

// A map that fills no column, or an attribute map that reads none, is
// reported by name; nothing of it is written.
TEST_P(MapExport, MapWithoutItsColumnsIsReported) {
  // A missing output column gives 13140 for both kinds of map. A missing input column gives 13141,
  // and only an attribute map is reported for it: the literal NOOUT also has no input, yet its
  // code is 13140.
  struct Case {
    const wchar_t* name;
    Map::MAPTYPEN type;
    bool in, out;
    KXINT code;
  } cases[] = {
      {L"NOOUT", Map::Literal, false, false, 13140},
      {L"ATTRNOOUT", Map::AttributeMap, true, false, 13140},
      {L"ATTRNOIN", Map::AttributeMap, false, true, 13141},
  };
  // The maps get the numbers 11, 12 and 13, so none of them can be passed over as a second map of
  // one number.
  KXINT seq = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.name));
    auto map = makeMap(*step, c.name, ++seq, c.type, c.in ? amount.get() : nullptr,
                       c.out ? total.get() : nullptr);
    const KXRC rc = thrown([&] { return export_Map(run(), *map, nameKey(L"S'('1')'")); });
    EXPECT_EQ(rc.code, c.code) << show(rc);
    EXPECT_EQ(rc.tokens[0], c.name);
  }
  // Checked once after the loop, so it covers all three maps: the columns are checked before the
  // first line of a map is written.
  EXPECT_TRUE(written().empty());
}

// Two maps of a step under one number (left by an older import): the file
// keeps one map per number, so the second is passed over with a warning
// that names it, its step and the number, not lost without a word.
TEST_P(MapExport, SecondMapOfANumberIsToldNotLostQuietly) {
  // The two maps share the step and the number 1 but differ in name, output column and expression,
  // so they are two objects with one key.
  auto first = makeMap(*step, L"M1", 1, Map::Literal, nullptr, total.get(), L"1");
  auto second = makeMap(*step, L"MINE", 1, Map::Literal, nullptr, label.get(), L"2");
  // The warning is read from standard output, so the capture has to start before the exports.
  testing::internal::CaptureStdout();
  export_Map(run(), *first, nameKey(L"S'('1')'"));
  export_Map(run(), *second, nameKey(L"S'('1')'"));
  // The first map again: the same object reached twice is no clash and must not be warned about.
  // The last check looks for this by the text "M1 of".
  export_Map(run(), *first, nameKey(L"S'('1')'"));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(countOf(written(), "ZELBVMAP"), 1u);
  EXPECT_EQ(run().lastWarning().code, 13143);
  // The message shows the step as S(1), although the exporter was handed the quoted key.
  EXPECT_NE(said.find("The column map MINE of the step S(1) has the number 1"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("M1 of"), std::string::npos) << said;
}

// A map's correlation and columns are written before the map links them:
// one of another step, or a column of a table the file lacks (outside /r),
// ends the run with 13290 naming it and the relation, instead of a link
// that the import refuses with 13224.
TEST_P(MapExport, MapNamingWhatTheFileLacksEndsTheRun) {
  // Two correlations on the same table, one of the exported step and one of S2. Only the first is
  // written to the file below, so a map that uses the second names something the file does not
  // hold.
  auto own = makeCorrelation(*step, source.get(), L"C1");
  auto other = makeStep(L"S2");
  auto elsewhere = makeCorrelation(*other, source.get(), L"C2");
  auto farDb = makeIR(L"FARDB", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto far = makeTable(*farDb, L"S", L"FAR");
  auto farColumn = makeColumn(*far, L"F", 1);
  // The error token holds the bare key, without the blank that follows each part in a relation
  // line.
  const std::wstring otherKey = L"KEYID(" + elsewhere->getId().toString() + L")";
  struct Case {
    const char* what;
    DRCorrelation* correlation;
    Attribute* in;
    KXINT r;  // 0 under /r
    const wchar_t* named = nullptr;  // null: written
    std::wstring key = std::wstring();
    const wchar_t* relation = nullptr;
  };
  // The third and fourth cases use the same column of S.FAR, a table that is never exported here.
  // With the check for /r off, the relation from MAPINCOL to COLUMN ends the run; under /r the
  // column may be named without being in the file.
  const Case cases[] = {
      {"the step's own correlation", own.get(), amount.get(), 1},
      {"another step's correlation", elsewhere.get(), amount.get(), 1, L"CORRELNM", otherKey,
       L"ZELBVMAP to CORRELNM"},
      {"a column of a table the file lacks", nullptr, farColumn.get(), 1, L"COLUMN",
       L"DBNAME(FARDB) OWNER(S) TABLES(FAR) COLUMNS(F)", L"MAPINCOL to COLUMN"},
      {"the same column only named under /r", nullptr, farColumn.get(), 0},
  };
  KXINT seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto map = makeMap(*step, L"M", ++seq, Map::AttributeMap, c.in, total.get());
    if (c.correlation != nullptr) {
      DIRId id = c.correlation->getId();
      ZEL_ASSERT_OK(map->setCorrelationName(id));
      // The map is read again so that the export sees the correlation as stored.
      map = reread<Map>(*map);
    }
    newRun();
    // Taken after newRun, so that it refers to the list of the new run.
    TagX_List& list = run().list;
    ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
    // The first argument is true under /r, where c.r is 0.
    list.checkRelations(c.r == 0, false);
    Euit_ParmList stepKey;
    // Puts the step on the list without writing its block, and fills stepKey, which the calls
    // below pass on as the owner's key.
    list.add(step.get(), stepKey);
    // The step's tables (with their columns, released after each block)
    // and its correlations come before its maps, as export_BV writes them.
    export_DataRes(run(), *source);
    export_DataRes(run(), *target);
    // The step's own correlation is written in each case, also where the map does not use it.
    export_Correlation(run(), *own, stepKey);
    const KXRC rc = thrown([&] { export_Map(run(), *map, stepKey); });
    if (c.named == nullptr) {
      ZEL_EXPECT_OK(rc);
      continue;
    }
    // The tokens are the type of the object that is lacking, its key, and the relation that names
    // it.
    EXPECT_EQ(rc.code, 13290) << show(rc);
    EXPECT_EQ(rc.tokens[0], c.named);
    EXPECT_EQ(rc.tokens[1], c.key);
    EXPECT_EQ(rc.tokens[2], c.relation);
  }
}

// A step brings what its maps and links name that nothing else of it
// brings: the table of a map's input column, the table of a link's second
// column and the step whose correlation a map reads, each written before
// the relation that names it.
TEST_P(MapExport, StepBringsWhatItsMapsAndLinksName) {
  // The map reads AMOUNT of S.ORDERS and fills TOTAL(X) of S.TOTALS, the link joins LABEL of
  // S.TOTALS to F of S.FAR, and the map's correlation belongs to S2. None of these tables is tied
  // to the step directly, so they can reach the file only through the map and the link.
  auto other = makeStep(L"S2");
  auto elsewhere = makeCorrelation(*other, nullptr, L"C2");
  auto farDb = makeIR(L"FARDB", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto far = makeTable(*farDb, L"S", L"FAR");
  auto farColumn = makeColumn(*far, L"F", 1);
  auto map = makeMap(*step, L"M", 1, Map::AttributeMap, amount.get(), total.get());
  DIRId correlationId = elsewhere->getId();
  ZEL_ASSERT_OK(map->setCorrelationName(correlationId));
  auto link = makeLink(step.get(), nullptr, L"J", label.get(), farColumn.get());
  auto process = makeProcess(L"P");
  for (BusinessView* s : {step.get(), other.get()}) ZEL_ASSERT_OK(process->addBusinessView(s));
  ZEL_ASSERT_OK(connection()->commit());

  newRun();
  ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
  // With both arguments false a relation to something not yet in the file ends the run with 13290.
  // An export that finishes therefore also proves the order: each table and step came before the
  // relation that names it.
  run().list.checkRelations(false, false);
  ZEL_ASSERT_OK(thrown([&] { export_BV(run(), *reread<BusinessView>(*step), 0, ExportFlags{}); }));
  const auto blocks = written();
  // Multisets keep duplicates, so a table or step written twice fails the comparison. S.TOTALS is
  // the one to watch, being reached through the map and the link.
  std::multiset<std::string> tables, steps;
  for (const Block& b : blocks) {
    if (b.what == "TABLES") tables.insert(b.value("NAME"));
    if (b.what == "ZELSAVU") steps.insert(b.value("NAME"));
  }
  EXPECT_EQ(tables, (std::multiset<std::string>{"S.FAR", "S.ORDERS", "S.TOTALS"}));
  EXPECT_EQ(steps, (std::multiset<std::string>{"S'('1')'", "S2"}));
}

// Links join columns, so these tests reuse the step, tables and columns of the map tests.
class LinkExport : public MapExport {};

// One link belongs to the step and one to the star schema. The second is exported again with the
// step as owner: nothing is added then, not even a relation from the step.
TEST_P(LinkExport, LinksOfAStepAndOfAStarSchemaWrittenOnce) {
  auto star = makeStar(L"STAR");
  auto ofStep = makeLink(step.get(), nullptr, L"J(1)", amount.get(), total.get(), L"A(B)");
  auto ofStar = makeLink(nullptr, star.get(), L"K", label.get(), amount.get());
  const Euit_ParmList stepKey = nameKey(L"S'('1')'");
  const Euit_ParmList starKey = nameKey(L"STAR");
  export_AttributeLink(run(), *ofStep, stepKey, kStep);
  export_AttributeLink(run(), *ofStar, starKey, DIRBase::StarSchemaType);
  export_AttributeLink(run(), *ofStar, stepKey, kStep);  // a step reaches it too
  const auto blocks = written();

  // The blocks of one link in order. The empty entry keeps the place of the owner's relation, the
  // only one whose name depends on the owner; the loop fills it in. With eight entries and two
  // owners, 16 are expected.
  const Outline one = {"ZELATLNK", "", "ATLATTR1", "ZELATLNK>ATLATTR1 LINK", "ATLATTR1>COLUMN LINK",
                       "ATLATTR2", "ZELATLNK>ATLATTR2 LINK", "ATLATTR2>COLUMN LINK"};
  Outline expected;
  for (const char* owner : {"ZELSAVU", "STARSCHM"}) {
    for (const std::string& w : one)
      expected.push_back(w.empty() ? std::string(owner) + ">ZELATLNK CONTAIN" : w);
  }
  EXPECT_EQ(outline(blocks), expected);

  const Block* j = nth(blocks, "ZELATLNK");
  // The blocks of a link are tied together by this id, not by its name, so the tests compare it as
  // text.
  const std::string id = u8(ofStep->getId().toString());
  EXPECT_EQ(j->value("NAME"), "J'('1')'");
  EXPECT_EQ(j->value("ATLTYPE"), "0");
  EXPECT_EQ(j->value("ATLDIRID"), id);
  EXPECT_EQ(id.size(), 10u);
  EXPECT_EQ(j->value("ATLOPRX"), "=");
  EXPECT_EQ(j->value("ATLROWX"), "A'('B')'");
  // Both sides of this link are columns, and the block has no LITERAL1 line.
  EXPECT_FALSE(j->has("LITERAL1"));
  EXPECT_EQ(j->lines, (std::vector<std::string>{"    NAME(J'('1')')", "    ATLTYPE(0)",
                                                "    ATLDIRID(" + id + ")", "    ATLOPRX(=)",
                                                "    ATLROWX(A'('B')')"}));
  // The block for one side holds only the id of its link. Which column it stands for is said by
  // the relation to COLUMN.
  EXPECT_EQ(nth(blocks, "ATLATTR1")->lines, (std::vector<std::string>{"    ATLDIRID(" + id + ") "}));
  EXPECT_EQ(keyOf(*nth(blocks, "ATLATTR1>COLUMN LINK"), "SOURCEKEY"), "ATLDIRID(" + id + ") ");
  EXPECT_EQ(keyOf(*nth(blocks, "ATLATTR1>COLUMN LINK"), "TARGETKEY"),
            "DBNAME(SRC) OWNER(S) TABLES(ORDERS) COLUMNS(AMOUNT) ");
  EXPECT_EQ(keyOf(*nth(blocks, "ATLATTR2>COLUMN LINK"), "TARGETKEY"),
            "DBNAME(SRC) OWNER(S) TABLES(TOTALS) COLUMNS(TOTAL'('X')') ");
  EXPECT_EQ(keyOf(*nth(blocks, "STARSCHM>ZELATLNK CONTAIN"), "SOURCEKEY"), "NAME(STAR) ");
  // The second link was made from LABEL to AMOUNT, so its second side, at index 1, is the column
  // that was the first side of the other link.
  EXPECT_EQ(keyOf(*nth(blocks, "ATLATTR2>COLUMN LINK", 1), "TARGETKEY"),
            "DBNAME(SRC) OWNER(S) TABLES(ORDERS) COLUMNS(AMOUNT) ");
}

// The import links both columns of a link: one without either is reported
// with the link's name and the column it lacks, and nothing is written.
TEST_P(LinkExport, LinkWithoutAColumnIsReported) {
  // A link that lacks both columns is reported for column 1, so the first one is checked first.
  struct Case {
    const wchar_t* name;
    bool first, second;
    const wchar_t* lacks;
  } cases[] = {{L"NOFIRST", false, true, L"1"},
               {L"NOSECOND", true, false, L"2"},
               {L"NONE", false, false, L"1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.name));
    auto link = makeLink(step.get(), nullptr, c.name, c.first ? amount.get() : nullptr,
                         c.second ? total.get() : nullptr);
    const KXRC rc =
        thrown([&] { return export_AttributeLink(run(), *link, nameKey(L"S'('1')'"), kStep); });
    EXPECT_EQ(rc.code, 13142) << show(rc);
    EXPECT_EQ(rc.tokens[0], c.name);
    EXPECT_EQ(rc.tokens[1], c.lacks);
  }
  // Stands after the loop and so covers all three links.
  EXPECT_TRUE(written().empty());
}

class CorrelationExport : public MapExport {};

// One correlation with a table and one without. The one without leaves out the relation to TABLES
// and keeps the one to its step, so three blocks and two are expected; exporting the first again
// adds none.
TEST_P(CorrelationExport, WithAndWithoutTableWrittenOnce) {
  auto named = makeCorrelation(*step, source.get(), L"T(1)");
  auto loose = makeCorrelation(*step, nullptr, L"T2");
  const Euit_ParmList stepKey = nameKey(L"S'('1')'");
  export_Correlation(run(), *named, stepKey);
  export_Correlation(run(), *loose, stepKey);
  export_Correlation(run(), *named, stepKey);
  const auto blocks = written();
  EXPECT_EQ(outline(blocks), (Outline{"CORRELNM", "CORRELNM>TABLES CONTAIN",
                                      "CORRELNM>ZELSAVU CONTAIN", "CORRELNM",
                                      "CORRELNM>ZELSAVU CONTAIN"}));
  const std::string id = u8(named->getId().toString());
  EXPECT_EQ(blocks[0].value("NAME"), "T'('1')'");
  EXPECT_EQ(blocks[0].value("KEYID"), id);
  EXPECT_EQ(blocks[0].lines,
            (std::vector<std::string>{"    NAME(T'('1')')", "    KEYID(" + id + ")"}));
  // The correlation is the source in both of its relations, also in the one to its step. This is
  // the other way round from maps and links, where the owner is the source.
  EXPECT_EQ(keyOf(blocks[1], "SOURCEKEY"), "KEYID(" + id + ") ");
  EXPECT_EQ(keyOf(blocks[1], "TARGETKEY"), "DBNAME(SRC) OWNER(S) TABLES(ORDERS) ");
  EXPECT_EQ(keyOf(blocks[2], "TARGETKEY"), "NAME(S'('1')') ");
  // The first correlation takes the blocks 0 to 2, so the second starts at 3.
  EXPECT_EQ(blocks[3].value("NAME"), "T2");
}

// Builds on the plain base class, since each test here makes the tables it needs itself.
class StarSchemaExport : public StepPartsTest {};

// The tables of a star schema go in full even under /r and in a database
// that is no warehouse; then its block, its tables, its links.
TEST_P(StarSchemaExport, TablesBlockRelationsAndLinks) {
  // Three tables are used, and one of them, SHOPS, has no column and no link, so it can come into
  // the file only as a table of the star schema.
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto facts = makeTable(*ir, L"S", L"FACTS");
  auto days = makeTable(*ir, L"S", L"DAYS");
  auto shops = makeTable(*ir, L"S", L"SHOPS");
  auto day = makeColumn(*facts, L"DAY", 1);
  auto dayKey = makeColumn(*days, L"DAY", 1);
  // Made by hand because makeStar sets nothing but the name. The tables are added after create,
  // and the star schema is then read again so that the export starts from what is stored.
  StarSchema s;
  ASSERT_TRUE(s.setName(L"SALES(1)").ok());
  ASSERT_TRUE(s.setShortDescription(L"Sales").ok());
  ZEL_ASSERT_OK(s.setContact(L"Ann"));
  ZEL_ASSERT_OK(s.setHostDatabaseName(L"HOST(DB)"));
  ZEL_ASSERT_OK(s.create(1));
  for (DataResource* t : {facts.get(), days.get(), shops.get()}) ZEL_ASSERT_OK(s.addDataResource(t));
  auto star = reread<StarSchema>(s);
  auto link = makeLink(nullptr, star.get(), L"FD", day.get(), dayKey.get());

  ExportFlags flags;
  // 0 is the setting under /r. The tables must still be written with their columns.
  flags.nonWarehouseTables = 0;
  export_StarSchema(run(), *star, flags);
  export_StarSchema(run(), *star, flags);  // named twice: written once
  const auto blocks = written();

  // Counts show that the second export added nothing: three tables, the two DAY columns and one
  // star schema.
  EXPECT_EQ(countOf(blocks, "TABLES"), 3u);
  EXPECT_EQ(countOf(blocks, "COLUMN"), 2u);
  EXPECT_EQ(countOf(blocks, "STARSCHM"), 1u);
  // Only the last 12 entries are compared, because the blocks written for the tables before them
  // are not the subject of this test. The star schema's block has to follow its tables, and the
  // link has to follow both.
  const Outline tail = {"STARSCHM",
                        "STARSCHM>TABLES CONTAIN",
                        "STARSCHM>TABLES CONTAIN",
                        "STARSCHM>TABLES CONTAIN",
                        "ZELATLNK",
                        "STARSCHM>ZELATLNK CONTAIN",
                        "ATLATTR1",
                        "ZELATLNK>ATLATTR1 LINK",
                        "ATLATTR1>COLUMN LINK",
                        "ATLATTR2",
                        "ZELATLNK>ATLATTR2 LINK",
                        "ATLATTR2>COLUMN LINK"};
  const Outline all = outline(blocks);
  // Must hold before the next line, which steps back from the end by the length of the tail.
  ASSERT_GE(all.size(), tail.size());
  EXPECT_EQ(Outline(all.end() - static_cast<long>(tail.size()), all.end()), tail);
  const Block* block = nth(blocks, "STARSCHM");
  EXPECT_EQ(block->value("NAME"), "SALES'('1')'");
  EXPECT_EQ(block->value("SHRTDESC"), "Sales");
  EXPECT_EQ(block->value("CONTACT"), "Ann");
  EXPECT_EQ(block->value("HOSTDBNM"), "HOST'('DB')'");
  EXPECT_FALSE(block->has("LONGDESC"));
  EXPECT_EQ(block->lines, (std::vector<std::string>{"    NAME(SALES'('1')')", "    SHRTDESC(Sales)",
                                                    "    CONTACT(Ann)", "    HOSTDBNM(HOST'('DB')')"}));
  // Collected in a set, so the order of the three relations is left open. As the set must hold
  // three different keys, each table is named exactly once.
  std::set<std::string> tables;
  for (size_t i = 0; i < 3; ++i) {
    const Block* r = nth(blocks, "STARSCHM>TABLES CONTAIN", i);
    EXPECT_EQ(keyOf(*r, "SOURCEKEY"), "NAME(SALES'('1')') ");
    tables.insert(keyOf(*r, "TARGETKEY"));
  }
  EXPECT_EQ(tables, (std::set<std::string>{"DBNAME(SRC) OWNER(S) TABLES(FACTS) ",
                                           "DBNAME(SRC) OWNER(S) TABLES(DAYS) ",
                                           "DBNAME(SRC) OWNER(S) TABLES(SHOPS) "}));
}

// Without tables and links there are no relations either, and this is no error.
TEST_P(StarSchemaExport, EmptyStarSchemaWritesItsBlockOnly) {
  auto star = makeStar(L"EMPTY");
  export_StarSchema(run(), *star, ExportFlags{});
  EXPECT_EQ(outline(written()), (Outline{"STARSCHM"}));
}

// A test written with TEST_P runs only when its suite is instantiated, so a new fixture class in
// this file needs a line here as well.
ZEL_DB_TEST_SUITE(ScheduleExport);
ZEL_DB_TEST_SUITE(MapExport);
ZEL_DB_TEST_SUITE(LinkExport);
ZEL_DB_TEST_SUITE(CorrelationExport);
ZEL_DB_TEST_SUITE(StarSchemaExport);

}  // namespace
}  // namespace exptest
