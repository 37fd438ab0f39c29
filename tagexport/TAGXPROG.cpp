/*
 * Writes agent sites, security groups, user functions, program groups, programs, program instances
 * and their parameters as blocks of the tag file, with the relations between them. Except in
 * write_SecurityGroup, an object is entered in run.list before its block is written; a nonzero
 * answer from add means its key is already listed and no second block is due. A program's group,
 * agent sites and databases are handled before its own block, and the relations follow once both
 * ends are done, with partner keys read back through keyOf.
 */
#include "tagexport/TAGXPROG.h"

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
#include "tagexport/TAGXDBAS.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/TAGXPROP.h"
#include "tagexport/tagxlist.h"
#include "tag/TAGKEYS.h"
#include "tag/TAGPRGRP.h"
#include "tag/TAGPRPGM.h"
#include "tag/TAGVOCAB.h"

using namespace tagx;
using namespace tagcode;

namespace {

// An object flagged as default goes out under one fixed name, so its own name plays no part in the
// block.
KXSTRING nameOrDefault(DIRBase& obj, KXINT defaultFlag) {
  return defaultFlag != 0 ? KXSTRING(tagkey::kDefaultName) : obj.getName();
}

}  // namespace

void export_AgentSite(ExportRun& run, AgentSite& site) {
  Euit_ParmList key;
  // Nonzero covers both a site listed before and a second one with the same key under another id;
  // neither gets a block.
  if (run.list.add(&site, key) != 0) return;
  begin_instance(run.blocks, kAgentSite);
  propQ(tagkey::kName, nameOrDefault(site, site.KXdefault));
  propDescriptions(site);
  propRows(tagprop::agentSiteProperties(), site);
  end_instance(run.blocks, kAgentSite);
  // The import commits at checkpoints, so one is written only after the block is closed.
  Tag_File::writeCheckpoint();
}

// Does not consult or fill run.list: a caller that must not repeat the block has to call add
// first, as export_SecurityGroup does.
void write_SecurityGroup(ExportRun& run, SecurityGroup& group) {
  begin_instance(run.blocks, kSecurityGroup);
  propQ(tagkey::kName, nameOrDefault(group, group.KXdefault));
  propDescriptions(group);
  propRows(tagprop::securityGroupProperties(), group);
  end_instance(run.blocks, kSecurityGroup);
}

void export_SecurityGroup(ExportRun& run, SecurityGroup& group) {
  Euit_ParmList key;
  if (run.list.add(&group, key) != 0) return;
  write_SecurityGroup(run, group);
  // Each function is exported before the relation that names it. A function shared by two groups
  // gets one block, from the first group, but a relation from both.
  forEachPartner<UserFunction>(group.UserFun_TO_SecGr_Rel.get(), true, [&](UserFunction& function) {
    export_UserFunction(run, function);
    Euit_ParmList functionKey;
    run.list.keyOf(&function, functionKey);
    export_relation(run.blocks, kSecurityGroup, key, kUserFunction, functionKey, 1);
  });
  // Stands after the relations, so that the group, its functions and their links lie before the
  // same checkpoint.
  Tag_File::writeCheckpoint();
}

// Writes no checkpoint of its own; export_SecurityGroup writes one after the relations to its
// functions.
void export_UserFunction(ExportRun& run, UserFunction& function) {
  Euit_ParmList key;
  if (run.list.add(&function, key) != 0) return;
  begin_instance(run.blocks, kUserFunction);
  propQ(tagkey::kName, function.getName());
  propQIf(tagprop::kShortDescription, function.getShortDescription());
  end_instance(run.blocks, kUserFunction);
}

// Walks the group's programs even when write_UDPGroup wrote nothing, because the group was listed
// already or is defined by the product.
void export_UDPGroup(ExportRun& run, UDPGrouping& group) {
  write_UDPGroup(run, group);
  ProgFunc program;
  DIRId id = group.getId();
  KXRC rc = program.listFirstByGrp(id);
  // One ProgFunc object is refilled for each row, so nothing may hold on to it past its turn. The
  // key starts empty on every pass.
  while (rc.ok()) {
    Euit_ParmList key;
    export_ProgFunc(run, program, key);
    rc = program.listNext();
  }
  // Not found is the normal end of the walk, and also the answer for a group without programs; any
  // other failure ends the export.
  if (!DIRBase::isNotFound(rc)) throw rc;
}

void write_UDPGroup(ExportRun& run, UDPGrouping& group) {
  Euit_ParmList key;
  // The group is listed before the product test, so a product group is known to the list although
  // no block is written for it.
  if (run.list.add(&group, key) != 0) return;
  // Groups that come with the product exist in every control database.
  if (group.MOXDefined != 0) return;
  begin_instance(run.blocks, kProgramGroup);
  propQ(tagkey::kName, group.getName());
  propDescriptions(group);
  propRows(tagprop::programGroupProperties(), group);
  end_instance(run.blocks, kProgramGroup);
  Tag_File::writeCheckpoint();
}

// The key is filled even when the program was listed before or is product defined, so a caller can
// name the program in a relation after either return.
void export_ProgFunc(ExportRun& run, ProgFunc& program, Euit_ParmList& key) {
  if (run.list.add(&program, key) != 0) return;
  if (program.MOXDefined != 0) return;

  KXRC rc;
  // Uses write_UDPGroup and not export_UDPGroup: the latter would walk all programs of the group
  // and come back here for each of them.
  UDPGrouping* group = program.getUDPGrouping(rc);
  check(rc);
  if (group != nullptr) write_UDPGroup(run, *group);
  forEachPartner<AgentSite>(program.UDP_TO_AgentSite.get(), true,
                            [&](AgentSite& site) { export_AgentSite(run, site); });
  forEachPartner<InformationResource>(program.UDP_TO_IR.get(), true,
                                      [&](InformationResource& r) { export_Database(run, r); });

  ProgType* type = program.getProgTypeObj(rc);
  check(rc);
  begin_instance(run.blocks, kProgram);
  propQ(tagkey::kName, program.getName());
  // The table's hand rows, then the rest of it.
  propQ(tagprop::kProgramName, program.getProgramName());
  propDescriptions(program);
  // A program without a type object is written with type 0 rather than refused.
  propNum(tagprop::kProgramType, type != nullptr ? type->progNum : 0);
  propRows(tagprop::programProperties(), program);
  end_instance(run.blocks, kProgram);

  // Parameters follow the program's block because each of them ends with a relation that names the
  // program as its owner.
  export_ProgParms(run, program, key, kProgram);
  group = program.getUDPGrouping(rc);
  check(rc);
  if (group != nullptr) {
    Euit_ParmList groupKey;
    run.list.keyOf(group, groupKey);
    export_relation(run.blocks, kProgramGroup, groupKey, kProgram, key, 1);
  }
  forEachPartner<AgentSite>(program.UDP_TO_AgentSite.get(), true, [&](AgentSite& site) {
    Euit_ParmList siteKey;
    run.list.keyOf(&site, siteKey);
    export_relation(run.blocks, kProgram, key, kAgentSite, siteKey, 0);
  });
  forEachPartner<InformationResource>(program.UDP_TO_IR.get(), true, [&](InformationResource& r) {
    Euit_ParmList databaseKey;
    run.list.keyOf(&r, databaseKey);
    export_relation(run.blocks, kProgram, key, kDatabase, databaseKey, 1);
  });
  Tag_File::writeCheckpoint();
}

// The caller passes the step's key for the relation to the step. The program is only named here,
// not exported: keyOf takes its key from the list or forms it from the object.
void export_ProgInstance(ExportRun& run, UDPInstance& instance, const Euit_ParmList& stepKey) {
  Euit_ParmList key;
  if (run.list.add(&instance, key) != 0) return;
  begin_instance(run.blocks, kProgramInstance);
  propQ(tagkey::kInstanceKey, instance.uniqueKey);
  end_instance(run.blocks, kProgramInstance);

  KXRC rc;
  ProgFunc* program = instance.getProgFunc(rc);
  check(rc);
  if (program != nullptr) {
    Euit_ParmList programKey;
    run.list.keyOf(program, programKey);
    export_relation(run.blocks, kProgram, programKey, kProgramInstance, key, 1);
  }
  export_relation(run.blocks, kStep, stepKey, kProgramInstance, key, 1);
  // Goes through the same path as a program's parameters, with kProgramInstance as the owner type
  // so that the relations name the instance.
  export_ProgParms(run, instance, key, kProgramInstance);
}

void export_ProgParms(ExportRun& run, UDPBaseFunc& owner, const Euit_ParmList& ownerKey,
                      KXINT ownerType) {
  // A null relation means there are no parameters to write, which is not an error.
  if (owner.parmRelation == nullptr) return;
  forEachPartner<ProgParm>(owner.parmRelation, true, [&](ProgParm& parm) {
    export_ProgParm(run, parm, ownerKey, ownerType);
  });
}

void export_ProgParm(ExportRun& run, ProgParm& parm, const Euit_ParmList& ownerKey,
                     KXINT ownerType) {
  Euit_ParmList key;
  if (run.list.add(&parm, key) != 0) return;
  begin_instance(run.blocks, kProgramParm);
  propQ(tagkey::kName, parm.getName());
  propQIf(tagprop::kShortDescription, parm.getShortDescription());
  // For a PASSWORD parameter the callback writes no line at all, keyword included, instead of an
  // empty value.
  propRows(tagprop::programParameterProperties(), parm, [&](const tagprop::Property<ProgParm>& row) {
    // The value: a password parameter travels without it, and no password
    // part of any other value is written either.
    if (parm.parmDataType != ProgParm::PASSWORD)
      propQ(row.keyword, withoutPasswords(parm.getParmData()));
  });
  prop(tagkey::kParmId, parm.getId().toString());
  end_instance(run.blocks, kProgramParm);
  // The relation comes after the parameter's block. The owner's block was written by the caller,
  // so both ends precede it.
  export_relation(run.blocks, ownerType, ownerKey, kProgramParm, key, 1);
}
