// The set handlers of the source builders (databases, tables, columns, keys
// and key maps) on the values a round trip never writes: an empty value, a
// flag other than Y or N, a table space with its index space, a property the
// import does not read.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "runtime/KXTypes.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/ImportRun.h"

namespace {

// Makes an empty object of the class that belongs to a case's type, owned by the caller. The types
// listed are the ones kCases uses; a case of another type needs its own branch here first.
std::unique_ptr<DIRBase> objectOf(DIRBase::objectType type) {
  switch (type) {
    case DIRBase::InformationResourceType:
      return std::make_unique<InformationResource>();
    case DIRBase::DataResourceType:
      return std::make_unique<DataResource>();
    case DIRBase::AttributeType:
      return std::make_unique<Attribute>();
    case DIRBase::PrimaryKeyType:
      return std::make_unique<PrimaryKey>();
    case DIRBase::KeyMapType:
      return std::make_unique<KeyMap>();
    // A type without a branch gives null, which the test's ASSERT_NE turns into a failure before
    // the handler runs.
    default:
      return nullptr;
  }
}

// The cast is unchecked, so T must be the class that objectOf makes for the case's type; a reader
// in kCases that names another class has undefined behaviour.
template <class T>
T& as(DIRBase& o) {
  return static_cast<T&>(o);
}

// Reads a DIRString for comparison. A failed read comes back as "failed " and its code, so the
// mismatch shows the code in the test output instead of passing for an empty text.
KXSTRING longText(DIRString& text) {
  KXRC rc;
  KXSTRING value = text.getValue(rc);
  return rc.ok() ? value : L"failed " + kx::toWString(rc.code);
}

// One row of the table: the parameters to apply, how to read the result and what it must be. It is
// filled by position, so refusedWith stays last, where rows that expect no refusal can leave it
// out.
struct Case {
  const char* name;
  // Picks both the object from objectOf and the KX_Obj whose handler is run, so the two match.
  DIRBase::objectType type;
  // Applied in this order through the type's set handler.
  std::vector<std::pair<const wchar_t*, const wchar_t*>> parms;
  // A plain function pointer: the lambdas given here can't capture and get at the object through
  // their argument alone.
  KXSTRING (*read)(DIRBase&);
  const wchar_t* expected;
  // The failure the last parameter ends with (0: none); it leaves the
  // object as the parameters before it made it.
  KXINT refusedWith = 0;
};

// Many rows set a value first and then give the one under test, so that a kept value differs from
// one never set. ISWH(Y) then ISWH(y) ends with 13248 and still reads 1, while ISWH(Y) then an
// empty ISWH reads 0. The values y, yes and "N " show that a flag must match exactly, in case and
// in trailing blanks.
const Case kCases[] = {
    {"AnEmptyShortDescriptionKeepsTheOne", DIRBase::InformationResourceType,
     {{L"SHRTDESC", L"d'('1')'"}, {L"SHRTDESC", L""}},
     [](DIRBase& o) { return o.getShortDescription(); }, L"d(1)"},
    {"AFlagOtherThanYOrNIsRefused", DIRBase::InformationResourceType,
     {{L"ISWH", L"Y"}, {L"ISWH", L"y"}},
     [](DIRBase& o) { return kx::toWString(as<InformationResource>(o).getisWarehouse()); }, L"1",
     13248},
    {"AnEmptyFlagIsNo", DIRBase::InformationResourceType, {{L"ISWH", L"Y"}, {L"ISWH", L""}},
     [](DIRBase& o) { return kx::toWString(as<InformationResource>(o).getisWarehouse()); }, L"0"},
    {"AnEmptyQualifierKeepsTheOne", DIRBase::InformationResourceType,
     {{L"HLEVQUAL", L"Q1"}, {L"HLEVQUAL", L""}},
     [](DIRBase& o) { return as<InformationResource>(o).getHighLevelQualifier(); }, L"Q1"},
    {"AnEmptySapLogonKeepsTheOne", DIRBase::InformationResourceType,
     {{L"SAPLOGON", L"host'('1')'"}, {L"SAPLOGON", L""}},
     [](DIRBase& o) { return longText(as<InformationResource>(o).SAPLogonParm); }, L"host(1)"},
    {"TheConnectStringIsUnquoted", DIRBase::InformationResourceType,
     {{L"ODBCSTR", L"DSN=a'('b')'"}},
     [](DIRBase& o) { return as<InformationResource>(o).getODBCConnectString(); }, L"DSN=a(b)"},
    {"TheWebSiteIsNotRead", DIRBase::InformationResourceType, {{L"WEBSITE", L"S1"}},
     [](DIRBase& o) { return as<InformationResource>(o).getWebSiteid(); }, L""},
    {"PersistenceOtherThanYOrNIsRefused", DIRBase::DataResourceType,
     {{L"ZELDRATN", L"Y"}, {L"ZELDRATN", L"X"}},
     [](DIRBase& o) { return kx::toWString(as<DataResource>(o).persistentFlag); }, L"1", 13248},
    {"PersistenceNIsTransient", DIRBase::DataResourceType,
     {{L"ZELDRATN", L"Y"}, {L"ZELDRATN", L"N"}},
     [](DIRBase& o) { return kx::toWString(as<DataResource>(o).persistentFlag); }, L"0"},
    {"ATableFlagOtherThanYOrNIsRefused", DIRBase::DataResourceType,
     {{L"TABLVIEW", L"Y"}, {L"TABLVIEW", L"yes"}},
     [](DIRBase& o) { return kx::toWString(as<DataResource>(o).viewFlag); }, L"1", 13248},
    {"TheIndexSpaceIsLeftToItsOwnLine", DIRBase::DataResourceType,
     {{L"TBLNAMSP", L"TS'('1')' INDEX IN IX1"}},
     [](DIRBase& o) { return as<DataResource>(o).getTableSpace(); }, L"TS(1)"},
    {"AnEmptyCreateStatementKeepsItGenerated", DIRBase::DataResourceType,
     {{L"ZELCREGN", L"Y"}, {L"ZELCRERU", L""}},
     [](DIRBase& o) { return kx::toWString(as<DataResource>(o).AutoGenCreateStmt); }, L"1"},
    {"ACreateStatementIsNotGenerated", DIRBase::DataResourceType,
     {{L"ZELCREGN", L"Y"}, {L"ZELCRERU", L"CREATE x'('1')'"}},
     [](DIRBase& o) {
       // Flag and statement are joined into one text, so a single comparison covers both: 0 for
       // not generated, a blank, then the unquoted statement.
       auto& t = as<DataResource>(o);
       return kx::toWString(t.AutoGenCreateStmt) + L" " + longText(t.createStmt);
     },
     L"0 CREATE x(1)"},
    {"ACreateStatementBeforeTheFlagIsNotGenerated", DIRBase::DataResourceType,
     {{L"ZELCRERU", L"CREATE x'('1')'"}, {L"ZELCREGN", L"Y"}},
     [](DIRBase& o) {
       // The same result as in the row above with the parameters swapped: a ZELCREGN(Y) that comes
       // after the statement must not turn generation back on.
       auto& t = as<DataResource>(o);
       return kx::toWString(t.AutoGenCreateStmt) + L" " + longText(t.createStmt);
     },
     L"0 CREATE x(1)"},
    {"AnEmptyDatabaseNameKeepsTheOne", DIRBase::DataResourceType,
     {{L"DBNAME", L"DB1"}, {L"DBNAME", L""}},
     [](DIRBase& o) { return as<DataResource>(o).IRName; }, L"DB1"},
    {"AColumnFlagOtherThanYOrNIsRefused", DIRBase::AttributeType,
     {{L"NULLS", L"Y"}, {L"NULLS", L"N "}},
     [](DIRBase& o) { return kx::toWString(as<Attribute>(o).isNull); }, L"1", 13248},
    {"TheNativeTypeIsUnquoted", DIRBase::AttributeType, {{L"NATIVEDT", L"CHAR'('8')'"}},
     [](DIRBase& o) { return as<Attribute>(o).nativeDataType; }, L"CHAR(8)"},
    {"AnEmptyColumnDescriptionKeepsTheOne", DIRBase::AttributeType,
     {{L"SHRTDESC", L"c1"}, {L"SHRTDESC", L""}},
     [](DIRBase& o) { return o.getShortDescription(); }, L"c1"},
    {"TheKeyNameIsUnquoted", DIRBase::PrimaryKeyType, {{L"NAME", L"PK'('1')'"}},
     [](DIRBase& o) { return o.getName(); }, L"PK(1)"},
    {"AnEmptyKeyDescriptionKeepsTheOne", DIRBase::PrimaryKeyType,
     {{L"SHRTDESC", L"k1"}, {L"SHRTDESC", L""}},
     [](DIRBase& o) { return o.getShortDescription(); }, L"k1"},
    {"TheKeyMapOrder", DIRBase::KeyMapType, {{L"MAPSEQNO", L"7"}},
     [](DIRBase& o) { return kx::toWString(as<KeyMap>(o).getOrderNo()); }, L"7"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failure prints the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SourceSetTest : public testing::TestWithParam<Case> {};

// Applies the row's parameters in order to one fresh object, records a refusal, then checks the
// code and the value left behind.
TEST_P(SourceSetTest, ValueAsStored) {
  const Case& c = GetParam();
  // Never connected here: the run needs a connection object, but these handlers have to work
  // without a database.
  KXOdbcConnect offline;
  ImportRun run(offline);
  KX_Obj self(run, c.type);
  std::unique_ptr<DIRBase> object = objectOf(c.type);
  ASSERT_NE(object, nullptr);
  // Only borrowed; object keeps ownership, and the final read goes through object, so the
  // handler's changes must land in this very instance.
  DIRBase* slot = object.get();
  KXINT refused = 0;
  for (const auto& [keyword, value] : c.parms) {
    // A new parameter for each pair, so nothing of the value before carries over.
    Euit_Parm parm{KXSTRING(keyword)};
    parm.setValue(value);
    try {
      // A refusal arrives as a thrown KXRC; an exception of another type isn't caught here and
      // fails the test.
      self.setHandler(self, slot, parm);
    } catch (const KXRC& rc) {
      // The loop goes on after a refusal, and a later success doesn't reset the code. A row that
      // expects 0 therefore fails if even its first parameter is refused.
      refused = rc.code;
    }
  }
  // EXPECT rather than ASSERT, so that a wrong code doesn't hide what the object holds.
  EXPECT_EQ(refused, c.refusedWith);
  EXPECT_EQ(c.read(*object), c.expected);
}

// The row's name becomes the end of the test name, as in
// Values/SourceSetTest.ValueAsStored/AnEmptyFlagIsNo. GoogleTest therefore needs names that are
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Values, SourceSetTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
