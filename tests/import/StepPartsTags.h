// Tag text of the objects around steps, in the layout the export writes:
// a warehouse database SHOP with the tables FACT (F_CUST, AMOUNT) and DIM
// (D_CUST, D_X), attribute links with their columns, and the reading of the
// feedback file's return code.
#pragma once

#include <string>

#include "BuilderRunSupport.h"

namespace steptags {

using importtest::objinst;
using importtest::relation;

inline std::string tableKey(const std::string& table) {
  return "DBNAME(Shop) OWNER(SALES) TABLES(" + table + ")";
}
inline std::string columnKey(const std::string& table, const std::string& column) {
  return tableKey(table) + " COLUMNS(" + column + ")";
}

inline std::string table(const std::string& name, std::initializer_list<const char*> columns) {
  std::string s = objinst("TABLES", tableKey(name) + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
                  relation("DATABASE", "NAME(Shop)", "TABLES", tableKey(name));
  int pos = 1;
  for (const char* c : columns)
    s += objinst("COLUMN", columnKey(name, c) + " NAME(" + c +
                               ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" +
                               std::to_string(pos++) + ")") +
         relation("TABLES", tableKey(name), "COLUMN", columnKey(name, c));
  return s;
}

inline std::string sources() {
  return objinst("DATABASE",
                 "NAME(Shop) DBNAME(SHOPDB) DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
         table("FACT", {"F_CUST", "AMOUNT"}) + table("DIM", {"D_CUST", "D_X"}) +
         ":COMMIT.CHKPID(5)\n";
}

// An attribute link of the owner (a step or a star schema) between two
// columns, as the export writes it: the link, its owner's relation, and per
// column a relation object, the relation to it and the one to the column.
inline std::string link(const std::string& id, const std::string& props,
                        const std::string& ownerType, const std::string& ownerKey,
                        const std::string& column1, const std::string& column2) {
  const std::string k = "ATLDIRID(" + id + ")";
  std::string s = objinst("ZELATLNK", k + " " + props) +
                  relation(ownerType, ownerKey, "ZELATLNK", k);
  for (const auto& [kw, column] : {std::pair<const char*, std::string>{"ATLATTR1", column1},
                                   std::pair<const char*, std::string>{"ATLATTR2", column2}})
    s += objinst(kw, k) + relation("ZELATLNK", k, kw, k) + relation(kw, k, "COLUMN", column);
  return s;
}

// The message number of a feedback return code such as "13227/0".
inline int messageOf(const std::string& rc) { return rc.empty() ? -1 : std::stoi(rc); }

}  // namespace steptags
