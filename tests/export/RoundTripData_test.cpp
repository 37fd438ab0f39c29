// Round trips of what the export used to lose or change: a control database
// exported by ZEL2EXP2 and imported by ZEL2IMP2 into an empty one on each
// engine holds the same rows, ids and times aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "export/ExportFixture.h"
#include "export/RoundTripSupport.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tag/PropertyTable.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPSTAR.h"
#include "tag/GroupProperties.h"
#include "tag/ProgramProperties.h"
#include "tag/SourceProperties.h"
#include "tag/StepProperties.h"
#include "support/ColumnWidth.h"

namespace {

using zeltest::Engine;

class DataRoundTrip : public exptest::ProgramRunTest {
 protected:
  // Subject area SUBJ with process P, committed by the caller.
  void makeProcess() {
    ASSERT_TRUE(subject.setName(L"SUBJ").ok());
    ZEL_ASSERT_OK(subject.create(1));
    ASSERT_TRUE(process.setName(L"P").ok());
    ZEL_ASSERT_OK(process.create(1));
    ZEL_ASSERT_OK(subject.addProcess(&process));
  }

  // A step of P whose settings all travel (type and retries set).
  std::unique_ptr<BusinessView> makeStep(const KXSTRING& name) {
    auto step = std::make_unique<BusinessView>();
    EXPECT_TRUE(step->setName(name).ok());
    step->setBVType(2);
    step->setRetryInterval(5);
    step->setRetryCount(1);
    KXRC rc = step->create(1);
    EXPECT_TRUE(rc.ok()) << exptest::show(rc);
    rc = process.addBusinessView(step.get());
    EXPECT_TRUE(rc.ok()) << exptest::show(rc);
    return step;
  }

  // Exports what `list` names and imports it into an empty control
  // database of each engine: the rows agree with this test's database.
  // Imported twice into this database, its source, it changes no row there,
  // enciphered passwords included.
  void roundTrip(const std::string& list, const std::vector<std::string>& options) {
    const std::string folder = work("out");
    {
      std::ofstream out(folder + "/EXPORT.LST", std::ios::binary | std::ios::trunc);
      out << list;
    }
    std::string out;
    ASSERT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", options, out), 0) << out;
    const rttest::DbRows rows = rttest::readRows(*connection(), db().prefix());
    const rttest::DbRows withPasswords = rttest::readRows(*connection(), db().prefix(), true);
    ZEL_ASSERT_OK(connection()->commit());
    for (const char* run : {"source", "source-again"}) {
      const std::string logs = work(std::string("logs-") + run);
      ASSERT_EQ(rttest::importInto(db(), folder + "/EXPORT.tag", logs, out), 0)
          << out << tagtest::readFile(logs + "/EXPORT.log");
      EXPECT_EQ(rttest::rowDifference(withPasswords,
                                      rttest::readRows(*connection(), db().prefix(), true)),
                "")
          << run;
      ZEL_ASSERT_OK(connection()->commit());
    }
    const Engine other = engine() == Engine::SQLite ? Engine::PostgreSQL : Engine::SQLite;
    for (const Engine target : {engine(), other}) {
      const std::string to = zeltest::engineName(target);
      SCOPED_TRACE("into " + to);
      zeltest::ControlDatabase empty(target, "ZEL");
      empty.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
      const std::string logs = work("logs-" + to);
      ASSERT_EQ(rttest::importInto(empty, folder + "/EXPORT.tag", logs, out), 0)
          << out << tagtest::readFile(logs + "/EXPORT.log");
      EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(empty)), "");
    }
    ZEL_ASSERT_OK(connection()->commit());
  }

  Subject subject;
  Process process;
};

// Steps' schedules that agree in name, kind and start but not in the rest
// each come back as they were; so does one without an interval count (as
// the import stores a schedule given without SCHFTYPE).
TEST_P(DataRoundTrip, SchedulesAlikeInNameKindAndStart) {
  makeProcess();
  if (HasFatalFailure()) return;
  struct Case {
    const wchar_t* step;
    const wchar_t* description;
    KXINT interval;
    KXINT endYear;
  };
  const Case cases[] = {
      {L"S1", L"first", 1, 105}, {L"S2", L"second", 4, 110}, {L"S3", L"no count", 0, 0}};
  std::vector<std::unique_ptr<BusinessView>> steps;
  for (const Case& c : cases) {
    steps.push_back(makeStep(c.step));
    BVSchedule s;
    ASSERT_TRUE(s.setName(L"NIGHTLY").ok());
    ASSERT_TRUE(s.setShortDescription(c.description).ok());
    ZEL_ASSERT_OK(s.setSchedType(BVSchedule::daily));
    ZEL_ASSERT_OK(s.setYear(102));
    ZEL_ASSERT_OK(s.setMonthOfYear(5));
    ZEL_ASSERT_OK(s.setDayOfMonth(7));
    ZEL_ASSERT_OK(s.setHour(9));
    if (c.interval != 0) ZEL_ASSERT_OK(s.setFrequencyType(c.interval));
    ZEL_ASSERT_OK(s.setEndDateYear(c.endYear));
    ZEL_ASSERT_OK(steps.back()->createBVSchedule(&s));
  }
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip("<PROC>\nP\n", {"/s"});
}

// The steps a process starts after success alone, after failure alone and
// after either come back with the same links.
TEST_P(DataRoundTrip, CascadesOfAProcessByOutcome) {
  makeProcess();
  if (HasFatalFailure()) return;
  auto group = makeProgramGroup(L"GRP");
  auto notifier = makeProgram(L"NOTIFY", *group);
  ProgType notification;
  ZEL_ASSERT_OK(notification.retrieveProgramNum(6));
  ZEL_ASSERT_OK(notifier->setProgTypeObj(&notification));
  struct Case {
    const wchar_t* step;
    bool afterSuccess, afterFailure;
  };
  const Case cases[] = {
      {L"ON_SUCCESS", true, false}, {L"ON_FAILURE", false, true}, {L"ALWAYS", true, true}};
  for (const Case& c : cases) {
    auto step = makeStep(c.step);
    AggreFunc instance;
    ASSERT_TRUE(instance.setName(KXSTRING(c.step) + L"_NOTE").ok());
    ZEL_ASSERT_OK(step->createBVAggreFunc(&instance, notifier.get()));
    if (c.afterSuccess && c.afterFailure) {
      ZEL_ASSERT_OK(process.insertPostCascadeToBVUnconditional(step.get()));
    } else if (c.afterSuccess) {
      ZEL_ASSERT_OK(process.insertPostCascadeToBVSuccess(step.get()));
    } else {
      ZEL_ASSERT_OK(process.insertPostCascadeToBVFail(step.get()));
    }
  }
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip("<PROC>\nP\n<UDP>\nGRP\n", {});
}

// The column maps a step's target table gets when it has none: what they
// store comes back as stored, their flag words included.
TEST_P(DataRoundTrip, GeneratedColumnMaps) {
  makeProcess();
  if (HasFatalFailure()) return;
  auto warehouse = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto target = makeTable(*warehouse, L"S", L"T");
  makeColumn(*target, L"AMOUNT", 1);
  makeColumn(*target, L"NOTE", 2);
  ZEL_ASSERT_OK(process.addDataResource(target.get()));
  auto step = makeStep(L"LOAD");
  ZEL_ASSERT_OK(step->setTargetResource(target.get()));
  ZEL_ASSERT_OK(step->setTargetIR(warehouse.get()));
  ZEL_ASSERT_OK(step->createMapsTar(target.get()));
  ZEL_ASSERT_OK(connection()->commit());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"map") +
                     L" WHERE attr1Flags = 0 AND attr2Flags = 0"),
            2);
  roundTrip("<PROC>\nP\n", {});
}

// Names and texts that begin with blanks come back with them: a database
// ` DB1` is not taken for another `DB1` in its source, and a copy exports
// it again under the list's name.
TEST_P(DataRoundTrip, ValuesThatBeginWithBlanks) {
  auto db1 = makeIR(L" DB1", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  ASSERT_TRUE(db1->setShortDescription(L"  lead").ok());
  ASSERT_TRUE(db1->setContact(L" c").ok());
  ZEL_ASSERT_OK(db1->update());
  auto table = makeTable(*db1, L" S", L"  T");
  makeColumn(*table, L" C", 1);
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip("<IR>\n DB1\n", {});
}

// A process of another type than 1 comes back with its type, its subject
// area and its step.
TEST_P(DataRoundTrip, ProcessOfAnotherType) {
  makeProcess();
  if (HasFatalFailure()) return;
  ZEL_ASSERT_OK(process.setProcessType(2));
  ZEL_ASSERT_OK(process.update());
  makeStep(L"S1");
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip("<PROC>\nP\n", {});
}

// Under /r a table of a database that is no warehouse, which its process
// names before a warehouse table whose foreign key refers to it, is written
// in full before that first link: the file imports into an empty database
// and gives the same rows.
TEST_P(DataRoundTrip, TableAForeignKeyNeedsComesBeforeItsLinksUnderR) {
  makeProcess();
  if (HasFatalFailure()) return;
  auto source = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0);
  auto warehouse = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto named = makeTable(*source, L"S", L"T");
  auto id = makeColumn(*named, L"T_ID", 1);
  PrimaryKey primary;
  makePrimaryKey(*named, primary, L"PK_T", L"KM_T", *id);
  auto fact = makeTable(*warehouse, L"S", L"F");
  auto reference = makeColumn(*fact, L"F_T", 1);
  ASSERT_FALSE(HasFailure());
  ForeignKey foreign;
  ASSERT_TRUE(foreign.setName(L"FK_T").ok());
  ZEL_ASSERT_OK(fact->createForeignKey(&foreign, &primary));
  auto map = makeKeyMap(L"KM_FK", 1);
  ZEL_ASSERT_OK(foreign.insertKeyMap(map.get()));
  ZEL_ASSERT_OK(map->setPrimaryKeyAttribute(id.get()));
  ZEL_ASSERT_OK(map->setForeignKeyAttribute(reference.get()));
  ZEL_ASSERT_OK(process.addDataResource(named.get()));
  ZEL_ASSERT_OK(process.addDataResource(fact.get()));
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip("<PROC>\nP\n", {"/r"});
}

// A step whose databases are only those of its tables: the copy derives
// them as the source does, and nothing is added to either.
TEST_P(DataRoundTrip, StepDatabasesDerivedFromItsTables) {
  makeProcess();
  if (HasFatalFailure()) return;
  auto warehouse = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto source = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0);
  auto target = makeTable(*warehouse, L"S", L"TGT");
  auto input = makeTable(*source, L"S", L"IN");
  ZEL_ASSERT_OK(process.addDataResource(target.get()));
  ZEL_ASSERT_OK(process.addDataResource(input.get()));
  auto step = makeStep(L"S1");
  ZEL_ASSERT_OK(step->setTargetResource(target.get()));
  ZEL_ASSERT_OK(step->insertSourceResource(input.get()));
  ZEL_ASSERT_OK(step->update());  // its composite flag, as an import stores it
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip("<IR>\nWH\nSRC\n<PROC>\nP\n", {});
}

// A step that reads the table another step writes is that step's parent:
// under /b the export gives the link, which the import made already from
// the tables; the file imports into its source, twice, and into empty
// databases.
TEST_P(DataRoundTrip, StepReadingAnothersTargetUnderB) {
  makeProcess();
  if (HasFatalFailure()) return;
  auto warehouse = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto middle = makeTable(*warehouse, L"S", L"MID");
  makeColumn(*middle, L"M1", 1);
  auto last = makeTable(*warehouse, L"S", L"LAST");
  makeColumn(*last, L"L1", 1);
  ZEL_ASSERT_OK(process.addDataResource(middle.get()));
  ZEL_ASSERT_OK(process.addDataResource(last.get()));
  auto writer = makeStep(L"W");
  ZEL_ASSERT_OK(writer->setTargetResource(middle.get()));
  auto reader = makeStep(L"R");
  ZEL_ASSERT_OK(reader->setTargetResource(last.get()));
  ZEL_ASSERT_OK(reader->insertSourceResource(middle.get()));
  ZEL_ASSERT_OK(writer->createMapsTar(middle.get()));
  ZEL_ASSERT_OK(reader->createMapsTar(last.get()));
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip("<PROC>\nP\n", {"/b"});
}

// The values that try a number's column: -1, 0, the limits of what its row
// takes and one past them, those of 32 bits, and years about 1900 and before;
// each once (a map's number is its key).
std::vector<long long> limitValues(const tagprop::Range& range) {
  const std::set<long long> values = {-1, 0, range.low, range.high, range.low - 1LL,
                                      range.high + 1LL, INT32_MAX, INT32_MIN, 1899, 1900, 1901, -5};
  return {values.begin(), values.end()};
}

// `value` read through `row` into `object` as the import reads it; false
// where the import refuses it (with its message, which the property
// tables' own test checks).
template <class T>
bool readInto(const tagprop::Property<T>& row, T& object, long long value) {
  Euit_Parm parm{KXSTRING(row.keyword)};
  parm.setValue(kx::toWString(value));
  try {
    tagprop::apply<T>(row, object, parm, L"RoundTripData");
  } catch (const KXRC&) {
    return false;
  }
  return true;
}

// Every number of a step and of a step's schedule that the import takes,
// at the limits of its column, is stored, exported, and imported into an
// empty database of each engine as it was; none comes back cut, with
// another sign or in another century.
TEST_P(DataRoundTrip, NumbersAtTheLimitsOfTheirColumns) {
  makeProcess();
  if (HasFatalFailure()) return;
  std::vector<std::unique_ptr<BusinessView>> steps;
  size_t made = 0;
  for (const tagprop::Property<BusinessView>& row : tagprop::stepProperties()) {
    if (row.in != tagprop::In::Number || row.out != tagprop::Out::Number) continue;
    for (const long long v : limitValues(row.range)) {
      auto step = std::make_unique<BusinessView>();
      ASSERT_TRUE(step->setName(L"S" + kx::toWString(static_cast<long long>(++made))).ok());
      step->setBVType(2);
      step->setRetryInterval(5);
      step->setRetryCount(1);
      if (!readInto(row, *step, v) || !step->create(1).ok()) continue;
      ZEL_ASSERT_OK(process.addBusinessView(step.get()));
      // Stored as read: no round trip sees a value its first store cut.
      BusinessView stored;
      ZEL_ASSERT_OK(stored.retrieve(step->getName()));
      EXPECT_EQ(row.number(stored), row.number(*step)) << tagtest::narrow(row.keyword) << " " << v;
      steps.push_back(std::move(step));
    }
  }
  steps.push_back(makeStep(L"SCHEDULED"));
  size_t schedules = 0;
  for (const tagprop::Property<BVSchedule>& row : tagprop::scheduleProperties()) {
    if (row.in != tagprop::In::Number || row.out == tagprop::Out::None) continue;
    for (const long long v : limitValues(row.range)) {
      BVSchedule s;
      ASSERT_TRUE(s.setName(L"N" + kx::toWString(static_cast<long long>(++schedules))).ok());
      ZEL_ASSERT_OK(s.setSchedType(BVSchedule::daily));
      ZEL_ASSERT_OK(s.setYear(102));
      ZEL_ASSERT_OK(s.setMonthOfYear(5));
      ZEL_ASSERT_OK(s.setDayOfMonth(7));
      ZEL_ASSERT_OK(s.setHour(9));
      if (!readInto(row, s, v)) continue;
      ZEL_ASSERT_OK(steps.back()->createBVSchedule(&s));
      BVSchedule stored;
      DIRId id = s.getId();
      ZEL_ASSERT_OK(stored.retrieveId(id));
      EXPECT_EQ(row.number(stored), row.number(s)) << tagtest::narrow(row.keyword) << " " << v;
    }
  }
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip("<PROC>\nP\n", {"/s"});
}

// `text` read through `row` into `object` as the import reads it; false
// where the import refuses it.
template <class T>
bool readTextInto(const tagprop::Property<T>& row, T& object, const KXSTRING& text) {
  Euit_Parm parm{KXSTRING(row.keyword)};
  KXSTRING value = text;
  parm.setValue(quote_parens(value));
  try {
    tagprop::apply<T>(row, object, parm, L"RoundTripData");
  } catch (const KXRC&) {
    return false;
  }
  return true;
}

// The values that try a row of `rows`, each read into a new object of its
// own as the import reads it: for a number (not a code, which the property
// tables' own test tries), those of limitValues; for a text that lands in
// a column of fixed width (as an insert binds it, whatever the row says),
// as many characters of one to four bytes of UTF-8 as the column holds and
// one more. `store` makes and stores the object the
// value was read into; what the import takes its column must hold: a
// failure of the database (2011) fails the test.
template <class T, class O = T>
void eachLimit(const std::vector<tagprop::Property<T>>& rows, const KXSTRING& prefix,
               const std::common_type_t<std::function<void(O&, const KXSTRING&)>>& prepare,
               const std::common_type_t<std::function<KXRC(O&)>>& store, size_t& made) {
  const auto tryOne = [&](const tagprop::Property<T>& row, const std::function<bool(T&)>& read,
                          const std::string& what) {
    SCOPED_TRACE(what);
    auto object = std::make_unique<O>();
    prepare(*object, prefix + kx::toWString(static_cast<long long>(++made)));
    if (!read(*object)) return;
    KXRC rc = store(*object);
    EXPECT_NE(rc.code, 2011) << exptest::show(rc);
    if (!rc.ok()) return;
    // Stored as read: the round trip compares rows, and would not see a
    // value its first store cut.
    DIRId id = object->getId();
    std::unique_ptr<DIRBase> stored(DIRBase::retrieveIdBase(id, object->getObjectType(), rc));
    ASSERT_TRUE(rc.ok() && stored != nullptr) << exptest::show(rc);
    const O& back = static_cast<const O&>(*stored);
    if (row.number != nullptr) {
      EXPECT_EQ(row.number(back), row.number(*object));
    }
    if (row.text != nullptr) {
      EXPECT_EQ(kx::toUtf8(row.text(back)), kx::toUtf8(row.text(*object)));
    }
  };
  for (const tagprop::Property<T>& row : rows) {
    const std::string keyword = tagtest::narrow(row.keyword);
    if (row.in == tagprop::In::Number && row.out == tagprop::Out::Number && row.codes < 0 &&
        row.listed == nullptr) {
      for (const long long v : limitValues(row.range))
        tryOne(row, [&](T& o) { return readInto<T>(row, o, v); },
               keyword + " " + std::to_string(v));
    }
    const bool text = row.in == tagprop::In::Text || row.in == tagprop::In::TextIfSet;
    const bool written = row.out == tagprop::Out::Quoted || row.out == tagprop::Out::QuotedIfSet;
    if (!text || !written) continue;
    const KXSTRING probe = L"probe (1)";
    O probed;
    prepare(probed, prefix + L"0");
    if (!readTextInto<T>(row, probed, probe)) continue;
    size_t width = zeltest::columnWidthOf(probed, probe);
    // The name and short description every row has, as the schema
    // declares them.
    const std::wstring_view word(row.keyword);
    if (width == 0 && word == L"NAME" && probed.getName() == probe) width = 80;
    if (width == 0 && word == tagprop::kShortDescription && probed.getShortDescription() == probe)
      width = 254;
    if (width == 0) continue;
    for (const KXSTRING& unit : {KXSTRING(L"a"), KXSTRING(L"\u00e9"), KXSTRING(L"\u20ac"),
                                 KXSTRING(1, static_cast<wchar_t>(0x1D11E))}) {
      const size_t fits = width / kx::utf8Length(unit);
      for (const size_t count : {fits, fits + 1}) {
        KXSTRING value;
        for (size_t i = 0; i < count; ++i) value += unit;
        tryOne(row, [&](T& o) { return readTextInto<T>(row, o, value); },
               keyword + " " + kx::toUtf8(unit) + " x " + std::to_string(count));
      }
    }
  }
}

// Every number and sized text of every type the export writes (databases,
// tables, columns, keys and key maps, processes, subject areas, steps,
// schedules, column maps, attribute links, correlations, star schemas,
// security groups, agent sites, program groups, programs and parameters),
// at the limits of its column, read as the import reads it: what the import
// takes is stored as read, exported, and imported into an empty database of
// each engine as it was (rows compared); none is cut, changes sign or
// drifts. Cubes and users, which no export writes, are left out.
TEST_P(DataRoundTrip, ValuesAtTheLimitsOfTheirColumnsInEveryType) {
  makeProcess();
  if (HasFatalFailure()) return;
  size_t made = 0;
  std::string list = "<IR>\n";
  eachLimit<InformationResource>(
      tagprop::databaseProperties(), L"D",
      [](InformationResource& r, const KXSTRING& name) {
        (void)r.setName(name);
        (void)r.setDbName(name);
        (void)r.setDbType(IR_DBTYPE_RYX_FAMILY);
        (void)r.setSubdbType(IR_SDBTYPE_NT);
      },
      [&](InformationResource& r) {
        KXRC rc = r.create(1);
        if (rc.ok()) list += kx::toUtf8(r.getName()) + "\n";
        return rc;
      },
      made);
  auto warehouse = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  list += "WH\n";
  eachLimit<DataResource>(
      tagprop::tableProperties(), L"T",
      [](DataResource& t, const KXSTRING& name) {
        (void)t.setSchemaName(L"S");
        (void)t.setTableName(name);
      },
      [&](DataResource& t) { return warehouse->createDataResource(&t); }, made);
  auto table = makeTable(*warehouse, L"S", L"COLS");
  KXINT seq = 0;
  eachLimit<Attribute>(
      tagprop::columnProperties(), L"C",
      [&](Attribute& a, const KXSTRING& name) {
        (void)a.setName(name);
        (void)a.setNativeDataType(L"VARCHAR");
        a.setSeqNo(++seq);
      },
      [&](Attribute& a) { return table->createAttribute(&a, 0); }, made);
  std::string processes = "<PROC>\nP\n";
  eachLimit<Process>(
      tagprop::processProperties(), L"P",
      [](Process& p, const KXSTRING& name) { (void)p.setName(name); },
      [&](Process& p) {
        KXRC rc = p.create(1);
        if (rc.ok()) processes += kx::toUtf8(p.getName()) + "\n";
        return rc;
      },
      made);
  auto group = makeProgramGroup(L"GRP");
  eachLimit<ProgFunc>(
      tagprop::programProperties(), L"F",
      [](ProgFunc& f, const KXSTRING& name) {
        (void)f.setName(name);
        (void)f.setProgramName(L"prog");
      },
      [&](ProgFunc& f) {
        KXRC rc = f.create(1);
        ProgType type;
        if (rc.ok()) rc = type.retrieveProgramNum(1);
        if (rc.ok()) rc = f.setProgTypeObj(&type);
        if (rc.ok()) rc = f.setUDPGrouping(group.get());
        return rc;
      },
      made);
  // A program of its own for each parameter: two of one order number are
  // refused.
  std::vector<std::unique_ptr<ProgFunc>> owners;
  eachLimit<ProgParm>(
      tagprop::programParameterProperties(), L"Q",
      [&](ProgParm& p, const KXSTRING& name) {
        (void)p.setName(name);
        p.setOrderNo(1);
      },
      [&](ProgParm& p) {
        KXRC rc = p.create(1);
        owners.push_back(makeProgram(L"OWNER " + p.getName(), *group));
        if (rc.ok()) rc = owners.back()->insertProgParm(&p);
        return rc;
      },
      made);
  // A primary key on a table of its own, with one column and a key map.
  size_t keyed = 0;
  const auto keyedColumn = [&](const wchar_t* lead) {
    auto keyTable =
        makeTable(*warehouse, L"S", lead + kx::toWString(static_cast<long long>(++keyed)));
    return std::make_pair(std::move(keyTable), makeColumn(*keyTable, L"ID", 1));
  };
  const auto keyMapOf = [&](DIRBase& key, const std::function<KXRC(KeyMap&)>& link) {
    auto map = makeKeyMap(L"KM" + kx::toWString(static_cast<long long>(++keyed)), 1);
    KXRC rc = key.getObjectType() == DIRBase::PrimaryKeyType
                  ? static_cast<PrimaryKey&>(key).insertKeyMap(map.get())
                  : static_cast<ForeignKey&>(key).insertKeyMap(map.get());
    return rc.ok() ? link(*map) : rc;
  };
  eachLimit<DIRBase, PrimaryKey>(
      tagprop::keyProperties(), L"PK",
      [](PrimaryKey& k, const KXSTRING& name) { (void)k.setName(name); },
      [&](PrimaryKey& k) {
        auto keyed = keyedColumn(L"PK");
        auto& keyTable = std::get<0>(keyed);
        auto& id = std::get<1>(keyed);
        KXRC rc = keyTable->createPrimaryKey(&k);
        if (!rc.ok()) return rc;
        return keyMapOf(k, [&](KeyMap& m) { return m.setPrimaryKeyAttribute(id.get()); });
      },
      made);
  // A foreign key on a table of its own that refers to one primary key.
  auto referredTable = makeTable(*warehouse, L"S", L"REFERRED");
  auto referredId = makeColumn(*referredTable, L"ID", 1);
  PrimaryKey referred;
  auto referredMap = makePrimaryKey(*referredTable, referred, L"PK_REF", L"KM_REF", *referredId);
  eachLimit<DIRBase, ForeignKey>(
      tagprop::keyProperties(), L"FK",
      [](ForeignKey& k, const KXSTRING& name) { (void)k.setName(name); },
      [&](ForeignKey& k) {
        auto keyed = keyedColumn(L"FK");
        auto& keyTable = std::get<0>(keyed);
        auto& id = std::get<1>(keyed);
        KXRC rc = keyTable->createForeignKey(&k, &referred);
        if (!rc.ok()) return rc;
        return keyMapOf(k, [&](KeyMap& m) {
          KXRC linked = m.setPrimaryKeyAttribute(referredId.get());
          return linked.ok() ? m.setForeignKeyAttribute(id.get()) : linked;
        });
      },
      made);
  // A key map in a primary key of its own.
  std::vector<std::unique_ptr<PrimaryKey>> mapKeys;
  eachLimit<KeyMap>(
      tagprop::keyMapProperties(), L"KM",
      [](KeyMap& m, const KXSTRING& name) {
        (void)m.setName(name);
        m.setOrderNo(1);
      },
      [&](KeyMap& m) {
        auto [keyTable, id] = keyedColumn(L"KM");
        mapKeys.push_back(std::make_unique<PrimaryKey>());
        PrimaryKey& key = *mapKeys.back();
        KXRC rc = key.setName(L"PK" + kx::toWString(static_cast<long long>(keyed)));
        if (rc.ok()) rc = keyTable->createPrimaryKey(&key);
        if (rc.ok()) rc = m.create(1);
        if (rc.ok()) rc = key.insertKeyMap(&m);
        if (rc.ok()) rc = m.setPrimaryKeyAttribute(id.get());
        return rc;
      },
      made);
  // Column maps and attribute links of one step, each map filling a column
  // of its own.
  auto mapped = makeTable(*warehouse, L"S", L"MAPPED");
  ZEL_ASSERT_OK(process.addDataResource(mapped.get()));
  auto mapStep = makeStep(L"MAPS");
  ZEL_ASSERT_OK(mapStep->setTargetResource(mapped.get()));
  KXINT mappedColumns = 0;
  std::vector<std::unique_ptr<Attribute>> columns;
  const auto mappedColumn = [&] {
    ++mappedColumns;
    const KXSTRING name = L"C" + kx::toWString(static_cast<long long>(mappedColumns));
    columns.push_back(makeColumn(*mapped, name, mappedColumns));
    return columns.back().get();
  };
  KXINT mapNumber = 100000;
  eachLimit<Map>(
      tagprop::mapProperties(), L"M",
      [&](Map& m, const KXSTRING& name) {
        (void)m.setName(name);
        m.setTypeOfMap(Map::Literal);
        m.setSeqNo(++mapNumber);
        m.setExpression(L"1");
      },
      [&](Map& m) {
        Attribute* column = mappedColumn();
        KXRC rc = mapStep->createMap(&m);
        return rc.ok() ? m.setOutputAttribute(column) : rc;
      },
      made);
  eachLimit<AttributeLink>(
      tagprop::attributeLinkProperties(), L"L",
      [](AttributeLink& l, const KXSTRING& name) {
        (void)l.setName(name);
        l.setLinkType(AttributeLink::FreeExpression);
      },
      [&](AttributeLink& l) {
        Attribute* first = mappedColumn();
        Attribute* second = mappedColumn();
        KXRC rc = mapStep->createAttributeLink(&l);
        if (rc.ok()) rc = l.setAttribute1(first);
        return rc.ok() ? l.setAttribute2(second) : rc;
      },
      made);
  std::string schemas = "<SCHEMA>\n";
  eachLimit<StarSchema>(
      tagprop::starSchemaProperties(), L"STAR",
      [](StarSchema& st, const KXSTRING& name) { (void)st.setName(name); },
      [&](StarSchema& st) {
        KXRC rc = st.create(1);
        if (rc.ok()) schemas += kx::toUtf8(st.getName()) + "\n";
        return rc;
      },
      made);
  std::string groups = "<UDP>\nGRP\n";
  eachLimit<UDPGrouping>(
      tagprop::programGroupProperties(), L"G",
      [](UDPGrouping& g, const KXSTRING& name) { (void)g.setName(name); },
      [&](UDPGrouping& g) {
        KXRC rc = g.create(1);
        if (rc.ok()) groups += kx::toUtf8(g.getName()) + "\n";
        return rc;
      },
      made);
  eachLimit<DRCorrelation>(
      tagprop::correlationProperties(), L"K",
      [](DRCorrelation& c, const KXSTRING& name) { (void)c.setCorrelationName(name); },
      [&](DRCorrelation& c) {
        KXRC rc = c.create(1);
        if (rc.ok()) rc = c.setBusinessViewRel(mapStep.get());
        return rc.ok() ? c.setDataResourceRel(mapped.get()) : rc;
      },
      made);
  // Steps and their schedules, security groups and agent sites of the
  // process and warehouse; subject areas each with a process of its own.
  eachLimit<BusinessView>(
      tagprop::stepProperties(), L"S",
      [](BusinessView& step, const KXSTRING& name) {
        (void)step.setName(name);
        step.setBVType(2);
        step.setRetryInterval(5);
        step.setRetryCount(1);
      },
      [&](BusinessView& step) {
        KXRC rc = step.create(1);
        return rc.ok() ? process.addBusinessView(&step) : rc;
      },
      made);
  auto scheduled = makeStep(L"SCHEDULED");
  eachLimit<BVSchedule>(
      tagprop::scheduleProperties(), L"N",
      [](BVSchedule& sc, const KXSTRING& name) {
        (void)sc.setName(name);
        (void)sc.setSchedType(BVSchedule::daily);
        (void)sc.setYear(102);
        (void)sc.setMonthOfYear(5);
        (void)sc.setDayOfMonth(7);
        (void)sc.setHour(9);
      },
      [&](BVSchedule& sc) { return scheduled->createBVSchedule(&sc); }, made);
  eachLimit<SecurityGroup>(
      tagprop::securityGroupProperties(), L"SG",
      [](SecurityGroup& g, const KXSTRING& name) { (void)g.setName(name); },
      [&](SecurityGroup& g) {
        KXRC rc = g.create(1);
        return rc.ok() ? process.addSecurityGroup(&g) : rc;
      },
      made);
  eachLimit<AgentSite>(
      tagprop::agentSiteProperties(), L"AS",
      [](AgentSite& site, const KXSTRING& name) {
        (void)site.setName(name);
        site.siteOS = AgentSite::WindowsNT;
      },
      [&](AgentSite& site) {
        KXRC rc = site.create(1);
        return rc.ok() ? warehouse->addAgentSite(&site) : rc;
      },
      made);
  std::vector<std::unique_ptr<Process>> areaProcesses;
  eachLimit<Subject>(
      tagprop::subjectProperties(), L"A",
      [](Subject& area, const KXSTRING& name) { (void)area.setName(name); },
      [&](Subject& area) {
        KXRC rc = area.create(1);
        if (!rc.ok()) return rc;
        areaProcesses.push_back(std::make_unique<Process>());
        Process& own = *areaProcesses.back();
        rc = own.setName(L"OF " + area.getName());
        if (rc.ok()) rc = own.create(1);
        if (rc.ok()) rc = area.addProcess(&own);
        if (rc.ok()) processes += kx::toUtf8(own.getName()) + "\n";
        return rc;
      },
      made);
  if (HasFailure()) return;
  ZEL_ASSERT_OK(connection()->commit());
  roundTrip(list + processes + schemas + groups, {"/s"});
}

ZEL_DB_TEST_SUITE(DataRoundTrip);

}  // namespace
