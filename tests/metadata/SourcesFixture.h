// Shared helpers of the table, column, key and step tests: information
// resources, tables and columns stored through the classes themselves,
// steps written through the step's own column description, and plain rows
// of the relationship and run-time tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "metadata/steps/DDDPBUSV.h"
#include "support/db/ControlDb.h"

// Reaches the bookkeeping of a table that no operation exposes.
struct DataResourceTestAccess {
  static KXRC renameColumnsAndKeys(DataResource& dr) { return dr.renameColumnsAndKeys(); }
};

struct BusinessViewTestAccess {
  static BusinessView::statusEnum previousStatus(const BusinessView& bv) {
    return bv.previousStatus;
  }
  static void setStored(BusinessView& bv) { bv.storedFlag = 1; }
};

namespace srctest {

inline void onControl(KXOdbcCursor& c) { c.setConnection(KXOdbc::getConnection(0)); }

// A row of an object table, read and written back with its common columns
// only: it stands in for an object whose class is not built yet (a map) or
// that has no update of its own (a key), to show what another statement's
// change of the row does to an object that read it before.
template <class Table>
class StoredRow : public DIRObject<StoredRow<Table>> {
 public:
  static constexpr const wchar_t* kModule = L"ROWTEST";
  static const DIRColumns<StoredRow>& columns() {
    static const DIRColumns<StoredRow> cols(Table::word());
    return cols;
  }
  KXRC read(DIRId& id) { return this->readId(id, {L"StoredRow::read"}); }
  KXRC write() { return this->updateRow(); }
};
struct MapTable {
  static const wchar_t* word() { return L"map"; }
};
struct KeyTable {
  static const wchar_t* word() { return L"Key"; }
};

// A fresh control database per test, with helpers that store the objects
// the tables and steps hang on.
class SourcesTest : public zeltest::DbTest {
 protected:
  // An information resource of that type and subtype.
  std::unique_ptr<InformationResource> makeIR(const KXSTRING& name, dbaseType type,
                                              sdbType subtype, KXBOOL warehouse = 0) {
    auto ir = std::make_unique<InformationResource>();
    EXPECT_TRUE(ir->setName(name).ok());
    EXPECT_TRUE(ir->setDbType(type).ok());
    EXPECT_TRUE(ir->setSubdbType(subtype).ok());
    EXPECT_TRUE(ir->setisWarehouse(warehouse).ok());
    if (subtype == IR_SDBTYPE_WEB) {
      EXPECT_TRUE(ir->setRealDBType(IR_SDBTYPE_ORACLE).ok());
    }
    KXRC rc = ir->create(1);
    EXPECT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.context);
    return ir;
  }

  // Stores `dr` as a table of `ir` and links it, as the resource does.
  KXRC storeTable(InformationResource& ir, DataResource& dr) {
    dr.setIRName(ir.getName());
    KXRC rc = dr.create(ir.getDbType(), ir.getSubdbType(), ir.getisWarehouse(), 1);
    if (!rc.ok()) return rc;
    return dr.collection(DataResource::IRToDR)->addDB(&ir, 0);
  }

  std::unique_ptr<DataResource> makeTable(InformationResource& ir, const KXSTRING& schema,
                                          const KXSTRING& table) {
    auto dr = std::make_unique<DataResource>();
    EXPECT_TRUE(dr->setSchemaName(schema).ok());
    EXPECT_TRUE(dr->setTableName(table).ok());
    KXRC rc = storeTable(ir, *dr);
    EXPECT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.context);
    return dr;
  }

  // A column stored through its table.
  std::unique_ptr<Attribute> makeColumn(DataResource& dr, const KXSTRING& name,
                                        const KXSTRING& nativeType, KXINT seq, KXINT prec = 0,
                                        KXBOOL isNull = 1, KXBOOL isText = 1) {
    auto a = std::make_unique<Attribute>();
    EXPECT_TRUE(a->setName(name).ok());
    EXPECT_TRUE(a->setNativeDataType(nativeType).ok());
    a->setSeqNo(seq);
    a->setPrecDigits(prec);
    a->setIsNull(isNull);
    a->setIsText(isText);
    KXRC rc = dr.createAttribute(a.get(), 0);
    EXPECT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.context);
    return a;
  }

  // A step row written through the step's column description, as a
  // step's own create writes it, under a new id or the one given; returns
  // its id.
  DIRId insertStep(const KXSTRING& name, BusinessView::statusEnum status,
                   const char* id = nullptr) {
    BusinessView bv;
    EXPECT_TRUE(bv.setName(name).ok());
    bv.status = status;
    if (id != nullptr) {
      DIRId given;
      given.setValue(id);
      bv.setId(given);
    }
    DIRInsert ins(BusinessView::columns().tableName());
    DIRRecord values;
    EXPECT_TRUE(BusinessView::columns().bindInsert(bv, ins, values).ok());
    KXOdbcCursor cursor;
    onControl(cursor);
    KXRC rc = bv.SQLInsert(id == nullptr ? 1 : 0, ins, cursor);
    EXPECT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.nativeText);
    return bv.getId();
  }

  void relate(const KXSTRING& relation, const DIRId& source, const DIRId& target) {
    KXRC rc = exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                   L" (relation_name, source_zelid, target_zelid) VALUES ('" + relation + L"', '" +
                   source.toString() + L"', '" + target.toString() + L"')");
    ASSERT_TRUE(rc.ok()) << kx::toUtf8(rc.nativeText);
  }

  // Small name limits: a control database that is not a recent workstation
  // database. Objects built afterwards take the limits 8, 80 and 18.
  void useSmallLimits() {
    ASSERT_TRUE(KXConfiguration::getInstance()
                    ->setValueString(KXConfiguration::CompDDD, L"DBVERSION", L"05.02.0000",
                                     L"DBVERSION")
                    .ok());
  }

  // Renames a table of the control database (to break a statement on
  // purpose, then to mend it again).
  KXRC renameTable(const KXSTRING& from, const KXSTRING& to) {
    // SQLite names the table "<prefix>.<name>"; PostgreSQL keeps the schema.
    KXSTRING target = engine() == zeltest::Engine::SQLite ? table(to) : to;
    return exec(L"ALTER TABLE " + table(from) + L" RENAME TO " + target);
  }

  std::string text(const KXSTRING& sql) {
    KXOdbcCursor cursor;
    onControl(cursor);
    KXRC rc = cursor.prepare(sql);
    EXPECT_TRUE(rc.ok()) << kx::toUtf8(rc.nativeText);
    char buf[1024] = {};
    SQLLEN ind = 0;
    EXPECT_TRUE(cursor.bindCol(1, SQL_C_CHAR, buf, sizeof buf, &ind).ok());
    if (cursor.fetch(rc) != 1) {
      ADD_FAILURE() << "no row: " << kx::toUtf8(sql) << " " << kx::toUtf8(rc.nativeText);
      return "<none>";
    }
    if (ind == SQL_NULL_DATA) return "<null>";
    return std::string(buf);
  }
};

}  // namespace srctest
