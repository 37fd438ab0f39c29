/*
 * Builds the stored objects that step export tests run against, and provides helpers for checking
 * the exported blocks. The small builders create a named object, optionally link it to a parent,
 * and hand ownership to the caller; makeWorld calls them in dependency order and then wires up
 * step A(1) with its links. Failures are recorded with EXPECT, so building carries on after one.
 * The free functions at the end work on lists of blocks or strings and touch no stored state.
 */
#include "export/StepFixture.h"

#include <algorithm>

namespace exptest {

std::unique_ptr<Subject> StepExportTest::makeSubject(const KXSTRING& name) {
  auto s = std::make_unique<Subject>();
  EXPECT_TRUE(s->setName(name).ok());
  KXRC rc = s->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return s;
}

// The object is created before it is linked to its subject. A null subject skips the link and
// leaves the process without a parent. The subject is only borrowed; the caller receives sole
// ownership of the process.
std::unique_ptr<Process> StepExportTest::makeProcess(const KXSTRING& name, Subject* subject) {
  auto p = std::make_unique<Process>();
  EXPECT_TRUE(p->setName(name).ok());
  KXRC rc = p->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  if (subject != nullptr) {
    rc = subject->addProcess(p.get());
    EXPECT_TRUE(rc.ok()) << show(rc);
  }
  return p;
}

// Follows the same create-then-link order as makeProcess, with a null process giving a step that
// belongs to no process.
std::unique_ptr<BusinessView> StepExportTest::makeStep(const KXSTRING& name, Process* process) {
  auto s = std::make_unique<BusinessView>();
  EXPECT_TRUE(s->setName(name).ok());
  KXRC rc = s->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  if (process != nullptr) {
    rc = process->addBusinessView(s.get());
    EXPECT_TRUE(rc.ok()) << show(rc);
  }
  return s;
}

// Retrieves into a fresh object, so a test sees what was stored and not the state of an object it
// already holds. A failed retrieve is reported, yet the pointer returned is still non-null.
std::unique_ptr<BusinessView> StepExportTest::load(const KXSTRING& name) {
  auto s = std::make_unique<BusinessView>();
  KXRC rc = s->retrieve(name);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return s;
}

std::unique_ptr<Process> StepExportTest::loadProcess(const KXSTRING& name) {
  auto p = std::make_unique<Process>();
  KXRC rc = p->retrieve(name);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return p;
}

// Evaluates the expression once and adds its source text to the failure message, which tells the
// many similar calls below apart. The do/while wrapper makes each use a single statement.
#define WORLD_OK(expr)                         \
  do {                                         \
    KXRC rc_ = (expr);                         \
    EXPECT_TRUE(rc_.ok()) << #expr << show(rc_); \
  } while (0)

StepWorld StepExportTest::makeWorld() {
  StepWorld w;
  w.subject = makeSubject(L"SUBJ");
  WORLD_OK(w.subject->setContact(L"ops(1)"));
  // The contact is set after makeSubject has already run create, so it needs this separate update.
  WORLD_OK(w.subject->update());
  w.subjectGroup = makeGroup(L"SG_SUBJ");
  WORLD_OK(w.subject->addSecurityGroup(w.subjectGroup.get()));
  w.p = makeProcess(L"P", w.subject.get());
  w.q = makeProcess(L"Q", w.subject.get());
  w.r = makeProcess(L"R", w.subject.get());
  w.processGroup = makeGroup(L"SG_PROC");
  // P carries the subject's own group as well as one of its own, so one group is shared between
  // two levels.
  WORLD_OK(w.p->addSecurityGroup(w.subjectGroup.get()));
  WORLD_OK(w.p->addSecurityGroup(w.processGroup.get()));

  w.warehouse = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  w.source = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0);
  w.target = makeTable(*w.warehouse, L"S", L"TGT");
  w.sourceTable = makeTable(*w.source, L"S", L"SRC1");
  // A scheduled step keeps its editions in a persistent target.
  w.target->makePersistent();
  WORLD_OK(w.target->update(0));
  w.targetColumn = makeColumn(*w.target, L"COL1", 1);
  w.sourceColumn = makeColumn(*w.sourceTable, L"S1", 1);
  WORLD_OK(w.p->addDataResource(w.target.get()));
  WORLD_OK(w.p->addDataResource(w.sourceTable.get()));
  // This schedule, like the alias, maps and other locals below, ends with the function; the
  // returned world holds no pointer to it.
  BVSchedule processSchedule;
  WORLD_OK(w.p->createBVSchedule(&processSchedule));

  // A(1) with its own values and texts, stored by create.
  w.a = std::make_unique<BusinessView>();
  EXPECT_TRUE(w.a->setName(L"A(1)").ok());
  w.a->makeAtomic();
  w.a->setAutoGenSelectStmt(0);
  w.a->selectStmt.setValue(L"SELECT SUM(X)\nFROM T");
  w.a->fromPartOfSelect.setValue(L"T\nU");
  w.a->setRetryInterval(7);
  w.a->setRetryCount(2);
  w.a->setCommitRowCount(500);
  // The explicit length keeps the embedded NUL: 3 characters, the NUL and 3 more make 7. Without
  // it the string would stop at "SEL".
  w.statement = std::string("SEL\0ECT", 7);
  w.a->setBLOBDATA(static_cast<KXLONG>(w.statement.size()), w.statement.data());
  WORLD_OK(w.a->create(1));
  WORLD_OK(w.p->addBusinessView(w.a.get()));
  // B lives in Q while C and E live in R, so the links made from A in P cross process boundaries.
  w.b = makeStep(L"B", w.q.get());
  w.c = makeStep(L"C", w.r.get());
  w.e = makeStep(L"E", w.r.get());

  WORLD_OK(w.a->setTargetResource(w.target.get()));
  WORLD_OK(w.a->insertSourceResource(w.sourceTable.get()));
  // Its databases as links of its own (derived ones are not written).
  WORLD_OK(w.a->setTargetIR(w.warehouse.get()));
  WORLD_OK(w.a->setSourceIR(w.source.get()));
  WORLD_OK(w.a->insertChildBV(w.b.get()));
  w.site = makeSite(L"SITE");
  WORLD_OK(w.a->setAgentSite(w.site.get()));
  w.notifiedGroup = makeGroup(L"SG_NTFY");
  WORLD_OK(w.a->insertNotificationSecurityGroup(w.notifiedGroup.get()));
  WORLD_OK(w.a->insertPostCascadeToBV(w.c.get()));
  // Together with the line above this forms a loop: A leads to C, and C leads back to A on
  // failure.
  WORLD_OK(w.c->insertPostCascadeToBVFail(w.a.get()));

  BVAlias alias;
  EXPECT_TRUE(alias.setName(L"AL").ok());
  WORLD_OK(w.a->createBVAlias(&alias));
  BVSchedule schedule;
  WORLD_OK(w.a->createBVSchedule(&schedule));
  Map map;
  EXPECT_TRUE(map.setName(L"M").ok());
  map.setTypeOfMap(Map::AttributeMap);
  WORLD_OK(w.a->createMap(&map));
  WORLD_OK(map.setInputAttribute(w.sourceColumn.get()));
  WORLD_OK(map.setOutputAttribute(w.targetColumn.get()));
  DRCorrelation correlation;
  EXPECT_TRUE(correlation.setName(L"CORR").ok());
  EXPECT_TRUE(correlation.setCorrelationName(L"T1").ok());
  // Created on its own first, then tied to the step and to the source table by two separate calls.
  WORLD_OK(correlation.create(1));
  WORLD_OK(correlation.setBusinessViewRel(w.a.get()));
  WORLD_OK(correlation.setDataResourceRel(w.sourceTable.get()));
  AttributeLink link;
  EXPECT_TRUE(link.setName(L"LNK").ok());
  link.setLinkType(AttributeLink::FreeExpression);
  WORLD_OK(w.a->createAttributeLink(&link));
  WORLD_OK(link.setAttribute1(w.sourceColumn.get()));
  WORLD_OK(link.setAttribute2(w.targetColumn.get()));

  w.programGroup = makeProgramGroup(L"PGRP");
  w.program = makeProgram(L"PROG", *w.programGroup);
  AggreFunc instance;
  EXPECT_TRUE(instance.setName(L"INST").ok());
  WORLD_OK(w.a->createBVAggreFunc(&instance, w.program.get()));

  // E is started by P after success; the list takes steps that a
  // notification program (number 6) populates.
  w.notifier = makeProgram(L"NOTIFY", *w.programGroup);
  ProgType notification;
  WORLD_OK(notification.retrieveProgramNum(6));
  WORLD_OK(w.notifier->setProgTypeObj(&notification));
  AggreFunc notifies;
  EXPECT_TRUE(notifies.setName(L"NOTE").ok());
  WORLD_OK(w.e->createBVAggreFunc(&notifies, w.notifier.get()));
  // Started after success alone (the unconditional link is both).
  relate(L"Process_TO_BVPOSTCAS", w.p->getId(), w.e->getId());
  return w;
}

#undef WORLD_OK

// Tests for a subsequence: the wanted items must appear in this order, but others may stand
// between them. With all = A, B, C, B, wanted B, B matches at indexes 1 and 3, while C, A fails.
// An empty wanted list gives true.
bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
  auto at = all.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, all.end(), w);
    if (at == all.end()) return false;
    // Stepping past the match stops one element from satisfying two equal wanted entries.
    ++at;
  }
  return true;
}

// Returns the kinds of the blocks from the first one matching type and name through the next
// CHKPID, both included. No match gives an empty list; if no CHKPID follows, the section runs to
// the last block.
std::vector<std::string> sectionOf(const std::vector<Block>& blocks, const std::string& type,
                                   const std::string& name) {
  std::vector<std::string> out;
  bool in = false;
  for (const Block& b : blocks) {
    // Once inside, later blocks with the same type and name do not restart the section.
    if (!in && b.what == type && b.value("NAME") == name) in = true;
    if (!in) continue;
    out.push_back(b.what);
    if (b.what == "CHKPID") break;
  }
  return out;
}

// Each item ends with a newline, the last one too, so an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += i + "\n";
  return out;
}

// Counts every block whose type and NAME both match exactly, so a test can detect duplicates as
// well as absence.
size_t blocksNamed(const std::vector<Block>& blocks, const std::string& type,
                   const std::string& name) {
  return static_cast<size_t>(std::count_if(blocks.begin(), blocks.end(), [&](const Block& b) {
    return b.what == type && b.value("NAME") == name;
  }));
}

}  // namespace exptest
