/*
 * Holds the property rows for agent sites, security groups and program groups, together with
 * checks that refuse a bad code or flag. Each row ties a tag keyword to a form for writing, a form
 * for reading and the accessors that move the value between the object and the tag file. The
 * checks return silently for a good value and otherwise throw a 13248 that lists what would have
 * been accepted.
 */
#include "tagimport/TAGPROPS.h"

#include <set>

#include "metadata/framework/enumTable.h"

#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"

namespace tagprop {

// Accepts a code that the enum table has a text for. Zero also passes for the two database type
// enums, even where the table has no text for it.
void checkCode(const Euit_Parm& parm, KXLONG code, int kind, const KXSTRING& source) {
  const auto k = static_cast<kxenum>(kind);
  const bool databaseType = k == KXENUM_DBTYPE || k == KXENUM_SDBTYPE;
  if ((databaseType && code == 0) || !enumTable::enumToString(k, code, 0).empty()) return;
  // The set sorts the values and drops duplicates, so entries 3, 1, 3 are listed as "1, 3". For a
  // database type 0 is put in first, to match what the check above accepts.
  std::set<KXLONG> known;
  if (databaseType) known.insert(0);
  for (const enumTableEntry& e : enumTable::getInstance()->entries())
    if (e.enumType == k && !e.enumText.empty()) known.insert(e.enumValue);
  KXSTRING allowed;
  for (KXLONG c : known) allowed += (allowed.empty() ? L"" : L", ") + kx::toWString(c);
  KXRC rc;
  // The tokens carry the keyword, the refused value as the file gave it, and the accepted list, in
  // that order.
  set_import_error(rc, 13248, source, L"tagprop::checkCode");
  rc.tokens[0] = parm.nameRef();
  rc.tokens[1] = parm.valueRef();
  rc.tokens[2] = allowed;
  throw rc;
}

// An empty value passes as well as Y and N, so a caller must be ready for a flag that was given
// without a value.
void checkFlag(const Euit_Parm& parm, const KXSTRING& source) {
  const std::wstring_view word = word_value(parm);
  if (word.empty() || word == L"Y" || word == L"N") return;
  KXRC rc;
  set_import_error(rc, 13248, source, L"tagprop::checkFlag");
  rc.tokens[0] = parm.nameRef();
  rc.tokens[1] = parm.valueRef();
  rc.tokens[2] = L"Y, N";
  throw rc;
}

// Pads a single character only: 7 gives "07", 12 stays "12" and 123 is not cut. A negative such as
// -5 already has two characters and stays as it is.
KXSTRING twoDigits(long long value) {
  KXSTRING text = kx::toWString(value);
  return text.size() == 1 ? L"0" + text : text;
}

const std::vector<Property<AgentSite>>& agentSiteProperties() {
  using P = Property<AgentSite>;
  // Built once, at the first call, so references to the rows stay valid. After the two forms come
  // the text getter, number getter, text setter and number setter; a row fills the pair that fits
  // its form and leaves the other pair null.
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
  // The text setter's return code goes through tagrc::check, while the group type is cast from the
  // number and set without a return code to check.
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
