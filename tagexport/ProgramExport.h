// Exporters of agent sites, security groups with their user functions, and
// user-defined programs: program groups, programs with their parameters,
// and the program instances of steps. Each writes its object once per run
// (the export list) and throws its failures as KXRC; error records name the
// module TAGXOBJ. No password value is written.
#pragma once

#include "runtime/KXRC.h"
#include "tag/TAGPARMS.h"

class AgentSite;
class ExportRun;
class ProgFunc;
class ProgParm;
class SecurityGroup;
class UDPBaseFunc;
class UDPGrouping;
class UDPInstance;
class UserFunction;

void export_AgentSite(ExportRun& run, AgentSite& site);
void export_SecurityGroup(ExportRun& run, SecurityGroup& group);
// The group's block alone, without the export list.
void write_SecurityGroup(ExportRun& run, SecurityGroup& group);
void export_UserFunction(ExportRun& run, UserFunction& function);

// The group and all its programs; the failure of the program list is
// returned (its end is success).
void export_UDPGroup(ExportRun& run, UDPGrouping& group);
void write_UDPGroup(ExportRun& run, UDPGrouping& group);
// `key` receives the program's key, also when nothing is written.
void export_ProgFunc(ExportRun& run, ProgFunc& program, Euit_ParmList& key);
// After the step's block: the instance, its links and its parameters.
void export_ProgInstance(ExportRun& run, UDPInstance& instance, const Euit_ParmList& stepKey);
// The parameters of a program (17) or instance (13); a failure is thrown.
void export_ProgParms(ExportRun& run, UDPBaseFunc& owner, const Euit_ParmList& ownerKey,
                      KXINT ownerType);
void export_ProgParm(ExportRun& run, ProgParm& parm, const Euit_ParmList& ownerKey,
                     KXINT ownerType);
