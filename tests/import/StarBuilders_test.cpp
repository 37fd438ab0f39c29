// The import program on star schemas with their tables and attribute links,
// and on OLAP cubes: what the control database holds, a second import of the
// same file, and the relations that are refused.
#include <gtest/gtest.h>

#include "BuilderRunSupport.h"
#include "StepPartsTags.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPSTAR.h"

using namespace importtest;
using namespace steptags;

namespace {

const std::string kSchema = "NAME(Sales'('EU')')";

std::string schemaFile() {
  return sources() +
         objinst("STARSCHM", kSchema +
                                 " SHRTDESC(short) LONGDESC(long'('x')') CONTACT(c'('1')') "
                                 "HOSTDBNM(HOST'('1')')") +
         relation("STARSCHM", kSchema, "TABLES", tableKey("FACT")) +
         relation("STARSCHM", kSchema, "TABLES", tableKey("DIM")) +
         relation("STARSCHM", kSchema, "TABLES", tableKey("FACT")) +  // holds it already
         link("0000000501",
              "NAME(L1) ATLTYPE(0) ATLOPRX(=) ATLROWX(r'('1')') LITERAL1(a'('1')') LITERAL2(b) "
              "SHRTDESC(ignored)",
              "STARSCHM", kSchema, columnKey("FACT", "F_CUST"), columnKey("DIM", "D_CUST")) +
         objinst("OLAPCUBE", "NAME(Cube'('1')') SHRTDESC(cube) CONTACT(k'('1')') LONGDESC(cl)");
}

class StarSchemaImportTest : public BuilderRunTest {
 protected:
  long long rows(const wchar_t* tableWord) {
    return count(L"SELECT count(*) FROM " + table(tableWord));
  }
  long long relationRows(const wchar_t* name) {
    return count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" WHERE relation_name = '" +
                 name + L"'");
  }
};

TEST_P(StarSchemaImportTest, SchemaWithTablesLinkAndCubeImportedTwice) {
  std::string rc;
  ASSERT_EQ(import("schema", tagFile(schemaFile()), rc), 0) << rc << log("schema");

  // Every text comes back with its parentheses, the host database name too.
  const KXSTRING schemaRow = L" FROM " + table(L"StarSchema") + L" WHERE name = 'Sales(EU)'";
  EXPECT_EQ(text(L"SELECT hostdbname" + schemaRow), "HOST(1)");
  EXPECT_EQ(text(L"SELECT contact" + schemaRow), "c(1)");
  EXPECT_EQ(text(L"SELECT short_description" + schemaRow), "short");
  EXPECT_EQ(text(L"SELECT contact FROM " + table(L"OLAPCube") + L" WHERE name = 'Cube(1)'"),
            "k(1)");
  {
    StarSchema schema;
    ZEL_ASSERT_OK(schema.retrieve(L"Sales(EU)"));
    KXRC r;
    EXPECT_EQ(schema.longDescription.getValue(r), L"long(x)");
    EXPECT_EQ(schema.StarSchema_TO_DR->entries(r), 2);
    auto* link = static_cast<AttributeLink*>(schema.StarSchema_TO_AttLnk->getFirstBase(r));
    ZEL_ASSERT_OK(r);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getName(), L"L1");
    EXPECT_EQ(link->getLinkType(), AttributeLink::Join);
    EXPECT_EQ(link->getOperatorExp(), L"=");
    EXPECT_EQ(link->getShortDescription(), L"");
    EXPECT_EQ(link->getRowExpression(r), L"r(1)");
    EXPECT_EQ(link->getLiteral1(r), L"a(1)");
    EXPECT_EQ(link->getLiteral2(r), L"b");
    struct Side {
      AttributeLink::Collection c;
      const wchar_t* table;
      const wchar_t* column;
    };
    for (const Side& s : {Side{AttributeLink::AttLink1ToAttr, L"SALES.FACT", L"F_CUST"},
                          Side{AttributeLink::AttLink2ToAttr, L"SALES.DIM", L"D_CUST"}}) {
      Attribute expected;
      ZEL_ASSERT_OK(expected.retrieve(L"Shop", s.table, s.column));
      DIRBase* column = link->collection(s.c)->getFirstBase(r);
      ASSERT_NE(column, nullptr) << zeltest::describe(r);
      EXPECT_EQ(column->getId(), expected.getId());
    }
  }
  EXPECT_TRUE(connection()->rollback().ok());

  // The same file again: the schema and the cube are updated, the link is
  // replaced, the tables are not linked twice.
  const long long relationshipRows = rows(L"RELATIONSHIP");
  const long long strings = rows(L"ZELSTRINGS");
  ASSERT_EQ(import("again", tagFile(schemaFile()), rc), 0) << rc << log("again");
  EXPECT_EQ(rows(L"StarSchema"), 1);
  EXPECT_EQ(rows(L"OLAPCube"), 1);
  EXPECT_EQ(rows(L"attributelink"), 1);
  EXPECT_EQ(rows(L"RELATIONSHIP"), relationshipRows);
  EXPECT_EQ(rows(L"ZELSTRINGS"), strings);
  EXPECT_EQ(relationRows(L"StarSchema_TO_DR"), 2);
  EXPECT_EQ(relationRows(L"AttLink1_TO_Attr_Rel"), 1);
  EXPECT_EQ(log("again").find("again without parts"), std::string::npos) << log("again");

  // The schema given without its link loses it, and the run says so.
  ASSERT_EQ(import("bare", tagFile(objinst("STARSCHM", kSchema + " SHRTDESC(bare)")), rc), 0)
      << rc << log("bare");
  EXPECT_EQ(rows(L"attributelink"), 0);
  EXPECT_NE(log("bare").find("The tag file defines the STARSCHM object NAME(Sales'('EU')') again without "
                             "parts that it held, which are removed: 1 ZELATLNK."),
            std::string::npos)
      << log("bare");
}

// Relations to objects of a type the source does not take end the import
// with a message; a link's column that is no column is never linked.
TEST_P(StarSchemaImportTest, RefusedRelationsAndValues) {
  const std::string k = "ATLDIRID(0000000601)";
  const std::string definedLink =
      objinst("ZELATLNK", k + " NAME(L6) ATLTYPE(0) ATLOPRX(=)") + objinst("ATLATTR1", k);
  struct Case {
    const char* name;
    int code;
    std::string tail;
  };
  const Case cases[] = {
      {"link column that is a table", 13227,
       definedLink + relation("ATLATTR1", k, "TABLES", tableKey("FACT"))},
      {"second link column that is a database", 13227,
       definedLink + relation("ATLATTR2", k, "DATABASE", "NAME(Shop)")},
      {"link the file never defined", 13230,
       relation("ATLATTR1", "ATLDIRID(0000000999)", "COLUMN", columnKey("FACT", "F_CUST"))},
      {"operator of eleven characters", 3110,
       objinst("ZELATLNK", k + " NAME(L6) ATLTYPE(0) ATLOPRX(12345678901)")},
      {"schema to a database", 13227,
       objinst("STARSCHM", "NAME(S6)") + relation("STARSCHM", "NAME(S6)", "DATABASE", "NAME(Shop)")},
      {"schema to a step", 13227,
       objinst("STARSCHM", "NAME(S6)") + relation("STARSCHM", "NAME(S6)", "ZELSAVU", "NAME(Load)")},
      {"cube to a table", 13227,
       objinst("OLAPCUBE", "NAME(C6)") +
           relation("OLAPCUBE", "NAME(C6)", "TABLES", tableKey("FACT"))},
      {"correlation to a column", 13227,
       objinst("CORRELNM", "KEYID(0000000701) NAME(K)") +
           relation("CORRELNM", "KEYID(0000000701)", "COLUMN", columnKey("FACT", "F_CUST"))},
      {"correlation name of 129 characters", 3110,
       objinst("CORRELNM", "KEYID(0000000701) NAME(" + std::string(129, 'K') + ")")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    (void)import("bad", tagFile(sources() + c.tail), rc);
    EXPECT_EQ(messageOf(rc), c.code) << log("bad");
    EXPECT_EQ(relationRows(L"AttLink1_TO_Attr_Rel") + relationRows(L"AttLink2_TO_Attr_Rel"), 0);
  }
}

// A step's multi-table flag: a MULTDRFL the file gives stands after the
// step's correlations are related; without one, two correlations of the
// step on one table set it. The same file again leaves the same flags.
TEST_P(StarSchemaImportTest, MultiTableFlagGivenOrMadeByCorrelations) {
  struct Case {
    const char* step;
    const char* given;  // the step's MULTDRFL, or none
    int correlations;   // of the step, all on FACT
    const char* flag;
  };
  const Case cases[] = {
      {"GIVEN_Y", "Y", 1, "1"},
      {"GIVEN_N", "N", 2, "0"},
      {"MADE_Y", nullptr, 2, "1"},
      {"MADE_N", nullptr, 1, "0"},
  };
  std::string body = sources();
  int id = 801;
  for (const Case& c : cases) {
    const std::string step = std::string("NAME(") + c.step + ")";
    body += objinst("ZELSAVU", step + (c.given ? std::string(" MULTDRFL(") + c.given + ")" : ""));
    for (int n = 0; n < c.correlations; ++n) {
      const std::string k = "KEYID(0000000" + std::to_string(id++) + ")";
      body += objinst("CORRELNM", k + " NAME(K" + std::to_string(n) + ")") +
              relation("CORRELNM", k, "TABLES", tableKey("FACT")) +
              relation("CORRELNM", k, "ZELSAVU", step);
    }
  }
  for (const char* run : {"first", "again"}) {
    SCOPED_TRACE(run);
    std::string rc;
    ASSERT_EQ(import(run, tagFile(body), rc), 0) << rc << log(run);
    for (const Case& c : cases)
      EXPECT_EQ(text(L"SELECT multiDRLinkFlag FROM " + table(L"BusinessView") +
                     L" WHERE name = '" + kx::fromUtf8(c.step) + L"'"),
                c.flag)
          << c.step;
  }
}

// A correlation name imported again from the file's start over what a run
// of it stored before: once given only its table, or once stopped after its
// tagset or after its table's relation. Each ends with one row of its name,
// held by its table and, where the file gives one, its step.
TEST_P(StarSchemaImportTest, CorrelationImportedAgainIsOneRow) {
  const std::string step = "NAME(Load)";
  const std::string base = sources() + objinst("ZELSAVU", step);
  struct Case {
    const char* name;
    const char* stoppedAfter;  // the relations the run before stored
    bool toStep;               // the file relates it to the step
  };
  const Case cases[] = {
      {"K1", "table", false},
      {"K2", "", true},
      {"K3", "table", true},
      {"K4", "step", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string k = std::string("KEYID(") + c.name + ")";
    const std::string toTable = relation("CORRELNM", k, "TABLES", tableKey("FACT"));
    const std::string toStep = relation("CORRELNM", k, "ZELSAVU", step);
    const std::string tagset = objinst("CORRELNM", k + " NAME(" + c.name + ")");
    const std::string before = std::string(c.stoppedAfter) == "table" ? toTable
                               : std::string(c.stoppedAfter) == "step" ? toStep
                                                                       : std::string();
    std::string whole = base + tagset + before + ":COMMIT.CHKPID(6)\n";
    if (std::string(c.stoppedAfter) != "table") whole += toTable;
    if (c.toStep && std::string(c.stoppedAfter) != "step") whole += toStep;
    std::string rc;
    ASSERT_EQ(import("before", tagFile(base + tagset + before, 6), rc), 0) << rc << log("before");
    ASSERT_EQ(import("again", tagFile(whole), rc), 0) << rc << log("again");
    const KXSTRING named = L"SELECT count(*) FROM " + table(L"Correlation") +
                           L" WHERE correlationName = '" + kx::fromUtf8(c.name) + L"'";
    EXPECT_EQ(count(named), 1);
    const KXSTRING held = L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                          L" WHERE target_zelid IN (SELECT zelid FROM " + table(L"Correlation") +
                          L" WHERE correlationName = '" + kx::fromUtf8(c.name) + L"')";
    EXPECT_EQ(count(held), c.toStep ? 2 : 1);
  }
}

}  // namespace

ZEL_DB_TEST_SUITE(StarSchemaImportTest);
