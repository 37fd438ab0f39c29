// The step export tests: subject areas, processes and steps made through
// the classes, and one small warehouse of them that the tests export in
// parts (see StepWorld).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "export/ExportFixture.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPALIA.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tagexport/TAGXPORT.h"

namespace exptest {

// Subject area SUBJ (group SG_SUBJ) holds the processes P, Q and R.
// P (groups SG_SUBJ and SG_PROC; tables TGT of warehouse WH and SRC1 of the
// non-warehouse SRC; a schedule; starts E after success) holds the step
// A(1): target TGT, source SRC1, alias AL, a schedule, a column map, a
// correlation, an attribute link, a program instance, agent site SITE,
// notified group SG_NTFY, a stored statement, child B (of Q); A(1) starts C
// (of R) after success, C starts A(1) after failure. R also holds E, which
// a notification program populates.
struct StepWorld {
  std::unique_ptr<Subject> subject;
  std::unique_ptr<Process> p, q, r;
  std::unique_ptr<SecurityGroup> subjectGroup, processGroup, notifiedGroup;
  std::unique_ptr<InformationResource> warehouse, source;
  std::unique_ptr<DataResource> target, sourceTable;
  std::unique_ptr<Attribute> targetColumn, sourceColumn;
  std::unique_ptr<AgentSite> site;
  std::unique_ptr<UDPGrouping> programGroup;
  std::unique_ptr<ProgFunc> program, notifier;
  std::unique_ptr<BusinessView> a, b, c, e;
  // The bytes of A(1)'s stored statement (one of them 0).
  std::string statement;
};

class StepExportTest : public ExportTest {
 protected:
  std::unique_ptr<Subject> makeSubject(const KXSTRING& name);
  // A process of type 1 in `subject` (none: in no subject area).
  std::unique_ptr<Process> makeProcess(const KXSTRING& name, Subject* subject);
  // A step of `process` (none: of no process).
  std::unique_ptr<BusinessView> makeStep(const KXSTRING& name, Process* process);
  // The step read again, as the export reads it.
  std::unique_ptr<BusinessView> load(const KXSTRING& name);
  std::unique_ptr<Process> loadProcess(const KXSTRING& name);
  StepWorld makeWorld();

  static ExportFlags flags(KXINT s, KXINT r, KXINT b) {
    ExportFlags f;
    f.s = s;
    f.nonWarehouseTables = r;
    f.childSteps = b;
    return f;
  }
};

// True when `wanted` appears in `all` in its order (other items between).
bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& wanted);
// The outline from the object block of `type` whose NAME is `name` up to
// and including the next checkpoint.
std::vector<std::string> sectionOf(const std::vector<Block>& blocks, const std::string& type,
                                   const std::string& name);
// The items, one a line (for failure messages).
std::string joined(const std::vector<std::string>& items);
// The object blocks of `type` whose NAME is `name`.
size_t blocksNamed(const std::vector<Block>& blocks, const std::string& type,
                   const std::string& name);

}  // namespace exptest
