// The reference for people who write tag files (docs/tag-files.md): every
// keyword the import knows is in it, its worked example is the file that
// is imported here on both engines, and that file makes what it says.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "BuilderRunSupport.h"
#include "metadata/framework/enumTable.h"
#include "metadata/steps/DDDPBVSH.h"
#include "tagimport/EUIKXOBJ.h"
#include "tag/KeyTable.h"
#include "tag/PropertyTable.h"
#include "tag/GroupProperties.h"
#include "tag/ProgramProperties.h"
#include "tag/SourceProperties.h"
#include "tag/StepProperties.h"
#include "tag/Vocabulary.h"

using namespace importtest;

namespace {

// Holds the tag file reference against the program in two ways. The plain tests read the Markdown
// text and search it for keywords and codes taken from the program's own tables, in the whole
// text, in one type's section or in one table row. The database tests import the example file and
// compare the stored rows, then alter rows by hand and import again to see what is restored or
// passed over. Both sides meet in the test that finds the example file word for word in the
// reference. Changes made by hand are committed before an import, because the row reader rolls
// back its connection.
std::string reference() { return readText(zeltest::sourceDir() + "/docs/tag-files.md"); }
std::string example() { return readText(zeltest::sourceDir() + "/docs/tag-files-example.tag"); }

// Works for any table whose rows have a wide keyword member, whatever else the rows hold. The set
// drops duplicates, so a keyword shared by several types is looked up once.
template <class Rows>
void addKeywords(std::set<std::string>& out, const Rows& rows) {
  for (const auto& row : rows) out.insert(kx::toUtf8(row.keyword));
}

// Every keyword of the keyword, key and property tables.
std::set<std::string> tableKeywords() {
  std::set<std::string> out;
  // A code without an object type gives the text None, which is skipped, so gaps in 1 to 40 do no
  // harm. A type with a code above 40 would be missed here and in the description test below,
  // which walks the same range.
  for (KXINT code = 1; code <= 40; ++code) {
    const KXSTRING keyword = objtype_to_keyword(code);
    if (keyword != L"None") out.insert(kx::toUtf8(keyword));
  }
  // These spellings do not depend on the code loop above. The first three count only while the
  // parser maps them to a type code; PROGRAMS is wanted in the reference even if the parser gives
  // 0 for it.
  for (const wchar_t* spelling : {L"PLODTABL", L"TYBTABLE", L"BLOBTABL", L"PROGRAMS"})
    if (objtype_from_keyword(spelling) != 0 || KXSTRING(spelling) == L"PROGRAMS")
      out.insert(kx::toUtf8(spelling));
  // Starts one past kNoRelation, which stands for no relation and so has no keyword to document.
  // Both ends are enum values, so a relation added after kProcessFailureCascade needs a new upper
  // bound.
  for (KXINT code = tagcode::kNoRelation + 1; code <= tagcode::kProcessFailureCascade; ++code)
    out.insert(kx::toUtf8(reltype_to_keyword(code)));
  for (const tagkey::TypeKey& row : tagkey::typeKeys())
    for (const tagkey::KeyParm& p : row.parms) out.insert(kx::toUtf8(p.keyword));
  // A property table that is added to the program has to be added here, and under its type in
  // NamesEachPropertyUnderItsType, or its keywords go unchecked.
  addKeywords(out, tagprop::agentSiteProperties());
  addKeywords(out, tagprop::securityGroupProperties());
  addKeywords(out, tagprop::programGroupProperties());
  addKeywords(out, tagprop::userProperties());
  addKeywords(out, tagprop::programProperties());
  addKeywords(out, tagprop::programParameterProperties());
  addKeywords(out, tagprop::processProperties());
  addKeywords(out, tagprop::subjectProperties());
  addKeywords(out, tagprop::databaseProperties());
  addKeywords(out, tagprop::tableProperties());
  addKeywords(out, tagprop::columnProperties());
  addKeywords(out, tagprop::keyProperties());
  addKeywords(out, tagprop::keyMapProperties());
  addKeywords(out, tagprop::stepProperties());
  addKeywords(out, tagprop::scheduleProperties());
  addKeywords(out, tagprop::mapProperties());
  addKeywords(out, tagprop::attributeLinkProperties());
  addKeywords(out, tagprop::starSchemaProperties());
  addKeywords(out, tagprop::olapCubeProperties());
  addKeywords(out, tagprop::correlationProperties());
  // The parameters every type's builder reads by hand.
  for (const char* k : {"SHRTDESC", "LONGDESC", "CHKPID", "SOURCEKEY", "TARGETKEY", "SOURCETYPE",
                        "TARGETYPE", "OBJINST", "RELATION", "CONTAIN", "LINK"})
    out.insert(k);
  return out;
}

}  // namespace

// The reference cannot drift from the tables: each keyword stands in it
// as code (`KEYWORD`).
TEST(TagFilesReference, NamesEveryKeyword) {
  const std::string doc = reference();
  ASSERT_FALSE(doc.empty());
  const std::set<std::string> keywords = tableKeywords();
  // A floor, not an exact count: if the tables came back empty or nearly so, the loop below would
  // have little to look for and would pass without proving anything.
  EXPECT_GT(keywords.size(), 150u);
  // The backticks on both sides make this a match of the whole word: DBNAME in backticks does not
  // satisfy a search for NAME, nor does a keyword that stands in plain prose.
  for (const std::string& k : keywords)
    EXPECT_NE(doc.find("`" + k + "`"), std::string::npos) << k << " is not in docs/tag-files.md";
}

// The part of the reference under the "### " heading that names `type`, up
// to the next heading; empty when no heading names it.
std::string sectionOf(const std::string& doc, const std::string& type) {
  size_t at = 0;
  // The leading newline ties the match to the start of a line, so three hash signs inside a
  // sentence are no heading.
  while ((at = doc.find("\n### ", at)) != std::string::npos) {
    const size_t end = doc.find('\n', at + 1);
    // The match is 5 characters long (newline, three hashes, blank), so at + 5 is the first letter
    // of the title. The blanks added around it let a name at either end match as a whole word: the
    // title "TABLES, COLUMN" becomes " TABLES, COLUMN ", where TABLES is found with a comma after
    // it and COLUMN with a blank.
    const std::string heading = " " + doc.substr(at + 5, end - at - 5) + " ";
    for (const char* sep : {" ", ","}) {
      if (heading.find(" " + type + sep) != std::string::npos) {
        // A heading of any level ends the section, a deeper one too, so properties placed under a
        // sub-heading of the type would not be found. The search starts at the newline that closes
        // the title, so a heading on the very next line leaves the section empty.
        const size_t next = doc.find("\n#", end);
        return doc.substr(end, next == std::string::npos ? std::string::npos : next - end);
      }
    }
    // Goes on from the newline that ends this title, not past it, because that newline may also be
    // the start of the next heading.
    at = end;
  }
  return std::string();
}

template <class Rows>
void expectInSection(const std::string& doc, const std::string& type, const Rows& rows) {
  const std::string section = sectionOf(doc, type);
  // A fatal assertion leaves only this helper, so the caller goes on with the next type and one
  // run reports all missing sections.
  ASSERT_FALSE(section.empty()) << "no section of " << type;
  for (const auto& row : rows) {
    const std::string k = kx::toUtf8(row.keyword);
    EXPECT_NE(section.find("`" + k + "`"), std::string::npos)
        << k << " is not in the section of " << type;
  }
}

// Each property keyword stands in the section of its type.
TEST(TagFilesReference, NamesEachPropertyUnderItsType) {
  const std::string doc = reference();
  // The type names are written out because a property table does not carry the keyword of its
  // type; each pair must name the section in which the reference documents that table.
  expectInSection(doc, "DATABASE", tagprop::databaseProperties());
  expectInSection(doc, "TABLES", tagprop::tableProperties());
  expectInSection(doc, "COLUMN", tagprop::columnProperties());
  expectInSection(doc, "ZELPKEY", tagprop::keyProperties());
  expectInSection(doc, "ZELKYMAP", tagprop::keyMapProperties());
  expectInSection(doc, "ZELAGENT", tagprop::agentSiteProperties());
  expectInSection(doc, "ZELSCGRP", tagprop::securityGroupProperties());
  expectInSection(doc, "ZELUSER", tagprop::userProperties());
  expectInSection(doc, "ZELUDPGR", tagprop::programGroupProperties());
  expectInSection(doc, "ZELPROGF", tagprop::programProperties());
  expectInSection(doc, "ZELPARM", tagprop::programParameterProperties());
  expectInSection(doc, "INFOGRPS", tagprop::subjectProperties());
  expectInSection(doc, "PROCESS", tagprop::processProperties());
  expectInSection(doc, "ZELSAVU", tagprop::stepProperties());
  expectInSection(doc, "ZELSCHED", tagprop::scheduleProperties());
  expectInSection(doc, "ZELBVMAP", tagprop::mapProperties());
  expectInSection(doc, "CORRELNM", tagprop::correlationProperties());
  expectInSection(doc, "ZELATLNK", tagprop::attributeLinkProperties());
  expectInSection(doc, "STARSCHM", tagprop::starSchemaProperties());
  expectInSection(doc, "OLAPCUBE", tagprop::olapCubeProperties());
}

// The backticked words of the reference from `from` up to `to`.
std::set<std::string> codeWords(const std::string& doc, const std::string& from,
                                const std::string& to) {
  const size_t start = doc.find(from);
  // When either marker is missing the result is an empty set, so rewording the marker sentences in
  // the reference shows up as failures in the test below.
  const size_t end = start == std::string::npos ? start : doc.find(to, start);
  std::set<std::string> out;
  if (end == std::string::npos) return out;
  // Backticks are taken in pairs: after a word is stored, the search goes on behind its closing
  // one, so the text between two words is not taken for a word. The scan begins at the from marker
  // itself, so a keyword quoted in the marker is in the set too; this does no harm, as the caller
  // asks only for type keywords.
  for (size_t at = doc.find('`', start); at < end; at = doc.find('`', at + 1)) {
    const size_t close = doc.find('`', at + 1);
    out.insert(doc.substr(at + 1, close - at - 1));
    at = close;
  }
  return out;
}

// The descriptions each type keeps are the ones its builder applies.
TEST(TagFilesReference, NamesTheTypesThatKeepEachDescription) {
  const std::string doc = reference();
  // The two lists in the reference are opposites: the SHRTDESC sentence names the types that do
  // not keep it, the LONGDESC sentence those that do. That is why the two expectations in the loop
  // compare with == 0 and != 0.
  const std::set<std::string> withoutShort =
      codeWords(doc, "Descriptions: `SHRTDESC`", "; `LONGDESC`");
  const std::set<std::string> withLong = codeWords(doc, "; `LONGDESC`", "The export writes");
  ASSERT_FALSE(withLong.empty());
  for (KXINT code = 1; code <= 40; ++code) {
    const KX_TypeBuilder* b = KX_Builders::defaults().type(code);
    const std::string keyword = kx::toUtf8(objtype_to_keyword(code));
    // A code may have a keyword but no builder, or neither; there is then no behaviour to compare
    // the text with.
    if (b == nullptr || keyword == "None") continue;
    // A builder can take a description in two ways, through its list of described names or through
    // its property lookup, and the lookup may be null. Either one counts as keeping it.
    const auto takes = [b](const wchar_t* name) {
      return kx_describes(b->described, name) || (b->property != nullptr && b->property(name));
    };
    EXPECT_EQ(withoutShort.count(keyword) == 0, takes(L"SHRTDESC")) << keyword;
    EXPECT_EQ(withLong.count(keyword) != 0, takes(L"LONGDESC")) << keyword;
  }
}

// The example the reference shows is the file the test below imports.
TEST(TagFilesReference, ShowsItsExampleAsItIs) {
  const std::string file = example();
  ASSERT_FALSE(file.empty());
  // Compared byte for byte, with a plain opening fence that names no language. The closing fence
  // follows the file directly, so the file has to end with a newline for the fence to stand on a
  // line of its own.
  EXPECT_NE(reference().find("```\n" + file + "```\n"), std::string::npos);
}

// The property table row of the number `keyword` in the reference
// ("| `KEYWORD` | number | ..."); empty when there is none.
static std::string referenceRow(const std::string& doc, const std::string& keyword) {
  // Finds only rows whose second cell is exactly "number"; a keyword documented as text gives an
  // empty row. Searches in an empty row find nothing, so a missing row makes the checks of the
  // caller fail.
  const size_t at = doc.find("\n| `" + keyword + "` | number |");
  if (at == std::string::npos) return std::string();
  return doc.substr(at + 1, doc.find('\n', at + 1) - at - 1);
}

// What the programs take of each code, as the reference states it: every
// database type and subtype code the program knows, the schedule kinds
// with what a number beyond them does, the step types with what 0 becomes
// and what is refused, a file type of 0.
TEST(TagFilesReference, SaysWhichCodesAreTaken) {
  const std::string doc = reference();
  const std::string dbType = referenceRow(doc, "DBTYPE");
  // The blanks around the number keep a short code from being found inside a longer one, as 1
  // would be in 12. The reference must therefore write each code between blanks, without a comma
  // right behind it.
  for (const dbaseType code :
       {IR_DBTYPE_RYX_FAMILY, IR_DBTYPE_ORACLE, IR_DBTYPE_SYBASE, IR_DBTYPE_MICROSOFT,
        IR_DBTYPE_BREVIK, IR_DBTYPE_GENERIC, IR_DBTYPE_FLATFILE, IR_DBTYPE_PLOD, IR_DBTYPE_TYB,
        IR_DBTYPE_SAP, IR_DBTYPE_WEB})
    EXPECT_NE(dbType.find(" " + std::to_string(code) + " "), std::string::npos) << code << dbType;
  const std::string subtype = referenceRow(doc, "DBETYPE");
  for (const sdbType code :
       {IR_SDBTYPE_PELLIS, IR_SDBTYPE_OSQ7K, IR_SDBTYPE_TOLVANECISC, IR_SDBTYPE_TOLVANERISC,
        IR_SDBTYPE_DARRO, IR_SDBTYPE_HPUX, IR_SDBTYPE_SUN, IR_SDBTYPE_NT, IR_SDBTYPE_SABREL,
        IR_SDBTYPE_SCO, IR_SDBTYPE_HURNE, IR_SDBTYPE_WENDIX, IR_SDBTYPE_RYXFAMILY,
        IR_SDBTYPE_ZENDRA, IR_SDBTYPE_ORACLE, IR_SDBTYPE_SYBASE, IR_SDBTYPE_MICROSOFT,
        IR_SDBTYPE_BREVIK, IR_SDBTYPE_FFLOCAL, IR_SDBTYPE_FFREMOTE, IR_SDBTYPE_PLOD,
        IR_SDBTYPE_TYB, IR_SDBTYPE_LINUX, IR_SDBTYPE_BRINDOR, IR_SDBTYPE_SAP, IR_SDBTYPE_WEB})
    EXPECT_NE(subtype.find(" " + std::to_string(code) + " "), std::string::npos) << code;
  const std::string kind = referenceRow(doc, "SCHTYPE");
  // Walks the numbers between two enum values, so a kind added between them is asked for without a
  // change here, while one added after intervals is not.
  for (int k = BVSchedule::selectDates; k <= BVSchedule::intervals; ++k)
    EXPECT_NE(kind.find(" " + std::to_string(k) + " "), std::string::npos) << k << kind;
  EXPECT_NE(kind.find("any other number is stored as given"), std::string::npos) << kind;
  const std::string stepType = referenceRow(doc, "ZELBVTYP");
  // These are pieces of the reference's own sentences, so rewording the row means changing them
  // here as well.
  EXPECT_NE(stepType.find("0 is stored as 2"), std::string::npos) << stepType;
  EXPECT_NE(stepType.find("(3802)"), std::string::npos) << stepType;
  EXPECT_NE(referenceRow(doc, "TBLFTYPE").find("0 not set"), std::string::npos);
  for (const char* keyword : {"AGTOSTYP", "SCHFTYPE"})
    EXPECT_NE(referenceRow(doc, keyword).find(" 1 "), std::string::npos) << keyword;
}

// Adds two row readers to the shared import fixture. Both give plain values, so a test can take a
// picture of a table, run an import and compare.
class TagFilesExampleTest : public BuilderRunTest {
 protected:
  // Every row of a query of `columns` columns, joined by "|", a line each.
  std::string rowsText(const KXSTRING& sql, SQLSMALLINT columns) {
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = cursor.prepare(sql);
    std::string out;
    // The loop ends at the end of the rows and on an error alike; the check of rc after it tells
    // the two apart, so a failed read is not taken for a short result.
    while (rc.ok() && cursor.fetch(rc) == 1) {
      for (SQLSMALLINT col = 1; col <= columns; ++col) {
        // Room for 599 bytes and the closing zero. It is cleared for each column, so a value that
        // is not written cannot show the text of the column before.
        char buf[600] = {};
        SQLLEN ind = 0;
        cursor.getData(static_cast<SQLUSMALLINT>(col), SQL_C_CHAR, buf, sizeof buf, &ind, L"rows",
                       rc);
        // NULL is written as a word, which keeps it apart from an empty string; a column that
        // stores the text NULL would look the same.
        out += ind == SQL_NULL_DATA ? std::string("NULL") : std::string(buf);
        out += col == columns ? "\n" : "|";
      }
    }
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    (void)cursor.free();
    // Ends the transaction the query opened, so that it does not stay open beside the next import.
    // It also throws away uncommitted changes on this connection, so a test has to commit its own
    // before it reads rows.
    EXPECT_TRUE(connection()->rollback().ok());
    return out;
  }

  long long rowsOf(const wchar_t* tableName, const KXSTRING& where = KXSTRING()) {
    // An empty condition leaves out the WHERE clause and counts the whole table.
    return count(L"SELECT count(*) FROM " + table(tableName) +
                 (where.empty() ? KXSTRING() : L" WHERE " + where));
  }
};

// The worked example imports into an empty control database and makes the
// objects it describes; imported again, it changes nothing.
TEST_P(TagFilesExampleTest, ImportsWhatItDescribes) {
  // The second pass imports into the rows of the first and must meet the same exact counts: if the
  // import made its tables anew instead of finding them, DataResource would hold 4 rows, not 2.
  for (const char* run : {"example", "again"}) {
    SCOPED_TRACE(run);
    std::string rc;
    ASSERT_EQ(import(run, example(), rc), 0) << log(run);
    EXPECT_EQ(rc, "0/0");

    EXPECT_EQ(rowsOf(L"inforesource", L"name = 'Shop'"), 1);
    EXPECT_EQ(rowsOf(L"DataResource"), 2);
    EXPECT_EQ(rowsOf(L"Attribute"), 5);
    EXPECT_EQ(rowsOf(L"Key"), 1);
    EXPECT_EQ(rowsOf(L"KeyMap"), 1);
    EXPECT_EQ(rowsOf(L"Subject", L"name = 'Sales'"), 1);
    EXPECT_EQ(rowsOf(L"Process", L"name = 'Nightly load'"), 1);
    EXPECT_EQ(rowsOf(L"BusinessView", L"name = 'Sum per customer'"), 1);
    EXPECT_EQ(rowsOf(L"map"), 2);
    EXPECT_EQ(rowsOf(L"UDPGROUP", L"name = 'Shop tools'"), 1);
    EXPECT_EQ(rowsOf(L"ProgFunc2", L"name = 'Send report' AND uniqueKey = 'ProgFunc'"), 1);
    EXPECT_EQ(rowsOf(L"ProgParm"), 2);
    EXPECT_EQ(links(L"COLL_TO_Process", L"Subject", L"Sales", L"Process", L"Nightly load"), 1);
    EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"DataResource") +
                   L" WHERE largeTableName = 'ORDERS'"),
              "One row per order (all shops)");
    // The values the example gives.
    EXPECT_EQ(rowsText(L"SELECT largeSchemaName, largeTableName, short_description FROM " +
                       table(L"DataResource") + L" ORDER BY largeTableName", 3),
              "SALES|CUST_TOTALS|Sales per customer\n"
              "SALES|ORDERS|One row per order (all shops)\n");
    // The five rows are the two columns of CUST_TOTALS and the three of ORDERS. seqNo starts again
    // at 1 in each table, so the order needs the table name first.
    EXPECT_EQ(rowsText(L"SELECT largeDRTableName, largeName, nativeDataType, precDigits, scale, "
                       L"seqNo, isNull FROM " + table(L"Attribute") +
                       L" ORDER BY largeDRTableName, seqNo", 7),
              "CUST_TOTALS|CUST_ID|INTEGER|10|0|1|0\n"
              "CUST_TOTALS|TOTAL|DECIMAL|12|0|2|0\n"
              "ORDERS|ORDER_ID|INTEGER|10|0|1|0\n"
              "ORDERS|CUST_ID|INTEGER|10|0|2|0\n"
              "ORDERS|AMOUNT|DECIMAL|12|0|3|0\n");
    EXPECT_EQ(rowsText(L"SELECT name, short_description, contact, processType FROM " +
                       table(L"Process"), 4),
              "Nightly load|Loads the totals each night|bob|1\n");
    EXPECT_EQ(rowsText(L"SELECT name, short_description, contact, bvType, groupBy FROM " +
                       table(L"BusinessView"), 5),
              "Sum per customer|Adds up the orders of each customer|carl|2|1\n");
    EXPECT_EQ(rowsText(L"SELECT seqNo, name, typeOfMap FROM " + table(L"map") +
                       L" ORDER BY seqNo", 3),
              "1|M1|Attribute\n2|M2|Literal\n");
    EXPECT_EQ(parameter("MAILHOST"), L"mail.shop.example");
    EXPECT_EQ(parameter("MAILPASSWORD"), L"Ex4mple-only");
    // The password parameter's value is in no log line.
    EXPECT_EQ(log(run).find("Ex4mple-only"), std::string::npos);
  }
}

// A row another program wrote holds only the columns it needs: each column
// the example does not set, NULL in the stored row, is written back by the
// next import as an import into an empty control database stores it.
TEST_P(TagFilesExampleTest, AColumnAnotherProgramLeftNullIsStoredAsForANewObject) {
  std::string rc;
  ASSERT_EQ(import("example", example(), rc), 0) << log("example");
  // Each kind the example defines and its columns, but for the id, the
  // times, the names an object is found by and the enciphered values. Not
  // here: a stored key or key map is never written again, and a step's
  // NULL retry values mean the configured ones (-99).
  struct Kind {
    const wchar_t* table;
    const char* columns;
  };
  // Column names are separated by blanks, and each piece of a list but the last ends with one;
  // without it the names on both sides of a line break would join into one unknown column.
  const Kind kinds[] = {
      {L"inforesource",
       "short_description dbType subdbType userid isWarehouse defaultRetryIntrv "
       "defaultRetryCount contact location useODBCConnectStr LUName PartnerName codePage "
       "HighLevelQualifier mountString serverName serverAttribute hostName preAccCmd postAccCmd "
       "localCommand encrypted dbVersion dbmsServerName DELIMITER transRegistered transFenced "
       "webURL webHostName webUserid webPort webSiteid realDBType"},
      {L"DataResource",
       "short_description fileType keyLoc keyLen recLen pcbInd maxSegLen blockSize "
       "TypeofCreation RYXTableNameSpace BinaryFlag DIMENSION_TABLE FACT_TABLE INPARTTBSP "
       "REPL_ENABLED KSDSFlag FirstLineNames charDelm viewFlag aliasFlag persistentFlag "
       "max_editions grantToPublic lastcolseqnmcreate lastcolseqnmalter createTarTab "
       "PrimaryKeyNew AutoGenCreateStmt tableCreated CDTableSchema CDTableName BEFORE_IMG_PREFIX "
       "RYXTableNameIndex dbNameQ7K highestStatus dataImportFlag dataImportId SiteId"},
      {L"Attribute",
       "short_description nativeDataType ODBCDataType scale precDigits isText isNull segLevel "
       "elmntName uomType uomValue seqNo transName ordinalNo col_Type isEditionCol colLength"},
      {L"Subject", "short_description contact"},
      {L"Process", "short_description contact processType"},
      {L"BusinessView",
       "short_description persistentFlag status version contact max_editions atomic_flag "
       "extern_populated must_have_data by_req_schedule AutoGenSelectStmt grantToPublic "
       "lastcolseqnmcreate lastcolseqnmalter createTarTab bvType SQLWarning selectDistinct "
       "groupBy EUIJoinXY AutoGenCreateStmt PrimaryKeyNew ForeignKeyNew commitDelete "
       "commitRowCount populationType schedulesFlag multiDRLinkFlag"},
      {L"map", "short_description typeOfMap seqNo attr1Flags attr2Flags transName iAttrCRELName"},
      {L"UDPGROUP", "short_description KXdefaultGroup contact MOXDefined icon groupType orderNo"},
      {L"ProgFunc2",
       "short_description programName funcName contact userid VBForm MOXDefined beanClassName"},
      {L"ProgParm", "short_description orderNo KXProgKey parmDataType notifyCondition"},
  };
  for (const Kind& k : kinds) {
    std::istringstream words(k.columns);
    std::string word;
    // One column at a time, with an import for each, so a failure names its column and no other
    // emptied column can influence the result.
    while (words >> word) {
      const KXSTRING column = kx::fromUtf8(word);
      SCOPED_TRACE(kx::toUtf8(KXSTRING(k.table)) + "." + word);
      // The order by id pairs each row with itself before and after, which works because the
      // import updates the object and keeps its id.
      const KXSTRING select = L"SELECT " + column + L" FROM " + table(k.table) + L" ORDER BY zelid";
      const std::string fresh = rowsText(select, 1);
      // There is no WHERE, so all rows of the table are emptied. The comparison then holds only if
      // the example writes each of those rows again, or the value was NULL before.
      ZEL_ASSERT_OK(exec(L"UPDATE " + table(k.table) + L" SET " + column + L" = NULL"));
      ZEL_ASSERT_OK(connection()->commit());
      // Not fatal, so the remaining columns are still tried after one fails.
      EXPECT_EQ(import("again", example(), rc), 0) << log("again");
      EXPECT_EQ(rowsText(select, 1), fresh);
    }
  }
}

// A relationship row that another program left behind, naming a partner
// that no longer exists and sorting before the live one, is passed over:
// the example imported into its source again takes the live partner,
// changes no row and says so once, naming the object by its whole key.
TEST_P(TagFilesExampleTest, StaleRowBesideALivePartnerIsPassedOver) {
  std::string rc;
  ASSERT_EQ(import("example", example(), rc), 0) << log("example");
  auto id = [&](const wchar_t* tableName, const KXSTRING& where) {
    return kx::fromUtf8(text(L"SELECT zelid FROM " + table(tableName) + L" WHERE " + where));
  };
  const KXSTRING orders = id(L"DataResource", L"largeTableName = 'ORDERS'");
  const KXSTRING column = id(L"Attribute", L"largeDRTableName = 'ORDERS' AND largeName = 'ORDER_ID'");
  const KXSTRING step = id(L"BusinessView", L"name = 'Sum per customer'");
  // The same id is written out in the queries and the DELETE below, which must change along with
  // it.
  const KXSTRING gone = L"0000000000";
  // Each case puts the missing id on the partner's side of the relation and a live object on the
  // other: a table is the source towards its key but the target towards its database. The last
  // text is the part of the message that names the live object.
  const struct {
    const wchar_t* relation;
    KXSTRING source, target;
    const char* told;
  } cases[] = {
      {L"DR_TO_PrimaryKey_Rel", orders, gone, "The TABLES object DBNAME(Shop) OWNER(SALES) TABLES(ORDERS) is related under ZELPKEY"},
      {L"IR_TO_DR_Rel", gone, orders, "The TABLES object DBNAME(Shop) OWNER(SALES) TABLES(ORDERS) is related under DATABASE"},
      {L"DR_TO_Attr_Rel", gone, column, "The COLUMN object DBNAME(Shop) OWNER(SALES) TABLES(ORDERS) COLUMNS(ORDER_ID) is related under TABLES"},
      {L"BV_TO_Input_DR", step, gone, "NAME(Sum per customer) is related under BVINPTBL"},
      {L"BV_TO_Output_DR", step, gone, "NAME(Sum per customer) is related under BVOUTTBL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.relation));
    // The tail of a query for the links of this relation without the planted row. The picture can
    // thus be taken after the insert and stays equal whether or not the import removes that row.
    const KXSTRING live = L" WHERE relation_name = '" + KXSTRING(c.relation) +
                          L"' AND source_zelid <> '0000000000' AND target_zelid <> '0000000000'"
                          L" ORDER BY source_zelid, target_zelid";
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                       L" (relation_name, source_zelid, target_zelid) VALUES ('" + c.relation +
                       L"', '" + c.source + L"', '" + c.target + L"')"));
    ZEL_ASSERT_OK(connection()->commit());
    const std::string links = rowsText(L"SELECT relation_name, source_zelid, target_zelid FROM " +
                                           table(L"RELATIONSHIP") + live, 3);
    const std::string keys = rowsText(L"SELECT zelid, name FROM " + table(L"Key"), 2);
    const std::string columns = rowsText(L"SELECT zelid, largeName FROM " + table(L"Attribute") +
                                         L" ORDER BY zelid", 2);

    // The runs of all cases write to the same log, so only what lies beyond its former length
    // belongs to this run. Without this, the message of an earlier case would be counted again.
    const size_t before = log("again").size();
    EXPECT_EQ(import("again", example(), rc), 0) << log("again");
    // A warning, not a failure: the exit status is 0 while the result still carries the number.
    EXPECT_EQ(rc, "13114/0");
    const std::string said = log("again").substr(before);
    EXPECT_NE(said.find(c.told), std::string::npos) << said;
    // Counts the message lines that report a missing partner, told by their " ***** " start. More
    // than one would mean that the run repeats itself for the same row.
    size_t told = 0;
    for (const std::string& l : linesOf(said))
      if (l.rfind(" ***** ", 0) == 0 && l.find("no longer exists") != std::string::npos) ++told;
    EXPECT_EQ(told, 1u) << said;
    EXPECT_EQ(rowsText(L"SELECT relation_name, source_zelid, target_zelid FROM " +
                           table(L"RELATIONSHIP") + live, 3),
              links);
    EXPECT_EQ(rowsText(L"SELECT zelid, name FROM " + table(L"Key"), 2), keys);
    EXPECT_EQ(rowsText(L"SELECT zelid, largeName FROM " + table(L"Attribute") + L" ORDER BY zelid",
                       2),
              columns);
    // Removes the planted row whichever side holds the missing id, so that the next case meets its
    // own stale row alone and gets a single message.
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                       L" WHERE source_zelid = '0000000000' OR target_zelid = '0000000000'"));
    ZEL_ASSERT_OK(connection()->commit());
  }
}

// Parameterised tests run only once they are instantiated; this does it for the fixture, with the
// database engine as the parameter.
ZEL_DB_TEST_SUITE(TagFilesExampleTest);
