/*
 * Ties the keywords of three object types to the getters and setters that carry their values out
 * of and into an object. Each function builds its table once, on the first call, and hands out a
 * reference that stays good until the program ends. The lambdas capture nothing and work only on
 * the object passed to them, so one table serves all objects of its type. A setter's return code,
 * where a text row has one, goes through tagrc::check.
 */
#include "tag/GroupProperties.h"

#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"

namespace tagprop {

const std::vector<Property<AgentSite>>& agentSiteProperties() {
  using P = Property<AgentSite>;
  // A row holds the text getter, number getter, text setter and number setter in that order: a
  // text row leaves both number places null, a number row both text places. A function put in the
  // wrong place would not match the row's In and Out kinds.
  static const std::vector<P> rows = {
      {L"CONTACT", Out::QuotedIfSet, In::Text, [](const AgentSite& s) { return s.contact; },
       nullptr, [](AgentSite& s, const KXSTRING& v) { tagrc::check(s.setContact(v)); }, nullptr},
      {L"AGTOSTYP", Out::Number, In::Number, nullptr,
       [](const AgentSite& s) { return static_cast<long long>(s.siteOS); }, nullptr,
       [](AgentSite& s, KXLONG v) { s.setSiteOS(static_cast<ostype>(v)); }},
      {L"AGTHOST", Out::QuotedIfSet, In::Text, [](const AgentSite& s) { return s.siteHostName; },
       nullptr, [](AgentSite& s, const KXSTRING& v) { tagrc::check(s.setSiteHostName(v)); },
       nullptr},
      {L"AGTUSRID", Out::QuotedIfSet, In::Text, [](const AgentSite& s) { return s.siteUserId; },
       nullptr, [](AgentSite& s, const KXSTRING& v) { tagrc::check(s.setSiteUserId(v)); },
       nullptr},
      // Written also when empty: a new site given none takes the default.
      {L"AGTMODNM", Out::Quoted, In::Text, [](const AgentSite& s) { return s.moduleName; },
       nullptr, [](AgentSite& s, const KXSTRING& v) { tagrc::check(s.setModuleName(v)); },
       nullptr},
  };
  return rows;
}

const std::vector<Property<SecurityGroup>>& securityGroupProperties() {
  using P = Property<SecurityGroup>;
  static const std::vector<P> rows = {
      {L"CONTACT", Out::QuotedIfSet, In::Text, [](const SecurityGroup& g) { return g.contact; },
       nullptr, [](SecurityGroup& g, const KXSTRING& v) { tagrc::check(g.setContact(v)); },
       nullptr},
  };
  return rows;
}

const std::vector<Property<UDPGrouping>>& programGroupProperties() {
  using P = Property<UDPGrouping>;
  // PGRTYPE travels as the enum's number: a groupType of 2 is handed out as 2 and cast back to
  // gType on the way in, so renumbering gType would change what existing files mean.
  static const std::vector<P> rows = {
      {L"CONTACT", Out::QuotedIfSet, In::Text, [](const UDPGrouping& g) { return g.contact; },
       nullptr, [](UDPGrouping& g, const KXSTRING& v) { tagrc::check(g.setContact(v)); },
       nullptr},
      {L"PGRTYPE", Out::Number, In::Number, nullptr,
       [](const UDPGrouping& g) { return static_cast<long long>(g.groupType); }, nullptr,
       [](UDPGrouping& g, KXLONG v) { g.setGroupType(static_cast<UDPGrouping::gType>(v)); }},
  };
  return rows;
}

}  // namespace tagprop
