// The property tables (PropertyTable.h) of agent sites, security groups and
// program groups.
#pragma once

#include <vector>

#include "tag/PropertyTable.h"

class AgentSite;
class SecurityGroup;
class UDPGrouping;

namespace tagprop {

// Per type, in the order the export writes them: agent sites (ZELAGENT),
// security groups (ZELSCGRP), program groups (ZELUDPGR).
const std::vector<Property<AgentSite>>& agentSiteProperties();
const std::vector<Property<SecurityGroup>>& securityGroupProperties();
const std::vector<Property<UDPGrouping>>& programGroupProperties();

}  // namespace tagprop
