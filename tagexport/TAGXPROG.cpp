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

KXSTRING nameOrDefault(DIRBase& obj, KXINT defaultFlag) {
  return defaultFlag != 0 ? KXSTRING(tagkey::kDefaultName) : obj.getName();
}

}  // namespace

void export_AgentSite(AgentSite& site) {
  Euit_ParmList key;
  if (exported().add(&site, key) != 0) return;
  begin_instance(kAgentSite);
  propQ(tagkey::kName, nameOrDefault(site, site.KXdefault));
  propDescriptions(site);
  propRows(tagprop::agentSiteProperties(), site);
  end_instance(kAgentSite);
  Tag_File::writeCheckpoint();
}

void write_SecurityGroup(SecurityGroup& group) {
  begin_instance(kSecurityGroup);
  propQ(tagkey::kName, nameOrDefault(group, group.KXdefault));
  propDescriptions(group);
  propRows(tagprop::securityGroupProperties(), group);
  end_instance(kSecurityGroup);
}

void export_SecurityGroup(SecurityGroup& group) {
  Euit_ParmList key;
  if (exported().add(&group, key) != 0) return;
  write_SecurityGroup(group);
  forEachPartner<UserFunction>(group.UserFun_TO_SecGr_Rel.get(), true, [&](UserFunction& function) {
    export_UserFunction(function);
    Euit_ParmList functionKey;
    exported().keyOf(&function, functionKey);
    export_relation(kSecurityGroup, key, kUserFunction, functionKey, 1);
  });
  Tag_File::writeCheckpoint();
}

void export_UserFunction(UserFunction& function) {
  Euit_ParmList key;
  if (exported().add(&function, key) != 0) return;
  begin_instance(kUserFunction);
  propQ(tagkey::kName, function.getName());
  propQIf(tagprop::kShortDescription, function.getShortDescription());
  end_instance(kUserFunction);
}

void export_UDPGroup(UDPGrouping& group) {
  write_UDPGroup(group);
  ProgFunc program;
  DIRId id = group.getId();
  KXRC rc = program.listFirstByGrp(id);
  while (rc.ok()) {
    Euit_ParmList key;
    export_ProgFunc(program, key);
    rc = program.listNext();
  }
  if (!DIRBase::isNotFound(rc)) throw rc;
}

void write_UDPGroup(UDPGrouping& group) {
  Euit_ParmList key;
  if (exported().add(&group, key) != 0) return;
  // Groups that come with the product exist in every control database.
  if (group.MOXDefined != 0) return;
  begin_instance(kProgramGroup);
  propQ(tagkey::kName, group.getName());
  propDescriptions(group);
  propRows(tagprop::programGroupProperties(), group);
  end_instance(kProgramGroup);
  Tag_File::writeCheckpoint();
}

void export_ProgFunc(ProgFunc& program, Euit_ParmList& key) {
  if (exported().add(&program, key) != 0) return;
  if (program.MOXDefined != 0) return;

  KXRC rc;
  UDPGrouping* group = program.getUDPGrouping(rc);
  check(rc);
  if (group != nullptr) write_UDPGroup(*group);
  forEachPartner<AgentSite>(program.UDP_TO_AgentSite.get(), true,
                            [](AgentSite& site) { export_AgentSite(site); });
  forEachPartner<InformationResource>(program.UDP_TO_IR.get(), true,
                                      [](InformationResource& r) { export_Database(r); });

  ProgType* type = program.getProgTypeObj(rc);
  check(rc);
  begin_instance(kProgram);
  propQ(tagkey::kName, program.getName());
  // The table's hand rows, then the rest of it.
  propQ(tagprop::kProgramName, program.getProgramName());
  propDescriptions(program);
  propNum(tagprop::kProgramType, type != nullptr ? type->progNum : 0);
  propRows(tagprop::programProperties(), program);
  end_instance(kProgram);

  export_ProgParms(program, key, kProgram);
  group = program.getUDPGrouping(rc);
  check(rc);
  if (group != nullptr) {
    Euit_ParmList groupKey;
    exported().keyOf(group, groupKey);
    export_relation(kProgramGroup, groupKey, kProgram, key, 1);
  }
  forEachPartner<AgentSite>(program.UDP_TO_AgentSite.get(), true, [&](AgentSite& site) {
    Euit_ParmList siteKey;
    exported().keyOf(&site, siteKey);
    export_relation(kProgram, key, kAgentSite, siteKey, 0);
  });
  forEachPartner<InformationResource>(program.UDP_TO_IR.get(), true, [&](InformationResource& r) {
    Euit_ParmList databaseKey;
    exported().keyOf(&r, databaseKey);
    export_relation(kProgram, key, kDatabase, databaseKey, 1);
  });
  Tag_File::writeCheckpoint();
}

void export_ProgInstance(UDPInstance& instance, const Euit_ParmList& stepKey) {
  Euit_ParmList key;
  if (exported().add(&instance, key) != 0) return;
  begin_instance(kProgramInstance);
  propQ(tagkey::kInstanceKey, instance.uniqueKey);
  end_instance(kProgramInstance);

  KXRC rc;
  ProgFunc* program = instance.getProgFunc(rc);
  check(rc);
  if (program != nullptr) {
    Euit_ParmList programKey;
    exported().keyOf(program, programKey);
    export_relation(kProgram, programKey, kProgramInstance, key, 1);
  }
  export_relation(kStep, stepKey, kProgramInstance, key, 1);
  export_ProgParms(instance, key, kProgramInstance);
}

void export_ProgParms(UDPBaseFunc& owner, const Euit_ParmList& ownerKey, KXINT ownerType) {
  if (owner.parmRelation == nullptr) return;
  forEachPartner<ProgParm>(owner.parmRelation, true,
                           [&](ProgParm& parm) { export_ProgParm(parm, ownerKey, ownerType); });
}

void export_ProgParm(ProgParm& parm, const Euit_ParmList& ownerKey, KXINT ownerType) {
  Euit_ParmList key;
  if (exported().add(&parm, key) != 0) return;
  begin_instance(kProgramParm);
  propQ(tagkey::kName, parm.getName());
  propQIf(tagprop::kShortDescription, parm.getShortDescription());
  propRows(tagprop::programParameterProperties(), parm, [&](const tagprop::Property<ProgParm>& row) {
    // The value: a password parameter travels without it, and no password
    // part of any other value is written either.
    if (parm.parmDataType != ProgParm::PASSWORD)
      propQ(row.keyword, withoutPasswords(parm.getParmData()));
  });
  prop(tagkey::kParmId, parm.getId().toString());
  end_instance(kProgramParm);
  export_relation(ownerType, ownerKey, kProgramParm, key, 1);
}
