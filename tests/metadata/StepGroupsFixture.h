// Shared helpers of the tests of the objects that group steps (processes,
// subject areas, star schemas, OLAP cubes) and of the small objects that
// hang on a step (aliases, security entries, calendars): stored steps,
// tables and security groups, and the checks every stored class of that
// kind answers alike.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "metadata/programs/DDDPSECU.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPBUSV.h"
#include "ProgramsFixture.h"

namespace grouptest {

using progtest::expectError;
using progtest::expectTooLong;
using progtest::show;
using progtest::u8;

class StepGroupsTest : public progtest::ProgramsTest {
 protected:
  // A step row in `status`, loaded through the step's own retrieveId.
  std::unique_ptr<BusinessView> makeStep(
      const KXSTRING& name, BusinessView::statusEnum status = BusinessView::Development) {
    DIRId id = insertStep(name);
    KXRC rc = exec(L"UPDATE " + table(L"BusinessView") + L" SET status = '" +
                   BusinessView::statusEnumToString(status, 0) + L"' WHERE zelid = '" +
                   id.toString() + L"'");
    EXPECT_TRUE(rc.ok()) << show(rc);
    auto bv = std::make_unique<BusinessView>();
    rc = bv->retrieveId(id);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return bv;
  }

  // A stored table of a stored Oracle database.
  std::unique_ptr<DataResource> makeTable(const KXSTRING& tableName) {
    if (!database) {
      database = std::make_unique<InformationResource>();
      EXPECT_TRUE(database->setName(L"ORA").ok());
      EXPECT_TRUE(database->setDbType(IR_DBTYPE_ORACLE).ok());
      EXPECT_TRUE(database->setSubdbType(IR_SDBTYPE_ORACLE).ok());
      KXRC rc = database->create(1);
      EXPECT_TRUE(rc.ok()) << show(rc);
    }
    auto dr = std::make_unique<DataResource>();
    EXPECT_TRUE(dr->setSchemaName(L"S").ok());
    EXPECT_TRUE(dr->setTableName(tableName).ok());
    dr->setIRName(database->getName());
    KXRC rc = dr->create(database->getDbType(), database->getSubdbType(), 0, 1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return dr;
  }

  std::unique_ptr<SecurityGroup> makeGroup(const KXSTRING& name) {
    auto g = std::make_unique<SecurityGroup>();
    EXPECT_TRUE(g->setName(name).ok());
    KXRC rc = g->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return g;
  }

  // A stored object of a class whose create takes isNew.
  template <class T>
  std::unique_ptr<T> made(const KXSTRING& name) {
    auto o = std::make_unique<T>();
    EXPECT_TRUE(o->setName(name).ok());
    KXRC rc = o->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return o;
  }

  // Relationship rows of `relation` between the two ids.
  long long links(const KXSTRING& relation, const DIRId& source, const DIRId& target) {
    return count(L"RELATIONSHIP", L"relation_name = '" + relation + L"' AND source_zelid = '" +
                                      source.toString() + L"' AND target_zelid = '" +
                                      target.toString() + L"'");
  }
  long long links(const KXSTRING& relation) {
    return count(L"RELATIONSHIP", L"relation_name = '" + relation + L"'");
  }

  // The behaviour that every grouping class shares: its contact limit
  // (3110 naming the contact, the object and the value), create, read by name and by id, a taken
  // name (3105), update before it is stored (3104), a changed row (3119)
  // and the not-found answers (3142).
  template <class T>
  void checkStoredShape(const wchar_t* word, const wchar_t* retrieveIdMethod) {
    const KXSTRING w = word;
    SCOPED_TRACE(u8(w));
    T fresh;
    EXPECT_FALSE(fresh.isStored());
    expectError(fresh.update(), 3104, T::kModule, (w + L"::update").c_str(), w);

    T a;
    ASSERT_TRUE(a.setName(L"FIRST").ok());
    ASSERT_TRUE(a.setContact(KXSTRING(32, L'\u00e9')).ok());  // 64 bytes
    KXRC rc = a.setContact(KXSTRING(63, L'c') + L"\u00e9");   // 65 bytes
    expectTooLong(rc, T::kModule, L"", L"contact", w, L"FIRST", KXSTRING(63, L'c') + L"\u00e9");
    EXPECT_EQ(a.getContact(), KXSTRING(32, L'\u00e9'));
    a.longDescription.setValue(L"long words");
    ZEL_ASSERT_OK(a.create(1));
    EXPECT_TRUE(a.isStored());

    T byName;
    ZEL_ASSERT_OK(byName.retrieve(L"FIRST"));
    EXPECT_TRUE(byName.isStored());
    EXPECT_EQ(byName.getId(), a.getId());
    EXPECT_EQ(byName.getContact(), a.getContact());
    KXRC textRc;
    EXPECT_EQ(byName.longDescription.getValue(textRc), L"long words");
    ASSERT_TRUE(byName.setContact(L"mine").ok());
    ZEL_ASSERT_OK(byName.update());

    // Another writer changes the row after `byName` wrote it.
    ZEL_ASSERT_OK(exec(L"UPDATE " + table(T::columns().tableWord()) +
                       L" SET contact = 'other', update_ts = '2001-02-03 04:05:06'"));
    EXPECT_EQ(byName.update().code, 3119);

    T byId;
    DIRId id = a.getId();
    ZEL_ASSERT_OK(byId.retrieveId(id));
    EXPECT_EQ(byId.getName(), L"FIRST");
    EXPECT_EQ(byId.getContact(), L"other");

    T twin;
    ASSERT_TRUE(twin.setName(L"FIRST").ok());
    rc = twin.create(1);
    expectError(rc, 3105, T::kModule, (w + L"::create").c_str(), w, L"FIRST");
    EXPECT_FALSE(twin.isStored());
    EXPECT_EQ(twin.update().code, 3104);

    T missing;
    expectError(missing.retrieve(L"NONE"), 3142, T::kModule, (w + L"::retrieve").c_str(), w,
                L"NONE");
    EXPECT_FALSE(missing.isStored());
    DIRId none;
    none.setValue("0000099999");
    // A failed read by id leaves even a stored object not stored.
    rc = byId.retrieveId(none);
    expectError(rc, 3142, T::kModule, retrieveIdMethod, w, L"0000099999");
    EXPECT_FALSE(byId.isStored());
  }

  std::unique_ptr<InformationResource> database;
};

}  // namespace grouptest
