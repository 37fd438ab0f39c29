// The database work of an import and of an export per table must not grow
// with the tables the database already holds: counted as statements
// executed and rows fetched through the ODBC layer, for a database of 50
// tables and one of 200, per table. Nor may the export's statements per
// table grow with a table's columns, the import's per step with the steps
// of its process, nor its per parameter with the parameters its program
// already has. Nor may a restart read the columns of the part of the file it
// passes over. Nor may the reader's memory grow with a run of checkpoints
// with nothing between them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "BuilderRunSupport.h"
#include "runtime/KXResolveMessage.h"
#include "tagexport/ExportRun.h"
#include "tagexport/TAGXPORT.h"
#include "support/TempInstallation.h"
#include "tagimport/DDLIMPRT.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/ImportRun.h"

using namespace importtest;

namespace {

struct Work {
  double statements = 0;
  double rows = 0;
};

std::ostream& operator<<(std::ostream& out, const Work& w) {
  return out << w.statements << " statements, " << w.rows << " rows per table";
}

// A database and `tables` tables of `columns` columns each, the first the
// primary key's, in one checkpoint per table as the export writes them;
// with `foreignKeys`, each table after the first has a foreign key whose
// column C2 names the key column of the table before; with `keylessMaps`,
// each has a key map on its last column that no key holds (never stored:
// the import warns of it).
std::string databaseOf(const std::string& db, int tables, int columns = 2,
                       bool foreignKeys = false, bool keylessMaps = false) {
  const std::string dbKey = "NAME(" + db + ") DBNAME(" + db + ")";
  std::string body = objinst("DATABASE", dbKey + " DBTYPE(1) DBETYPE(1) ISWH(N) USEODBC(N) CODEPAGE(0)") +
                     ":COMMIT.CHKPID(1)\n";
  for (int t = 1; t <= tables; ++t) {
    const std::string n = std::to_string(t);
    const std::string table = "DBNAME(" + db + ") OWNER(S) TABLES(T" + n + ")";
    body += objinst("TABLES", table + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
            relation("DATABASE", dbKey, "TABLES", table);
    for (int c = 1; c <= columns; ++c) {
      const std::string column = "C" + std::to_string(c);
      const std::string key = table + " COLUMNS(" + column + ")";
      body += objinst("COLUMN", key + " NAME(" + column +
                                    ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)") +
              relation("TABLES", table, "COLUMN", key);
    }
    const std::string pk = "KEYID(" + db + n + ")";
    const std::string map = "MAPID(" + db + n + ")";
    body += objinst("ZELPKEY", pk + " NAME(PK" + n + ")") +
            objinst("ZELKYMAP", map + " MAPSEQNO(1)") + objinst("MAPPCOL", map) +
            relation("MAPPCOL", map, "COLUMN", table + " COLUMNS(C1)") +
            relation("ZELKYMAP", map, "MAPPCOL", map) + relation("ZELPKEY", pk, "ZELKYMAP", map) +
            relation("TABLES", table, "ZELPKEY", pk);
    if (keylessMaps) {
      // A key map on the last column that no key holds.
      const std::string bare = "MAPID(B" + db + n + ")";
      body += objinst("ZELKYMAP", bare + " NAME(BM) MAPSEQNO(1)") + objinst("MAPPCOL", bare) +
              relation("MAPPCOL", bare, "COLUMN", table + " COLUMNS(C" + std::to_string(columns) + ")") +
              relation("ZELKYMAP", bare, "MAPPCOL", bare);
    }
    if (foreignKeys && t > 1) {
      const std::string before = "DBNAME(" + db + ") OWNER(S) TABLES(T" + std::to_string(t - 1) + ")";
      const std::string fk = "KEYID(F" + db + n + ")";
      const std::string fmap = "MAPID(F" + db + n + ")";
      body += objinst("ZELFKEY", fk + " NAME(FK" + n + ")") +
              relation("ZELFKEY", fk, "ZELPKEY", "KEYID(" + db + std::to_string(t - 1) + ")") +
              objinst("ZELKYMAP", fmap + " MAPSEQNO(1)") + objinst("MAPPCOL", fmap) +
              relation("MAPPCOL", fmap, "COLUMN", before + " COLUMNS(C1)") +
              relation("ZELKYMAP", fmap, "MAPPCOL", fmap) + objinst("MAPFCOL", fmap) +
              relation("MAPFCOL", fmap, "COLUMN", table + " COLUMNS(C2)") +
              relation("ZELKYMAP", fmap, "MAPFCOL", fmap) + relation("ZELFKEY", fk, "ZELKYMAP", fmap) +
              relation("TABLES", table, "ZELFKEY", fk);
    }
    body += ":COMMIT.CHKPID(" + std::to_string(t + 1) + ")\n";
  }
  return tagFile(body);
}

// A process whose step i reads table T(i) and writes T(i+1) through five
// column maps, a checkpoint after each step and its new table.
std::string processOf(const std::string& name, int steps) {
  const std::string db = "NAME(" + name + ") DBNAME(" + name + ")";
  const std::string process = "NAME(P" + name + ")";
  const auto tableKey = [&](int t) {
    return "DBNAME(" + name + ") OWNER(S) TABLES(T" + std::to_string(t) + ")";
  };
  const auto tableOf = [&](int t) {
    std::string s = objinst("TABLES", tableKey(t) + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
                    relation("DATABASE", db, "TABLES", tableKey(t)) +
                    relation("PROCESS", process, "TABLES", tableKey(t));
    for (int c = 1; c <= 5; ++c) {
      const std::string column = "C" + std::to_string(c);
      const std::string key = tableKey(t) + " COLUMNS(" + column + ")";
      s += objinst("COLUMN", key + " NAME(" + column +
                                 ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" +
                                 std::to_string(c) + ")") +
           relation("TABLES", tableKey(t), "COLUMN", key);
    }
    return s;
  };
  std::string body =
      objinst("DATABASE", db + " DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
      objinst("PROCESS", process) + tableOf(1) + ":COMMIT.CHKPID(1)\n";
  for (int i = 1; i <= steps; ++i) {
    const std::string stepName = name + "S" + std::to_string(i);
    const std::string step = "NAME(" + stepName + ")";
    body += tableOf(i + 1) + objinst("ZELSAVU", step + " ZELBVTYP(2) ZELCMPOS(N)") +
            relation("PROCESS", process, "ZELSAVU", step);
    for (const auto& [keyword, t] : {std::pair<const char*, int>{"BVINPTBL", i}, {"BVOUTTBL", i + 1}})
      body += objinst(keyword, step) + relation("ZELSAVU", step, keyword, step) +
              relation(keyword, step, "TABLES", tableKey(t));
    for (int c = 1; c <= 5; ++c) {
      const std::string column = "C" + std::to_string(c);
      const std::string map = "MAPBVNAM(" + stepName + ") MAPSEQNO(" + std::to_string(c) + ")";
      body += objinst("ZELBVMAP", "NAME(" + column + ") " + map + " MAPTYPE(2)") +
              relation("ZELSAVU", step, "ZELBVMAP", map);
      for (const auto& [keyword, t] : {std::pair<const char*, int>{"MAPINCOL", i}, {"MAPOTCOL", i + 1}})
        body += objinst(keyword, map) + relation("ZELBVMAP", map, keyword, map) +
                relation(keyword, map, "COLUMN", tableKey(t) + " COLUMNS(" + column + ")");
    }
    body += ":COMMIT.CHKPID(" + std::to_string(i + 1) + ")\n";
  }
  return tagFile(body, steps + 2);
}

// Tables as a warehouse's process fills them, a checkpoint after each: each
// of three columns with a primary key, a foreign key to the table before,
// and a step of the process that reads the table before and writes it
// through two column maps. With `parts`, each step also has a program of
// its own with a parameter, an instance of it with a parameter, an
// attribute link between the two tables' first columns and a correlation
// name of the table before.
std::string linkedTablesOf(const std::string& name, int tables, bool parts = false) {
  const std::string db = "NAME(" + name + ") DBNAME(" + name + ")";
  const std::string process = "NAME(P" + name + ")";
  const auto tableKey = [&](int t) {
    return "DBNAME(" + name + ") OWNER(S) TABLES(T" + std::to_string(t) + ")";
  };
  const auto columnKey = [&](int t, int c) {
    return tableKey(t) + " COLUMNS(C" + std::to_string(c) + ")";
  };
  std::string body =
      objinst("DATABASE", db + " DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
      objinst("PROCESS", process) + ":COMMIT.CHKPID(1)\n";
  for (int t = 1; t <= tables; ++t) {
    const std::string n = std::to_string(t);
    body += objinst("TABLES", tableKey(t) + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
            relation("DATABASE", db, "TABLES", tableKey(t)) +
            relation("PROCESS", process, "TABLES", tableKey(t));
    for (int c = 1; c <= 3; ++c)
      body += objinst("COLUMN", columnKey(t, c) + " NAME(C" + std::to_string(c) +
                                    ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" +
                                    std::to_string(c) + ")") +
              relation("TABLES", tableKey(t), "COLUMN", columnKey(t, c));
    const std::string pk = "KEYID(P" + n + ")";
    const std::string pkMap = "MAPID(P" + n + ")";
    body += objinst("ZELPKEY", pk + " NAME(PK" + n + ")") +
            objinst("ZELKYMAP", pkMap + " MAPSEQNO(1)") + objinst("MAPPCOL", pkMap) +
            relation("MAPPCOL", pkMap, "COLUMN", columnKey(t, 1)) +
            relation("ZELKYMAP", pkMap, "MAPPCOL", pkMap) + relation("ZELPKEY", pk, "ZELKYMAP", pkMap) +
            relation("TABLES", tableKey(t), "ZELPKEY", pk);
    if (t > 1) {
      const std::string fk = "KEYID(F" + n + ")";
      const std::string fkMap = "MAPID(F" + n + ")";
      body += objinst("ZELFKEY", fk + " NAME(FK" + n + ")") +
              relation("ZELFKEY", fk, "ZELPKEY", "KEYID(P" + std::to_string(t - 1) + ")") +
              objinst("ZELKYMAP", fkMap + " MAPSEQNO(1)") + objinst("MAPPCOL", fkMap) +
              relation("MAPPCOL", fkMap, "COLUMN", columnKey(t - 1, 1)) +
              relation("ZELKYMAP", fkMap, "MAPPCOL", fkMap) + objinst("MAPFCOL", fkMap) +
              relation("MAPFCOL", fkMap, "COLUMN", columnKey(t, 2)) +
              relation("ZELKYMAP", fkMap, "MAPFCOL", fkMap) + relation("ZELFKEY", fk, "ZELKYMAP", fkMap) +
              relation("TABLES", tableKey(t), "ZELFKEY", fk);
      const std::string stepName = name + "S" + n;
      const std::string step = "NAME(" + stepName + ")";
      body += objinst("ZELSAVU", step + " ZELBVTYP(2) ZELCMPOS(N)") +
              relation("PROCESS", process, "ZELSAVU", step);
      for (const auto& [keyword, from] : {std::pair<const char*, int>{"BVINPTBL", t - 1}, {"BVOUTTBL", t}})
        body += objinst(keyword, step) + relation("ZELSAVU", step, keyword, step) +
                relation(keyword, step, "TABLES", tableKey(from));
      for (int c = 1; c <= 2; ++c) {
        const std::string map = "MAPBVNAM(" + stepName + ") MAPSEQNO(" + std::to_string(c) + ")";
        body += objinst("ZELBVMAP", "NAME(C" + std::to_string(c) + ") " + map + " MAPTYPE(2)") +
                relation("ZELSAVU", step, "ZELBVMAP", map);
        for (const auto& [keyword, from] : {std::pair<const char*, int>{"MAPINCOL", t - 1}, {"MAPOTCOL", t}})
          body += objinst(keyword, map) + relation("ZELBVMAP", map, keyword, map) +
                  relation(keyword, map, "COLUMN", columnKey(from, c));
      }
      if (parts) {
        const std::string program = "NAME(" + name + "G" + n + ")";
        const std::string instance = "PGMUNKEY(K" + n + ")";
        const std::string atl = "ATLDIRID(L" + n + ")";
        const std::string correlation = "KEYID(R" + n + ")";
        body += objinst("ZELPROGF", program + " PGMNAME(g) PGMTYPE(1)") +
                objinst("ZELPARM", "PRMID(G" + n + ") NAME(A) PRMORDER(1) PRMDATA(a) PRMTYPE(2)") +
                relation("ZELPROGF", program, "ZELPARM", "PRMID(G" + n + ")") +
                objinst("ZELAGGRF", instance) + relation("ZELPROGF", program, "ZELAGGRF", instance) +
                relation("ZELSAVU", step, "ZELAGGRF", instance) +
                objinst("ZELPARM", "PRMID(K" + n + ") NAME(A) PRMORDER(1) PRMDATA(b) PRMTYPE(2)") +
                relation("ZELAGGRF", instance, "ZELPARM", "PRMID(K" + n + ")") +
                objinst("ZELATLNK", atl + " NAME(J" + n + ") ATLTYPE(0) ATLOPRX(=)") +
                relation("ZELSAVU", step, "ZELATLNK", atl);
        for (const auto& [keyword, from] : {std::pair<const char*, int>{"ATLATTR1", t - 1}, {"ATLATTR2", t}})
          body += objinst(keyword, atl) + relation("ZELATLNK", atl, keyword, atl) +
                  relation(keyword, atl, "COLUMN", columnKey(from, 1));
        body += objinst("CORRELNM", correlation + " NAME(R" + n + ")") +
                relation("CORRELNM", correlation, "TABLES", tableKey(t - 1)) +
                relation("CORRELNM", correlation, "ZELSAVU", step);
      }
    }
    body += ":COMMIT.CHKPID(" + std::to_string(t + 1) + ")\n";
  }
  return tagFile(body, tables + 2);
}

// Tables of two columns, each with an attribute link of one name between
// them that no step or star schema holds, a checkpoint after each.
std::string columnLinksOf(const std::string& name, int tables) {
  const std::string db = "NAME(" + name + ") DBNAME(" + name + ")";
  std::string body = objinst("DATABASE", db + " DBTYPE(1) DBETYPE(1) ISWH(N) USEODBC(N) CODEPAGE(0)") +
                     ":COMMIT.CHKPID(1)\n";
  for (int t = 1; t <= tables; ++t) {
    const std::string n = std::to_string(t);
    const std::string table = "DBNAME(" + name + ") OWNER(S) TABLES(T" + n + ")";
    body += objinst("TABLES", table + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
            relation("DATABASE", db, "TABLES", table);
    for (int c = 1; c <= 2; ++c) {
      const std::string column = table + " COLUMNS(C" + std::to_string(c) + ")";
      body += objinst("COLUMN", column + " NAME(C" + std::to_string(c) +
                                    ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)") +
              relation("TABLES", table, "COLUMN", column);
    }
    const std::string atl = "ATLDIRID(" + name + n + ")";
    body += objinst("ZELATLNK", atl + " NAME(J) ATLTYPE(0) ATLOPRX(=)");
    for (const auto& [keyword, c] : {std::pair<const char*, int>{"ATLATTR1", 1}, {"ATLATTR2", 2}})
      body += objinst(keyword, atl) + relation("ZELATLNK", atl, keyword, atl) +
              relation(keyword, atl, "COLUMN", table + " COLUMNS(C" + std::to_string(c) + ")");
    body += ":COMMIT.CHKPID(" + std::to_string(t + 1) + ")\n";
  }
  return tagFile(body, tables + 2);
}

// Units of a warehouse's other objects, a checkpoint after each: a
// database with a table of two columns, an agent site and a security group
// with a user, both linked to the database; a subject area of the group; a
// star schema of the table with an attribute link between its columns; a
// cube. Each unit after the first also names the unit before's user, site,
// group and table.
std::string unitsOf(const std::string& name, int units) {
  std::string body;
  for (int u = 1; u <= units; ++u) {
    const auto of = [&](const char* kind, int at) { return name + kind + std::to_string(at); };
    const std::string db = "NAME(" + of("D", u) + ") DBNAME(" + of("D", u) + ")";
    const auto tableKey = [&](int at) { return "DBNAME(" + of("D", at) + ") OWNER(S) TABLES(T)"; };
    const auto columnKey = [&](int c) { return tableKey(u) + " COLUMNS(C" + std::to_string(c) + ")"; };
    const auto user = [&](int at) { return "USRID(" + of("U", at) + ")"; };
    const auto site = [&](int at) { return "NAME(" + of("A", at) + ")"; };
    const auto group = [&](int at) { return "NAME(" + of("G", at) + ")"; };
    const std::string subject = "NAME(" + of("I", u) + ")";
    const std::string schema = "NAME(" + of("S", u) + ")";
    const std::string atl = "ATLDIRID(" + of("L", u) + ")";
    body += objinst("DATABASE", db + " DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
            objinst("TABLES", tableKey(u) + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
            relation("DATABASE", db, "TABLES", tableKey(u));
    for (int c = 1; c <= 2; ++c)
      body += objinst("COLUMN", columnKey(c) + " NAME(C" + std::to_string(c) +
                                    ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" +
                                    std::to_string(c) + ")") +
              relation("TABLES", tableKey(u), "COLUMN", columnKey(c));
    body += objinst("ZELAGENT", site(u)) + relation("DATABASE", db, "ZELAGENT", site(u)) +
            objinst("ZELUSER", user(u) + " NAME(" + of("U", u) + ")") +
            objinst("ZELSCGRP", group(u)) + relation("ZELSCGRP", group(u), "ZELUSER", user(u)) +
            relation("DATABASE", db, "ZELSCGRP", group(u)) + objinst("INFOGRPS", subject) +
            relation("INFOGRPS", subject, "ZELSCGRP", group(u)) + objinst("STARSCHM", schema) +
            relation("STARSCHM", schema, "TABLES", tableKey(u)) +
            objinst("ZELATLNK", atl + " NAME(L) ATLTYPE(0) ATLOPRX(=)") +
            relation("STARSCHM", schema, "ZELATLNK", atl);
    for (const auto& [keyword, c] : {std::pair<const char*, int>{"ATLATTR1", 1}, {"ATLATTR2", 2}})
      body += objinst(keyword, atl) + relation("ZELATLNK", atl, keyword, atl) +
              relation(keyword, atl, "COLUMN", columnKey(c));
    body += objinst("OLAPCUBE", "NAME(" + of("C", u) + ")");
    if (u > 1)
      body += relation("ZELSCGRP", group(u), "ZELUSER", user(u - 1)) +
              relation("DATABASE", db, "ZELAGENT", site(u - 1)) +
              relation("INFOGRPS", subject, "ZELSCGRP", group(u - 1)) +
              relation("STARSCHM", schema, "TABLES", tableKey(u - 1));
    body += ":COMMIT.CHKPID(" + std::to_string(u) + ")\n";
  }
  return tagFile(body, units + 1);
}

// Units of security groups, a checkpoint after each: each group is given
// user function F<n>, which the unit defines, and R<n>, which it only names;
// database D<n>, which the file only names, is linked to it and to agent site
// A<n>, which the file only names too. The last group is also given what
// the unit before names. The functions come with the control database
// (functionRows), the database and site from an import before (namedBy).
std::string functionsOf(const std::string& name, int units) {
  std::string body;
  for (int u = 1; u <= units; ++u) {
    const auto of = [&](const char* kind, int at) { return name + kind + std::to_string(at); };
    const std::string group = "NAME(" + of("G", u) + ")";
    body += objinst("ZELUFUNC", "NAME(" + of("F", u) + ")") + objinst("ZELSCGRP", group) +
            relation("ZELSCGRP", group, "ZELUFUNC", "NAME(" + of("F", u) + ")");
    for (int at = u == units && u > 1 ? u - 1 : u; at <= u; ++at)
      body += relation("ZELSCGRP", group, "ZELUFUNC", "NAME(" + of("R", at) + ")") +
              relation("DATABASE", "NAME(" + of("D", at) + ") DBNAME(" + of("D", at) + ")",
                       "ZELSCGRP", group) +
              relation("DATABASE", "NAME(" + of("D", at) + ") DBNAME(" + of("D", at) + ")",
                       "ZELAGENT", "NAME(" + of("A", at) + ")");
    if (u == units && u > 1)
      body += relation("ZELSCGRP", group, "ZELUFUNC", "NAME(" + of("F", u - 1) + ")");
    body += ":COMMIT.CHKPID(" + std::to_string(u) + ")\n";
  }
  return tagFile(body, units + 1);
}

// The databases and agent sites that functionsOf names.
std::string namedBy(const std::string& name, int units) {
  std::string body;
  for (int u = 1; u <= units; ++u) {
    const std::string k = std::to_string(u);
    body += objinst("DATABASE", "NAME(" + name + "D" + k + ") DBNAME(" + name + "D" + k +
                                    ") DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
            objinst("ZELAGENT", "NAME(" + name + "A" + k + ")");
  }
  return tagFile(body);
}

// A program and its parameters, a checkpoint after each.
std::string parametersOf(const std::string& name, int parameters) {
  const std::string program = "NAME(" + name + ")";
  std::string body = objinst("ZELPROGF", program + " PGMNAME(p1) PGMTYPE(1)") + ":COMMIT.CHKPID(1)\n";
  for (int k = 1; k <= parameters; ++k) {
    const std::string n = std::to_string(k);
    body += objinst("ZELPARM", "PRMID(" + n + ") NAME(PARM" + n + ") PRMORDER(" + n +
                                   ") PRMDATA(v" + n + ") PRMTYPE(2)") +
            relation("ZELPROGF", program, "ZELPARM", "PRMID(" + n + ")") + ":COMMIT.CHKPID(" +
            std::to_string(k + 1) + ")\n";
  }
  return tagFile(body, parameters + 2);
}

class WorkPerTableTest : public BuilderRunTest {
 protected:
  // The counts of importing a database of `tables` tables, less those of
  // one without tables (what a run does once), per table.
  Work importOf(const std::string& name, int tables, int columns = 2, bool foreignKeys = false) {
    const kx::OdbcCounts once = importCounts(name + "E", databaseOf(name + "E", 0));
    const kx::OdbcCounts all = importCounts(name, databaseOf(name, tables, columns, foreignKeys));
    return perTable(once, all, tables);
  }
  Work exportOf(const std::string& name, int tables) {
    const kx::OdbcCounts once = exportCounts(name + "E");
    const kx::OdbcCounts all = exportCounts(name);
    return perTable(once, all, tables);
  }
  // The same for the steps of one process and for a program's parameters.
  Work stepsOf(const std::string& name, int steps) {
    const kx::OdbcCounts once = importCounts(name + "E", processOf(name + "E", 0));
    const kx::OdbcCounts all = importCounts(name, processOf(name, steps));
    return perTable(once, all, steps);
  }
  Work parametersOf(const std::string& name, int parameters) {
    const kx::OdbcCounts once = importCounts(name + "E", ::parametersOf(name + "E", 0));
    const kx::OdbcCounts all = importCounts(name, ::parametersOf(name, parameters));
    return perTable(once, all, parameters);
  }
  kx::OdbcCounts importCounts(const std::string& name, const std::string& tagText,
                               KXINT restart = 0) {
    writeText(file(name + ".tag"), tagText);
    EXPECT_TRUE(connection()->rollback().ok());
    const kx::OdbcCounts before = kx::odbcCounts();
    {
      ImportRun run(*connection());
      KXResolveMessage resolver;
      const KXRC rc = import_tagfile(run, kx::fromUtf8(file(name + ".tag")), kx::fromUtf8(work_),
                                     kx::fromUtf8(file(name + ".fb")), restart,
                                     kx::fromUtf8(db().dsn()), resolver, ImportTexts{});
      EXPECT_TRUE(rc.ok()) << zeltest::describe(rc) << log(name);
    }
    return used(before);
  }
  kx::OdbcCounts exportCounts(const std::string& name) {
    const std::string list = file(name + ".LST");
    writeText(list, "<IR>\n" + name + "\n");
    EXPECT_TRUE(connection()->rollback().ok());
    const kx::OdbcCounts before = kx::odbcCounts();
    {
      ExportRun run(*connection());
      const KXRC rc = export_tagfile(run, list, kx::fromUtf8(db().dsn()), L"", ExportFlags{},
                                     ExportTexts{});
      EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    }
    return used(before);
  }
  // The statements per checkpoint that only SQLite runs: it sets its lock
  // wait and takes the write lock.
  double sqliteLockWait() const { return engine() == zeltest::Engine::SQLite ? 2.0 : 0.0; }
  // The most heap (mapped blocks too) that a run importing `tagText` held
  // beyond what it leaves behind, seen at each step's checkpoint: what the
  // run keeps of the file while it reads on.
  size_t heapKeptByImport(const std::string& name, const std::string& tagText) {
    writeText(file(name + ".tag"), tagText);
    EXPECT_TRUE(connection()->rollback().ok());
    heapAtCheckpoints = 0;
    {
      ImportRun run(*connection());
      KX_TypeBuilder step = *run.builders().type(DIRBase::BusinessViewType);
      stepCheckpoint = step.checkpoint;
      step.checkpoint = [](ImportRun& r, Euit_ListEntry& entry) {
        heapAtCheckpoints = std::max(heapAtCheckpoints, heapInUse());
        stepCheckpoint(r, entry);
      };
      run.builders().put(step);
      KXResolveMessage resolver;
      const KXRC rc = import_tagfile(run, kx::fromUtf8(file(name + ".tag")), kx::fromUtf8(work_),
                                     kx::fromUtf8(file(name + ".fb")), 0,
                                     kx::fromUtf8(db().dsn()), resolver, ImportTexts{});
      EXPECT_TRUE(rc.ok()) << zeltest::describe(rc) << log(name);
    }
    const size_t after = heapInUse();
    return heapAtCheckpoints > after ? heapAtCheckpoints - after : 0;
  }
  static inline size_t heapAtCheckpoints = 0;
  static inline KX_CheckpointFn stepCheckpoint = nullptr;
  static size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
  }
  // The user functions F1 to F<units> and R1 to R<units> of functionsOf, as
  // an installation holds its own.
  void functionRows(const std::string& name, int units, int firstId) {
    for (int u = 1; u <= 2 * units; ++u) {
      const std::string id = std::to_string(9000000000LL + firstId + u);
      const std::string function = name + (u <= units ? "F" : "R") +
                                   std::to_string(u <= units ? u : u - units);
      ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"UserFunction") +
                         L" (zelid, updated_by, update_ts, name, short_description) VALUES ('" +
                         kx::fromUtf8(id) + L"', 'ZEL', CURRENT_TIMESTAMP, '" +
                         kx::fromUtf8(function) + L"', '')"));
    }
    ZEL_ASSERT_OK(connection()->commit());
  }
  static kx::OdbcCounts used(const kx::OdbcCounts& before) {
    const kx::OdbcCounts after = kx::odbcCounts();
    return {after.executed - before.executed, after.fetched - before.fetched};
  }
  static Work perTable(const kx::OdbcCounts& once, const kx::OdbcCounts& all, int tables) {
    return {(static_cast<double>(all.executed) - static_cast<double>(once.executed)) / tables,
            (static_cast<double>(all.fetched) - static_cast<double>(once.fetched)) / tables};
  }
};

// Equal but for a small allowance (new ids are reserved in blocks, whose
// statements fall differently on 50 and 200 tables): far below what one
// more statement or row per table already stored would add, 75 per table
// between the two.
void expectFlat(const Work& small, const Work& large, const char* what) {
  EXPECT_NEAR(large.statements, small.statements, 1.0 + small.statements * 0.03)
      << what << ": smaller " << small << "; larger " << large;
  EXPECT_NEAR(large.rows, small.rows, 1.0 + small.rows * 0.03)
      << what << ": smaller " << small << "; larger " << large;
}

TEST_P(WorkPerTableTest, ImportAndExportDoTheSameWorkPerTableAtAnySize) {
  const Work importSmall = importOf("DB50", 50);
  const Work importLarge = importOf("DB200", 200);
  expectFlat(importSmall, importLarge, "import");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"DataResource")), 250);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Attribute")), 500);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Key")), 250);

  const Work exportSmall = exportOf("DB50", 50);
  const Work exportLarge = exportOf("DB200", 200);
  expectFlat(exportSmall, exportLarge, "export");
}

// Each link of a step to its tables checks that the table belongs to the
// step's process: it reads that table's row of the process, not every
// table of the process; nor do a parameter's link and checkpoint read every
// parameter its program already has.
TEST_P(WorkPerTableTest, ImportDoesTheSameWorkPerStepAndPerParameterAtAnySize) {
  const Work stepsSmall = stepsOf("PS50", 50);
  const Work stepsLarge = stepsOf("PS200", 200);
  expectFlat(stepsSmall, stepsLarge, "steps");
  // What a step reads of objects stored or read in its own transaction (its
  // new target table, the step itself, its process) is not read again: 52
  // statements per step here (SQLite two more, see sqliteLockWait).
  EXPECT_LE(stepsLarge.statements, 52.5 + sqliteLockWait()) << stepsLarge;
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BusinessView")), 250);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"map")), 1250);

  const Work parametersSmall = parametersOf("PP100", 100);
  const Work parametersLarge = parametersOf("PP400", 400);
  expectFlat(parametersSmall, parametersLarge, "parameters");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgParm")), 500);
}

// A table's foreign key names the primary key and a column of the table
// before, committed with it: each is read again once in the table's
// transaction, and not a second time to see that it is still there; the
// table before with its primary key's relation row in one statement. 23
// statements per table here (SQLite two more).
TEST_P(WorkPerTableTest, ImportWorkPerTableWithAForeignKeyIsFlatAndBounded) {
  const Work small = importOf("FK50", 50, 2, true);
  const Work large = importOf("FK200", 200, 2, true);
  expectFlat(small, large, "foreign keys");
  EXPECT_LE(large.statements, 23.5 + sqliteLockWait()) << large;
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Key") + L" WHERE typeStr = 'F'"), 248);
}

// The same where each table also has a step of the process that reads the
// table before through two column maps, as a warehouse's process fills
// them: the table before is read with its primary key's relation row in one
// statement, and so is the step's source database with the table's relation
// row. 46 statements per table here (SQLite two more).
TEST_P(WorkPerTableTest, ImportWorkPerTableWithAStepIsFlatAndBounded) {
  const auto linkedOf = [&](const std::string& name, int tables) {
    const kx::OdbcCounts once = importCounts(name + "E", linkedTablesOf(name + "E", 0));
    const kx::OdbcCounts all = importCounts(name, linkedTablesOf(name, tables));
    return perTable(once, all, tables);
  };
  const Work small = linkedOf("LS50", 50);
  const Work large = linkedOf("LS200", 200);
  expectFlat(small, large, "steps and foreign keys");
  EXPECT_LE(large.statements, 46.5 + sqliteLockWait()) << large;
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BusinessView")), 248);
}

// A file imported a second time into the database that holds it: each
// table, step and part of it is found again and compared or written over,
// which reads that object's rows, not every table or step of its process
// or database (linking each table and step to its process again read all
// of the process's tables and steps, two rows per table already imported).
TEST_P(WorkPerTableTest, ReimportWorkPerTableIsFlat) {
  const auto againOf = [&](const std::string& name, int tables) {
    const std::string empty = linkedTablesOf(name + "E", 0, true);
    const std::string full = linkedTablesOf(name, tables, true);
    importCounts(name + "E", empty);
    importCounts(name, full);
    const kx::OdbcCounts once = importCounts(name + "E", empty);
    const kx::OdbcCounts all = importCounts(name, full);
    return perTable(once, all, tables);
  };
  const Work small = againOf("RA50", 50);
  const Work large = againOf("RA200", 200);
  expectFlat(small, large, "imported again");
  // Imported again, nothing is stored twice.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BusinessView")), 248);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Correlation")), 248);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgParm")), 496);
}

// On a server every statement is a round trip: the export reads each kind
// of row of a table (its columns, their long texts, its keys and maps, the
// relationship rows) in a statement of its own, however many columns the
// table has, not one statement per column.
TEST_P(WorkPerTableTest, ExportStatementsPerTableDoNotGrowWithColumns) {
  importOf("NARROW", 20, 2);
  importOf("WIDE", 20, 20);
  const Work narrow = exportOf("NARROW", 20);
  const Work wide = exportOf("WIDE", 20);
  EXPECT_EQ(wide.statements, narrow.statements) << "2 columns " << narrow << "; 20 columns " << wide;
  EXPECT_LE(wide.statements, 9.0) << wide;
}

// A restart after the second-to-last checkpoint of a file imported whole
// passes over all tables but the last, which it imports again. It reads no
// table, column, key or key map of the part it passes over that the rest
// does not use, nor the database that each table names again at each
// checkpoint it passes: its work is the same for 50 such tables as for 200,
// so that one read per table passed over shows (finding each table with its
// primary key and key maps was 10 statements and rows a table, a read per
// column 4 more). So too where each table has a foreign key to the table
// before: the last one names the primary key of a table passed over; and
// where each table has a key map on a column that no key holds (looking up
// each at the restart's start was 8 statements a table); and where each
// table has a step of a process with two column maps (finding
// the step and its maps was 6 statements a table); and where that step
// also has a program instance with a parameter, an attribute link and a
// correlation name, and a program of its own with a parameter (finding
// those was 20 statements a table more). So too for units of a database,
// its table, agent site, security group and user, a subject area, a star
// schema with its attribute link and a cube, where the unit after the
// checkpoint names the unit before's user, site, group and table (finding
// each database, site, group, user, subject area, star schema and cube was
// 8 statements a unit).
TEST_P(WorkPerTableTest, RestartWorkPerTablePassedOverIsBounded) {
  enum class Kind {
    PrimaryKeys,
    ForeignKeys,
    KeylessMaps,
    Steps,
    StepParts,
    Units,
    Functions,
    ColumnLinks
  };
  const struct {
    Kind kind;
    const char* what;
    const char* prefix;
  } files[] = {{Kind::PrimaryKeys, "primary keys only", "RS"},
               {Kind::ForeignKeys, "with foreign keys", "RF"},
               {Kind::KeylessMaps, "with a key map that no key holds", "RK"},
               {Kind::Steps, "with a step and its column maps", "RP"},
               {Kind::StepParts, "with a step, its program instance, attribute link and correlation",
                "RI"},
               {Kind::Units, "units of a database, site, group, user, subject area, schema, cube",
                "RU"},
               {Kind::Functions, "groups with user functions, named databases and sites", "RG"},
               {Kind::ColumnLinks, "attribute links of one name on their tables' columns", "RL"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    struct Restart {
      int tables;
      kx::OdbcCounts counts{};
    } restarts[] = {{50}, {200}};
    for (Restart& r : restarts) {
      const std::string name = f.prefix + std::to_string(r.tables);
      if (f.kind == Kind::Steps || f.kind == Kind::StepParts) {
        // The run before stopped at the restart checkpoint: the process
        // gets its last table and step new, as that run would have linked
        // them (one that links them again reads the process's links).
        const bool parts = f.kind == Kind::StepParts;
        importCounts(name, linkedTablesOf(name, r.tables - 1, parts));
        r.counts = importCounts(name, linkedTablesOf(name, r.tables, parts), r.tables);
        continue;
      }
      if (f.kind == Kind::Functions) {
        functionRows(name, r.tables, r.tables == 50 ? 0 : 1000);
        importCounts(name + "N", namedBy(name, r.tables));
        const std::string text = functionsOf(name, r.tables);
        importCounts(name, text);
        r.counts = importCounts(name, text, r.tables - 1);
        continue;
      }
      const std::string text = f.kind == Kind::Units         ? unitsOf(name, r.tables)
                               : f.kind == Kind::ColumnLinks ? columnLinksOf(name, r.tables)
                                   : databaseOf(name, r.tables, 2, f.kind == Kind::ForeignKeys,
                                                f.kind == Kind::KeylessMaps);
      importCounts(name, text);
      r.counts = importCounts(name, text, f.kind == Kind::Units ? r.tables - 1 : r.tables);
    }
    const Work perTable = WorkPerTableTest::perTable(restarts[0].counts, restarts[1].counts, 150);
    EXPECT_LE(perTable.statements, 0.5) << perTable;
    EXPECT_LE(perTable.rows, 0.5) << perTable;
  }
  // Nothing more was stored: a table per unit besides.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"DataResource")), 1750);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Key") + L" WHERE typeStr = 'F'"), 744);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BusinessView")), 496);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"map")), 992);
  // Per step of the last file: its program and its instance (two rows),
  // each with one parameter; one attribute link, one correlation name.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgFunc2")), 496);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgParm")), 496);
  // One attribute link per unit and per table of the last file besides.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"attributelink")), 748);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Correlation")), 248);
  for (const wchar_t* kind : {L"StarSchema", L"OLAPCube", L"KXUser", L"Subject"})
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(kind)), 250) << kx::toUtf8(kind);
}

// Attribute links and correlation names of one name, each alone and a
// checkpoint after each, imported over as many stored without relations:
// the links hold another operator (new rows), the correlation names only
// their name (the stored rows are taken). A run from the file's start asks
// for such rows by name; reading them again at each object of the name
// fetched a row per stored one, and the engine walked every row of the name.
TEST_P(WorkPerTableTest, LinksAndCorrelationsOfOneNameDoTheSameWorkEachAtAnySize) {
  const auto namedOf = [](const std::string& name, int units, const char* op) {
    std::string body;
    for (int u = 1; u <= units; ++u) {
      const std::string n = name + std::to_string(u);
      body += objinst("ZELATLNK", "ATLDIRID(L" + n + ") NAME(J" + name + ") ATLTYPE(0) ATLOPRX(" +
                                      op + ")") +
              objinst("CORRELNM", "KEYID(R" + n + ") NAME(R" + name + ")") +
              ":COMMIT.CHKPID(" + std::to_string(u) + ")\n";
    }
    return tagFile(body, units + 1);
  };
  const auto unitsOf = [&](const std::string& name, int units) {
    importCounts(name + "S", namedOf(name, units, "<"));
    // A file of one of each: what a run does once.
    const kx::OdbcCounts once = importCounts(name + "E", namedOf(name + "E", 1, "="));
    const kx::OdbcCounts all = importCounts(name, namedOf(name, units, "="));
    return perTable(once, all, units - 1);
  };
  expectFlat(unitsOf("N50", 50), unitsOf("N200", 200), "links and correlation names");
  for (const auto& [name, units] : {std::pair<KXSTRING, int>{L"N50", 50}, {L"N200", 200}}) {
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"attributelink") + L" WHERE name = 'J" + name +
                    L"'"),
              2 * units);
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Correlation") +
                    L" WHERE correlationName = 'R" + name + L"'"),
              units);
  }
}

// What a run keeps of a table after the table's checkpoint is what later
// lines may still name its objects by: an entry of the imported-object list
// per object, with its key and id, about 280 bytes each and a dozen a table
// here (3.6 kB), not the objects. A step or column map held whole to the end
// of the run keeps more than 10 kB a table here.
TEST_P(WorkPerTableTest, ImportKeepsOnlyKeysOfCommittedTables) {
  constexpr int kSmall = 100;
  constexpr int kLarge = 400;
  const size_t small = heapKeptByImport("MEM1", linkedTablesOf("MEM1", kSmall));
  const size_t large = heapKeptByImport("MEM4", linkedTablesOf("MEM4", kLarge));
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BusinessView")), kSmall + kLarge - 2);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"map")), 2 * (kSmall + kLarge - 2));
  const double perTable = (static_cast<double>(large) - static_cast<double>(small)) / (kLarge - kSmall);
  EXPECT_LE(perTable, 5000.0) << kSmall << " tables keep " << small << " bytes, " << kLarge
                                  << " tables " << large;
}

// The steps of SQLite's plan of `sql` (EXPLAIN QUERY PLAN, the text through
// the dialect as the import's own), each as "SEARCH r USING ... (...)".
// Markers get NULL: without the engine's statistics the plan does not hang
// on the values.
std::vector<std::string> sqlitePlanOf(KXOdbcConnect* connection, const std::string& sql) {
  std::vector<std::string> steps;
  KXOdbcCursor cursor;
  cursor.setConnection(connection);
  KXRC rc = cursor.prepare(L"EXPLAIN QUERY PLAN " + kx::fromUtf8(sql));
  SQLSMALLINT markers = 0;
  if (rc.ok() && !SQL_SUCCEEDED(SQLNumParams(cursor.hstmt, &markers)))
    ADD_FAILURE() << "SQLNumParams: " << sql;
  char none[2] = {};
  SQLLEN isNull = SQL_NULL_DATA;
  for (SQLSMALLINT i = 1; rc.ok() && i <= markers; ++i)
    rc = cursor.bindParameter(static_cast<SQLUSMALLINT>(i), SQL_PARAM_INPUT, SQL_C_CHAR,
                              SQL_VARCHAR, 10, 0, none, 0, &isNull);
  while (rc.ok() && cursor.fetch(rc) == 1) {
    char detail[1000] = {};
    SQLLEN ind = 0;
    cursor.getData(4, SQL_C_CHAR, detail, sizeof detail, &ind, L"sqlitePlanOf", rc);
    steps.emplace_back(ind == SQL_NULL_DATA ? "" : detail);
  }
  EXPECT_TRUE(rc.ok()) << sql << "\n" << zeltest::describe(rc);
  (void)cursor.free();
  return steps;
}

// The names a plan's steps give `table` in `sql`: its aliases, or the
// table's own name where it has none.
std::set<std::string> namesOf(const std::string& sql, const std::string& table) {
  static const std::set<std::string> keywords = {
      "where", "cross", "join",  "inner", "left",  "on",  "group", "order", "union", "limit",
      "set",   "using", "natural", "and", "or",    "fetch", "for",  "as",   "having", "values"};
  std::set<std::string> names;
  const std::regex named("\\b(" + table + ")\\b(\\s+(as\\s+)?([a-z_][a-z0-9_]*))?",
                         std::regex::icase);
  for (auto m = std::sregex_iterator(sql.begin(), sql.end(), named); m != std::sregex_iterator();
       ++m) {
    std::string alias = (*m)[4].str();
    std::transform(alias.begin(), alias.end(), alias.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    names.insert(alias.empty() || keywords.count(alias) != 0 ? (*m)[1].str() : (*m)[4].str());
  }
  return names;
}

// A process of steps that give no column maps: each step's checkpoint
// makes its default maps, from its source table's columns to its target's.
std::string defaultMapsOf(const std::string& name, int steps) {
  const std::string db = "NAME(" + name + ") DBNAME(" + name + ")";
  const std::string process = "NAME(P" + name + ")";
  const auto tableKey = [&](int t) { return "DBNAME(" + name + ") OWNER(S) TABLES(T" + std::to_string(t) + ")"; };
  std::string body = objinst("DATABASE", db + " DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
                     objinst("PROCESS", process);
  for (int t = 1; t <= steps + 1; ++t) {
    body += objinst("TABLES", tableKey(t) + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
            relation("DATABASE", db, "TABLES", tableKey(t)) +
            relation("PROCESS", process, "TABLES", tableKey(t));
    for (int c = 1; c <= 2; ++c) {
      const std::string column = tableKey(t) + " COLUMNS(C" + std::to_string(c) + ")";
      body += objinst("COLUMN", column + " NAME(C" + std::to_string(c) +
                                    ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" +
                                    std::to_string(c) + ")") +
              relation("TABLES", tableKey(t), "COLUMN", column);
    }
  }
  body += ":COMMIT.CHKPID(1)\n";
  for (int i = 1; i <= steps; ++i) {
    const std::string step = "NAME(" + name + "S" + std::to_string(i) + ")";
    body += objinst("ZELSAVU", step + " ZELBVTYP(2) ZELCMPOS(N)") +
            relation("PROCESS", process, "ZELSAVU", step);
    for (const auto& [keyword, t] : {std::pair<const char*, int>{"BVINPTBL", i}, {"BVOUTTBL", i + 1}})
      body += objinst(keyword, step) + relation("ZELSAVU", step, keyword, step) +
              relation(keyword, step, "TABLES", tableKey(t));
    body += ":COMMIT.CHKPID(" + std::to_string(i + 1) + ")\n";
  }
  return tagFile(body, steps + 2);
}

// A step of the plan that reads rows of the whole database rather than the
// object's own: RELATIONSHIP scanned, or searched by its relation name
// alone; ProgParm scanned or driven by the order number, which nearly all
// parameters share.
bool readsTheWholeDatabase(const std::string& step, const std::string& sql,
                           const std::string& prefix) {
  static const std::regex byRelationOnly(
      "relationship_(source|target) \\(relation_name[^ ]*\\)$", std::regex::icase);
  static const std::regex byOrder("progparm_order", std::regex::icase);
  if (std::regex_search(step, byRelationOnly) || std::regex_search(step, byOrder)) return true;
  if (step.rfind("SCAN ", 0) != 0) return false;
  const std::string scanned = step.substr(5, step.find(' ', 5) - 5);
  for (const char* table : {"RELATIONSHIP", "ProgParm", "map"})
    for (const std::string& name : namesOf(sql, prefix + "\\." + table))
      if (std::equal(name.begin(), name.end(), scanned.begin(), scanned.end(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return true;
  return false;
}

// What the import runs per object reads only that object's rows: no
// statement it prepares for a file of tables with their keys, steps,
// program instances, parameters, attribute links and correlation names
// (imported twice), of units of a database's other objects and of a
// program's parameters has SQLite read RELATIONSHIP by the relation name
// alone (every row of that relation in the database) or ProgParm by the
// order number (kept for a program of many parameters, which these files
// do not have). Such a statement's rows read per object grow with the
// database, which no count of fetched rows shows.
TEST_P(WorkPerTableTest, ImportStatementsReadOnlyTheirObjectsRows) {
  if (engine() != zeltest::Engine::SQLite) GTEST_SKIP() << "the plans are SQLite's";
  std::vector<std::string> texts;
  {
    kx::PreparedTexts prepared;
    importCounts("PL", linkedTablesOf("PL", 4, true));
    importCounts("PL", linkedTablesOf("PL", 4, true));
    importCounts("PU", unitsOf("PU", 3));
    importCounts("PP", ::parametersOf("PP", 3));
    importCounts("PD", defaultMapsOf("PD", 2));
    texts = prepared.texts();
  }
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Correlation")), 3);
  const std::regex relationship("relationship", std::regex::icase);
  size_t relationReads = 0;
  for (const std::string& sql : texts) {
    if (sql.rfind("PRAGMA", 0) == 0) continue;
    if (std::regex_search(sql, relationship) && sql.rfind("INSERT", 0) != 0) ++relationReads;
    for (const std::string& step : sqlitePlanOf(connection(), sql))
      EXPECT_FALSE(readsTheWholeDatabase(step, sql, db().prefix())) << step << "\n  of " << sql;
  }
  EXPECT_TRUE(connection()->rollback().ok());
  // The import's statements were seen, not just a few of them.
  EXPECT_GE(relationReads, 20u) << texts.size() << " statements";
}

ZEL_DB_TEST_SUITE(WorkPerTableTest);

// The heap in use (mapped blocks too) when the first of a run of
// checkpoints is carried out: the reader has read them all by then, to the
// tagset after them.
class HeapAtFirstCommit : public Euit_CommitTarget {
 public:
  void commit_checkpoint() override {
    if (commits++ == 0) {
      const struct mallinfo2 heap = mallinfo2();
      inUse = heap.uordblks + heap.hblkhd;
    }
  }
  void warn_read(const KXRC&, size_t) override {}
  size_t commits = 0;
  size_t inUse = 0;
};

size_t heapWhileCheckpointsPend(const zeltest::TempInstallation& folder, int checkpoints) {
  const std::string name = "RUN" + std::to_string(checkpoints) + ".tag";
  {
    // Gone before the reading: only what the reader keeps is measured.
    std::string text = objinst("PROCESS", "NAME(P1)");
    for (int i = 1; i <= checkpoints; ++i)
      text += ":COMMIT.CHKPID(" + std::to_string(i * 10) + ")\n";
    text += objinst("PROCESS", "NAME(P2)");
    folder.writeFile(name, tagFile(text, (checkpoints + 1) * 10));
  }
  HeapAtFirstCommit target;
  std::ostringstream dots;
  std::streambuf* console = std::cout.rdbuf(dots.rdbuf());
  {
    Euit_Tagfile reader;
    EXPECT_EQ(reader.init(kx::fromUtf8(folder.path(name)), kx::fromUtf8(folder.root()), target), 0);
    reader.readFirst(0);
    std::unique_ptr<Euit_Tagset> tagset;
    int tagsets = 0;
    while (reader.get_next_tagset(tagset) == 0) ++tagsets;
    EXPECT_EQ(tagsets, 2);
    EXPECT_EQ(reader.last_chkpid(), (checkpoints + 1) * 10);
  }
  std::cout.rdbuf(console);
  EXPECT_EQ(target.commits, static_cast<size_t>(checkpoints) + 1);
  return target.inUse;
}

// What the reader keeps of pending checkpoints is bounded by what their
// lines say: 30,000 more of them, each kept as a tag, would hold megabytes.
TEST(CheckpointRunTest, ReaderMemoryDoesNotGrowWithARunOfCheckpoints) {
  zeltest::TempInstallation folder;
  const size_t small = heapWhileCheckpointsPend(folder, 10000);
  const size_t large = heapWhileCheckpointsPend(folder, 40000);
  EXPECT_LE(large, small + 64 * 1024) << "10,000 checkpoints " << small << " bytes; 40,000 " << large;
}

}  // namespace
