/*
 * Writes agent sites, security groups, program groups, programs, program instances and parameters
 * as tag-file blocks, and links them. An exporter first enters its object in the run's list and
 * returns if it was there already, so shared objects are written once and later callers add only
 * links. export_ProgFunc brings out the group, sites and databases before the program's block,
 * then the parameters and the links. Programs and instances share export_ProgParms, which must run
 * after the owner's block because each parameter links itself to that owner.
 */
#include "tagexport/ProgramExport.h"

#include "metadata/framework/DDDPREL.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUDPI.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/programs/DDDPUFUN.h"
#include "metadata/sources/DDDPIR.h"
#include "tagexport/MSGEXP.h"
#include "tagexport/SourceExport.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/BlockLines.h"
#include "tagexport/tagxlist.h"
#include "tag/KeyTable.h"
#include "tag/GroupProperties.h"
#include "tag/ProgramProperties.h"
#include "tag/Vocabulary.h"

using namespace tagx;
using namespace tagcode;

namespace {

// A nonzero flag, taken from the object's KXdefault, replaces the stored name with the fixed
// default name; zero keeps the stored one.
KXSTRING nameOrDefault(DIRBase& obj, KXINT defaultFlag) {
  return defaultFlag != 0 ? KXSTRING(tagkey::kDefaultName) : obj.getName();
}

}  // namespace

void export_AgentSite(ExportRun& run, AgentSite& site) {
  Euit_ParmList key;
  if (run.list.add(&site, key) != 0) return;
  begin_instance(run.tagFile, run.blocks, kAgentSite);
  propQ(run.tagFile, tagkey::kName, nameOrDefault(site, site.KXdefault));
  propDescriptions(run.tagFile, site);
  propRows(run.tagFile, tagprop::agentSiteProperties(), site);
  end_instance(run.tagFile, run.blocks, kAgentSite);
  run.tagFile.writeCheckpoint();
}

// Neither asks nor fills the list, so a second call writes a second block. A caller that wants the
// group once must add it first, as export_SecurityGroup does.
void write_SecurityGroup(ExportRun& run, SecurityGroup& group) {
  begin_instance(run.tagFile, run.blocks, kSecurityGroup);
  propQ(run.tagFile, tagkey::kName, nameOrDefault(group, group.KXdefault));
  propDescriptions(run.tagFile, group);
  propRows(run.tagFile, tagprop::securityGroupProperties(), group);
  end_instance(run.tagFile, run.blocks, kSecurityGroup);
}

void export_SecurityGroup(ExportRun& run, SecurityGroup& group) {
  Euit_ParmList key;
  if (run.list.add(&group, key) != 0) return;
  write_SecurityGroup(run, group);
  forEachPartnerByKey<UserFunction>(run, group.UserFun_TO_SecGr_Rel.get(), [&](UserFunction& function) {
    export_UserFunction(run, function);
    Euit_ParmList functionKey;
    // The list gives the key even when an earlier group brought the function out: a function in
    // two groups has one block and two links.
    run.list.keyOf(&function, functionKey);
    export_relation(run.tagFile, run.blocks, kSecurityGroup, key, kUserFunction, functionKey, 1);
  });
  run.tagFile.writeCheckpoint();
}

void export_UserFunction(ExportRun& run, UserFunction& function) {
  Euit_ParmList key;
  if (run.list.add(&function, key) != 0) return;
  begin_instance(run.tagFile, run.blocks, kUserFunction);
  propQ(run.tagFile, tagkey::kName, function.getName());
  propQIf(run.tagFile, tagprop::kShortDescription, function.getShortDescription());
  end_instance(run.tagFile, run.blocks, kUserFunction);
}

void export_UDPGroup(ExportRun& run, UDPGrouping& group) {
  write_UDPGroup(run, group);
  ProgFunc program;
  DIRId id = group.getId();
  tellPassedOver(run, group, L"UDP_TO_Grouping", true,
                 forEachListed(program, program.listFirstByGrp(id), [&](ProgFunc& p) {
                   // The key is dropped here because export_ProgFunc links the program to its
                   // group itself.
                   Euit_ParmList key;
                   export_ProgFunc(run, p, key);
                 }));
}

void write_UDPGroup(ExportRun& run, UDPGrouping& group) {
  Euit_ParmList key;
  // The group enters the list before the test for product groups, so a product group gets no block
  // here but can still be named by the links of its programs.
  if (run.list.add(&group, key) != 0) return;
  // Groups that come with the product exist in every control database.
  if (group.MOXDefined != 0) return;
  begin_instance(run.tagFile, run.blocks, kProgramGroup);
  propQ(run.tagFile, tagkey::kName, group.getName());
  propDescriptions(run.tagFile, group);
  propRows(run.tagFile, tagprop::programGroupProperties(), group);
  end_instance(run.tagFile, run.blocks, kProgramGroup);
  run.tagFile.writeCheckpoint();
}

void export_ProgFunc(ExportRun& run, ProgFunc& program, Euit_ParmList& key) {
  if (run.list.add(&program, key) != 0) return;
  // A product program is left after it is listed and its key is filled: its parameters, group,
  // sites and databases are not followed, yet an instance can still link to it.
  if (program.MOXDefined != 0) return;

  UDPGrouping* group = firstPartner<UDPGrouping>(run, program.UDP_TO_Grouping.get());
  // Only the group's own block is wanted. export_UDPGroup would also bring out the other programs
  // of the group, which nobody asked for.
  if (group != nullptr) write_UDPGroup(run, *group);
  forEachPartnerByKey<AgentSite>(run, program.UDP_TO_AgentSite.get(),
                            [&](AgentSite& site) { export_AgentSite(run, site); });
  forEachPartnerByKey<InformationResource>(run, program.UDP_TO_IR.get(),
                                      [&](InformationResource& r) { export_Database(run, r); });

  ProgType* type = firstPartner<ProgType>(run, program.UDP_TO_ProgType.get());
  // A program without a type counts as type number 0, the number that makes a function name
  // necessary below.
  const KXLONG typeNumber = type != nullptr ? type->progNum : 0;
  // The import refuses a program without its program name, and a library
  // function without its function name; no value stands for either.
  if (program.getProgramName().empty()) cannotTravel(run, program, tagprop::kProgramName);
  // A single blank counts as no name: number 0 with L" " is refused, while another number passes
  // with an empty function name. Both tests stand before begin_instance, so a refusal leaves no
  // half-written program block.
  if (typeNumber == 0 && (program.getFuncName().empty() || program.getFuncName() == L" "))
    cannotTravel(run, program, tagprop::kFunctionName);
  begin_instance(run.tagFile, run.blocks, kProgram);
  propQ(run.tagFile, tagkey::kName, program.getName());
  // The table's hand rows, then the rest of it.
  propQ(run.tagFile, tagprop::kProgramName, program.getProgramName());
  propDescriptions(run.tagFile, program);
  propNum(run.tagFile, tagprop::kProgramType, typeNumber);
  propRows(run.tagFile, tagprop::programProperties(), program);
  end_instance(run.tagFile, run.blocks, kProgram);

  export_ProgParms(run, program, key, kProgram);
  if (group != nullptr) {
    Euit_ParmList groupKey;
    run.list.keyOf(group, groupKey);
    export_relation(run.tagFile, run.blocks, kProgramGroup, groupKey, kProgram, key, 1);
  }
  // The sites and databases are walked a second time, now for their links alone: the first walk
  // wrote their blocks, but the program's block had to stand before a link could name it.
  forEachPartnerByKey<AgentSite>(run, program.UDP_TO_AgentSite.get(), [&](AgentSite& site) {
    Euit_ParmList siteKey;
    run.list.keyOf(&site, siteKey);
    export_relation(run.tagFile, run.blocks, kProgram, key, kAgentSite, siteKey, 0);
  });
  forEachPartnerByKey<InformationResource>(run, program.UDP_TO_IR.get(), [&](InformationResource& r) {
    Euit_ParmList databaseKey;
    run.list.keyOf(&r, databaseKey);
    export_relation(run.tagFile, run.blocks, kProgram, key, kDatabase, databaseKey, 1);
  });
  run.tagFile.writeCheckpoint();
}

void export_ProgInstance(ExportRun& run, UDPInstance& instance, const Euit_ParmList& stepKey) {
  Euit_ParmList key;
  if (run.list.add(&instance, key) != 0) return;
  begin_instance(run.tagFile, run.blocks, kProgramInstance);
  propQ(run.tagFile, tagkey::kInstanceKey, instance.uniqueKey);
  end_instance(run.tagFile, run.blocks, kProgramInstance);

  // The program is only linked here, not exported. As relation blocks are checked against the
  // list, it must have been exported before its instance, just as the step must have been.
  ProgFunc* program = firstPartner<ProgFunc>(run, instance.programRelation);
  if (program != nullptr) {
    Euit_ParmList programKey;
    run.list.keyOf(program, programKey);
    export_relation(run.tagFile, run.blocks, kProgram, programKey, kProgramInstance, key, 1);
  }
  export_relation(run.tagFile, run.blocks, kStep, stepKey, kProgramInstance, key, 1);
  export_ProgParms(run, instance, key, kProgramInstance);
}

void export_ProgParms(ExportRun& run, UDPBaseFunc& owner, const Euit_ParmList& ownerKey,
                      KXINT ownerType) {
  // An owner without a parameter relation has no parameters to write, which is no failure.
  if (owner.parmRelation == nullptr) return;
  forEachPartnerByKey<ProgParm>(run, owner.parmRelation, [&](ProgParm& parm) {
    export_ProgParm(run, parm, ownerKey, ownerType);
  });
}

void export_ProgParm(ExportRun& run, ProgParm& parm, const Euit_ParmList& ownerKey,
                     KXINT ownerType) {
  Euit_ParmList key;
  if (run.list.add(&parm, key) != 0) return;
  // Another program's row without a type whose value is enciphered holds a
  // password: it travels as one, never in clear.
  if (parm.readEnciphered && !tagprop::knownCode(parm.parmDataType, KXENUM_PARMTYPE)) {
    KXRC warning =
        exportError(kPasswordTypeNotCarried, L"export_ProgParm", objectKey(run.tagFile, parm));
    run.warn(warning);
    // The type is changed in the object before the block is begun, so the test in the value row
    // below sees a password and leaves the value out. An enciphered value under a known type code
    // keeps its type and gives no warning.
    parm.parmDataType = ProgParm::PASSWORD;
  }
  begin_instance(run.tagFile, run.blocks, kProgramParm);
  propQ(run.tagFile, tagkey::kName, parm.getName());
  propQIf(run.tagFile, tagprop::kShortDescription, parm.getShortDescription());
  propRows(run.tagFile, tagprop::programParameterProperties(), parm,
           [&](const tagprop::Property<ProgParm>& row) {
             // The value: a password parameter travels without it, and no password
             // part of any other value is written either.
             if (parm.parmDataType != ProgParm::PASSWORD)
               propQ(run.tagFile, row.keyword, withoutPasswords(parm.getParmData()));
           });
  prop(run.tagFile, tagkey::kParmId, parm.getId().toString());
  end_instance(run.tagFile, run.blocks, kProgramParm);
  // The link comes last, after the parameter's block, and names the owner by the type passed in,
  // so one function serves programs and instances.
  export_relation(run.tagFile, run.blocks, ownerType, ownerKey, kProgramParm, key, 1);
}
