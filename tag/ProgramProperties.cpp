#include "tag/ProgramProperties.h"

#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSUBJ.h"

namespace tagprop {

// The export writes no users. The import takes a user's name (and its user
// id, the key); password, lock-out, mail and contact stay as they are.
const std::vector<Property<KXUser>>& userProperties() {
  using P = Property<KXUser>;
  static const std::vector<P> rows = {
      {L"NAME", Out::None, In::Text, [](const KXUser& u) { return u.getName(); }, nullptr,
       [](KXUser& u, const KXSTRING& v) { tagrc::check(u.setName(v)); }, nullptr},
  };
  return rows;
}

const std::vector<Property<ProgFunc>>& programProperties() {
  using P = Property<ProgFunc>;
  static const std::vector<P> rows = {
      // Always written, before the descriptions.
      {kProgramName, Out::Hand, In::Text, [](const ProgFunc& p) { return p.getProgramName(); },
       nullptr, [](ProgFunc& p, const KXSTRING& v) { tagrc::check(p.setProgramName(v)); },
       nullptr},
      // The number of the linked program type (0 for none).
      {kProgramType, Out::Hand, In::Hand, nullptr, nullptr, nullptr, nullptr},
      // Quoted: a name like f(x) must not nest.
      {kFunctionName, Out::QuotedIfSet, In::Text, [](const ProgFunc& p) { return p.getFuncName(); },
       nullptr, [](ProgFunc& p, const KXSTRING& v) { tagrc::check(p.setFuncName(v)); }, nullptr},
      {L"PGMCONTA", Out::QuotedIfSet, In::Text, [](const ProgFunc& p) { return p.getContact(); },
       nullptr, [](ProgFunc& p, const KXSTRING& v) { tagrc::check(p.setContact(v)); }, nullptr},
      {L"USERID", Out::QuotedIfSet, In::Text, [](const ProgFunc& p) { return p.getUserid(); },
       nullptr, [](ProgFunc& p, const KXSTRING& v) { tagrc::check(p.setUserid(v)); }, nullptr},
      {L"PGMBEAN", Out::QuotedIfSet, In::Text,
       [](const ProgFunc& p) { return p.getBeanClassName(); }, nullptr,
       [](ProgFunc& p, const KXSTRING& v) { tagrc::check(p.setBeanClassName(v)); }, nullptr},
  };
  return rows;
}

const std::vector<Property<ProgParm>>& programParameterProperties() {
  using P = Property<ProgParm>;
  static const std::vector<P> rows = {
      {L"PRMORDER", Out::Number, In::Number, nullptr,
       [](const ProgParm& p) { return static_cast<long long>(p.orderNo); }, nullptr,
       [](ProgParm& p, KXLONG v) { p.setOrderNo(v); }},
      // The export leaves out a password and the password parts of any other
      // value; the import's log masks them, and the parameter enciphers a
      // password when it is written.
      // A password is enciphered as UTF-16 with a closing zero unit into
      // 150 bytes: 74 units.
      enciphered<ProgParm>({kParameterValue, Out::Hand, In::Text, nullptr, nullptr,
                            [](ProgParm& p, const KXSTRING& v) { p.setParmData(v); }, nullptr},
                           ProgParm::passwordColumn.maxChars()),
      {kParameterType, Out::Number, In::Number, nullptr,
       [](const ProgParm& p) { return static_cast<long long>(p.parmDataType); }, nullptr,
       [](ProgParm& p, KXLONG v) { p.setParmDataType(v); }, nullptr, KXENUM_PARMTYPE},
  };
  return rows;
}

const std::vector<Property<Process>>& processProperties() {
  using P = Property<Process>;
  static const std::vector<P> rows = {
      {L"CONTACT", Out::QuotedIfSet, In::Text, [](const Process& p) { return p.getContact(); },
       nullptr, [](Process& p, const KXSTRING& v) { tagrc::check(p.setContact(v)); }, nullptr},
      {L"PRCTYPE", Out::Number, In::Number, nullptr,
       [](const Process& p) { return static_cast<long long>(p.getProcessType()); }, nullptr,
       [](Process& p, KXLONG v) { tagrc::check(p.setProcessType(v)); }},
  };
  return rows;
}

const std::vector<Property<Subject>>& subjectProperties() {
  using P = Property<Subject>;
  static const std::vector<P> rows = {
      {L"CONTACT", Out::QuotedIfSet, In::Text, [](const Subject& s) { return s.getContact(); },
       nullptr, [](Subject& s, const KXSTRING& v) { tagrc::check(s.setContact(v)); }, nullptr},
  };
  return rows;
}

}  // namespace tagprop
