/*
 * Builds tag files as lists of pieces, so that a test can cut or rearrange them before they become
 * text. The helpers append object and relation tagsets to a Layout they are handed, and the order
 * of the calls is the order of the file. Both warehouses follow the same path: database, tables
 * with their columns, the primary key of P, then the foreign keys of C that refer to it. fileOf
 * then joins the pieces between a fixed head and tail. Objects are tied together only by equal key
 * text, so the key helpers are shared by definitions and links.
 */
#include "export/LayoutSupport.h"

namespace layouttest {
namespace {

const std::string kTail = ":COMMENT.------------------------------\n:COMMENT. End of Tag file\n";

// The owner is always S and the database WH, so within these files a table is told apart by its
// name alone.
std::string tableKey(const std::string& table) {
  return "DBNAME(WH) OWNER(S) TABLES(" + table + ")";
}
std::string columnKey(const std::string& table, const std::string& column) {
  return tableKey(table) + " COLUMNS(" + column + ")";
}

// An integer column of the table at `position`, linked to it.
Layout& column(Layout& l, const std::string& table, const std::string& name, int position) {
  // Returns the layout so that a caller can go on chaining, as warehouse does with the foreign key
  // after PID2.
  return l
      .object("COLUMN", columnKey(table, name) + " NAME(" + name +
                            ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" +
                            std::to_string(position) + ")")
      .link("TABLES", tableKey(table), "COLUMN", columnKey(table, name));
}

// Adds the first column as well, at position 1, so further columns of the table start at position
// 2.
void table(Layout& l, const std::string& name, const std::string& firstColumn) {
  l.object("TABLES", tableKey(name) + " NAME(S." + name + ") TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y) ZELDRATN(Y)")
      .link("DATABASE", "NAME(WH)", "TABLES", tableKey(name));
  column(l, name, firstColumn, 1);
}

// A key map of the key `owner` with its primary column and, for a foreign
// key, its foreign one.
void keyMap(Layout& l, const std::string& id, const std::string& ownerType,
            const std::string& owner, const std::string& pcol, const std::string& fcol,
            int order = 1) {
  const std::string m = "MAPID(" + id + ")";
  // The MAPPCOL and MAPFCOL ends get no object tagset of their own here; only links name them, and
  // they carry the MAPID of their key map.
  l.object("ZELKYMAP", m + " NAME(MAP" + id + ") MAPSEQNO(" + std::to_string(order) + ")")
      .link("MAPPCOL", m, "COLUMN", pcol)
      .link("ZELKYMAP", m, "MAPPCOL", m);
  // An empty `fcol` means a primary key, whose map has no foreign side.
  if (!fcol.empty()) l.link("MAPFCOL", m, "COLUMN", fcol).link("ZELKYMAP", m, "MAPFCOL", m);
  // Comes last, so the key is linked to a map whose columns are already given.
  l.link(ownerType, owner, "ZELKYMAP", m);
}

}  // namespace

Layout warehouse(int targetCheckpoint) {
  Layout l;
  l.object("DATABASE", "NAME(WH) DBNAME(WHDB) DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)");
  table(l, "P", "ID");
  l.object("ZELPKEY", "KEYID(1) NAME(PK_P)");
  keyMap(l, "11", "ZELPKEY", "KEYID(1)", columnKey("P", "ID"), "");
  // The table takes its key only after the key has its map, and the checkpoint closes P before C
  // refers to KEYID(1).
  l.link("TABLES", tableKey("P"), "ZELPKEY", "KEYID(1)").checkpoint(10);
  table(l, "C", "PID");
  // An unnamed foreign key of C stored before the named one: each is its
  // own row.
  column(l, "C", "PID2", 2)
      .object("ZELFKEY", "KEYID(3)")
      .link("ZELFKEY", "KEYID(3)", "ZELPKEY", "KEYID(1)");
  keyMap(l, "31", "ZELFKEY", "KEYID(3)", columnKey("P", "ID"), columnKey("C", "PID2"));
  l.link("TABLES", tableKey("C"), "ZELFKEY", "KEYID(3)");
  // Key 2 is defined only after key 3 has been linked to C. Both refer to the same primary key,
  // but through different columns: PID2 for key 3 and PID for key 2.
  l.object("ZELFKEY", "KEYID(2) NAME(FK_C_P)").link("ZELFKEY", "KEYID(2)", "ZELPKEY", "KEYID(1)");
  keyMap(l, "21", "ZELFKEY", "KEYID(2)", columnKey("P", "ID"), columnKey("C", "PID"));
  l.link("TABLES", tableKey("C"), "ZELFKEY", "KEYID(2)").checkpoint(20);
  l.object("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)")
      .object("ZELPARM", "PRMID(101) NAME(PARM1) PRMORDER(1) PRMDATA(v1) PRMTYPE(2)")
      .object("ZELPARM", "PRMID(102) NAME(PARM2) PRMORDER(2) PRMDATA(Secr3tPw) PRMTYPE(3)")
      .link("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(101)")
      .link("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(102)")
      .checkpoint(30);
  const std::string step = "NAME(Load)";
  // The key by which links name the column map. The map's own NAME(PID) is left out of it and
  // stands only in the definition.
  const std::string map = "MAPBVNAM(Load) MAPSEQNO(1)";
  l.object("ZELSAVU", step + " ZELBVTYP(2) ZELCMPOS(N)")
      .object("BVOUTTBL", step)
      .link("ZELSAVU", step, "BVOUTTBL", step)
      .link("BVOUTTBL", step, "TABLES", tableKey("C"));
  // 0 adds nothing, as a Piece with checkpoint 0 is not a checkpoint. The neighbours are 30 and
  // 40, so a number between them, such as 35, keeps the file's numbers rising.
  if (targetCheckpoint != 0) l.checkpoint(targetCheckpoint);
  l.object("BVINPTBL", step)
      .link("ZELSAVU", step, "BVINPTBL", step)
      .link("BVINPTBL", step, "TABLES", tableKey("P"))
      .object("CORRELNM", "KEYID(701) NAME(K)")
      .link("CORRELNM", "KEYID(701)", "TABLES", tableKey("P"))
      .link("CORRELNM", "KEYID(701)", "ZELSAVU", step)
      .object("ZELBVMAP", "NAME(PID) " + map + " MAPTYPE(2) MAPEXPR(ID)")
      .link("ZELSAVU", step, "ZELBVMAP", map)
      .link("ZELBVMAP", map, "CORRELNM", "KEYID(701)")
      .via("ZELBVMAP", map, "MAPINCOL", columnKey("P", "ID"))
      .via("ZELBVMAP", map, "MAPOTCOL", columnKey("C", "PID"))
      .object("ZELAGGRF", "PGMUNKEY(K1)")
      .object("ZELPARM", "PRMID(201) NAME(IPARM) PRMORDER(1) PRMDATA(i1) PRMTYPE(2)")
      .link("ZELPROGF", "NAME(PROG1)", "ZELAGGRF", "PGMUNKEY(K1)")
      .link("ZELSAVU", step, "ZELAGGRF", "PGMUNKEY(K1)")
      .link("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(201)")
      .object("ZELBVALI", "NAME(LoadAlias)")
      .link("ZELSAVU", step, "ZELBVALI", "NAME(LoadAlias)");
  // The two schedules differ only in the hour of SCHTIME. The link therefore names the full
  // parameter text; NAME(Daily) alone would fit both.
  for (const char* hour : {"00", "06"}) {
    const std::string schedule =
        std::string("NAME(Daily) SCHTYPE(1) SCHTIME(2024-01-01-") + hour + ":00:00.000000)";
    l.object("ZELSCHED", schedule).link("ZELSAVU", step, "ZELSCHED", schedule);
  }
  const std::string atl = "ATLDIRID(801)";
  l.object("ZELATLNK", atl + " NAME(J1) ATLTYPE(0) ATLOPRX(=)")
      .link("ZELSAVU", step, "ZELATLNK", atl)
      .via("ZELATLNK", atl, "ATLATTR1", columnKey("P", "ID"))
      .via("ZELATLNK", atl, "ATLATTR2", columnKey("C", "PID"))
      .checkpoint(40);
  return l;
}

Layout keysOfMaps(size_t maps) {
  // Four names each, so `maps` may be at most 4. The lists are paired by index: ID with PID, then
  // each column with its namesake.
  const char* const primaryColumns[] = {"ID", "CUST", "REGION", "YEAR"};
  const char* const foreignColumns[] = {"PID", "CUST", "REGION", "YEAR"};
  Layout l;
  l.object("DATABASE", "NAME(WH) DBNAME(WHDB) DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)");
  table(l, "P", primaryColumns[0]);
  // Starts at 1 because table has already added column 0. Index 1 becomes position 2, so with two
  // maps P has ID at 1 and CUST at 2.
  for (size_t i = 1; i < maps; ++i) column(l, "P", primaryColumns[i], static_cast<int>(i) + 1);
  l.checkpoint(10).object("ZELPKEY", "KEYID(1) NAME(PK_P)");
  for (size_t i = 0; i < maps; ++i)
    keyMap(l, std::to_string(11 + i), "ZELPKEY", "KEYID(1)", columnKey("P", primaryColumns[i]), "",
           static_cast<int>(i) + 1);
  l.link("TABLES", tableKey("P"), "ZELPKEY", "KEYID(1)").checkpoint(20);
  table(l, "C", foreignColumns[0]);
  for (size_t i = 1; i < maps; ++i) column(l, "C", foreignColumns[i], static_cast<int>(i) + 1);
  l.object("ZELFKEY", "KEYID(2) NAME(FK_C_P)").link("ZELFKEY", "KEYID(2)", "ZELPKEY", "KEYID(1)");
  for (size_t i = 0; i < maps; ++i)
    keyMap(l, std::to_string(21 + i), "ZELFKEY", "KEYID(2)", columnKey("P", primaryColumns[i]),
           columnKey("C", foreignColumns[i]), static_cast<int>(i) + 1);
  l.link("TABLES", tableKey("C"), "ZELFKEY", "KEYID(2)").checkpoint(30);
  return l;
}

Layout twoColumnKeys() { return keysOfMaps(2); }

std::string fileOf(const std::vector<Piece>& pieces, size_t upTo) {
  std::string text = ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n";
  // `upTo` may not exceed the number of pieces; 0 gives a file of head and tail alone. A shortened
  // file still gets the tail, so it ends like a full one.
  for (size_t i = 0; i < upTo; ++i) text += pieces[i].text;
  return text + kTail;
}

}  // namespace layouttest
