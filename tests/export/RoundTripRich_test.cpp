// A control database of many kinds of object, exported by ZEL2EXP2 under
// several list files and switch sets and imported by ZEL2IMP2 into empty
// control databases of both engines: what comes back is what went out,
// ids and times aside, and less only what the switches leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <map>

#include "export/ExportFixture.h"
#include "export/RoundTripSupport.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "support/Sampled.h"
#include "import/ImportRunSupport.h"

namespace {

using zeltest::Engine;

using importtest::writeText;

bool has(const std::vector<std::string>& options, const std::string& prefix) {
  return std::any_of(options.begin(), options.end(), [&](const std::string& o) {
    return o.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), o.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  });
}

// Rows less what travels only under /s: the schedules, with every row
// that names one, the step's links to the groups it notifies, and the
// step's has-schedules flag wherever a step's row is shown.
rttest::DbRows lessSchedules(const rttest::DbRows& rows) {
  static const std::regex flag("schedulesflag=[^;]*;");
  rttest::DbRows out;
  for (const auto& [table, set] : rows) {
    if (table == "BVSchedule") continue;
    for (const std::string& row : set) {
      if (row.find("BVSchedule{") != std::string::npos ||
          row.find("relation_name=BV_NOTIFY_GROUPS;") != std::string::npos)
        continue;
      out[table].insert(std::regex_replace(row, flag, "schedulesflag=*;"));
    }
  }
  return out;
}

// The values of `column` in the rows of `table`, sorted, joined by ", ".
std::string valuesOf(const rttest::DbRows& rows, const std::string& table,
                     const std::string& column) {
  std::vector<std::string> values;
  const auto found = rows.find(table);
  if (found != rows.end()) {
    for (const std::string& row : found->second) {
      size_t at = row.find("{" + column + "=");
      if (at == std::string::npos) at = row.find(";" + column + "=");
      if (at == std::string::npos) continue;
      at += column.size() + 2;
      values.push_back(row.substr(at, row.find(';', at) - at));
    }
  }
  std::sort(values.begin(), values.end());
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "" : ", ") + v;
  return out;
}

// The objects a control database holds, by name: its databases, tables,
// keys, subject areas, processes, steps, star schemas and program groups,
// a line per kind that has any.
std::string held(const rttest::DbRows& rows) {
  const std::pair<const char*, const char*> kinds[] = {
      {"inforesource", "name"}, {"DataResource", "largetablename"}, {"Key", "name"},
      {"Subject", "name"},      {"Process", "name"},                {"BusinessView", "name"},
      {"StarSchema", "name"},   {"UDPGROUP", "name"}};
  std::string out;
  for (const auto& [table, column] : kinds) {
    const std::string values = valuesOf(rows, table, column);
    if (!values.empty()) out += std::string(table) + ": " + values + "\n";
  }
  return out;
}

// The rows of `part` that `whole` lacks.
std::string notWithin(const rttest::DbRows& part, const rttest::DbRows& whole) {
  std::string out;
  static const std::multiset<std::string> none;
  for (const auto& [table, rows] : part) {
    const auto& in = whole.count(table) != 0 ? whole.at(table) : none;
    std::vector<std::string> extra;
    std::set_difference(rows.begin(), rows.end(), in.begin(), in.end(),
                        std::back_inserter(extra));
    for (const std::string& r : extra) out += "not in the source: " + r + "\n";
  }
  return out;
}

// `unit` repeated, and cut, to the longest text of at most `bytes` bytes
// in UTF-8.
KXSTRING fill(const KXSTRING& unit, size_t bytes) {
  KXSTRING out;
  for (size_t i = 0;; ++i) {
    const KXSTRING longer = out + unit[i % unit.size()];
    if (kx::toUtf8(longer).size() > bytes) return out;
    out = longer;
  }
}

const char kFullList[] =
    "<IR>\nDA\nBase d'été (Ü)\nFILES\n"
    "<PROC>\nLoad (daily)\nChargé d'été\nP3 (Ü)\nLose (sans)\n"
    "<SCHEMA>\nSTAR1\nÉtoile (2)\n"
    "<UDP>\nGRP1\nOutils (l'atelier)\n";

class RichRoundTrip : public exptest::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    if (HasFatalFailure()) return;
    build();
  }

  static void describe(DIRBase& object, const KXSTRING& text) {
    object.longDescription.setValue(text);
  }

  std::unique_ptr<BusinessView> makeStep(const KXSTRING& name, Process& process) {
    auto step = std::make_unique<BusinessView>();
    EXPECT_TRUE(step->setName(name).ok());
    step->setBVType(2);
    step->setRetryInterval(3);
    step->setRetryCount(2);
    KXRC rc = step->create(1);
    EXPECT_TRUE(rc.ok()) << exptest::show(rc);
    rc = process.addBusinessView(step.get());
    EXPECT_TRUE(rc.ok()) << exptest::show(rc);
    return step;
  }

  // A schedule of `kind` starting 7 May 2002 at 9:00, with the fields its
  // kind takes.
  static void schedule(BVSchedule& s, const KXSTRING& name, BVSchedule::schedtype kind,
                       const KXSTRING& description, KXINT interval, KXINT endYear) {
    EXPECT_TRUE(s.setName(name).ok());
    EXPECT_TRUE(s.setShortDescription(description).ok());
    ZEL_EXPECT_OK(s.setSchedType(kind));
    ZEL_EXPECT_OK(s.setYear(102));
    ZEL_EXPECT_OK(s.setHour(9));
    ZEL_EXPECT_OK(s.setMinute(30));
    if (kind == BVSchedule::yearly) ZEL_EXPECT_OK(s.setMonthOfYear(5));
    if (kind == BVSchedule::yearly || kind == BVSchedule::monthly) ZEL_EXPECT_OK(s.setDayOfMonth(7));
    if (kind == BVSchedule::weekly) ZEL_EXPECT_OK(s.setDayOfWeek(3));
    if (interval != 0) ZEL_EXPECT_OK(s.setFrequencyType(interval));
    ZEL_EXPECT_OK(s.setEndDateYear(endYear));
  }

  // Three databases with keys across them: the warehouse DA (S.FACT,
  // S.DIM, S.TGT), the source "Base d'été (Ü)" ("S'Q"."KUNDEN (Ä)") on an
  // agent site, and the flat-file database FILES (IN.CSV) with a
  // 20,000-character description; FACT's foreign keys reach DIM and
  // KUNDEN, KUNDEN's reaches IN.CSV.
  // Subject area "Sujet (l'été)" with processes "Load (daily)" (steps
  // "A (1)", A2), "Chargé d'été" ("C'est (2)", D) and "P3 (Ü)" (E, F).
  // Step cascades and the processes' cascades cross the processes, after
  // success, after failure and after either; E is the child of "A (1)";
  // D has a program-managed and a hidden table; schedules of six kinds,
  // two of them alike in name, kind and start. Star schemas STAR1 and
  // "Étoile (2)"; program groups GRP1 and "Outils (l'atelier)" with
  // password parameters and instances on two steps. Every database,
  // process, star schema and program group has its own long description.
  void build() {
    auto da = makeIR(L"DA", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
    auto base = std::make_unique<InformationResource>();
    ASSERT_TRUE(base->setName(L"Base d'été (Ü)").ok());
    ASSERT_TRUE(base->setDbName(L"BASE(É)").ok());
    ASSERT_TRUE(base->setDbType(IR_DBTYPE_RYX_FAMILY).ok());
    ASSERT_TRUE(base->setSubdbType(IR_SDBTYPE_NT).ok());
    describe(*base, L"Die Quelle (l'origine) — Kunden.");
    // Names and short descriptions at their limits, in letters of two bytes.
    ASSERT_TRUE(base->setShortDescription(fill(L"Kurz (é) d'été; ", 254)).ok());
    // Its connect string holds a password, which the file leaves out.
    ZEL_ASSERT_OK(base->setUseODBCConnectString(1));
    ZEL_ASSERT_OK(base->setODBCConnectString(L"DSN=BASE;UID=kunde;PWD=s3cret (x);"));
    ZEL_ASSERT_OK(base->create(1));
    auto files = std::make_unique<InformationResource>();
    ASSERT_TRUE(files->setName(L"FILES").ok());
    ASSERT_TRUE(files->setDbName(L"FILESDB").ok());
    ASSERT_TRUE(files->setDbType(IR_DBTYPE_FLATFILE).ok());
    ASSERT_TRUE(files->setSubdbType(IR_SDBTYPE_FFLOCAL).ok());
    ASSERT_TRUE(files->setDefaultDelimiter(L";").ok());
    KXSTRING longText;
    while (longText.size() < 20000) longText += L"Fichiers (d'entrée) ä ";
    longText.resize(20000);
    describe(*files, longText);
    ZEL_ASSERT_OK(files->create(1));
    describe(*da, L"The warehouse's own (DA).");
    ZEL_ASSERT_OK(da->update());

    // Values that begin with blanks, and one stored empty.
    const auto newSite = [](const KXSTRING& name, const KXSTRING& module,
                            const KXSTRING& description) {
      auto s = std::make_unique<AgentSite>();
      EXPECT_TRUE(s->setName(name).ok());
      EXPECT_TRUE(s->setModuleName(module).ok());
      EXPECT_TRUE(s->setShortDescription(description).ok());
      s->sitePassword = L"sitesecret";
      KXRC rc = s->create(1);
      EXPECT_TRUE(rc.ok()) << exptest::show(rc);
      return s;
    };
    site = newSite(L"SITE (1)", L"  M (1)", L"  lead");
    ZEL_ASSERT_OK(base->addAgentSite(site.get()));
    auto bare = newSite(L"BARE", L"", L"");
    ZEL_ASSERT_OK(files->addAgentSite(bare.get()));
    auto readers = makeGroup(L"Lecteurs (l'équipe)");
    ZEL_ASSERT_OK(readers->addSourceIR(base.get()));

    auto fact = makeTable(*da, L"S", L"FACT");
    auto dim = makeTable(*da, L"S", L"DIM");
    auto tgt = makeTable(*da, L"S", L"TGT");
    tgt->makePersistent();  // a scheduled step keeps its editions
    // SQL whose line breaks carry meaning: a line comment ends at one.
    tgt->setAutoGenCreateStmt(0);
    tgt->createStmt.setValue(L"CREATE TABLE S.TGT ( -- the target\r\n  T1 VARCHAR(8)\n)");
    ZEL_ASSERT_OK(tgt->update(0));
    auto kunden = makeTable(*base, L"S'Q", L"KUNDEN (Ä)");
    auto csv = makeTable(*files, L"", L"IN.CSV");
    auto fId = makeColumn(*fact, L"F_ID", 1);
    auto fDim = makeColumn(*fact, L"F_DIM", 2);
    auto fKunde = makeColumn(*fact, L"F_KUNDE", 3);
    auto dId = makeColumn(*dim, L"D_ID", 1);
    auto size = makeColumn(*dim, L"Größe (m²)", 2);
    describe(*size, L"in m² (gemessen)");
    ZEL_ASSERT_OK(size->update());
    auto t1 = makeColumn(*tgt, L"T1", 1);
    auto kId = makeColumn(*kunden, L"K_ID", 1);
    auto kFile = makeColumn(*kunden, L"K_FILE", 2);
    makeColumn(*kunden, L"Name d'été", 3);
    auto cId = makeColumn(*csv, L"C_ID", 1);
    makeColumn(*csv, L"C2", 2);

    PrimaryKey pkFact, pkDim, pkKunde, pkCsv;
    makePrimaryKey(*fact, pkFact, L"PK_FACT", L"KM_FACT", *fId);
    makePrimaryKey(*dim, pkDim, L"PK_DIM", L"KM_DIM", *dId);
    makePrimaryKey(*kunden, pkKunde, L"PK (Kunde)", L"KM_KUNDE", *kId);
    makePrimaryKey(*csv, pkCsv, L"PK_CSV", L"KM_CSV", *cId);
    ASSERT_FALSE(HasFailure());
    const auto foreignKey = [&](DataResource& table, PrimaryKey& pk, const KXSTRING& name,
                                Attribute& to, Attribute& from) {
      ForeignKey fk;
      ASSERT_TRUE(fk.setName(name).ok());
      ZEL_ASSERT_OK(table.createForeignKey(&fk, &pk));
      auto km = makeKeyMap(name + L"_KM", 1);
      ZEL_ASSERT_OK(fk.insertKeyMap(km.get()));
      ZEL_ASSERT_OK(km->setPrimaryKeyAttribute(&to));
      ZEL_ASSERT_OK(km->setForeignKeyAttribute(&from));
    };
    foreignKey(*fact, pkDim, L"FK_DIM", *dId, *fDim);
    foreignKey(*fact, pkKunde, L"FK (d'Kunde)", *kId, *fKunde);
    foreignKey(*kunden, pkCsv, L"FK_CSV", *cId, *kFile);
    if (HasFatalFailure()) return;

    // Programs: GRP1's PROG1 runs on the site; both have a password.
    auto grp1 = makeProgramGroup(L"GRP1");
    describe(*grp1, L"Group one (first).");
    ZEL_ASSERT_OK(grp1->update());
    auto grp2 = makeProgramGroup(L"Outils (l'atelier)");
    describe(*grp2, L"Outils d'été (second).");
    ZEL_ASSERT_OK(grp2->update());
    auto prog1 = makeProgram(L"PROG1", *grp1);
    ZEL_ASSERT_OK(prog1->insertAgentSite(site.get()));
    makeParm(*prog1, L"P1", 1, L"-passwordfile=/etc/app.cfg -v", ProgParm::CHARACTER);
    makeParm(*prog1, L"P2", 2, L"42", ProgParm::NUMERIC);
    makeParm(*prog1, L"P3", 3, L"pw3secret", ProgParm::PASSWORD);
    makeParm(*prog1, L"P4", 4, L" DSN=SRC;UID=u;Pwd=geheim;LOGINPWD={a;b}", ProgParm::CHARACTER);
    auto prog2 = makeProgram(L"Prüfen (l'outil)", *grp2);
    makeParm(*prog2, L"Q1", 1, L"geheim", ProgParm::PASSWORD);
    makeParm(*prog2, L"Q2", 2, L"x (y)\nz", ProgParm::CHARACTER);

    Subject subject;
    ASSERT_TRUE(subject.setName(L"Sujet (l'été)").ok());
    describe(subject, L"Le sujet.");
    ZEL_ASSERT_OK(subject.create(1));
    auto ops = makeGroup(L"OPS");
    ZEL_ASSERT_OK(subject.addSecurityGroup(ops.get()));
    Process p1, p2, p3;
    const std::vector<std::pair<Process*, const wchar_t*>> processes = {
        {&p1, L"Load (daily)"}, {&p2, L"Chargé d'été"}, {&p3, L"P3 (Ü)"}};
    for (const auto& [p, name] : processes) {
      ASSERT_TRUE(p->setName(name).ok());
      ASSERT_TRUE(p->setContact(L"ops (night)").ok());
      describe(*p, KXSTRING(L"Process ") + name + L" (own).\nSecond line\r\nthird (3)");
      ZEL_ASSERT_OK(p->create(1));
      ZEL_ASSERT_OK(subject.addProcess(p));
    }
    ZEL_ASSERT_OK(p1.addSecurityGroup(ops.get()));
    auto watchers = makeGroup(fill(L"Überwachung (l'équipe) ", 80));
    ZEL_ASSERT_OK(p2.addSecurityGroup(watchers.get()));
    // A step's tables are its process's.
    for (DataResource* t : {tgt.get(), kunden.get(), fact.get()})
      ZEL_ASSERT_OK(p1.addDataResource(t));
    for (DataResource* t : {kunden.get(), dim.get(), csv.get()})
      ZEL_ASSERT_OK(p2.addDataResource(t));
    BVSchedule processSchedule;
    schedule(processSchedule, L"PSCHED", BVSchedule::selectDates, L"dates", 0, 0);
    ZEL_ASSERT_OK(p1.createBVSchedule(&processSchedule));

    // A table of Q4 alone, with a foreign key to a table of no process:
    // D's cascade to Q4's step G4 is the one way a list of processes brings
    // them (no process's cascade reaches Q4).
    auto extra = makeTable(*da, L"S", L"EXTRA");
    auto ref = makeTable(*da, L"S", L"REF");
    auto xRef = makeColumn(*extra, L"X_REF", 1);
    auto rId = makeColumn(*ref, L"R_ID", 1);
    PrimaryKey pkRef;
    makePrimaryKey(*ref, pkRef, L"PK_REF", L"KM_REF", *rId);
    foreignKey(*extra, pkRef, L"FK_REF", *rId, *xRef);
    if (HasFatalFailure()) return;
    Process q4;
    ASSERT_TRUE(q4.setName(L"Q4").ok());
    ZEL_ASSERT_OK(q4.create(1));
    ZEL_ASSERT_OK(q4.addDataResource(extra.get()));

    // A process of no subject area, with a step.
    Process loose;
    ASSERT_TRUE(loose.setName(L"Lose (sans)").ok());
    ZEL_ASSERT_OK(loose.create(1));
    makeStep(L"G (lose)", loose);

    auto a = makeStep(L"A (1)", p1);
    auto a2 = makeStep(L"A2", p1);
    auto c = makeStep(L"C'est (2)", p2);
    auto d = makeStep(L"D", p2);
    auto e = makeStep(L"E", p3);
    auto f = makeStep(L"F", p3);
    auto g4 = makeStep(L"G4", q4);
    if (HasFailure()) return;
    describe(*a, L"Step A (première).");
    a->fromPartOfSelect.setValue(L"");  // long texts stored empty
    ZEL_ASSERT_OK(a->update());
    c->selectStmt.setValue(L"SELECT a -- the a column\nFROM t\n  WHERE a > 1 -- (first)");
    c->fromPartOfSelect.setValue(L"t -- the only table\r\nJOIN u ON t.a = u.a");
    ZEL_ASSERT_OK(c->update());

    // A's tables and their databases, named as the step's own.
    ZEL_ASSERT_OK(a->setTargetResource(tgt.get()));
    ZEL_ASSERT_OK(a->insertSourceResource(kunden.get()));
    ZEL_ASSERT_OK(a->insertSourceResource(fact.get()));
    ZEL_ASSERT_OK(a->setSourceIR(base.get()));
    ZEL_ASSERT_OK(a->setTargetIR(da.get()));
    ZEL_ASSERT_OK(a->setAgentSite(site.get()));
    ZEL_ASSERT_OK(a->insertChildBV(e.get()));
    ZEL_ASSERT_OK(a->insertNotificationSecurityGroup(ops.get()));
    ZEL_ASSERT_OK(d->insertUDPManagedDR(dim.get()));
    ZEL_ASSERT_OK(d->setTargetIR(da.get()));
    ZEL_ASSERT_OK(d->insertHiddenDR(csv.get()));

    // Cascades of steps and of processes, across processes.
    ZEL_ASSERT_OK(a->insertPostCascadeToBV(c.get()));
    ZEL_ASSERT_OK(c->insertPostCascadeToBVFail(a.get()));
    ZEL_ASSERT_OK(a2->insertPostCascadeToBV(e.get()));
    ZEL_ASSERT_OK(a2->insertPostCascadeToBVFail(e.get()));
    ZEL_ASSERT_OK(d->insertPostCascadeToBV(g4.get()));
    // A process starts steps that notify (their program is of type 6),
    // each of another process.
    auto notifier = makeProgram(L"NOTIFY (mail)", *grp2);
    ProgType notification;
    ZEL_ASSERT_OK(notification.retrieveProgramNum(6));
    ZEL_ASSERT_OK(notifier->setProgTypeObj(&notification));
    struct Started {
      Process& by;
      Process& of;
      const wchar_t* step;
      bool afterSuccess, afterFailure;
    };
    const Started started[] = {
        {p1, p2, L"NOTE (ok)", true, false},
        {p2, p3, L"NOTE d'échec", false, true},
        {p3, p1, L"NOTE_ALL", true, true},
    };
    for (const Started& s : started) {
      auto step = makeStep(s.step, s.of);
      AggreFunc instance;
      ASSERT_TRUE(instance.setName(KXSTRING(s.step) + L" INST").ok());
      ZEL_ASSERT_OK(step->createBVAggreFunc(&instance, notifier.get()));
      if (s.afterSuccess && s.afterFailure) {
        ZEL_ASSERT_OK(s.by.insertPostCascadeToBVUnconditional(step.get()));
      } else if (s.afterSuccess) {
        ZEL_ASSERT_OK(s.by.insertPostCascadeToBVSuccess(step.get()));
      } else {
        ZEL_ASSERT_OK(s.by.insertPostCascadeToBVFail(step.get()));
      }
    }

    struct Sched {
      BusinessView* step;
      const wchar_t* name;
      BVSchedule::schedtype kind;
      const wchar_t* description;
      KXINT interval, endYear;
    };
    const Sched schedules[] = {
        {a.get(), L"EVERY (hour)", BVSchedule::hourly, L"hourly", 2, 103},
        {a2.get(), L"ANNUAL", BVSchedule::yearly, L"l'année", 1, 120},
        {c.get(), L"NIGHTLY", BVSchedule::daily, L"first", 1, 105},
        {d.get(), L"NIGHTLY", BVSchedule::daily, L"second", 4, 110},
        {e.get(), L"WEEKLY", BVSchedule::weekly, L"Mittwoch", 1, 0},
        {f.get(), L"MONTHLY", BVSchedule::monthly, L"le 7", 0, 0},
    };
    for (const Sched& s : schedules) {
      BVSchedule row;
      schedule(row, s.name, s.kind, s.description, s.interval, s.endYear);
      ZEL_ASSERT_OK(s.step->createBVSchedule(&row));
    }

    DRCorrelation correlation;
    ASSERT_TRUE(correlation.setCorrelationName(L"K").ok());
    ZEL_ASSERT_OK(correlation.create(1));
    ZEL_ASSERT_OK(correlation.setBusinessViewRel(a.get()));
    ZEL_ASSERT_OK(correlation.setDataResourceRel(kunden.get()));
    Map map;
    ASSERT_TRUE(map.setName(L"M (K)").ok());
    map.setTypeOfMap(Map::AttributeMap);
    ZEL_ASSERT_OK(map.setIAttrCRELName(L"K"));
    map.setExpression(L"");
    ZEL_ASSERT_OK(a->createMap(&map));
    ZEL_ASSERT_OK(map.setInputAttribute(kId.get()));
    ZEL_ASSERT_OK(map.setOutputAttribute(t1.get()));
    AttributeLink link;
    ASSERT_TRUE(link.setName(L"L'lien").ok());
    link.setLinkType(AttributeLink::FreeExpression);
    link.setLiteral2(L"");
    ZEL_ASSERT_OK(a->createAttributeLink(&link));
    ZEL_ASSERT_OK(link.setAttribute1(fId.get()));
    ZEL_ASSERT_OK(link.setAttribute2(t1.get()));
    AggreFunc instanceA, instanceC;
    ASSERT_TRUE(instanceA.setName(L"A_INST").ok());
    ZEL_ASSERT_OK(a->createBVAggreFunc(&instanceA, prog1.get()));
    ASSERT_TRUE(instanceC.setName(L"C_INST (x)").ok());
    ZEL_ASSERT_OK(c->createBVAggreFunc(&instanceC, prog2.get()));

    StarSchema star1, star2;
    ASSERT_TRUE(star1.setName(L"STAR1").ok());
    describe(star1, L"Star one.");
    ZEL_ASSERT_OK(star1.create(1));
    ZEL_ASSERT_OK(star1.addDataResource(fact.get()));
    ZEL_ASSERT_OK(star1.addDataResource(dim.get()));
    AttributeLink starLink;
    ASSERT_TRUE(starLink.setName(L"SLNK").ok());
    starLink.setLinkType(AttributeLink::FreeExpression);
    ZEL_ASSERT_OK(starLink.create(1));
    ZEL_ASSERT_OK(star1.addAttributeLink(&starLink));
    ZEL_ASSERT_OK(starLink.setAttribute1(fDim.get()));
    ZEL_ASSERT_OK(starLink.setAttribute2(dId.get()));
    ASSERT_TRUE(star2.setName(L"Étoile (2)").ok());
    describe(star2, L"L'étoile deux.");
    ZEL_ASSERT_OK(star2.create(1));
    ZEL_ASSERT_OK(star2.addDataResource(kunden.get()));
    ZEL_ASSERT_OK(star2.addDataResource(fact.get()));
    AttributeLink across;  // columns of two databases
    ASSERT_TRUE(across.setName(L"Lien (d'Kunde)").ok());
    across.setLinkType(AttributeLink::FreeExpression);
    ZEL_ASSERT_OK(across.create(1));
    ZEL_ASSERT_OK(star2.addAttributeLink(&across));
    ZEL_ASSERT_OK(across.setAttribute1(fKunde.get()));
    ZEL_ASSERT_OK(across.setAttribute2(kId.get()));
    ZEL_ASSERT_OK(connection()->commit());
    rows = rttest::readRows(*connection(), db().prefix());
    sourceRows = rttest::readRows(*connection(), db().prefix(), true);
    ZEL_ASSERT_OK(connection()->commit());
  }

  // Exports `list` under `options` into a folder of its own; the tag file.
  std::string exportList(const std::string& folder, const std::string& list,
                         const std::vector<std::string>& options) {
    writeText(work(folder) + "/EXPORT.LST", list);
    std::string out;
    EXPECT_EQ(rttest::exportFrom(db(), work(folder) + "/EXPORT.LST", options, out), 0) << out;
    return work(folder) + "/EXPORT.tag";
  }

  // Imports `tag` into `into` twice: both runs succeed.
  void importTwice(const zeltest::ControlDatabase& into, const std::string& tag,
                   const std::string& logs) {
    into.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    for (const char* run : {"", "-again"}) {
      std::string out;
      ASSERT_EQ(rttest::importInto(into, tag, work(logs + run), out), 0)
          << run << out << tagtest::readFile(work(logs + run) + "/EXPORT.log");
    }
  }

  // Imports `tag` twice into the database it was exported from: every row
  // there stays as it was, its enciphered passwords included.
  void importIntoSource(const std::string& tag, const std::string& logs) {
    for (const char* run : {"", "-again"}) {
      std::string out;
      ASSERT_EQ(rttest::importInto(db(), tag, work(logs + run), out), 0)
          << run << out << tagtest::readFile(work(logs + run) + "/EXPORT.log");
      EXPECT_EQ(rttest::rowDifference(sourceRows,
                                      rttest::readRows(*connection(), db().prefix(), true)),
                "")
          << "imported into its source" << run;
      ZEL_ASSERT_OK(connection()->commit());
    }
  }

  // Imports `tag` twice into `copy`, the database it was exported from:
  // every row there stays as it was, and keeps its id unless it is one of
  // the parts an object's tagset replaces (they are stored anew).
  void importIntoCopy(const zeltest::ControlDatabase& copy, const std::string& tag,
                      const std::string& logs) {
    const rttest::DbRows before = rttest::rowsOf(copy, true);
    const auto idsBefore = rttest::idsOf(copy);
    for (const char* run : {"", "-again"}) {
      std::string out;
      ASSERT_EQ(rttest::importInto(copy, tag, work(logs + run), out), 0)
          << run << out << tagtest::readFile(work(logs + run) + "/EXPORT.log");
      EXPECT_EQ(rttest::rowDifference(before, rttest::rowsOf(copy, true)), "")
          << "imported into the copy it came from" << run;
    }
    const auto idsAfter = rttest::idsOf(copy);
    static const std::set<std::string> replaced = {
        "ProgParm", "map", "attributelink", "BVAlias", "Correlation", "ProgFunc2", "BVSchedule"};
    for (const auto& [table, ids] : idsBefore) {
      if (replaced.count(table) != 0) continue;
      EXPECT_EQ(ids, idsAfter.count(table) != 0 ? idsAfter.at(table) : std::set<std::string>())
          << table << " rows under new ids";
    }
  }

  Engine otherEngine() const {
    return engine() == Engine::SQLite ? Engine::PostgreSQL : Engine::SQLite;
  }

  std::unique_ptr<AgentSite> site;
  rttest::DbRows rows;        // of the source, once built
  rttest::DbRows sourceRows;  // the same with the stored passwords
};

// The whole database under each set of switches. Each tag file, imported
// twice into an empty database on either engine, gives the source's rows
// (less the schedules without /s); exported from there and imported back
// twice on this engine it gives them again; and imported twice into its own
// source it changes nothing, passwords included.
TEST_P(RichRoundTrip, WholeDatabaseUnderEachSwitchSet) {
  if (HasFatalFailure()) return;
  const std::vector<std::vector<std::string>> cases = {
      {}, {"/s"}, {"/s", "/r"}, {"/s", "/b"}, {"/r", "/b"}, {"/SCHEDULES", "/R", "/B"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!zeltest::sampled(i)) continue;
    const std::vector<std::string>& options = cases[i];
    std::string name = "case" + std::to_string(i);
    for (const std::string& o : options) name += " " + o;
    SCOPED_TRACE(name);
    const std::string tag = exportList("first" + std::to_string(i), kFullList, options);
    if (HasFailure()) return;
    const bool schedules = has(options, "/s");
    const rttest::DbRows expected = schedules ? rows : lessSchedules(rows);
    const auto comparable = [&](const rttest::DbRows& r) {
      return schedules ? r : lessSchedules(r);
    };

    importIntoSource(tag, "logs-source" + std::to_string(i));
    if (HasFatalFailure()) return;
    std::string out;

    for (const Engine target : {engine(), otherEngine()}) {
      const std::string to = zeltest::engineName(target) + std::to_string(i);
      SCOPED_TRACE("into " + to);
      zeltest::ControlDatabase copy(target, "ZEL");
      importTwice(copy, tag, "logs-" + to);
      if (HasFatalFailure()) return;
      EXPECT_EQ(rttest::rowDifference(expected, comparable(rttest::rowsOf(copy))), "");

      const std::string second = work("second-" + to);
      writeText(second + "/EXPORT.LST", kFullList);
      ASSERT_EQ(rttest::exportFrom(copy, second + "/EXPORT.LST", options, out), 0) << out;
      EXPECT_EQ(rttest::orderedTag(tagtest::readFile(tag)),
                rttest::orderedTag(tagtest::readFile(second + "/EXPORT.tag")));
      importIntoCopy(copy, second + "/EXPORT.tag", "logs-copy-" + to);
      if (HasFatalFailure()) return;
      zeltest::ControlDatabase back(engine(), "ZEL");
      importTwice(back, second + "/EXPORT.tag", "logs-back-" + to);
      if (HasFatalFailure()) return;
      EXPECT_EQ(rttest::rowDifference(expected, comparable(rttest::rowsOf(back))), "")
          << "back from " << to;
    }
  }
}

// Lists naming a part of the database, written in the ways a list may be
// written. Each tag file imports twice into its own source, changing
// nothing, and twice into an empty database on either engine; every row
// there is one of the source's, the objects there are those the list
// names and the ones they bring (keys, cascades, the tables a foreign key
// refers to), and the same list exported from there writes the same tag
// file.
TEST_P(RichRoundTrip, PartsOfTheDatabaseByList) {
  if (HasFatalFailure()) return;
  struct Case {
    const char* list;
    std::vector<std::string> options;
    std::string held;
  };
  const std::string databases = "inforesource: Base d'été (Ü), DA, FILES\n";
  const std::string everyTable =
      "DataResource: DIM, EXTRA, FACT, IN.CSV, KUNDEN (Ä), REF, TGT\n"
      "Key: FK (d'Kunde), FK_CSV, FK_DIM, FK_REF, PK (Kunde), PK_CSV, PK_DIM, PK_FACT, PK_REF\n";
  const std::string processes =
      "Subject: Sujet (l'été)\n"
      "Process: Chargé d'été, Load (daily), P3 (Ü), Q4\n"
      "BusinessView: A (1), A2, C'est (2), D, E, F, G4, NOTE (ok), NOTE d'échec, NOTE_ALL\n";
  const std::string groups = "UDPGROUP: GRP1, Outils (l'atelier)\n";
  // Every case but the first brings the processes through their cascades,
  // and with D's the EXTRA of Q4, its foreign key and REF, which it refers
  // to.
  const std::vector<Case> cases = {
      {"<IR>\nDA\nBase d'été (Ü)\nFILES\n", {}, databases + everyTable},
      {"<ir>\r\nFILES\r\n<Proc>\r\nChargé d'été\r\n", {"/s"},
       databases + everyTable + processes + groups},
      {"<PROC>\nLoad (daily)\n", {"/s", "/b"}, databases + everyTable + processes + groups},
      {"<SCHEMA>\nÉtoile (2)\nSTAR1\n<UDP>\nOutils (l'atelier)\n", {},
       databases +
           "DataResource: DIM, FACT, IN.CSV, KUNDEN (Ä)\n"
           "Key: FK (d'Kunde), FK_CSV, FK_DIM, PK (Kunde), PK_CSV, PK_DIM, PK_FACT\n"
           "StarSchema: STAR1, Étoile (2)\nUDPGROUP: Outils (l'atelier)\n"},
      {"\xEF\xBB\xBF<UDP>\nGRP1\nGRP1\n<BV>\nA (1)\n<PROC>\nP3 (Ü)\n", {"/s"},
       databases + everyTable + processes + groups},
      // Under /r a table of a database that is no warehouse is only named:
      // its database comes first (P3's cascade brings the other processes).
      {"Load (daily)\n<IR>\nBase d'été (Ü)\nFILES\n<PROC>\nP3 (Ü)\n<SCHEMA>\nSTAR1\n", {"/r"},
       databases + everyTable + processes + "StarSchema: STAR1\n" + groups},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("list " + std::to_string(i) + ": " + c.list);
    const std::string tag = exportList("part" + std::to_string(i), c.list, c.options);
    if (HasFailure()) return;
    importIntoSource(tag, "logs-source" + std::to_string(i));
    if (HasFatalFailure()) return;
    const bool schedules = has(c.options, "/s");
    const auto comparable = [&](const rttest::DbRows& r) {
      return schedules ? r : lessSchedules(r);
    };
    for (const Engine target : {engine(), otherEngine()}) {
      const std::string to = zeltest::engineName(target) + std::to_string(i);
      SCOPED_TRACE("into " + to);
      zeltest::ControlDatabase copy(target, "ZEL");
      importTwice(copy, tag, "logs-" + to);
      if (HasFatalFailure()) return;
      EXPECT_EQ(notWithin(comparable(rttest::rowsOf(copy)), comparable(rows)), "");
      EXPECT_EQ(held(rttest::rowsOf(copy)), c.held);
      const std::string second = work("second-" + to);
      writeText(second + "/EXPORT.LST", c.list);
      std::string out;
      ASSERT_EQ(rttest::exportFrom(copy, second + "/EXPORT.LST", c.options, out), 0) << out;
      EXPECT_EQ(rttest::orderedTag(tagtest::readFile(tag)),
                rttest::orderedTag(tagtest::readFile(second + "/EXPORT.tag")));
      importIntoCopy(copy, second + "/EXPORT.tag", "logs-copy-" + to);
      if (HasFatalFailure()) return;
    }
  }
}

// The same rows give the same tag file, whatever order they were stored
// in and on either engine: the source, and copies on both engines filled
// from the export of a list in another order, each exported with the same
// list.
TEST_P(RichRoundTrip, SameRowsGiveTheSameFile) {
  if (HasFatalFailure()) return;
  const char reversed[] =
      "<UDP>\nOutils (l'atelier)\nGRP1\n<SCHEMA>\nÉtoile (2)\nSTAR1\n"
      "<PROC>\nLose (sans)\nP3 (Ü)\nChargé d'été\nLoad (daily)\n<IR>\nFILES\nBase d'été (Ü)\nDA\n";
  const std::string tag = exportList("reversed", reversed, {"/s"});
  if (HasFailure()) return;
  const std::string fromSource = exportList("source", kFullList, {"/s"});
  for (const Engine target : {engine(), otherEngine()}) {
    const std::string to = zeltest::engineName(target);
    SCOPED_TRACE("copy on " + to);
    zeltest::ControlDatabase copy(target, "ZEL");
    importTwice(copy, tag, "logs-reversed-" + to);
    if (HasFatalFailure()) return;
    const std::string fromCopy = work("copy-" + to) + "/EXPORT.LST";
    writeText(fromCopy, kFullList);
    std::string out;
    ASSERT_EQ(rttest::exportFrom(copy, fromCopy, {"/s"}, out), 0) << out;
    EXPECT_EQ(rttest::orderedTag(tagtest::readFile(fromSource)),
              rttest::orderedTag(tagtest::readFile(work("copy-" + to) + "/EXPORT.tag")));
  }
}

// A hand-written file that gives a step, a program and a star schema stored
// before with a new description only: their tagsets replace the parts the
// file does not give again (the rule an export relies on), and the run
// says so for each object, naming what went, and still succeeds.
TEST_P(RichRoundTrip, ReplacedPartsNotGivenAgainAreTold) {
  if (HasFatalFailure()) return;
  const std::string tag = work("hand") + "/HAND.tag";
  std::string text = ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n";
  for (const char* object : {"ZELSAVU)\n:INSTANCE.\n    NAME(A '('1')')",
                             "ZELPROGF)\n:INSTANCE.\n    NAME(PROG1)",
                             "STARSCHM)\n:INSTANCE.\n    NAME(STAR1)",
                             "ZELSAVU)\n:INSTANCE.\n    NAME(G '('lose')')"})
    text += std::string(":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(") + object +
            "\n    SHRTDESC(new)\n";
  writeText(tag, text + ":COMMIT.CHKPID(10)\n");
  std::string out;
  ASSERT_EQ(rttest::importInto(db(), tag, work("hand-logs"), out, "", true), 0) << out;
  EXPECT_NE(out.find("3 warning(s)"), std::string::npos) << out;
  const std::string log = tagtest::readFile(work("hand-logs") + "/HAND.log");
  for (const char* said :
       {"The tag file defines the ZELSAVU object NAME(A '('1')') again without parts that it held, "
        "which are removed: 1 BVOUTTBL, 2 BVINPTBL, 1 BVPARENT, 1 BVPOSTBV, "
        "1 ZELBVMAP, 1 ZELATLNK, 1 ZELAGGRF, 1 CORRELNM.",
        "The tag file defines the ZELPROGF object NAME(PROG1) again without parts that it held, "
        "which are removed: 4 ZELPARM.",
        "The tag file defines the STARSCHM object NAME(STAR1) again without parts that it held, "
        "which are removed: 1 ZELATLNK."})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  // A step that held none of those parts is no warning.
  EXPECT_EQ(log.find("G (lose)"), std::string::npos) << log;
}

// Damage as other tools leave it, one relation kind at a time: a row of the
// kind naming a partner id that no row holds, at either end; the row of the
// partner that the kind's first row names deleted (the other end's when that
// one is a database, process, star schema or program group, which the list
// names, or when the first end's object is a part that no export reaches
// without it: a step's map or link, a key's map, a program's instance),
// and the remaining partner's nullable columns NULL. The whole warehouse
// exports, telling 13114 for the row that names the id no row holds; the
// file imports into its damaged source and into an empty database on both
// engines without a warning. Every table is put back as it was after each
// kind.
TEST_P(RichRoundTrip, DamageOtherToolsLeaveIsPassedOver) {
  if (HasFatalFailure()) return;
  const std::string prefix = db().prefix();
  const auto w = [](const std::string& s) { return kx::fromUtf8(s); };
  const std::vector<std::string> tables = rttest::schemaTables();
  std::map<std::string, std::set<std::string>> idsIn;  // table, its ids
  for (const std::string& t : tables) {
    if (t == "ZELSTRINGS" || t == "BINARYDATA") continue;
    for (const rttest::RawRow& r : rttest::readTable(*connection(), prefix, t))
      if (!r.id.empty()) idsIn[t].insert(r.id);
  }
  // The table of one end's id: ids are unique within a table only.
  const auto tableOf = [&](const std::string& relation, bool source, const std::string& id) {
    for (const std::string& t : rttest::relationTables(relation, source))
      if (idsIn[t].count(id) != 0) return t;
    return std::string();
  };
  // Each relation kind's first row: relation_name, source_zelid, target_zelid.
  std::map<std::string, std::pair<std::string, std::string>> kinds;
  for (const rttest::RawRow& r : rttest::readTable(*connection(), prefix, "RELATIONSHIP")) {
    const std::pair<std::string, std::string> ends(r.values.at(1).second, r.values.at(2).second);
    auto at = kinds.find(r.values.at(0).second);
    if (at == kinds.end() || ends < at->second) kinds[r.values.at(0).second] = ends;
  }
  const auto saved = [&](const std::string& t) { return table(w("SAVED_" + t)); };
  for (const std::string& t : tables)
    ZEL_ASSERT_OK(exec(L"CREATE TABLE " + saved(t) + L" AS SELECT * FROM " + table(w(t))));
  ZEL_ASSERT_OK(connection()->commit());

  const std::set<std::string> named = {"inforesource", "Process", "StarSchema", "UDPGROUP"};
  const std::string gone = "0999999999";
  size_t caseNo = 0, kindNo = 0;
  for (const auto& [relation, ends] : kinds) {
    if (!zeltest::sampled(kindNo++)) continue;
    SCOPED_TRACE(relation);
    const std::string& source = ends.first;
    const std::string& target = ends.second;
    const std::string sourceTable = tableOf(relation, true, source);
    const std::string targetTable = tableOf(relation, false, target);
    ASSERT_FALSE(sourceTable.empty() || targetTable.empty()) << source << " " << target;
    // Without these the source is reached by no export, nor its rows read.
    static const std::set<std::string> partOfTarget = {
        "BV_TO_AttLink_Rel", "BV_TO_Map", "KeyMap_TO_ForeignKey", "KeyMap_TO_PrimaryKey",
        "UDP_TO_AggreFuncs"};
    const bool targetGoes = named.count(targetTable) == 0 && partOfTarget.count(relation) == 0;
    const std::string& deletedTable = targetGoes ? targetTable : sourceTable;
    const std::string& nulledTable = targetGoes ? sourceTable : targetTable;
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                       L" (relation_name, source_zelid, target_zelid) VALUES ('" + w(relation) +
                       L"', '" + w(source) + L"', '" + w(gone) + L"'), ('" + w(relation) +
                       L"', '" + w(gone) + L"', '" + w(target) + L"')"));
    if (named.count(deletedTable) == 0)
      ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(w(deletedTable)) + L" WHERE zelid = '" +
                         w(targetGoes ? target : source) + L"'"));
    KXSTRING nulls;
    for (const rttest::SchemaColumn& c : rttest::schemaColumns(nulledTable)) {
      std::string lowerName = c.name;
      for (char& ch : lowerName) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Not the names that key an object, nor a map's type and step, a
      // column's data type, a database's type or a program's name and
      // function name (their NULLs are mended elsewhere; some end the
      // export).
      static const std::set<std::string> kept = {
          "name",        "largename",   "irname",         "drname",
          "dbname",      "bvname",      "largeschemaname", "largetablename",
          "largedrschemaname", "largedrtablename", "typeofmap", "nativedatatype",
          "odbcdatatype", "dbtype",     "programname",    "funcname"};
      if (!c.nullable || kept.count(lowerName) != 0) continue;
      nulls += (nulls.empty() ? L"" : L", ") + w(c.name) + L" = NULL";
    }
    if (!nulls.empty())
      ZEL_ASSERT_OK(exec(L"UPDATE " + table(w(nulledTable)) + L" SET " + nulls +
                         L" WHERE zelid = '" + w(targetGoes ? source : target) + L"'"));
    ZEL_ASSERT_OK(connection()->commit());

    const std::string folder = "damage" + std::to_string(caseNo++);
    writeText(work(folder) + "/EXPORT.LST", kFullList);
    std::string out;
    EXPECT_EQ(rttest::exportFrom(db(), work(folder) + "/EXPORT.LST", {"/s"}, out), 0) << out;
    // The row naming the id that no row holds is told, from its live end.
    EXPECT_NE(out.find("that no longer exists (id " + gone + ")"), std::string::npos) << out;
    // A (1) reads tables of two databases: without its program instance or
    // program no import takes it, and it is passed over, told.
    if (relation == "BV_TO_AggregFunc" || relation == "UDP_TO_Grouping") {
      EXPECT_NE(out.find("The ZELSAVU object NAME(A '('1')') reads tables of several databases"),
                std::string::npos)
          << out;
    }
    const std::string tag = work(folder) + "/EXPORT.tag";
    EXPECT_EQ(rttest::importInto(db(), tag, work(folder + "-source"), out, "", true), 0)
        << out << tagtest::readFile(work(folder + "-source") + "/EXPORT.log");
    for (const Engine target : {engine(), otherEngine()}) {
      zeltest::ControlDatabase copy(target, "ZEL");
      copy.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
      const std::string logs = folder + "-" + zeltest::engineName(target);
      EXPECT_EQ(rttest::importInto(copy, tag, work(logs), out), 0)
          << out << tagtest::readFile(work(logs) + "/EXPORT.log");
    }

    for (const std::string& t : tables) {
      ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(w(t))));
      ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(w(t)) + L" SELECT * FROM " + saved(t)));
    }
    ZEL_ASSERT_OK(connection()->commit());
  }
  ASSERT_EQ(rttest::rowDifference(rows, rttest::readRows(*connection(), prefix)), "")
      << "the damage undone";
}

// Columns another tool may leave NULL, one at a time in every row of its
// table. Where a line carries what a new object has, or what the import
// gives (a map's step name), the whole warehouse exports (exit 0), telling
// each object so by its keyword and key, and the file imports into an
// empty database on both engines; a map or link of no type is told and not
// written; a database written to by steps travels as a warehouse; a
// database, column or program that no line can carry ends the export,
// naming it.
TEST_P(RichRoundTrip, NullsOtherToolsLeaveComeBackAsANewObjectHasThem) {
  if (HasFatalFailure()) return;
  const auto w = [](const std::string& s) { return kx::fromUtf8(s); };
  struct Case {
    const char* table;
    const char* column;
    std::vector<std::string> told;  // what the export says; none: nothing
    bool exported;     // or it ends, saying `told`
    bool libraryFunctions = false;  // every program a function of a library
  };
  const std::string noProgramName =
      "The ZELPROGF object NAME(NOTIFY '('mail')') holds no PGMNAME, which the import needs and "
      "no value stands for: the export ends.";
  const std::string passwordType =
      "holds no PRMTYPE, but an enciphered value: PRMTYPE(3) is written, and the value is left "
      "out as a password's is.";
  const std::vector<Case> cases = {
      {"map", "BVName",
       {"The ZELBVMAP object MAPBVNAM(A '('1')') MAPSEQNO(0) holds MAPBVNAM(), but the step "
        "that holds it is NAME(A '('1')'): MAPBVNAM(A '('1')') is written"},
       true},
      {"map", "typeOfMap",
       {"The ZELBVMAP object MAPBVNAM(A '('1')') MAPSEQNO(0) holds no MAPTYPE, which the "
        "import needs and no value stands for: the object is not written."},
       true},
      {"ProgParm", "parmDataType",
       {"The ZELPARM object PRMID(0000000003) " + passwordType,
        "The ZELPARM object PRMID(0000000002) holds -1 for PRMTYPE, which the import would refuse "
        "or read as another value: PRMTYPE(2) is written, as a new ZELPARM object has it."},
       true},
      {"attributelink", "Type",
       {"holds no ATLTYPE, which the import needs and no value stands for: the object is not "
        "written."},
       true},
      {"inforesource", "dbType",
       {"The DATABASE object NAME(DA) DBNAME(DADB) holds no DBTYPE, which the import needs and "
        "no value stands for: the export ends."},
       false},
      {"inforesource", "subdbType", {}, true},
      {"inforesource", "isWarehouse",
       {"The DATABASE object NAME(DA) DBNAME(DADB) is no warehouse (ISWH(N), or none), but the "
        "ZELSAVU object NAME(A '('1')') writes to it, which a step may only do to a warehouse: "
        "ISWH(Y) is written."},
       true},
      {"ProgFunc2", "programName", {noProgramName}, false},
      {"ProgFunc2", "funcName", {}, true},
      {"ProgFunc2", "funcName",
       {"The ZELPROGF object NAME(NOTIFY '('mail')') holds no PGMFCNAM, which the import needs "
        "and no value stands for: the export ends."},
       false, true},
      {"inforesource", "realDBType", {}, true},
      {"Attribute", "nativeDataType",
       {"The COLUMN object DBNAME(DA) OWNER(S) TABLES(DIM) COLUMNS(D_ID) holds no NATIVEDT, "
        "which the import needs and no value stands for: the export ends."},
       false},
      {"Attribute", "ODBCDataType", {}, true},
      {"DataResource", "fileType", {}, true},
      {"DataResource", "TypeofCreation", {}, true},
      {"BusinessView", "status", {}, true},
      {"BusinessView", "progFuncId", {}, true},
  };
  const std::vector<std::string> tables = rttest::schemaTables();
  const auto saved = [&](const std::string& t) { return table(w("SAVED_" + t)); };
  for (const std::string& t : tables)
    ZEL_ASSERT_OK(exec(L"CREATE TABLE " + saved(t) + L" AS SELECT * FROM " + table(w(t))));
  ZEL_ASSERT_OK(connection()->commit());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.table) + "." + c.column + " NULL" +
                 (c.libraryFunctions ? " in functions of a library" : ""));
    ZEL_ASSERT_OK(exec(L"UPDATE " + table(w(c.table)) + L" SET " + w(c.column) + L" = NULL"));
    if (c.libraryFunctions)
      ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"RELATIONSHIP") + L" SET target_zelid = (SELECT " +
                         L"zelid FROM " + table(L"ProgType") + L" WHERE progNum = 0) WHERE " +
                         L"relation_name = 'UDP_TO_ProgType'"));
    ZEL_ASSERT_OK(connection()->commit());
    const std::string folder = "null" + std::to_string(i);
    writeText(work(folder) + "/EXPORT.LST", kFullList);
    std::string out;
    const int rc = rttest::exportFrom(db(), work(folder) + "/EXPORT.LST", {"/s"}, out);
    if (c.told.empty()) {
      EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    }
    for (const std::string& said : c.told)
      EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
    const std::string tag = work(folder) + "/EXPORT.tag";
    if (!c.exported) {
      EXPECT_NE(rc, 0) << out;
    } else {
      EXPECT_EQ(rc, 0) << out;
      // No password is written in clear, whatever the type says.
      for (const char* secret : {"pw3secret", "geheim", "s3cret"})
        EXPECT_EQ(tagtest::readFile(tag).find(secret), std::string::npos) << secret;
      for (const Engine target : {engine(), otherEngine()}) {
        zeltest::ControlDatabase copy(target, "ZEL");
        copy.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
        const std::string logs = folder + "-" + zeltest::engineName(target);
        EXPECT_EQ(rttest::importInto(copy, tag, work(logs), out), 0)
            << out << tagtest::readFile(work(logs) + "/EXPORT.log");
      }
    }
    for (const std::string& t : {std::string(c.table), std::string("RELATIONSHIP")}) {
      ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(w(t))));
      ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(w(t)) + L" SELECT * FROM " + saved(t)));
    }
    ZEL_ASSERT_OK(connection()->commit());
  }
}

ZEL_DB_TEST_SUITE(RichRoundTrip);

}  // namespace
