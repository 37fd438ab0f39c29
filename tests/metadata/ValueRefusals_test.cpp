// Every setter that refuses a value too long for its column (3110) names
// what it refuses: the column, the object's type and name, and the value,
// so that no message shows a placeholder where one of them belongs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbaccess/KXConfiguration.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPOLAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
#include "metadata/steps/DDDPSUBJ.h"

namespace {

// Longer than any of the columns below.
const KXSTRING kValue = KXSTRING(300, L'v') + L"\u00e9";

// The object is named N first; `set` then offers it kValue.
template <class T>
std::function<KXRC()> refusal(KXRC (T::*set)(const KXSTRING&)) {
  // The returned function builds a new object at each call, so nothing runs until the test asks
  // for it and no case sees another's state.
  return [set] {
    T object;
    // The qualified call runs DIRBase's own setName, even where the class declares one. The name N
    // must be in place before the refusal, because the test expects it as the third token, also in
    // the cases that refuse a new name.
    EXPECT_TRUE(object.DIRBase::setName(L"N").ok());
    return (object.*set)(kValue);
  };
}

// `type` is what the message must name, which need not be the class under test: the user id of a
// ProgFunc is reported under UDPBaseFunc.
struct Case {
  const char* label;
  std::function<KXRC()> refuse;
  const wchar_t* parameter;
  const wchar_t* type;
};

// `parameter` follows the message's spelling, not the setter's: setBusinessName reports "name" and
// setTableIndex "RYXTableNameIndex". Where refusal is given its class explicitly, the object is of
// that class even if the setter is inherited; deduction from an inherited member's pointer would
// pick the base.
std::vector<Case> cases() {
  return {
      {"group contact", refusal(&SecurityGroup::setContact), L"contact", L"SecurityGroup"},
      {"grouping contact", refusal(&UDPGrouping::setContact), L"contact", L"UDPGrouping"},
      {"user id", refusal(&KXUser::setUserid), L"userid", L"KXUser"},
      {"program contact", refusal(&ProgFunc::setContact), L"contact", L"ProgFunc"},
      {"program user", refusal<ProgFunc>(&ProgFunc::setUserid), L"userid", L"UDPBaseFunc"},
      {"site contact", refusal(&AgentSite::setContact), L"contact", L"AgentSite"},
      {"name", refusal<Process>(&Process::setName), L"name", L"Process"},
      {"short description", refusal<Process>(&Process::setShortDescription),
       L"shortDescription", L"Process"},
      {"table business name", refusal(&DataResource::setBusinessName), L"name",
       L"DataResource"},
      {"table index", refusal(&DataResource::setTableIndex), L"RYXTableNameIndex",
       L"DataResource"},
      {"table space", refusal(&DataResource::setRYXTableNameSpace), L"RYXTableNameSpace",
       L"DataResource"},
      {"delimiter", refusal(&DataResource::setCharDelm), L"charDelm", L"DataResource"},
      {"table name", refusal(&DataResource::setTableName), L"largeTableName", L"DataResource"},
      {"schema name", refusal(&DataResource::setSchemaName), L"largeSchemaName",
       L"DataResource"},
      {"native type", refusal(&Attribute::setNativeDataType), L"nativeDataType", L"Attribute"},
      {"ODBC type", refusal(&Attribute::setODBCDataType), L"ODBCDataType", L"Attribute"},
      {"column type", refusal(&Attribute::setColType), L"colType", L"Attribute"},
      {"database name", refusal(&InformationResource::setName), L"name",
       L"InformationResource"},
      {"DBMS server", refusal(&InformationResource::setDBMSServerName), L"dbmsServerName",
       L"InformationResource"},
      {"database contact", refusal(&InformationResource::setContact), L"contact",
       L"InformationResource"},
      {"process contact", refusal(&Process::setContact), L"contact", L"Process"},
      {"cube contact", refusal(&OLAPCube::setContact), L"contact", L"OLAPCube"},
      {"star contact", refusal(&StarSchema::setContact), L"contact", L"StarSchema"},
      {"star host", refusal(&StarSchema::setHostDatabaseName), L"hostDatabaseName",
       L"StarSchema"},
      {"correlation", refusal(&DRCorrelation::setCorrelationName), L"correlationName",
       L"DRCorrelation"},
      {"area contact", refusal(&Subject::setContact), L"contact", L"Subject"},
      {"step contact",
       [] {
         // This step is named through its own setName, unlike the objects of refusal, which go
         // through DIRBase.
         BusinessView step;
         EXPECT_TRUE(step.setName(L"N").ok());
         return step.setContact(kValue);
       },
       L"contact", L"BusinessView"},
      {"link operator", refusal(&AttributeLink::setOperatorExp), L"OperatorExp",
       L"AttributeLink"},
      {"map transformation", refusal(&Map::setTransName), L"transName", L"Map"},
      {"map create name", refusal(&Map::setIAttrCRELName), L"iAttrCRELName", L"Map"},
  };
}

TEST(ValueRefusals, NameTheParameterTheObjectAndTheValue) {
  // Must come before any object is built, since a DBVERSION entry left in the configuration can
  // change the name limits that new objects take.
  KXConfiguration::getInstance()->reset();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    const KXRC rc = c.refuse();
    EXPECT_EQ(rc.code, 3110);
    EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
    EXPECT_EQ(kx::toUtf8(rc.tokens[0]), kx::toUtf8(c.parameter));
    EXPECT_EQ(kx::toUtf8(rc.tokens[1]), kx::toUtf8(c.type));
    EXPECT_EQ(kx::toUtf8(rc.tokens[2]), "N");
    EXPECT_EQ(rc.tokens[3], kx::shownStart(kValue));
    // The value's length and the limit it passed, in the limit's unit:
    // bytes (the characters too, where they are fewer) or characters.
    const KXSTRING limit = rc.tokens[5];
    // The size checks keep the subtraction from wrapping on a short text and demand something in
    // front of the unit: " bytes" has 6 characters, " characters" 11.
    const bool bytes = limit.size() > 6 && limit.substr(limit.size() - 6) == L" bytes";
    EXPECT_TRUE(bytes || (limit.size() > 11 && limit.substr(limit.size() - 11) == L" characters"))
        << kx::toUtf8(limit);
    // kValue is 300 letters and one accented letter, so 301 characters; that last letter takes two
    // bytes in UTF-8, which makes 302 bytes.
    EXPECT_EQ(rc.tokens[4], bytes ? L"302 bytes (301 characters)" : L"301 characters");
    // stoul reads the leading digits and stops at the space, so "80 bytes" gives 80. The limit has
    // to lie below the length in the same unit, or the refusal would contradict itself.
    EXPECT_LT(std::stoul(limit), bytes ? 302u : 301u) << kx::toUtf8(limit);
  }
  // The limits as the columns hold them.
  Process process;
  EXPECT_EQ(process.setName(kValue).tokens[5], L"80 bytes");
  DataResource table;
  // Same number as the process name but another unit, so a mix-up of bytes and characters shows
  // here.
  EXPECT_EQ(table.setBusinessName(kValue).tokens[5], L"80 characters");
  SecurityGroup group;
  EXPECT_EQ(group.setContact(kValue).tokens[5], L"64 bytes");
}

// A message shows the start of a long value and how long it is; a short
// one whole; a connect string's password never.
TEST(ValueRefusals, ShownValues) {
  EXPECT_EQ(kx::shownValue(L"short"), L"short");
  // The boundary: 64 characters are shown whole, while 65 are cut to 64 and followed by the full
  // length.
  EXPECT_EQ(kx::shownValue(KXSTRING(64, L'x')), KXSTRING(64, L'x'));
  EXPECT_EQ(kx::shownValue(KXSTRING(65, L'x')), KXSTRING(64, L'x') + L"... (65 characters)");
  InformationResource ir;
  ASSERT_TRUE(ir.setName(L"DB").ok());
  // The value has 19 + 260 = 279 characters, with the password near the front, so cutting the
  // value to its start would not be enough to hide it.
  const KXRC rc = ir.setODBCConnectString(L"DSN=x;PWD=Sekret99;" + KXSTRING(260, L'y'));
  EXPECT_EQ(rc.code, 3110);
  EXPECT_EQ(rc.tokens[3].find(L"Sekret99"), KXSTRING::npos) << kx::toUtf8(rc.tokens[3]);
  // rfind from position 0 tests for a prefix: the PWD keyword and its separator stay, and only
  // what stood between them is gone.
  EXPECT_EQ(rc.tokens[3].rfind(L"DSN=x;PWD=;yyy", 0), 0u) << kx::toUtf8(rc.tokens[3]);
}

}  // namespace
