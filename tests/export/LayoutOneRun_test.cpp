// One run stores what a file says however it is laid out: each case is a
// small file in the layout the export writes and a variant of it that says
// the same (a checkpoint between a definition and the relation that stores
// it, chains interleaved, a key in another case), both imported in one run
// into databases that held the same rows before; the variant must leave the
// canonical file's rows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "export/ExportFixture.h"
#include "export/RoundTripSupport.h"
#include "import/ImportRunSupport.h"

namespace {

using importtest::objinst;
using importtest::relation;

// Stands before the first tagset of each file built here, the ones imported first included, and
// kTail closes each of them. A case's two files share both, so they can differ only in the tagsets
// between.
const std::string kHead = ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n";
const std::string kTail = ":COMMENT.------------------------------\n:COMMENT. End of Tag file\n";

std::string checkpoint(int n) { return ":COMMIT.CHKPID(" + std::to_string(n) + ")\n"; }

// The type goes into both DBTYPE and DBETYPE. Type 1 serves the cases that are not about case
// folding; the last two cases pass 20. NAME(WH) is the name that every DBNAME(WH) in the keys
// below and the relation to a table refer to, so a change must be made in all of them.
std::string database(const std::string& dbType = "1") {
  return objinst("DATABASE", "NAME(WH) DBNAME(WHDB) DBTYPE(" + dbType +
                                 ") DBETYPE(" + dbType + ") ISWH(Y) USEODBC(N) CODEPAGE(0)");
}
// One spelling of this text serves a table's definition and both ends of its relations, so a
// relation names the table that was defined. The folding cases break that on purpose: they define
// src.orders and name SRC.ORDERS.
std::string tableKey(const std::string& owner, const std::string& table) {
  return "DBNAME(WH) OWNER(" + owner + ") TABLES(" + table + ")";
}
std::string columnKey(const std::string& owner, const std::string& table,
                      const std::string& column) {
  return tableKey(owner, table) + " COLUMNS(" + column + ")";
}
// Writes only the definition; dbToTable writes the relation that stores it. They are separate so
// that a case can put a checkpoint between the two. The description is the same by default, so
// files differ in it only where a case passes another, such as "Changed".
std::string table(const std::string& owner, const std::string& name,
                  const std::string& description = "Orders") {
  return objinst("TABLES", tableKey(owner, name) + " SHRTDESC(" + description +
                               ") TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y) ZELDRATN(Y)");
}
// The name is written twice, as COLUMNS in the key and as the column's own NAME. Positions start
// at 1. DATATYPE stays INTEGER whatever `native` is; the type 20 database passes NUMBER for the
// native type.
std::string column(const std::string& owner, const std::string& table, const std::string& name,
                   int position, const std::string& native = "INTEGER") {
  return objinst("COLUMN", columnKey(owner, table, name) + " NAME(" + name +
                               ") DATATYPE(INTEGER) NATIVEDT(" + native + ") LENGTH(10) POSNO(" +
                               std::to_string(position) + ")");
}
std::string dbToTable(const std::string& owner, const std::string& name) {
  return relation("DATABASE", "NAME(WH)", "TABLES", tableKey(owner, name));
}
// The source key is the start of the target key, both from the same owner and table, so one call
// cannot link a column to a table other than its own.
std::string tableToColumn(const std::string& owner, const std::string& table,
                          const std::string& name) {
  return relation("TABLES", tableKey(owner, table), "COLUMN", columnKey(owner, table, name));
}

// Tables P(ID) with its primary key and C(PID) with a foreign key to it;
// `mapChains` lays out the foreign key's key map: its MAPPCOL and MAPFCOL
// chains and the key map's two relations.
std::string keysFile(const std::string& mapChains) {
  // The foreign key's map. pcolChain, fcolChain and mapLinks spell MAPID(21) out themselves, so
  // this number must change together with theirs; MAPID(11) belongs to the primary key.
  const std::string m = "MAPID(21)";
  // The order matters: P and its primary key are stored before the foreign key that refers to
  // KEYID(1), and `mapChains` comes after the definition of key map 21 but before the relation
  // from the foreign key to it. A variant thus moves only what lies between those two tagsets.
  return kHead + database() + table("S", "P") + dbToTable("S", "P") + column("S", "P", "ID", 1) +
         tableToColumn("S", "P", "ID") + table("S", "C") + dbToTable("S", "C") +
         column("S", "C", "PID", 1) + tableToColumn("S", "C", "PID") +
         objinst("ZELPKEY", "KEYID(1) NAME(PK_P)") +
         objinst("ZELKYMAP", "MAPID(11) NAME(M11) MAPSEQNO(1)") + objinst("MAPPCOL", "MAPID(11)") +
         relation("MAPPCOL", "MAPID(11)", "COLUMN", columnKey("S", "P", "ID")) +
         relation("ZELKYMAP", "MAPID(11)", "MAPPCOL", "MAPID(11)") +
         relation("ZELPKEY", "KEYID(1)", "ZELKYMAP", "MAPID(11)") +
         relation("TABLES", tableKey("S", "P"), "ZELPKEY", "KEYID(1)") +
         objinst("ZELFKEY", "KEYID(2) NAME(FK_C_P)") +
         relation("ZELFKEY", "KEYID(2)", "ZELPKEY", "KEYID(1)") +
         objinst("ZELKYMAP", m + " NAME(M21) MAPSEQNO(1)") + mapChains +
         relation("ZELFKEY", "KEYID(2)", "ZELKYMAP", m) +
         relation("TABLES", tableKey("S", "C"), "ZELFKEY", "KEYID(2)") + checkpoint(10) + kTail;
}

// The primary side of the foreign key's map: the column ID of P that the key refers to. Only the
// chain is written, without the relation from the key map, so that a variant can place the two
// apart.
std::string pcolChain() {
  return objinst("MAPPCOL", "MAPID(21)") +
         relation("MAPPCOL", "MAPID(21)", "COLUMN", columnKey("S", "P", "ID"));
}
// The foreign side of the same map: the column PID of C, under the same MAPID as the primary side.
std::string fcolChain() {
  return objinst("MAPFCOL", "MAPID(21)") +
         relation("MAPFCOL", "MAPID(21)", "COLUMN", columnKey("S", "C", "PID"));
}
// As the export writes them: each chain and then its key map's relation.
std::string exportedChains() {
  return pcolChain() + relation("ZELKYMAP", "MAPID(21)", "MAPPCOL", "MAPID(21)") + fcolChain() +
         relation("ZELKYMAP", "MAPID(21)", "MAPFCOL", "MAPID(21)");
}
// Both relations of the key map together, for the variants that finish both chains first. They
// have the order of exportedChains, so such a variant differs only in where the relations stand.
std::string mapLinks() {
  return relation("ZELKYMAP", "MAPID(21)", "MAPPCOL", "MAPID(21)") +
         relation("ZELKYMAP", "MAPID(21)", "MAPFCOL", "MAPID(21)");
}

// A program with a parameter and a step running an instance of it with a
// parameter of its own; `cut` stands between each definition and the
// relation that stores it.
std::string programFile(const std::string& cut) {
  // `cut` goes in twice: after the program's own parameter and after the instance's. At the second
  // place three relations are still to come, so a checkpoint there falls while the step's instance
  // K1 and its parameter 201 are defined but not yet related to anything. An empty `cut` gives the
  // canonical file.
  return kHead + objinst("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)") +
         objinst("ZELPARM", "PRMID(101) NAME(PARM1) PRMORDER(1) PRMDATA(v1) PRMTYPE(2)") + cut +
         relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(101)") +
         objinst("ZELSAVU", "NAME(Load) ZELBVTYP(2) ZELCMPOS(N)") +
         objinst("ZELAGGRF", "PGMUNKEY(K1)") +
         objinst("ZELPARM", "PRMID(201) NAME(IPARM) PRMORDER(1) PRMDATA(i1) PRMTYPE(2)") + cut +
         relation("ZELPROGF", "NAME(PROG1)", "ZELAGGRF", "PGMUNKEY(K1)") +
         relation("ZELSAVU", "NAME(Load)", "ZELAGGRF", "PGMUNKEY(K1)") +
         relation("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(201)") + checkpoint(30) + kTail;
}

struct LayoutCase {
  const char* name;
  // Imported first into both databases (empty: none).
  std::string before;
  std::string canonical;
  // Must say the same as `canonical`, since any difference in the rows it leaves fails the test.
  std::string variant;
};

std::vector<LayoutCase> cases() {
  // The column is defined before either relation, so one checkpoint after this text separates both
  // definitions from what stores them.
  const std::string tableThenColumn = database() + table("S", "ORDERS") +
                                      column("S", "ORDERS", "ID", 1);
  // In the changed description case, the first import stores "Orders" and both files then say
  // "Changed"; a variant that lost the text at its checkpoint would keep "Orders" and show as a
  // row difference. In the two case-folding cases, src.orders and SRC.ORDERS must end as one
  // table, so the second spelling may add no row.
  return {
      {"table and column defined before a checkpoint, stored after it", "",
       kHead + tableThenColumn + dbToTable("S", "ORDERS") + tableToColumn("S", "ORDERS", "ID") +
           checkpoint(20) + kTail,
       kHead + tableThenColumn + checkpoint(10) + dbToTable("S", "ORDERS") + checkpoint(15) +
           tableToColumn("S", "ORDERS", "ID") + checkpoint(20) + kTail},
      {"a changed description before the checkpoint of a table imported again",
       kHead + database() + table("S", "ORDERS") + dbToTable("S", "ORDERS") + checkpoint(10) +
           kTail,
       kHead + database() + table("S", "ORDERS", "Changed") + dbToTable("S", "ORDERS") +
           checkpoint(20) + kTail,
       kHead + database() + table("S", "ORDERS", "Changed") + checkpoint(10) +
           dbToTable("S", "ORDERS") + checkpoint(20) + kTail},
      {"a key map's column chains before its relations", "", keysFile(exportedChains()),
       keysFile(pcolChain() + fcolChain() + mapLinks())},
      {"a key map's column chains interleaved", "", keysFile(exportedChains()),
       keysFile(objinst("MAPPCOL", "MAPID(21)") + objinst("MAPFCOL", "MAPID(21)") +
                relation("MAPPCOL", "MAPID(21)", "COLUMN", columnKey("S", "P", "ID")) +
                relation("MAPFCOL", "MAPID(21)", "COLUMN", columnKey("S", "C", "PID")) +
                mapLinks())},
      {"a key map's foreign column chain first", "", keysFile(exportedChains()),
       keysFile(fcolChain() + pcolChain() +
                relation("ZELKYMAP", "MAPID(21)", "MAPFCOL", "MAPID(21)") +
                relation("ZELKYMAP", "MAPID(21)", "MAPPCOL", "MAPID(21)"))},
      {"parameters and a program instance stored after a checkpoint", "", programFile(""),
       programFile(checkpoint(10) + checkpoint(20))},
      {"a table of a case-folding database named in another case", "",
       kHead + database("20") + table("src", "orders") + dbToTable("src", "orders") +
           column("src", "orders", "id", 1, "NUMBER") + tableToColumn("src", "orders", "id") +
           checkpoint(10) + kTail,
       kHead + database("20") + table("src", "orders") + dbToTable("SRC", "ORDERS") +
           column("src", "orders", "id", 1, "NUMBER") + tableToColumn("SRC", "ORDERS", "ID") +
           checkpoint(10) + kTail},
      {"a table of a case-folding database defined in two spellings", "",
       kHead + database("20") + table("src", "orders") + dbToTable("src", "orders") +
           checkpoint(10) + kTail,
       kHead + database("20") + table("src", "orders") + table("SRC", "ORDERS") +
           dbToTable("src", "orders") + dbToTable("SRC", "ORDERS") + checkpoint(10) + kTail},
  };
}

class LayoutOneRunTest : public exptest::ProgramRunTest {
 protected:
  void write(const std::string& path, const std::string& text) {
    // Binary mode keeps each "\n" as it is on every platform, so the importer reads exactly the
    // text that was built.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // The rows `text` leaves in a database that held the rows of `before`,
  // and the run's exit status.
  rttest::DbRows importedRows(const std::string& folderName, const std::string& before,
                              const std::string& text, int& status, std::string& out) {
    const std::string folder = work(folderName);
    // A new control database for each call, so the rows of the canonical file cannot hide what its
    // variant failed to store. It lives until the rows have been read at the end.
    zeltest::ControlDatabase db(engine(), "ZEL");
    db.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    if (!before.empty()) {
      write(folder + "/BEFORE.tag", before);
      // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
      // A failed first import is reported and the run goes on.
      EXPECT_EQ(rttest::importInto(db, folder + "/BEFORE.tag", folder, out), 0) << out;
    }
    write(folder + "/FILE.tag", text);
    status = rttest::importInto(db, folder + "/FILE.tag", folder, out, "", true);
    // The rows are read even when the import failed; it is for the caller to look at `status`
    // before relying on them.
    return rttest::rowsOf(db);
  }
};

TEST_P(LayoutOneRunTest, EachVariantStoresTheRowsOfItsCanonicalFile) {
  int n = 0;
  for (const LayoutCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // Numbers the work folders, canonical0 and variant0 for the first case, so that no two imports
    // share one.
    const std::string id = std::to_string(n++);
    int canonicalStatus = -1, variantStatus = -1;
    std::string canonicalOut, variantOut;
    const rttest::DbRows canonical =
        importedRows("canonical" + id, c.before, c.canonical, canonicalStatus, canonicalOut);
    // Without the canonical rows there is nothing to compare with, so this ends the test, later
    // cases included.
    ASSERT_EQ(canonicalStatus, 0) << canonicalOut;
    const rttest::DbRows variant =
        importedRows("variant" + id, c.before, c.variant, variantStatus, variantOut);
    // A refused variant does not stop the loop: its rows are still compared and the remaining
    // cases still run.
    EXPECT_EQ(variantStatus, 0) << variantOut;
    // The difference comes back as text, empty when the rows agree, so a failure prints the rows
    // that differ.
    EXPECT_EQ(rttest::rowDifference(canonical, variant), "");
  }
}

ZEL_DB_TEST_SUITE(LayoutOneRunTest);

}  // namespace
