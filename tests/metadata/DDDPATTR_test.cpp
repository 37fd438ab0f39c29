/*
 * Checks how a table column's metadata object, Attribute, behaves in memory and then against a
 * database. The in-memory tests reset the shared configuration and cover defaults, setter limits,
 * completeness checks and CREATE TABLE clauses. The database tests either create unsaved columns
 * from column() or build a resource, a table and a column with the fixture, in that order because
 * each takes the one before. Results are read back from the object and often by direct SQL too,
 * which shows whether a change reached the row. Blocks within a test reuse earlier rows and
 * objects, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourcesFixture.h"
#include "metadata/framework/DataTypeConversion.h"

namespace {

using srctest::SourcesTest;

// Gives names and types of an exact length, so a limit can be tried at its edge: 40 characters
// pass and 41 fail.
KXSTRING repeat(wchar_t c, size_t n) { return KXSTRING(n, c); }

// ---------------------------------------------------------------------------
// The object in memory

TEST(AttributeObject, NewObjectDefaults) {
  KXConfiguration::getInstance()->reset();
  Attribute a;
  EXPECT_EQ(a.getObjectType(), DIRBase::AttributeType);
  EXPECT_EQ(a.longDescription.name, L"ATTRLDesc");
  EXPECT_FALSE(a.isStored());
  EXPECT_TRUE(a.getName().empty());
  EXPECT_EQ(a.seqNo, 0);
  const wchar_t* names[] = {L"Attr_TO_MapIn_Rel",   L"DR_TO_Attr_Rel",
                            L"Attr_TO_MapOut_Rel",  L"AttLink1_TO_Attr_Rel",
                            L"AttLink2_TO_Attr_Rel", L"Attr_TO_PKeyMap_Rel",
                            L"Attr_TO_FKeyMap_Rel"};
  // Matched by position with names[] and with the Collection enum. The loop runs to
  // CollectionCount, so a new collection needs an entry in both arrays, or the loop reads past
  // their end.
  const KXBOOL toOne[] = {0, 1, 0, 1, 1, 1, 1};
  for (int i = 0; i < Attribute::CollectionCount; ++i) {
    RelationCollectionBase* c = a.collection(static_cast<Attribute::Collection>(i));
    EXPECT_EQ(c->getName(), names[i]);
    EXPECT_TRUE(c->isReverse());
    EXPECT_EQ(c->isToOne(), toOne[i]) << i;
  }
  KXRC rc;
  // A column that was never stored gets an error along with the null pointer. A loaded column
  // whose table relation is gone gets null with a good code instead, as RetrieveByNamesAndById
  // shows.
  EXPECT_EQ(a.getDataResource(rc), nullptr);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"Attribute::getDataResource");
  rc = a.update();
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"Attribute::update");
  // listNext works only while a list is open; with none started it gives 3116.
  EXPECT_EQ(a.listNext().code, 3116);
  EXPECT_EQ(a.listFirstDR(nullptr).code, 3104);
}

TEST(AttributeObject, SettersAndChecks) {
  KXConfiguration::getInstance()->reset();
  Attribute a;
  EXPECT_TRUE(a.setNativeDataType(L"").ok());
  EXPECT_TRUE(a.setNativeDataType(repeat(L'n', 40)).ok());
  // One character over the limit. The refused value must leave the earlier 40 characters in place,
  // and this setter leaves rc.method empty, whereas setColType fills it in.
  KXRC rc = a.setNativeDataType(repeat(L'm', 41));
  EXPECT_EQ(rc.code, 3110);
  EXPECT_TRUE(rc.method.empty());
  EXPECT_EQ(a.nativeDataType, repeat(L'n', 40));
  EXPECT_TRUE(a.setODBCDataType(repeat(L'o', 40)).ok());
  EXPECT_EQ(a.setODBCDataType(repeat(L'p', 41)).code, 3110);
  EXPECT_EQ(a.getODBCDataType(), repeat(L'o', 40));
  EXPECT_TRUE(a.setColType(L"").ok());
  EXPECT_TRUE(a.setColType(L"K").ok());
  rc = a.setColType(L"KK");
  EXPECT_EQ(rc.code, 3110);
  EXPECT_EQ(rc.method, L"Attribute::setColType");
  EXPECT_EQ(a.colType, L"K");

  // Unlike the length-checked setters, setName keeps the name it refuses. A caller that ignores
  // 3118 therefore holds a bad name, which is why create and update have to check it again.
  rc = a.setName(L"A&B");
  EXPECT_EQ(rc.code, 3118);
  EXPECT_EQ(rc.method, L"Attribute::setName");
  EXPECT_EQ(rc.tokens[0], L"&");
  EXPECT_EQ(a.getName(), L"A&B");

  // The column and the first part it lacks, by the keyword that gives it.
  Attribute v;
  // The parts are filled in one at a time, so each call moves on to the next gap: NATIVEDT, then
  // DBNAME, then TABLES. The final check passes with neither a schema name nor an ODBC type set.
  EXPECT_TRUE(v.setName(L"C9").ok());
  rc = v.verify_attributes();
  EXPECT_EQ(rc.code, 3114);
  EXPECT_EQ(rc.method, L"Attribute::verify_attributes");
  EXPECT_EQ(rc.tokens[0], L"C9");
  EXPECT_EQ(rc.tokens[1], L"NATIVEDT");
  EXPECT_TRUE(v.setNativeDataType(L"INTEGER").ok());
  EXPECT_EQ(v.verify_attributes().tokens[1], L"DBNAME");
  v.setIRName(L"SRC");
  rc = v.verify_attributes();
  EXPECT_EQ(rc.code, 3114);
  EXPECT_EQ(rc.tokens[1], L"TABLES");
  v.setLargeDRTableName(L"T");
  EXPECT_TRUE(v.verify_attributes().ok());
  EXPECT_TRUE(v.setName(L"Cust_Id").ok());
  // verify_name can rewrite the name as well as check it: the RYX family keeps Cust_Id, while
  // Oracle folds it to CUST_ID.
  EXPECT_TRUE(v.verify_name(IR_DBTYPE_RYX_FAMILY).ok());
  EXPECT_EQ(v.getName(), L"Cust_Id");
  EXPECT_TRUE(v.verify_name(IR_DBTYPE_ORACLE).ok());
  EXPECT_EQ(v.getName(), L"CUST_ID");
}

TEST(AttributeObject, ColumnClausesOfCreateTable) {
  KXConfiguration::getInstance()->reset();
  struct Case {
    const wchar_t* type;
    KXINT prec;
    KXINT scale;
    KXBOOL isText;
    KXBOOL isNull;
    KXBOOL alter;
    const wchar_t* clause;
  };
  // Clauses are compared blank for blank. A length ends in a blank and NOT NULL starts with one,
  // hence the two blanks in "C CHAR(10)  NOT NULL ". Type names match by exact case, so "char"
  // gets no length, and LONG VARCHAR ignores its precision of 99. A scale of -1 is printed as it
  // is. A nullable column gets WITH DEFAULT only when alter is set.
  const Case cases[] = {
      {L"CHAR", 10, 0, 1, 0, 0, L"C CHAR(10)  NOT NULL "},
      {L"CHAR", 10, 0, 0, 0, 0, L"C CHAR(10) FOR BIT DATA  NOT NULL "},
      {L"VARCHAR", 40, 0, 1, 1, 0, L"C VARCHAR(40) "},
      {L"CHARACTER", 3, 0, 1, 1, 1, L"C CHARACTER(3)  WITH DEFAULT "},
      {L"char", 10, 0, 1, 1, 0, L"C char"},
      {L"LONG VARCHAR", 99, 0, 1, 1, 0, L"C LONG VARCHAR"},
      {L"LONG VARCHAR", 99, 0, 0, 1, 0, L"C LONG VARCHAR FOR BIT DATA "},
      {L"ROWID", 40, 0, 0, 1, 0, L"C ROWID GENERATED ALWAYS "},
      {L"DECIMAL", 9, 2, 1, 1, 0, L"C DECIMAL(9, 2) "},
      {L"NUMERIC", 5, -1, 1, 0, 0, L"C NUMERIC(5, -1)  NOT NULL "},
      {L"GRAPHIC", 4, 0, 1, 1, 0, L"C GRAPHIC(4) "},
      {L"VARGRAPHIC", 4, 0, 1, 1, 0, L"C VARGRAPHIC(4) "},
      {L"INTEGER", 4, 0, 1, 1, 0, L"C INTEGER"},
      {L"INTEGER", 4, 0, 1, 0, 1, L"C INTEGER NOT NULL  WITH DEFAULT "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.clause));
    Attribute a;
    EXPECT_TRUE(a.setName(L"C").ok());
    // The clause is built from the ODBC type; no native type is set in this test.
    EXPECT_TRUE(a.setODBCDataType(c.type).ok());
    a.setPrecDigits(c.prec);
    a.setScale(c.scale);
    a.setIsText(c.isText);
    a.setIsNull(c.isNull);
    EXPECT_EQ(a.getCreateTableExpression(c.alter), c.clause);
  }
}

// ---------------------------------------------------------------------------
// Create and update

class AttributeDb : public SourcesTest {
 protected:
  // Returns an unsaved column, owned by the caller, that is complete as long as native is not
  // empty. SRC, S and T are only names here: no such resource or table is stored by this helper.
  std::unique_ptr<Attribute> column(const KXSTRING& name, const KXSTRING& native) {
    auto a = std::make_unique<Attribute>();
    // A name with "&" is refused here and held all the same: create refuses it again.
    static_cast<void>(a->setName(name));
    EXPECT_TRUE(a->setNativeDataType(native).ok());
    a->setIRName(L"SRC");
    a->setLargeDRSchemaName(L"S");
    a->setLargeDRTableName(L"T");
    return a;
  }
  // Counts the stored columns, so a test can show that refused creates left no row behind.
  long long columnRows() { return queryInt(L"SELECT count(*) FROM " + table(L"Attribute")); }
};

TEST_P(AttributeDb, CreateDerivesTheODBCTypeAndChecksTheName) {
  auto ok = column(L"Cust_Id", L"VARCHAR2");
  // With a last argument of 0 the ODBC type is derived from the native one, here VARCHAR2 to
  // VARCHAR. The folded name and the derived type must show in the row as well as in the object.
  KXRC rc = ok->create(IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE, 0, 1, 0);
  ASSERT_TRUE(rc.ok()) << rc.code;
  EXPECT_TRUE(ok->isStored());
  EXPECT_EQ(ok->getODBCDataType(), L"VARCHAR");
  EXPECT_EQ(text(L"SELECT largeName FROM " + table(L"Attribute")), "CUST_ID");
  EXPECT_EQ(text(L"SELECT ODBCDataType FROM " + table(L"Attribute")), "VARCHAR");

  auto kept = column(L"Mixed", L"INTEGER");
  // This row stays in place for the duplicate check at the end of the test.
  ASSERT_TRUE(kept->create(IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0, 1, 0).ok());
  EXPECT_EQ(kept->getName(), L"Mixed");

  auto unknown = column(L"U", L"NOSUCHTYPE");
  rc = unknown->create(IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0, 1, 0);
  EXPECT_EQ(rc.code, 3115);
  EXPECT_EQ(rc.method, L"Attribute::create");
  EXPECT_EQ(rc.tokens[0], L"NOSUCHTYPE");

  // A last argument of 1 turns the conversion round: the native type is derived from VARCHAR,
  // precision 12 and scale 0, and replaces the placeholder. The placeholder is still needed,
  // because an empty native type is refused in both modes, as the loop below shows.
  auto fromOdbc = column(L"B", L"placeholder");
  EXPECT_TRUE(fromOdbc->setODBCDataType(L"VARCHAR").ok());
  fromOdbc->setPrecDigits(12);
  ASSERT_TRUE(fromOdbc->create(IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0, 1, 1).ok());
  EXPECT_EQ(fromOdbc->nativeDataType,
            DataTypeConversion::getInstance()->convertToNative(L"VARCHAR", IR_SDBTYPE_NT, 12, 0));
  EXPECT_NE(fromOdbc->nativeDataType, L"placeholder");

  for (KXBOOL bypass : {0, 1}) {
    auto empty = column(L"E", L"");
    EXPECT_TRUE(empty->setODBCDataType(L"VARCHAR").ok());
    EXPECT_EQ(empty->create(IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0, 1, bypass).code, 3114);
  }

  // For a web source create also looks up the column's table, and none is stored here. The error
  // keeps getDataResource as its method, while create appears only in the context.
  auto web = column(L"W", L"VARCHAR2");
  rc = web->create(IR_DBTYPE_WEB, IR_SDBTYPE_WEB, 0, 1, 0);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"Attribute::getDataResource");
  EXPECT_NE(rc.context.find(L"Attribute::create"), KXSTRING::npos);

  // Same table and name as the row stored by kept. The database's duplicate-key code -803 stays in
  // nativeCode, while callers see 3105 with the class and the column name.
  auto twin = column(L"Mixed", L"INTEGER");
  rc = twin->create(IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0, 1, 0);
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.nativeCode, -803);
  EXPECT_EQ(rc.tokens[0], L"Attribute");
  EXPECT_EQ(rc.tokens[1], L"Mixed");
  EXPECT_FALSE(twin->isStored());
  // The three rows are CUST_ID, Mixed and B; none of the refused columns was written.
  EXPECT_EQ(columnRows(), 3);
}

TEST_P(AttributeDb, WarehouseTargetsLimitColumnNames) {
  // Subtype 30 takes 18 characters; the flat-file subtypes and resources
  // that are no warehouse are not asked.
  auto at = column(repeat(L'A', 18), L"INT");
  EXPECT_TRUE(at->create(IR_DBTYPE_SYBASE, IR_SDBTYPE_SYBASE, 1, 1, 0).ok());
  // One character over the limit; the tokens carry the kind of object, the name and the limit as
  // text.
  auto over = column(repeat(L'B', 19), L"INTEGER");
  KXRC rc = over->create(IR_DBTYPE_SYBASE, IR_SDBTYPE_SYBASE, 1, 1, 0);
  EXPECT_EQ(rc.code, 3490);
  EXPECT_EQ(rc.tokens[0], L"column");
  EXPECT_EQ(rc.tokens[1], repeat(L'B', 19));
  EXPECT_EQ(rc.tokens[2], L"18");
  // This name breaks both rules, being 19 long and made of "&". The answer is 3118, so the
  // character check comes before the length check.
  auto amp = column(repeat(L'&', 19), L"INTEGER");
  EXPECT_EQ(amp->create(IR_DBTYPE_SYBASE, IR_SDBTYPE_SYBASE, 1, 1, 0).code, 3118);
  auto file = column(repeat(L'F', 40), L"VARCHAR");
  EXPECT_TRUE(file->create(IR_DBTYPE_FLATFILE, IR_SDBTYPE_FFLOCAL, 1, 1, 0).ok());
  // Same database type as the refused name, but the third argument is 0, so 40 characters pass.
  auto plain = column(repeat(L'P', 40), L"INT");
  EXPECT_TRUE(plain->create(IR_DBTYPE_SYBASE, IR_SDBTYPE_SYBASE, 0, 1, 0).ok());
  // Stored are the 18 A's, the 40 F's and the 40 P's.
  EXPECT_EQ(columnRows(), 3);
}

TEST_P(AttributeDb, UpdateConvertsAgainAndNeedsItsTable) {
  auto ir = makeIR(L"ORA", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto dr = makeTable(*ir, L"S", L"T");
  auto col = makeColumn(*dr, L"C1", L"VARCHAR2", 1, 20);
  // The CHAR set by hand does not survive: update derives the ODBC type again from NUMBER, giving
  // DECIMAL, and folds c1 to C1 as Oracle names require.
  EXPECT_TRUE(col->setODBCDataType(L"CHAR").ok());
  EXPECT_TRUE(col->setNativeDataType(L"NUMBER").ok());
  EXPECT_TRUE(col->setName(L"c1").ok());
  ASSERT_TRUE(col->update().ok());
  EXPECT_EQ(col->getODBCDataType(), L"DECIMAL");
  EXPECT_EQ(col->getName(), L"C1");
  EXPECT_EQ(text(L"SELECT ODBCDataType FROM " + table(L"Attribute")), "DECIMAL");

  // The refused name stays in the object, so update fails on it too. It has to be put back to C1
  // before the next step, or 3118 would hide the error expected there.
  EXPECT_EQ(col->setName(L"A&B").code, 3118);
  EXPECT_EQ(col->update().code, 3118);
  EXPECT_TRUE(col->setName(L"C1").ok());

  // Someone else wrote the row since it was read.
  ASSERT_TRUE(
      exec(L"UPDATE " + table(L"Attribute") + L" SET update_ts = '2001-02-03 04:05:06'").ok());
  // The row's update_ts no longer agrees with what col holds, so update refuses with 3119 instead
  // of overwriting the other change.
  KXRC rc = col->update();
  EXPECT_EQ(rc.code, 3119);
  EXPECT_NE(rc.context.find(L"Attribute::update"), KXSTRING::npos);

  // A column whose table cannot be found writes nothing and says so.
  Attribute loose;
  DIRId id = col->getId();
  // Reading the row afresh picks up the changed timestamp, so the update below fails for want of
  // its table and not with 3119.
  ASSERT_TRUE(loose.retrieveId(id).ok());
  ASSERT_TRUE(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                   L" WHERE relation_name = 'DR_TO_Attr_Rel'")
                  .ok());
  EXPECT_TRUE(loose.setNativeDataType(L"CHAR").ok());
  rc = loose.update();
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.tokens[0], L"DataResource");
  EXPECT_EQ(rc.tokens[1], L"T");
  // The row still has NUMBER, so the CHAR set on loose never reached the database.
  EXPECT_EQ(text(L"SELECT nativeDataType FROM " + table(L"Attribute")), "NUMBER");
}

// ---------------------------------------------------------------------------
// Retrieval and lists

TEST_P(AttributeDb, RetrieveByNamesAndById) {
  auto ora = makeIR(L"ORA", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto files = makeIR(L"FILES", IR_DBTYPE_FLATFILE, IR_SDBTYPE_FFLOCAL);
  auto orders = makeTable(*ora, L"sales", L"orders");
  makeColumn(*orders, L"amount", L"NUMBER", 1, 9);
  auto plain = makeTable(*ora, L"", L"plain");
  makeColumn(*plain, L"x", L"NUMBER", 1);
  // A flat file has no schema, and its name may contain a dot. It must be found by the whole name,
  // not split into SALES and ORDERS.
  auto file = makeTable(*files, L"", L"SALES.ORDERS");
  makeColumn(*file, L"Field", L"VARCHAR", 1, 5);

  struct Case {
    const wchar_t* ir;
    const wchar_t* table;
    const wchar_t* column;
    bool found;
  };
  // Oracle lookups fold case, so sales.orders finds the table, but orders without its schema does
  // not. Flat-file names keep their case: Field is found and FIELD is not.
  const Case cases[] = {
      {L"ORA", L"sales.orders", L"amount", true}, {L"ORA", L"plain", L"X", true},
      {L"ORA", L"orders", L"amount", false},      {L"FILES", L"SALES.ORDERS", L"Field", true},
      {L"FILES", L"SALES.ORDERS", L"FIELD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.table) + " " + kx::toUtf8(c.column));
    Attribute a;
    // A failed retrieve names the object by what it held before the call, so the token expected
    // below is HELD, not the column searched for.
    EXPECT_TRUE(a.setName(L"HELD").ok());
    KXRC rc = a.retrieve(c.ir, c.table, c.column);
    if (c.found) {
      ASSERT_TRUE(rc.ok()) << rc.code;
      EXPECT_TRUE(a.isStored());
      EXPECT_EQ(a.IRName, c.ir);
    } else {
      EXPECT_EQ(rc.code, 3142);
      EXPECT_EQ(rc.method, L"Attribute::retrieve");
      EXPECT_EQ(rc.tokens[0], L"Attrubute");
      EXPECT_EQ(rc.tokens[1], L"HELD");
      EXPECT_FALSE(a.isStored());
    }
  }
  Attribute a;
  // The lookup of the resource fails first, so the error is a "not found" that carries another
  // method's name.
  KXRC rc = a.retrieve(L"NOSUCHIR", L"T", L"C");
  EXPECT_TRUE(DIRBase::isNotFound(rc));
  EXPECT_NE(rc.method, L"Attribute::retrieve");

  Attribute amount;
  ASSERT_TRUE(amount.retrieve(L"ORA", L"SALES.ORDERS", L"AMOUNT").ok());
  EXPECT_EQ(amount.getODBCDataType(), L"DECIMAL");
  EXPECT_EQ(amount.precDigits, 9);
  // Read by id twice, by two objects.
  for (int i = 0; i < 2; ++i) {
    Attribute byId;
    DIRId id = amount.getId();
    ASSERT_TRUE(byId.retrieveId(id).ok());
    EXPECT_EQ(byId.getName(), L"AMOUNT");
    EXPECT_EQ(byId.getLargeDRTableName(), L"ORDERS");
    DataResource* table = byId.getDataResource(rc);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getName(), L"SALES.ORDERS");
    // A second call returns the same pointer, so the column holds on to the table it found.
    EXPECT_EQ(byId.getDataResource(rc), table);
  }
  DIRId none;
  none.setValue("0999999999");
  // Here the token is the id searched for, not a name held by the object.
  rc = a.retrieveId(none);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.tokens[0], L"Attribute");
  EXPECT_EQ(rc.tokens[1], L"0999999999");
  EXPECT_NE(rc.context.find(L"Attribute::retrieveId"), KXSTRING::npos);
  EXPECT_FALSE(a.isStored());

  // A loaded column without its table relation has no table, and no error.
  ASSERT_TRUE(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                   L" WHERE relation_name = 'DR_TO_Attr_Rel'")
                  .ok());
  Attribute loose;
  DIRId id = amount.getId();
  ASSERT_TRUE(loose.retrieveId(id).ok());
  // rc still holds 3142 from the failed retrieveId above, so the check after this call also shows
  // that getDataResource clears an old error.
  EXPECT_EQ(loose.getDataResource(rc), nullptr);
  EXPECT_TRUE(rc.ok());
}

TEST_P(AttributeDb, ColumnsOfATableInSequence) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  auto other = makeTable(*ir, L"S", L"U");
  // Made out of sequence, so that FIRST, SECOND, THIRD can only come from ordering by seqNo.
  // ELSEWHERE belongs to another table and must not turn up.
  makeColumn(*dr, L"THIRD", L"INTEGER", 3);
  makeColumn(*dr, L"FIRST", L"INTEGER", 1);
  makeColumn(*dr, L"SECOND", L"VARCHAR", 2, 8);
  makeColumn(*other, L"ELSEWHERE", L"INTEGER", 1);

  Attribute walker;
  std::vector<KXSTRING> names;
  KXRC rc = walker.listFirstDR(dr.get());
  // The flag depends on how the row was reached: to-many after listFirstDR, to-one after each
  // successful listNext.
  EXPECT_FALSE(walker.collection(Attribute::AttrToMapOut)->isToOne());
  while (rc.ok()) {
    names.push_back(walker.getName());
    rc = walker.listNext();
    if (rc.ok()) {
      EXPECT_TRUE(walker.collection(Attribute::AttrToMapOut)->isToOne());
    }
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"Attribute::listNext");
  EXPECT_EQ(names, (std::vector<KXSTRING>{L"FIRST", L"SECOND", L"THIRD"}));
  // Running off the end closes the list, so a further call gives 3116 and not 3142 again.
  EXPECT_EQ(walker.listNext().code, 3116);

  // The walker keeps nothing of the row before it: where a row holds NULL
  // the member is cleared (the NULL row comes first on one engine and last
  // on the other, after THIRD and after SECOND).
  ASSERT_TRUE(exec(L"UPDATE " + table(L"Attribute") +
                   L" SET seqNo = NULL, ODBCDataType = NULL, precDigits = NULL, transName = NULL "
                   L"WHERE largeName = 'THIRD'")
                  .ok());
  // Gives SECOND a transName, so there is a value that could wrongly carry over into THIRD when
  // THIRD is read after it.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"Attribute") + L" SET transName = 'T2' WHERE largeName = "
                                                      L"'SECOND'")
                  .ok());
  struct Seen {
    KXSTRING name;
    KXINT seqNo;
    KXSTRING type;
    KXINT prec;
    KXSTRING transName;
  };
  std::vector<Seen> seen;
  ASSERT_TRUE(walker.listFirstDR(dr.get()).ok());
  // listFirstDR has already loaded the first row, so it is recorded before listNext moves on.
  do {
    seen.push_back({walker.getName(), walker.seqNo, walker.getODBCDataType(), walker.precDigits,
                    walker.transName});
  } while (walker.listNext().ok());
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& row : seen) {
    SCOPED_TRACE(kx::toUtf8(row.name));
    // Rows are told apart by name, since the place of the NULL row differs between engines. NULL
    // must read as 0 or as an empty string.
    if (row.name == L"THIRD") {
      EXPECT_EQ(row.seqNo, 0);
      EXPECT_EQ(row.type, L"");
      EXPECT_EQ(row.prec, 0);
      EXPECT_EQ(row.transName, L"");
    } else {
      EXPECT_EQ(row.seqNo, row.name == L"FIRST" ? 1 : 2);
    }
  }

  auto bare = makeTable(*ir, L"S", L"EMPTY");
  Attribute none;
  EXPECT_TRUE(none.setName(L"HELD").ok());
  // A table without columns gives 3142 at once, naming the held name, and leaves no list open for
  // listNext.
  rc = none.listFirstDR(bare.get());
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"Attribute::listFirstDR");
  EXPECT_EQ(rc.tokens[1], L"HELD");
  EXPECT_EQ(none.listNext().code, 3116);
}

// TEST_P bodies run only once the suite is instantiated with its parameters.
ZEL_DB_TEST_SUITE(AttributeDb);

}  // namespace
