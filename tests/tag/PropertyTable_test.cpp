// The property tables that both programs read: every row carries a value
// from an object through the export's line form and the import's reading
// into a second object unchanged.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "metadata/framework/enumTable.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPOLAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/BlockLines.h"
#include "tag/PropertyTable.h"
#include "tag/GroupProperties.h"
#include "tag/ProgramProperties.h"
#include "tag/SourceProperties.h"
#include "tag/StepProperties.h"
#include "tag/tag_test_util.h"
#include "support/ColumnWidth.h"

namespace {

using tagtest::ScratchDir;

// The lines the export writes for one row of `object`.
// The warnings told, into `warnings` where given.
template <class T>
std::vector<std::string> writtenRow(const tagprop::Property<T>& row, const T& object,
                                    const ScratchDir& dir, std::vector<KXRC>* warnings = nullptr) {
  const std::string name = dir.file(tagtest::narrow(row.keyword) + ".tag");
  Tag_File file;
  EXPECT_EQ(file.init(name).code, 0);
  if (warnings != nullptr) file.warn = [warnings](const KXRC& w) { warnings->push_back(w); };
  tagx::propRows(file, std::vector<tagprop::Property<T>>{row}, object);
  file.close();
  return tagtest::lines(tagtest::readFile(name));
}

// A written property line read back as the reader hands it to a builder:
// KEYWORD(value) behind four blanks, the value as it stands.
Euit_Parm readBack(const std::string& line, const wchar_t* keyword) {
  const std::string head = "    " + tagtest::narrow(keyword) + "(";
  EXPECT_EQ(line.rfind(head, 0), 0u) << line;
  EXPECT_EQ(line.back(), ')') << line;
  Euit_Parm parm{KXSTRING(keyword)};
  parm.setValue(kx::fromUtf8(line.substr(head.size(), line.size() - head.size() - 1)));
  return parm;
}

using tagprop::In;
using tagprop::Out;

// The form a row is written or read in.
enum class Family { None, Text, Number, Flag, Hand };

Family familyOf(Out out) {
  switch (out) {
    case Out::Quoted:
    case Out::QuotedIfSet:
    case Out::Plain:
      return Family::Text;
    case Out::Number:
    case Out::TwoDigits:
      return Family::Number;
    case Out::Flag:
      return Family::Flag;
    case Out::Hand:
      return Family::Hand;
    case Out::None:
      break;
  }
  return Family::None;
}

Family familyOf(In in) {
  switch (in) {
    case In::Text:
    case In::TextIfSet:
      return Family::Text;
    case In::Number:
      return Family::Number;
    case In::Flag:
    case In::YesNo:
      return Family::Flag;
    case In::Hand:
      return Family::Hand;
    case In::None:
      break;
  }
  return Family::None;
}

// A code of the enumeration `kind` that it has a text for: 3 where it has,
// else the first other than 0.
KXLONG knownCode(int kind) {
  KXLONG found = 0;
  for (const enumTableEntry& e : enumTable::getInstance()->entries()) {
    if (e.enumType != kind || e.enumText.empty() || e.enumValue == 0) continue;
    if (e.enumValue == 3) return 3;
    if (found == 0) found = e.enumValue;
  }
  return found;
}

Euit_Parm parmOf(const wchar_t* keyword, const KXSTRING& value) {
  Euit_Parm parm{KXSTRING(keyword)};
  parm.setValue(value);
  return parm;
}

// The text a row's round trip sends: one holding parentheses (the form that
// needs quoting), or the value given for a row whose field takes less.
struct TextValue {
  const wchar_t* keyword;
  const wchar_t* value;
};

// The text a row's round trip sends.
KXSTRING textFor(const wchar_t* keyword, std::initializer_list<TextValue> textValues) {
  for (const TextValue& v : textValues)
    if (KXSTRING(v.keyword) == keyword) return v.value;
  return L"a (b) c";
}

// What a row needs of an object before its value can be set (a schedule's
// setters check the kind in effect); null: nothing.
template <class O>
using Prepare = void (*)(O&, const KXSTRING& keyword);

// The value of a row that has no getter, read as the code that writes it
// reads it, as text (numbers and flags in decimal): false where the test
// knows no way.
template <class O>
bool readByHand(O&, const KXSTRING&, KXSTRING&) {
  return false;
}
KXSTRING decimal(long long n) { return kx::toWString(n); }
bool readByHand(InformationResource& database, const KXSTRING& keyword, KXSTRING& value) {
  KXRC rc;
  if (keyword == L"ODBCSTR")
    value = database.getODBCConnectString();
  else if (keyword == L"SAPLOGON")
    value = database.getSAPLogonParam(rc);
  else
    return false;
  EXPECT_TRUE(rc.ok()) << tagtest::narrow(keyword);
  return true;
}
bool readByHand(DataResource& table, const KXSTRING& keyword, KXSTRING& value) {
  if (keyword != L"ZELCRERU") return false;
  KXRC rc;
  value = table.getCreateStmt(rc);
  EXPECT_TRUE(rc.ok());
  return true;
}
bool readByHand(ProgParm& parameter, const KXSTRING& keyword, KXSTRING& value) {
  if (keyword != L"PRMDATA") return false;
  value = parameter.getParmData();
  return true;
}
bool readByHand(OLAPCube& cube, const KXSTRING& keyword, KXSTRING& value) {
  if (keyword != L"CONTACT") return false;
  value = cube.getContact();
  return true;
}
bool readByHand(BusinessView& step, const KXSTRING& keyword, KXSTRING& value) {
  KXRC rc;
  if (keyword == L"ZELRTRYI")
    value = decimal(step.BVRetryIntrv);
  else if (keyword == L"ZELRTRYC")
    value = decimal(step.BVRetryCount);
  else if (keyword == L"ZELDRATN")
    value = decimal(step.persistentFlag);
  else if (keyword == L"ZELMAXED")
    value = decimal(step.getMaxEditionsBVOnly());
  else if (keyword == L"ZELCREGN")
    value = decimal(step.getAutoGenCreateStmtBVOnly());
  else if (keyword == L"ZELCRTAR")
    value = decimal(step.getCreateTarTabBVOnly());
  else if (keyword == L"ZELGRANT")
    value = decimal(step.getGrantToPublicBVOnly());
  else if (keyword == L"ZELCRERU")
    value = step.createStmt.getValue(rc);
  else
    return false;
  EXPECT_TRUE(rc.ok()) << tagtest::narrow(keyword);
  return true;
}

// A value that the import reads through `row`, written as the export writes
// it, comes back through the row's getter where it has one: for a row whose
// value the exporter writes itself, or that only the import reads.
template <class T, class O>
void readsBack(const tagprop::Property<T>& row, Family in,
               std::initializer_list<TextValue> textValues, Prepare<O> prepare) {
  KXSTRING value = in == Family::Text ? textFor(row.keyword, textValues)
                   : in == Family::Number ? KXSTRING(L"3")
                                          : KXSTRING(L"Y");
  KXSTRING written = value;
  if (in == Family::Text) quote_parens(written);
  O received;
  if (prepare != nullptr) prepare(received, row.keyword);
  tagprop::apply<T>(row, received, parmOf(row.keyword, written), L"PropertyTable");
  if (in == Family::Text && row.text != nullptr) {
    EXPECT_EQ(row.text(received), value);
  } else if (in == Family::Number && row.number != nullptr) {
    EXPECT_EQ(row.number(received), 3);
  } else if (in == Family::Flag && row.number != nullptr) {
    EXPECT_EQ(row.number(received), 1);
  } else {
    KXSTRING back;
    if (readByHand(received, row.keyword, back))
      EXPECT_EQ(back, in == Family::Text ? value : in == Family::Number ? L"3" : L"1");
    else
      ADD_FAILURE() << "nothing reads the value back";
  }
}

// The years that a row's getter gives counted from year 0, not from 1900.
long long yearOffset(const wchar_t* keyword) {
  const KXSTRING k = keyword;
  return k == L"SCHYEAR" || k == L"SCHENDYR" ? 1900 : 0;
}

// The number columns of `object` as an insert binds them, each in the C
// type its column is bound with: what the row would hold. A value that its
// 16-bit column would cut fails the test.
template <class O>
std::vector<long long> boundNumbers(const O& object) {
  DIRInsert insert(L"T");
  DIRRecord values;
  (void)O::columns().bindInsert(object, insert, values);
  std::vector<long long> numbers;
  const std::vector<DIRInsertCol>& columns = insert.getColumns();
  for (size_t i = 0; i < columns.size() && i < values.columnCount(); ++i) {
    const DIRSlot& slot = values.column(i);
    if (columns[i].fCType == SQL_C_SHORT) {
      EXPECT_EQ(slot.s, slot.l) << tagtest::narrow(columns[i].colName) << " cuts the value";
      numbers.push_back(slot.s);
    } else if (columns[i].fCType == SQL_C_LONG) {
      numbers.push_back(slot.l);
    }
  }
  return numbers;
}

// The values that try a number's column: -1, 0, the limits of what the row
// takes and one past them, the limits of 32 bits and one past, and the
// years about 1900 and before.
std::vector<long long> boundaryValues(const tagprop::Range& range) {
  const long long low = range.low;
  const long long high = range.high;
  return {-1, 0, low, high, low - 1, high + 1, INT32_MAX, INT32_MIN, INT32_MAX + 1LL,
          INT32_MIN - 1LL, 1899, 1900, 1901, -5};
}

// Every boundary value of a number row is refused by the import, with a
// message naming the parameter, or is held by its column unchanged and,
// where the export writes it, read back into the same stored value.
template <class T, class O>
void boundariesHold(const tagprop::Property<T>& row, Prepare<O> prepare, const ScratchDir& dir) {
  for (const long long v : boundaryValues(row.range)) {
    SCOPED_TRACE(v);
    O sent;
    if (prepare != nullptr) prepare(sent, row.keyword);
    try {
      tagprop::apply<T>(row, sent, parmOf(row.keyword, kx::toWString(v)), L"PropertyTable");
    } catch (const KXRC& rc) {
      if (rc.code == 13241 || rc.code == 13248) {
        EXPECT_EQ(rc.tokens[0], row.keyword);
      }
      EXPECT_NE(rc.code, 0);
      continue;
    }
    EXPECT_TRUE(v >= INT32_MIN && v <= INT32_MAX) << "a number beyond 32 bits taken";
    const std::vector<long long> stored = boundNumbers(sent);
    if (familyOf(row.out) != Family::Number) continue;
    const std::vector<std::string> written = writtenRow<T>(row, sent, dir);
    ASSERT_EQ(written.size(), 1u);
    O received;
    if (prepare != nullptr) prepare(received, row.keyword);
    try {
      tagprop::apply<T>(row, received, readBack(written[0], row.keyword), L"PropertyTable");
    } catch (const KXRC& rc) {
      ADD_FAILURE() << written[0] << " refused: " << rc.code;
      continue;
    }
    EXPECT_EQ(boundNumbers(received), stored) << written[0];
    EXPECT_EQ(row.number(received), row.number(sent)) << written[0];
  }
}

// A boundary value that another program stored (whatever the import would
// take) is written as a line the import reads back to the same stored
// value, or, with a warning naming the object and the parameter, to what a
// new object has.
template <class T, class O>
void storedBoundariesTravel(const tagprop::Property<T>& row, Prepare<O> prepare,
                            const ScratchDir& dir) {
  for (const long long v : boundaryValues(row.range)) {
    if (v < row.range.low || v > row.range.high) continue;  // no column holds it
    SCOPED_TRACE(v);
    O held;
    if (prepare != nullptr) prepare(held, row.keyword);
    (void)held.setName(L"HELD");
    try {
      row.setNumber(held, static_cast<KXLONG>(v));
    } catch (const KXRC&) {
      continue;  // the class itself holds no such value
    }
    std::vector<KXRC> warnings;
    const std::vector<std::string> written = writtenRow<T>(row, held, dir, &warnings);
    ASSERT_LE(written.size(), 1u);
    const std::string line = written.empty() ? "(left out)" : written[0];
    O received;
    if (prepare != nullptr) prepare(received, row.keyword);
    try {
      if (!written.empty())
        tagprop::apply<T>(row, received, readBack(written[0], row.keyword), L"PropertyTable");
    } catch (const KXRC& rc) {
      ADD_FAILURE() << line << " refused: " << rc.code;
      continue;
    }
    if (warnings.empty()) {
      EXPECT_FALSE(written.empty());
      EXPECT_EQ(boundNumbers(received), boundNumbers(held)) << line;
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].code, written.empty() ? 13341 : 13340);
    EXPECT_EQ(warnings[0].tokens[1], L"HELD");
    EXPECT_EQ(warnings[0].tokens[2], row.keyword);
    O fresh;
    if (prepare != nullptr) prepare(fresh, row.keyword);
    EXPECT_EQ(row.number(received), row.number(fresh)) << line;
  }
}

// Every text row whose value lands in a column of fixed width takes, in
// characters of one to four bytes of UTF-8, as many as the column holds
// and one more: each is refused by the import with a message, or held by
// the column and, where the export writes it, read back the same.
template <class T, class O>
void textLimitsHold(const tagprop::Property<T>& row, const KXSTRING& probe, Prepare<O> prepare,
                    const ScratchDir& dir) {
  O probed;
  if (prepare != nullptr) prepare(probed, row.keyword);
  try {
    row.setText(probed, probe);
  } catch (const KXRC&) {
    return;
  }
  const size_t width = zeltest::columnWidthOf(probed, probe);
  if (width == 0) return;
  for (const KXSTRING& unit : {KXSTRING(L"a"), KXSTRING(L"\u00e9"), KXSTRING(L"\u20ac"),
                               KXSTRING(1, static_cast<wchar_t>(0x1D11E))}) {
    const size_t fits = width / kx::utf8Length(unit);
    for (const size_t count : {fits, fits + 1}) {
      if (count == 0) continue;
      KXSTRING value;
      for (size_t i = 0; i < count; ++i) value += unit;
      SCOPED_TRACE(kx::toUtf8(unit) + " x " + std::to_string(count));
      O sent;
      if (prepare != nullptr) prepare(sent, row.keyword);
      try {
        tagprop::apply<T>(row, sent, parmOf(row.keyword, value), L"PropertyTable");
      } catch (const KXRC& rc) {
        EXPECT_NE(rc.code, 0);
        continue;
      }
      // Where the value lands in a column of its own (a long one goes apart).
      const size_t heldIn = zeltest::columnWidthOf(sent, value);
      if (heldIn != 0) {
        EXPECT_LE(kx::utf8Length(value), heldIn) << "taken, but its column holds " << heldIn
                                                 << " bytes";
      }
      if (familyOf(row.out) != Family::Text || row.text == nullptr) continue;
      const std::vector<std::string> written = writtenRow<T>(row, sent, dir);
      if (written.empty()) continue;
      O received;
      if (prepare != nullptr) prepare(received, row.keyword);
      try {
        tagprop::apply<T>(row, received, readBack(written[0], row.keyword), L"PropertyTable");
      } catch (const KXRC& rc) {
        ADD_FAILURE() << written[0] << " refused: " << rc.code;
        continue;
      }
      EXPECT_EQ(row.text(received), row.text(sent));
    }
  }
}

// Each row of `rows` round trips, through objects of class O, with a text
// value, a number, or a flag both ways; a row that travels one way only, or
// the other way by hand, is checked for the way it travels through the
// table.
template <class T, class O>
void roundTripRow(const tagprop::Property<T>& row, std::initializer_list<TextValue> textValues,
                  Prepare<O> prepare, const ScratchDir& dir) {
  const Family out = familyOf(row.out);
  const Family in = familyOf(row.in);
  // The accessors the row's forms need are there.
  const bool accessorsThere =
      (out != Family::Text || row.text != nullptr) &&
      ((out != Family::Number && out != Family::Flag) || row.number != nullptr) &&
      (in != Family::Text || row.setText != nullptr) &&
      ((in != Family::Number && in != Family::Flag) || row.setNumber != nullptr);
  EXPECT_TRUE(accessorsThere) << "an accessor of the row's forms is missing";
  EXPECT_FALSE(out == Family::None && in == Family::None) << "travels neither way";
  if (!accessorsThere) return;
  const bool tableOut = out != Family::None && out != Family::Hand;
  const bool tableIn = in != Family::None && in != Family::Hand;
  if (!tableIn) return;
  if (in == Family::Text && row.setText != nullptr)
    textLimitsHold<T, O>(row, textFor(row.keyword, textValues), prepare, dir);
  if (!tableOut) {
    readsBack<T, O>(row, in, textValues, prepare);
    if (in == Family::Number) boundariesHold<T, O>(row, prepare, dir);
    return;
  }
  ASSERT_EQ(out, in) << "written and read in different forms";

  if (in == Family::Text) {
    const KXSTRING value = textFor(row.keyword, textValues);
    O sent;
    if (prepare != nullptr) prepare(sent, row.keyword);
    row.setText(sent, value);
    const std::vector<std::string> written = writtenRow<T>(row, sent, dir);
    ASSERT_EQ(written.size(), 1u);
    KXSTRING quoted = value;
    EXPECT_EQ(written[0], "    " + tagtest::narrow(row.keyword) + "(" +
                              kx::toUtf8(quote_parens(quoted)) + ")");
    O received;
    if (prepare != nullptr) prepare(received, row.keyword);
    tagprop::apply<T>(row, received, readBack(written[0], row.keyword), L"PropertyTable");
    EXPECT_EQ(row.text(received), row.text(sent));
    EXPECT_EQ(row.text(received), value);
    // A value that is not set is not written where the form says so.
    if (row.out == Out::QuotedIfSet) {
      O empty;
      if (prepare != nullptr) prepare(empty, row.keyword);
      row.setText(empty, L"");
      EXPECT_TRUE(writtenRow<T>(row, empty, dir).empty());
    }
    // An empty value read leaves the object as it is where the form says so.
    if (row.in == In::TextIfSet) {
      tagprop::apply<T>(row, received, parmOf(row.keyword, L""), L"PropertyTable");
      EXPECT_EQ(row.text(received), value);
    }
  } else if (in == Family::Number) {
    O sent;
    if (prepare != nullptr) prepare(sent, row.keyword);
    const long long given = row.codes >= 0 ? knownCode(row.codes) : 3;
    row.setNumber(sent, given);
    const std::vector<std::string> written = writtenRow<T>(row, sent, dir);
    ASSERT_EQ(written.size(), 1u);
    // The value set, as the getter gives it (a year set as 3 reads as
    // 1903): a getter that reads another field is seen here, whatever the
    // line and the object read back agree on.
    const long long value = row.number(sent);
    EXPECT_EQ(value, given + yearOffset(row.keyword));
    EXPECT_EQ(written[0], "    " + tagtest::narrow(row.keyword) + "(" +
                              kx::toUtf8(row.out == Out::TwoDigits ? tagprop::twoDigits(value)
                                                                   : kx::toWString(value)) +
                              ")");
    if (row.out == Out::TwoDigits) {
      EXPECT_EQ(written[0].substr(written[0].size() - 4), "(03)");
    }
    O received;
    if (prepare != nullptr) prepare(received, row.keyword);
    tagprop::apply<T>(row, received, readBack(written[0], row.keyword), L"PropertyTable");
    EXPECT_EQ(row.number(received), value);
    boundariesHold<T, O>(row, prepare, dir);
    storedBoundariesTravel<T, O>(row, prepare, dir);
  } else {
    // Both ways: the object read into starts the other way.
    for (const KXLONG v : {1, 0}) {
      SCOPED_TRACE(v);
      O sent;
      if (prepare != nullptr) prepare(sent, row.keyword);
      row.setNumber(sent, v);
      const std::vector<std::string> written = writtenRow<T>(row, sent, dir);
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0], "    " + tagtest::narrow(row.keyword) + (v != 0 ? "(Y)" : "(N)"));
      O received;
      if (prepare != nullptr) prepare(received, row.keyword);
      row.setNumber(received, 1 - v);
      tagprop::apply<T>(row, received, readBack(written[0], row.keyword), L"PropertyTable");
      EXPECT_EQ(row.number(received), v);
      // A value other than Y, N or empty (y, yes, 1) is refused and leaves
      // the object as it is; an empty one is no for a flag, nothing for a
      // yes-or-no.
      for (const wchar_t* other : {L"y", L"yes", L"1"}) {
        try {
          tagprop::apply<T>(row, received, parmOf(row.keyword, other), L"PropertyTable");
          ADD_FAILURE() << tagtest::narrow(other) << " taken";
        } catch (const KXRC& rc) {
          EXPECT_EQ(rc.code, 13248);
          EXPECT_EQ(rc.tokens[2], L"Y, N");
        }
        EXPECT_EQ(row.number(received), v);
      }
      tagprop::apply<T>(row, received, parmOf(row.keyword, L""), L"PropertyTable");
      EXPECT_EQ(row.number(received), row.in == In::YesNo ? v : 0);
    }
  }
}

template <class T, class O = T>
void roundTripEveryRow(const std::vector<tagprop::Property<T>>& rows,
                       std::initializer_list<TextValue> textValues = {},
                       Prepare<O> prepare = nullptr) {
  ScratchDir dir;
  std::set<std::wstring> keywords;
  for (const tagprop::Property<T>& row : rows) {
    SCOPED_TRACE(tagtest::narrow(row.keyword));
    EXPECT_TRUE(keywords.insert(row.keyword).second) << "keyword twice";
    try {
      roundTripRow<T, O>(row, textValues, prepare, dir);
    } catch (const KXRC& rc) {
      ADD_FAILURE() << "failure " << rc.code << " thrown";
    }
  }
}

// The kind in which a schedule row's setter takes the sample value 3.
void scheduleKind(BVSchedule& schedule, const KXSTRING& keyword) {
  if (keyword == L"SCHDATES")
    (void)schedule.setSchedType(BVSchedule::datesOfMonth);
  else if (keyword == L"SCHDAYS")
    (void)schedule.setSchedType(BVSchedule::daysOfMonth);
  else if (keyword == L"SCHFTYPE")
    (void)schedule.setSchedType(BVSchedule::daily);
}

// The enumeration table, built once: without a control database its first
// build fails for want of the national-language texts, which no row reads.
void buildEnumerations() {
  try {
    enumTable::getInstance();
  } catch (const KXRC&) {
  }
}

TEST(TagProperties, EveryRowRoundTrips) {
  buildEnumerations();
  roundTripEveryRow(tagprop::agentSiteProperties());
  roundTripEveryRow(tagprop::securityGroupProperties());
  roundTripEveryRow(tagprop::programGroupProperties());
  roundTripEveryRow(tagprop::userProperties());
  roundTripEveryRow(tagprop::programProperties());
  roundTripEveryRow(tagprop::programParameterProperties());
  roundTripEveryRow(tagprop::processProperties());
  roundTripEveryRow(tagprop::subjectProperties());
  // Values that fit fields of five characters and of one.
  roundTripEveryRow(tagprop::databaseProperties(), {{L"WEBPORT", L"(80)"}, {L"DFLTDEL", L"("}});
  roundTripEveryRow(tagprop::tableProperties(), {{L"CHARDELM", L"("}, {L"BEFORIMG", L"(b)"}});
  roundTripEveryRow(tagprop::columnProperties(), {{L"COLTYPE", L")"}});
  roundTripEveryRow<DIRBase, PrimaryKey>(tagprop::keyProperties());
  roundTripEveryRow<DIRBase, ForeignKey>(tagprop::keyProperties());
  roundTripEveryRow(tagprop::keyMapProperties());
  roundTripEveryRow(tagprop::stepProperties());
  roundTripEveryRow(tagprop::scheduleProperties(), {}, &scheduleKind);
  roundTripEveryRow(tagprop::mapProperties());
  roundTripEveryRow(tagprop::attributeLinkProperties());
  roundTripEveryRow(tagprop::starSchemaProperties());
  roundTripEveryRow(tagprop::olapCubeProperties());
  roundTripEveryRow(tagprop::correlationProperties());
}

// The keywords of the lines that writing `rows` of `object` from `from` up
// to `to` gives.
template <class T>
std::vector<std::string> writtenKeywords(const std::vector<tagprop::Property<T>>& rows,
                                         const T& object, const wchar_t* from, const wchar_t* to,
                                         const ScratchDir& dir) {
  const std::string name = dir.file("part.tag");
  Tag_File file;
  EXPECT_EQ(file.init(name).code, 0);
  tagx::propRowsBetween(file, rows, object, from, to);
  file.close();
  std::vector<std::string> keywords;
  for (const std::string& line : tagtest::lines(tagtest::readFile(name)))
    keywords.push_back(line.substr(4, line.find('(') - 4));
  return keywords;
}

// An exporter writes lines of its own between parts of a table: each part
// holds its rows from the named one on, up to the next named one, and rows
// written by hand are left to the exporter.
// A number stored as the text of an enumeration takes every code the
// enumeration has a text for (a database type 0 too: none) and comes back
// as given; any other code would be stored as the empty text and read back
// as another, so it is refused with 13248 naming the parameter, the value
// and the codes it takes.
template <class T>
void checkCodes(const std::vector<tagprop::Property<T>>& rows, int& checked) {
  for (const tagprop::Property<T>& row : rows) {
    if (row.codes < 0) continue;
    ++checked;
    SCOPED_TRACE(tagtest::narrow(row.keyword));
    std::set<KXLONG> known;
    if (row.codes == KXENUM_DBTYPE || row.codes == KXENUM_SDBTYPE) known.insert(0);
    for (const enumTableEntry& e : enumTable::getInstance()->entries())
      if (e.enumType == row.codes && !e.enumText.empty()) known.insert(e.enumValue);
    KXSTRING allowed;
    for (const KXLONG code : known) {
      allowed += (allowed.empty() ? L"" : L", ") + kx::toWString(code);
      T object;
      tagprop::apply<T>(row, object, parmOf(row.keyword, kx::toWString(code)), L"PropertyTable");
      EXPECT_EQ(row.number(object), code);
    }
    KXLONG gap = 0;
    while (known.count(gap) != 0) ++gap;
    for (const KXSTRING& value : {kx::toWString(gap), KXSTRING(L"-1"), KXSTRING(L" 999")}) {
      T object;
      try {
        tagprop::apply<T>(row, object, parmOf(row.keyword, value), L"PropertyTable");
        ADD_FAILURE() << "taken: " << tagtest::narrow(value);
      } catch (const KXRC& rc) {
        EXPECT_EQ(rc.code, 13248);
        EXPECT_EQ(rc.tokens[0], row.keyword);
        EXPECT_EQ(rc.tokens[1], value);
        EXPECT_EQ(rc.tokens[2], allowed);
      }
    }
  }
}

TEST(TagProperties, EnumeratedNumbersTakeOnlyCodesTheyCanStore) {
  buildEnumerations();
  int checked = 0;
  checkCodes(tagprop::databaseProperties(), checked);
  checkCodes(tagprop::tableProperties(), checked);
  checkCodes(tagprop::programParameterProperties(), checked);
  checkCodes(tagprop::attributeLinkProperties(), checked);
  // DBTYPE, DBETYPE, WEBDBTYP, TBLFTYPE, CREATYPE, PRMTYPE, ATLTYPE.
  EXPECT_EQ(checked, 7);
}

TEST(TagProperties, PartsOfATableEndAtTheNamedRows) {
  ScratchDir dir;
  const Attribute column;
  using Keywords = std::vector<std::string>;
  const auto& columns = tagprop::columnProperties();
  EXPECT_EQ(writtenKeywords(columns, column, nullptr, tagprop::kNativeDataType, dir),
            (Keywords{"DATATYPE", "LENGTH", "SCALE", "POSNO", "NULLS", "ISTEXT"}));
  EXPECT_EQ(writtenKeywords(columns, column, tagprop::kNativeDataType, nullptr, dir),
            (Keywords{"NATIVEDT", "OFFSET", "ORDINAL", "EDTNCOL"}));

  const DataResource table;
  const auto& tables = tagprop::tableProperties();
  // A part holds no row the exporter writes by hand (the create statement,
  // the side file's length): it starts after them.
  EXPECT_EQ(writtenKeywords(tables, table, L"ZELCRTAR", tagprop::kSapParmLength, dir),
            (Keywords{"ZELCRTAR", "ZELGRANT", "IDSDIM", "IDSFACT", "IDSREPL", "PARTTBSP"}));
  EXPECT_EQ(writtenKeywords(tables, table, L"WEBIMPFL", nullptr, dir),
            (Keywords{"WEBIMPFL", "WEBIMPID", "WEBSITE"}));
}

}  // namespace
