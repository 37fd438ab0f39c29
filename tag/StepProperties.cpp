#include "tag/StepProperties.h"

#include <cstdint>
#include <cwchar>

#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPOLAP.h"
#include "metadata/steps/DDDPSTAR.h"
#include "metadata/steps/MSGSTPRT.h"
#include "tag/KeyTable.h"

namespace tagprop {

namespace {

using tagrc::check;

// The map types a map's row has a text for (Map::typeOfMapToString).
const std::vector<KXLONG> kMapTypes = {Map::Token, Map::Literal, Map::AttributeMap, Map::None};

// A long text, read from the control database on first use (which is why
// the object cannot stay const); a failed read is thrown.
template <class T>
KXSTRING longText(const T& object, KXSTRING (T::*read)(KXRC&)) {
  KXRC rc;
  KXSTRING value = (const_cast<T&>(object).*read)(rc);
  check(rc);
  return value;
}

// Whether the object has a long text, an empty one included: an empty text
// stored is written (`MAPEXPR()`), one never set is not.
template <class T>
bool hasLongText(const T& object, KXBOOL (T::*has)(KXRC&)) {
  KXRC rc;
  const KXBOOL held = (const_cast<T&>(object).*has)(rc);
  check(rc);
  return held != 0;
}

KXINT integer(KXLONG v) { return static_cast<KXINT>(v); }

// A year is stored counted from 1900, and the import counts a number from
// 1900 on down to that. So a stored year from 0 on is written as the year;
// one below 0 as stored, which the import keeps as it stands (written as
// the year it would come back 1900 later).
long long writtenYear(KXINT stored) { return stored >= 0 ? stored + 1900LL : stored; }

// A 32-bit column held in an unsigned member: written as the column holds
// it, which the import takes back.
long long asStored(KXULONG member) { return static_cast<KXLONG>(member); }

// A key value that the block carries amid the properties, formed as the key
// table forms it for the export list.
KXSTRING keyValue(KXINT type, const wchar_t* keyword, const DIRBase& object) {
  for (const tagkey::KeyParm& parm : tagkey::find(type)->parms)
    if (std::wcscmp(parm.keyword, keyword) == 0)
      return parm.value(const_cast<DIRBase&>(object), nullptr);
  return KXSTRING();
}

}  // namespace

const std::vector<Property<BusinessView>>& stepProperties() {
  using S = BusinessView;
  using P = Property<S>;
  static const std::vector<P> rows = {
      {L"ZELCMPOS", Out::Flag, In::YesNo, nullptr,
       [](const S& s) -> long long { return s.atomic_flag == 0; }, nullptr,
       [](S& s, KXLONG v) { v != 0 ? s.makeComposite() : s.makeAtomic(); }},
      {L"ZELRQSCH", Out::Flag, In::Flag, nullptr,
       [](const S& s) -> long long { return s.by_req_schedule; }, nullptr,
       [](S& s, KXLONG v) { s.setByRequestSchedule(v != 0); }},
      {L"ZELCONTA", Out::QuotedIfSet, In::Text, [](const S& s) { return s.contact; }, nullptr,
       [](S& s, const KXSTRING& v) { check(s.setContact(v)); }, nullptr},
      {kStepRetryInterval, Out::Hand, In::Number, nullptr, nullptr, nullptr,
       [](S& s, KXLONG v) { s.setRetryInterval(v); }},
      {kStepRetryCount, Out::Hand, In::Number, nullptr, nullptr, nullptr,
       [](S& s, KXLONG v) { s.setRetryCount(v); }},
      {L"ZELSELGN", Out::Flag, In::Flag, nullptr,
       [](const S& s) -> long long { return s.AutoGenSelectStmt; }, nullptr,
       [](S& s, KXLONG v) { s.setAutoGenSelectStmt(v != 0); }},
      // Written, empty or not, when the step does not generate it; with its
      // line breaks (a line comment ends at one).
      {L"ZELSELST", Out::Quoted, In::TextIfSet,
       [](const S& s) { return longText(s, &S::getSelectStmt); }, nullptr,
       [](S& s, const KXSTRING& v) { s.selectStmt.setValue(v); }, nullptr,
       [](const S& s) { return s.AutoGenSelectStmt == 0; }},
      {L"ZELEXPOP", Out::Flag, In::Flag, nullptr,
       [](const S& s) -> long long { return s.extern_populated; }, nullptr,
       [](S& s, KXLONG v) { s.extern_populated = v != 0; }},
      {L"ZELBVTYP", Out::Number, In::Number, nullptr,
       [](const S& s) { return asStored(s.bvType); }, nullptr,
       [](S& s, KXLONG v) { s.setBVType(static_cast<KXULONG>(v)); }},
      {L"ZELSQLW", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.SQLWarning; }, nullptr,
       [](S& s, KXLONG v) { s.setSQLWarningBehavior(integer(v)); }},
      {L"ZELDIST", Out::Flag, In::Flag, nullptr,
       [](const S& s) -> long long { return s.selectDistinct; }, nullptr,
       [](S& s, KXLONG v) { s.setSelectDistinct(v != 0); }},
      {L"ZELGROUP", Out::Flag, In::Flag, nullptr,
       [](const S& s) -> long long { return s.groupBy; }, nullptr,
       [](S& s, KXLONG v) { s.setGroupBy(v != 0); }},
      {L"ZELAVING", Out::Flag, In::Flag, nullptr,
       [](const S& s) -> long long { return s.having; }, nullptr,
       [](S& s, KXLONG v) { s.setHaving(v != 0); }},
      within<S>({L"ZELRQDAT", Out::Number, In::Number, nullptr,
                 [](const S& s) -> long long { return s.must_have_data; }, nullptr,
                 [](S& s, KXLONG v) { s.setDataNotPresentBehavior(integer(v)); }},
                kSmallint),
      {L"ZELCOMIT", Out::Flag, In::Flag, nullptr,
       [](const S& s) -> long long { return s.commitDelete; }, nullptr,
       [](S& s, KXLONG v) { s.setCommitDelete(v != 0); }},
      {L"ZELCROWS", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.commitRowCount; }, nullptr,
       [](S& s, KXLONG v) { s.setCommitRowCount(v); }},
      // Only a Y says something: a file without schedules leaves the flag.
      {kStepHasSchedules, Out::Hand, In::Flag, nullptr,
       [](const S& s) -> long long { return s.schedulesFlag; }, nullptr,
       [](S& s, KXLONG v) {
         if (v != 0) s.setHasSchedules(1);
       }},
      {L"MULTDRFL", Out::Flag, In::Flag, nullptr,
       [](const S& s) -> long long { return s.multiDRLinkFlag; }, nullptr,
       [](S& s, KXLONG v) { s.setHasMultiDRLink(v != 0); }},
      {L"ZELSQLFR", Out::Quoted, In::Text,
       [](const S& s) { return longText(s, &S::getFromPartOfSelect); }, nullptr,
       [](S& s, const KXSTRING& v) { s.fromPartOfSelect.setValue(v); }, nullptr,
       [](const S& s) { return hasLongText(s, &S::hasFromPartOfSelect); }},
      // The stored statement, last: its length, then the number of the side
      // file that holds it.
      {kStepStatementLength, Out::Hand, In::Hand, nullptr, nullptr, nullptr, nullptr},
      {kStepStatementFile, Out::Hand, In::Hand, nullptr, nullptr, nullptr, nullptr},
      // Read only: the export writes these with the step's target table.
      {L"ZELDRATN", Out::None, In::YesNo, nullptr, nullptr, nullptr,
       [](S& s, KXLONG v) { v != 0 ? s.makePersistent() : s.makeTransient(); }},
      {L"ZELMAXED", Out::None, In::Number, nullptr, nullptr, nullptr,
       [](S& s, KXLONG v) { s.setMaxEditions(integer(v)); }},
      {L"ZELCREGN", Out::None, In::Flag, nullptr, nullptr, nullptr,
       [](S& s, KXLONG v) { s.setAutoGenCreateStmt(v != 0 && !s.createStmt.isModified()); }},
      // A create statement of its own replaces the generated one, whichever
      // of the two comes first.
      {L"ZELCRERU", Out::None, In::TextIfSet, nullptr, nullptr,
       [](S& s, const KXSTRING& v) {
         s.setAutoGenCreateStmt(0);
         s.createStmt.setValue(v);
       },
       nullptr},
      {L"ZELCRTAR", Out::None, In::Flag, nullptr, nullptr, nullptr,
       [](S& s, KXLONG v) { s.setCreateTarTab(v != 0); }},
      {L"ZELGRANT", Out::None, In::Flag, nullptr, nullptr, nullptr,
       [](S& s, KXLONG v) { s.setGrantToPublic(v != 0); }},
  };
  return rows;
}

// The setters check a value against the schedule kind in effect, so the
// kind comes first, as the export writes it.
const std::vector<Property<BVSchedule>>& scheduleProperties() {
  using S = BVSchedule;
  using P = Property<S>;
  static const std::vector<P> rows = {
      {tagkey::kScheduleType, Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.getSchedType(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setSchedType(static_cast<S::schedtype>(integer(v)))); }},
      {tagprop::kShortDescription, Out::QuotedIfSet, In::TextIfSet,
       [](const S& s) { return s.getShortDescription(); }, nullptr,
       [](S& s, const KXSTRING& v) { check(s.setShortDescription(v)); }, nullptr},
      {L"SCHDAYOW", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.getDayOfWeek(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setDayOfWeek(integer(v))); }},
      {L"SCHYEAR", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return writtenYear(s.getYear()); }, nullptr,
       [](S& s, KXLONG v) { check(s.setYear(integer(v))); }},
      {L"SCHMONOY", Out::TwoDigits, In::Number, nullptr,
       [](const S& s) -> long long { return s.getMonthOfYear(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setMonthOfYear(integer(v))); }},
      {L"SCHDAYOM", Out::TwoDigits, In::Number, nullptr,
       [](const S& s) -> long long { return s.getDayOfMonth(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setDayOfMonth(integer(v))); }},
      {L"SCHHOUR", Out::TwoDigits, In::Number, nullptr,
       [](const S& s) -> long long { return s.getHour(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setHour(integer(v))); }},
      {L"SCHMIN", Out::TwoDigits, In::Number, nullptr,
       [](const S& s) -> long long { return s.getMinute(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setMinute(integer(v))); }},
      {L"SCHSEC", Out::TwoDigits, In::Number, nullptr,
       [](const S& s) -> long long { return s.getSecond(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setSecond(integer(v))); }},
      // Key: the fields above as one timestamp.
      {tagkey::kScheduleTime, Out::Plain, In::None,
       [](const S& s) { return keyValue(tagcode::kSchedule, tagkey::kScheduleTime, s); }, nullptr,
       nullptr, nullptr},
      // A kind without an interval count holds 0, and so does a schedule
      // imported without SCHFTYPE, whatever its kind; the export writes
      // that 0: it is what the schedule has already, not a refusal.
      {L"SCHFTYPE", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.getFrequencyType(); }, nullptr,
       [](S& s, KXLONG v) {
         const KXRC rc = s.setFrequencyType(integer(v));
         if ((rc.code != kKindTakesNoInterval && rc.code != kIntervalOutOfRange) || integer(v) != 0)
           check(rc);
       }},
      // The same for the dates and days of the month: a schedule of kind 10
      // or 11 imported without them holds 0, and the export writes it; the
      // only refusal of a 0 is that kind's, so a 0 leaves the schedule as is.
      {L"SCHDATES", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.getDatesInMonth(); }, nullptr,
       [](S& s, KXLONG v) {
         const KXRC rc = s.setDatesInMonth(integer(v));
         if (integer(v) != 0) check(rc);
       }},
      {L"SCHDAYS", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.getDaysInMonth(); }, nullptr,
       [](S& s, KXLONG v) {
         const KXRC rc = s.setDaysInMonth(static_cast<S::monthDays>(integer(v)));
         if (integer(v) != 0) check(rc);
       }},
      {L"SCHENDDY", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.getEndDateDay(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setEndDateDay(integer(v))); }},
      {L"SCHENDMN", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return s.getEndDateMonth(); }, nullptr,
       [](S& s, KXLONG v) { check(s.setEndDateMonth(integer(v))); }},
      {L"SCHENDYR", Out::Number, In::Number, nullptr,
       [](const S& s) -> long long { return writtenYear(s.getEndDateYear()); }, nullptr,
       [](S& s, KXLONG v) { check(s.setEndDateYear(integer(v))); }},
      // Key: the exported schedule's id.
      {tagkey::kScheduleId, Out::Plain, In::None,
       [](const S& s) { return keyValue(tagcode::kSchedule, tagkey::kScheduleId, s); }, nullptr,
       nullptr, nullptr},
  };
  return rows;
}

// The step's relation gives a map its step's name; MAPBVNAM and MAPSEQNO
// also key the map.
const std::vector<Property<Map>>& mapProperties() {
  using P = Property<Map>;
  static const std::vector<P> rows = {
      {L"NAME", Out::Quoted, In::Text, [](const Map& m) { return m.getName(); }, nullptr,
       [](Map& m, const KXSTRING& v) { check(m.setName(v)); }, nullptr},
      {tagkey::kMapStep, Out::Plain, In::None,
       [](const Map& m) { return keyValue(tagcode::kMap, tagkey::kMapStep, m); }, nullptr, nullptr,
       nullptr},
      {tagprop::kShortDescription, Out::QuotedIfSet, In::TextIfSet,
       [](const Map& m) { return m.getShortDescription(); }, nullptr,
       [](Map& m, const KXSTRING& v) { check(m.setShortDescription(v)); }, nullptr},
      {tagkey::kMapSeqNo, Out::Number, In::Number, nullptr,
       [](const Map& m) -> long long { return m.getSeqNo(); }, nullptr,
       [](Map& m, KXLONG v) { m.setSeqNo(integer(v)); }},
      // A number without a type of its own is kept; the row holds "None".
      // Stored as the type's text: a code without one would come back as 3.
      {L"MAPTYPE", Out::Number, In::Number, nullptr,
       [](const Map& m) -> long long { return m.getTypeOfMap(); }, nullptr,
       [](Map& m, KXLONG v) { m.setTypeOfMap(static_cast<Map::MAPTYPEN>(static_cast<int32_t>(v))); },
       nullptr, -1, &kMapTypes},
      {L"MAPEXPR", Out::Quoted, In::Text,
       [](const Map& m) { return longText(m, &Map::getExpression); }, nullptr,
       [](Map& m, const KXSTRING& v) { m.setExpression(v); }, nullptr,
       [](const Map& m) { return hasLongText(m, &Map::hasExpression); }},
      {L"TRANSNAM", Out::QuotedIfSet, In::Text, [](const Map& m) { return m.getTransName(); },
       nullptr, [](Map& m, const KXSTRING& v) { check(m.setTransName(v)); }, nullptr},
      {L"ATTR1FLG", Out::Number, In::Number, nullptr,
       [](const Map& m) { return asStored(m.getAttr1Flags()); }, nullptr,
       [](Map& m, KXLONG v) { m.setAttr1Flags(static_cast<KXULONG>(v)); }},
      {L"ATTR2FLG", Out::Number, In::Number, nullptr,
       [](const Map& m) { return asStored(m.getAttr2Flags()); }, nullptr,
       [](Map& m, KXLONG v) { m.setAttr2Flags(static_cast<KXULONG>(v)); }},
      {L"ATTRCREL", Out::QuotedIfSet, In::Text,
       [](const Map& m) { return m.getIAttrCRELName(); }, nullptr,
       [](Map& m, const KXSTRING& v) { check(m.setIAttrCRELName(v)); }, nullptr},
  };
  return rows;
}

// A link takes no descriptions from the tag file.
const std::vector<Property<AttributeLink>>& attributeLinkProperties() {
  using L = AttributeLink;
  using P = Property<L>;
  static const std::vector<P> rows = {
      {L"NAME", Out::Quoted, In::Text, [](const L& l) { return l.getName(); }, nullptr,
       [](L& l, const KXSTRING& v) { check(l.setName(v)); }, nullptr},
      {L"ATLTYPE", Out::Number, In::Number, nullptr,
       [](const L& l) -> long long { return l.getLinkType(); }, nullptr,
       [](L& l, KXLONG v) { l.setLinkType(static_cast<L::attLinkType>(static_cast<int32_t>(v))); },
       nullptr, KXENUM_ATTLINKTYPE},
      // Key: the exported link's id.
      {tagkey::kLinkId, Out::Plain, In::None,
       [](const L& l) { return keyValue(tagcode::kAttributeLink, tagkey::kLinkId, l); }, nullptr,
       nullptr, nullptr},
      {L"ATLOPRX", Out::QuotedIfSet, In::Text, [](const L& l) { return l.getOperatorExp(); },
       nullptr, [](L& l, const KXSTRING& v) { check(l.setOperatorExp(v)); }, nullptr},
      {L"ATLROWX", Out::Quoted, In::Text,
       [](const L& l) { return longText(l, &L::getRowExpression); }, nullptr,
       [](L& l, const KXSTRING& v) { l.setRowExpression(v); }, nullptr,
       [](const L& l) { return hasLongText(l, &L::hasRowExpression); }},
      {L"LITERAL1", Out::Quoted, In::Text,
       [](const L& l) { return longText(l, &L::getLiteral1); }, nullptr,
       [](L& l, const KXSTRING& v) { l.setLiteral1(v); }, nullptr,
       [](const L& l) { return hasLongText(l, &L::hasLiteral1); }},
      {L"LITERAL2", Out::Quoted, In::Text,
       [](const L& l) { return longText(l, &L::getLiteral2); }, nullptr,
       [](L& l, const KXSTRING& v) { l.setLiteral2(v); }, nullptr,
       [](const L& l) { return hasLongText(l, &L::hasLiteral2); }},
  };
  return rows;
}

const std::vector<Property<StarSchema>>& starSchemaProperties() {
  using P = Property<StarSchema>;
  static const std::vector<P> rows = {
      {L"CONTACT", Out::QuotedIfSet, In::Text, [](const StarSchema& s) { return s.getContact(); },
       nullptr, [](StarSchema& s, const KXSTRING& v) { check(s.setContact(v)); }, nullptr},
      {L"HOSTDBNM", Out::QuotedIfSet, In::Text,
       [](const StarSchema& s) { return s.getHostDatabaseName(); }, nullptr,
       [](StarSchema& s, const KXSTRING& v) { check(s.setHostDatabaseName(v)); }, nullptr},
  };
  return rows;
}

// No exporter writes cubes.
const std::vector<Property<OLAPCube>>& olapCubeProperties() {
  using P = Property<OLAPCube>;
  static const std::vector<P> rows = {
      {L"CONTACT", Out::None, In::Text, nullptr, nullptr,
       [](OLAPCube& c, const KXSTRING& v) { check(c.setContact(v)); }, nullptr},
  };
  return rows;
}

// The name is the correlation name only; the object's own name stays empty.
const std::vector<Property<DRCorrelation>>& correlationProperties() {
  using C = DRCorrelation;
  using P = Property<C>;
  static const std::vector<P> rows = {
      {L"NAME", Out::Quoted, In::Text, [](const C& c) { return c.getCorrelationName(); }, nullptr,
       [](C& c, const KXSTRING& v) { check(c.setCorrelationName(v)); }, nullptr},
      // Key: the exported correlation's id.
      {tagkey::kKeyId, Out::Plain, In::None,
       [](const C& c) { return keyValue(tagcode::kCorrelation, tagkey::kKeyId, c); }, nullptr,
       nullptr, nullptr},
  };
  return rows;
}

}  // namespace tagprop
