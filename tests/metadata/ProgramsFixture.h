// Shared helpers of the agent-site, program, user and security-group tests:
// a fresh control database per test, reads of single values, and the
// objects that programs and groups hang on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/steps/DDDPBUSV.h"
#include "support/db/ControlDb.h"

namespace progtest {

inline std::string u8(const KXSTRING& s) { return kx::toUtf8(s); }

// The record's number, source, method and tokens, for failure messages.
inline std::string show(const KXRC& rc) {
  std::string s = std::to_string(rc.code) + " " + u8(rc.source) + " " + u8(rc.method) + " [";
  for (const KXSTRING& t : rc.tokens) s += u8(t) + "|";
  return s + "] " + u8(rc.nativeText) + " / " + u8(rc.context);
}

// Number, kind 2, source, method and the first two tokens of a refusal.
inline void expectError(const KXRC& rc, int32_t code, const wchar_t* source, const wchar_t* method,
                        const KXSTRING& t1 = KXSTRING(), const KXSTRING& t2 = KXSTRING()) {
  EXPECT_EQ(rc.code, code) << show(rc);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata) << show(rc);
  EXPECT_EQ(u8(rc.source), u8(source)) << show(rc);
  EXPECT_EQ(u8(rc.method), u8(method)) << show(rc);
  EXPECT_EQ(u8(rc.tokens[0]), u8(t1)) << show(rc);
  EXPECT_EQ(u8(rc.tokens[1]), u8(t2)) << show(rc);
}

// A 3110 that names what it refuses: the parameter, the object by type
// and name, and the value as a message shows it.
inline void expectTooLong(const KXRC& rc, const wchar_t* source, const wchar_t* method,
                          const KXSTRING& parameter, const KXSTRING& type, const KXSTRING& name,
                          const KXSTRING& value) {
  expectError(rc, 3110, source, method, parameter, type);
  EXPECT_EQ(u8(rc.tokens[2]), u8(name)) << show(rc);
  EXPECT_EQ(u8(rc.tokens[3]), u8(kx::shownStart(value))) << show(rc);
}

class ProgramsTest : public zeltest::DbTest {
 protected:
  // The first column of the first row; nullopt-like "<null>" for NULL and
  // "<none>" without a row.
  std::string queryText(const KXSTRING& sql) {
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = cursor.prepare(sql);
    std::vector<char> buf(8192, '\0');
    SQLLEN ind = 0;
    if (rc.ok()) rc = cursor.bindCol(1, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
    if (!rc.ok()) {
      ADD_FAILURE() << "query failed: " << u8(sql) << " " << show(rc);
      return "<error>";
    }
    if (cursor.fetch(rc) != 1) {
      if (!rc.ok()) ADD_FAILURE() << "query failed: " << u8(sql) << " " << show(rc);
      return "<none>";
    }
    if (ind == SQL_NULL_DATA) return "<null>";
    return std::string(buf.data());
  }

  // The bytes of a binary first column.
  std::vector<uint8_t> queryBytes(const KXSTRING& sql) {
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = cursor.prepare(sql);
    std::vector<uint8_t> buf(1024, 0);
    SQLLEN ind = 0;
    if (rc.ok()) rc = cursor.bindCol(1, SQL_C_BINARY, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
    if (!rc.ok() || cursor.fetch(rc) != 1 || ind < 0) {
      ADD_FAILURE() << "query gave no bytes: " << u8(sql) << " " << show(rc);
      return {};
    }
    buf.resize(static_cast<size_t>(ind));
    return buf;
  }

  long long count(const KXSTRING& tableWord, const KXSTRING& where = KXSTRING()) {
    return queryInt(L"SELECT count(*) FROM " + table(tableWord) + (where.empty() ? L"" : L" WHERE " + where));
  }

  // A stored program definition of the installed type `typeNumber`
  // (none when negative).
  std::unique_ptr<ProgFunc> makeProgram(const KXSTRING& name, KXLONG typeNumber = 1,
                                        const KXSTRING& programName = L"prog.exe") {
    auto p = std::make_unique<ProgFunc>();
    EXPECT_TRUE(p->setName(name).ok());
    EXPECT_TRUE(p->setProgramName(programName).ok());
    KXRC rc = p->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    if (typeNumber >= 0) {
      ProgType type;
      rc = type.retrieveProgramNum(typeNumber);
      EXPECT_TRUE(rc.ok()) << show(rc);
      rc = p->setProgTypeObj(&type);
      EXPECT_TRUE(rc.ok()) << show(rc);
    }
    return p;
  }

  // A step row written through the step's own column description.
  DIRId insertStep(const KXSTRING& name) {
    BusinessView bv;
    EXPECT_TRUE(bv.setName(name).ok());
    DIRInsert ins(BusinessView::columns().tableName());
    DIRRecord values;
    EXPECT_TRUE(BusinessView::columns().bindInsert(bv, ins, values).ok());
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    KXRC rc = bv.SQLInsert(1, ins, cursor);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return bv.getId();
  }

  void relate(const KXSTRING& relation, const DIRId& source, const DIRId& target) {
    KXRC rc = exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                   L" (relation_name, source_zelid, target_zelid) VALUES ('" + relation + L"', '" +
                   source.toString() + L"', '" + target.toString() + L"')");
    ASSERT_TRUE(rc.ok()) << show(rc);
  }

  // Puts a view in the place of the class table `tableWord`: its columns
  // `before`, then the integer column `failing`, whose value cannot be
  // computed for the rows that `when` selects (the absolute value of the
  // smallest 64-bit integer), then `after`. A read of such a row fails; both
  // engines' drivers run the whole query when it is executed, so the failure
  // comes with the first fetch.
  void failReadsOf(const KXSTRING& tableWord, const KXSTRING& before, const KXSTRING& failing,
                   const KXSTRING& when, const KXSTRING& after) {
    const KXSTRING kept = table(tableWord + L"_kept");
    KXRC rc = exec(L"CREATE TABLE " + kept + L" AS SELECT * FROM " + table(tableWord));
    if (rc.ok()) rc = exec(L"DROP TABLE " + table(tableWord));
    if (rc.ok())
      rc = exec(L"CREATE VIEW " + table(tableWord) + L" AS SELECT " + before + L", CASE WHEN " +
                when + L" THEN abs(-9223372036854775807 - 1 + 0 * " + failing + L") ELSE " +
                failing + L" END AS " + failing + L", " + after + L" FROM " + kept);
    ASSERT_TRUE(rc.ok()) << show(rc);
  }

  // A new parameter (not stored).
  static std::unique_ptr<ProgParm> makeParm(const KXSTRING& name, KXLONG orderNo,
                                            const KXSTRING& value,
                                            parmType type = ProgParm::CHARACTER) {
    auto p = std::make_unique<ProgParm>();
    EXPECT_TRUE(p->setName(name).ok());
    p->setOrderNo(orderNo);
    p->setParmData(value);
    p->setParmDataType(type);
    return p;
  }
};

}  // namespace progtest
