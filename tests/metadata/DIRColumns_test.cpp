// The column description: what it binds for an insert and a select, how it
// copies a fetched row, and a class round trip through both engines.
#include "metadata/framework/DIRColumns.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FrameworkSample.h"

using fwtest::SampleThing;

namespace {

// Finds a column by name and returns a reference into the insert's own list. An unknown name is
// recorded as a failure and the first column returned, so the caller can run on; the list must
// therefore not be empty, which the caller asserts beforehand.
const DIRInsertCol& insertCol(const DIRInsert& ins, const KXSTRING& name) {
  for (const DIRInsertCol& c : ins.getColumns())
    if (c.colName == name) return c;
  ADD_FAILURE() << "no column " << kx::toUtf8(name);
  return ins.getColumns().front();
}

// Takes exactly the bytes the indicator counts and looks for no terminating zero, so it serves
// text and binary alike. The column must have an indicator, and its value must be a real length: a
// negative one would turn into a huge size.
std::string textAt(const DIRInsertCol& c) {
  return std::string(static_cast<const char*>(c.rgbValue), static_cast<size_t>(*c.pcbValue));
}

}  // namespace

TEST(DIRColumnsTest, InsertBindsEveryKindWithItsTypesWidthAndValue) {
  SampleThing t;
  t.label = L"Grüße";  // 7 bytes in UTF-8
  t.counter = -12;
  t.flag = 1;
  t.colour = SampleThing::Red;
  // The width of the column "wide" comes from the object, not from the description: 30 here gives
  // a column width and buffer of 30 in the table below.
  t.wideMax = 30;
  t.wide = L"w";
  t.secret = "abc";
  t.created.setNow();
  DIRInsert ins(L"ZEL.FWSAMPLE");
  DIRRecord values;
  ASSERT_TRUE(SampleThing::columns().bindInsert(t, ins, values).ok());
  // The count covers the class's own columns. The five base ones, zelid to short_description,
  // appear only in the statement text, which makes 14 markers there.
  ASSERT_EQ(ins.getColumns().size(), 9u);

  struct Expect {
    const wchar_t* name;
    KXINT cType, sqlType;
    KXUINT colDef;
    SQLLEN bufLen;
    // True for text and binary, whose length varies; the fixed-size kinds are bound with a null
    // indicator pointer, so textAt must not be used on them.
    bool indicator;
  };
  const Expect table[] = {
      {L"label", SQL_C_CHAR, SQL_CHAR, 20, 20, true},
      {L"colour", SQL_C_CHAR, SQL_CHAR, 10, 10, true},
      {L"counter", SQL_C_LONG, SQL_INTEGER, 0, 0, false},
      {L"flag", SQL_C_SHORT, SQL_SMALLINT, 0, 0, false},
      {L"created", SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, false},
      {L"wide", SQL_C_CHAR, SQL_CHAR, 30, 30, true},
      {L"seqNm", SQL_C_LONG, SQL_INTEGER, 0, 0, false},
      {L"small32", SQL_C_LONG, SQL_INTEGER, 0, 0, false},
      {L"secret", SQL_C_BINARY, SQL_VARBINARY, 16, 16, true},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(kx::toUtf8(e.name));
    const DIRInsertCol& c = insertCol(ins, e.name);
    EXPECT_EQ(c.fParamType, SQL_PARAM_INPUT);
    EXPECT_EQ(c.fCType, e.cType);
    EXPECT_EQ(c.fSqlType, e.sqlType);
    EXPECT_EQ(c.cbColDef, e.colDef);
    EXPECT_EQ(c.ibScale, 0);
    EXPECT_EQ(c.cbValueMax, e.bufLen);
    EXPECT_EQ(c.pcbValue != nullptr, e.indicator);
  }
  // The literal is split before the "e" because a hex escape takes every hex digit that follows,
  // and "\x9Fe" would be read as one oversized character.
  EXPECT_EQ(textAt(insertCol(ins, L"label")), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(textAt(insertCol(ins, L"colour")), "Red");
  // The value goes through a conversion on its way to the buffer: "abc" in the member is bound as
  // "cba".
  EXPECT_EQ(textAt(insertCol(ins, L"secret")), "cba");
  EXPECT_EQ(*static_cast<int32_t*>(insertCol(ins, L"counter").rgbValue), -12);
  EXPECT_EQ(*static_cast<int16_t*>(insertCol(ins, L"flag").rgbValue), 1);
  // The time is converted again here and compared as raw bytes. That works because the structure
  // has no padding: six two-byte fields, then a four-byte fraction.
  SQL_TIMESTAMP_STRUCT ts;
  t.created.toTimestampStruct(ts);
  EXPECT_EQ(std::memcmp(insertCol(ins, L"created").rgbValue, &ts, sizeof ts), 0);

  EXPECT_EQ(ins.insertStatement(),
            L"INSERT INTO ZEL.FWSAMPLE(zelid, updated_by, update_ts, name, short_description, "
            L"label, colour, counter, flag, created, wide, seqNm, small32, secret) VALUES (?, ?, "
            L"?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Besides the 13 assignments there are three markers for the key and the timestamp check. The
  // row is changed only while its update_ts is the bound one; as "= NULL" is never true in SQL, a
  // row without a timestamp needs the second branch, opened by binding 1 to the last marker.
  EXPECT_EQ(ins.updateStatement(),
            L"UPDATE ZEL.FWSAMPLE SET updated_by = ?, update_ts = ?, name = ?, "
            L"short_description = ?, label = ?, colour = ?, counter = ?, flag = ?, created = ?, "
            L"wide = ?, seqNm = ?, small32 = ?, secret = ?WHERE zelid = ? AND (update_ts = ? OR "
            L"(update_ts IS NULL AND ? = 1))");
}

TEST(DIRColumnsTest, SelectBindsNamesTypesAndBufferLengths) {
  SampleThing t;
  t.wideMax = 30;
  DIRSelect sel(L"ZEL.FWSAMPLE");
  DIRRecord buffer;
  SampleThing::columns().bindSelect(t, sel, buffer);
  struct Expect {
    const wchar_t* name;
    KXINT cType;
    SQLLEN bufLen;
  };
  // Text buffers are one byte longer than the column for the terminating zero, so 20, 10 and 30
  // become 21, 11 and 31, while binary stays at 16. Two columns differ from the insert: seqNm is
  // selected as SEQNM, and small32 is fetched as a short though it is inserted as a long.
  const Expect table[] = {
      {L"label", SQL_C_CHAR, 21},     {L"colour", SQL_C_CHAR, 11},  {L"counter", SQL_C_LONG, 0},
      {L"flag", SQL_C_SHORT, 0},      {L"created", SQL_C_TIMESTAMP, 0},
      {L"wide", SQL_C_CHAR, 31},      {L"SEQNM", SQL_C_LONG, 0},    {L"small32", SQL_C_SHORT, 0},
      {L"secret", SQL_C_BINARY, 16},
  };
  ASSERT_EQ(sel.getColumns().size(), 9u);
  // Compared by position, so the order of the columns is checked too, unlike in the insert test,
  // which looks them up by name.
  for (size_t i = 0; i < 9; ++i) {
    const DIRSelectCol& c = sel.getColumns()[i];
    SCOPED_TRACE(kx::toUtf8(table[i].name));
    EXPECT_EQ(c.colName, table[i].name);
    EXPECT_EQ(c.fCType, table[i].cType);
    EXPECT_EQ(c.cbValueMax, table[i].bufLen);
    // Here the fixed-size kinds need an indicator as well, since it is how a fetched NULL is told
    // from a value.
    EXPECT_NE(c.pcbValue, nullptr);
  }
  EXPECT_EQ(sel.statement(),
            L"SELECT zelid, updated_by, update_ts, name, short_description, label, colour, "
            L"counter, flag, created, wide, SEQNM, small32, secret FROM ZEL.FWSAMPLE  FOR FETCH "
            L"ONLY");
}

TEST(DIRColumnsTest, SelectOrderRearrangesAndLeavesOut) {
  struct Row : DIRBase {
    KXINT a = 0, b = 0, c = 0;
  };
  DIRColumns<Row> cols(L"T");
  cols.integer(L"a", &Row::a).integer(L"b", &Row::b).integer(L"c", &Row::c);
  // Names the selected columns in their new order; "b" is left out of the select but stays in the
  // description.
  cols.selectOrder({L"c", L"a"});
  Row r;
  DIRSelect sel(L"T");
  DIRRecord buffer;
  cols.bindSelect(r, sel, buffer);
  ASSERT_EQ(sel.getColumns().size(), 2u);
  EXPECT_EQ(sel.getColumns()[0].colName, L"c");
  EXPECT_EQ(sel.getColumns()[1].colName, L"a");
  // The fetch lands in the members of the selected columns only.
  *static_cast<int32_t*>(sel.getColumns()[0].rgbValue) = 3;
  *static_cast<int32_t*>(sel.getColumns()[1].rgbValue) = 1;
  ASSERT_TRUE(cols.copy(buffer, r).ok());
  EXPECT_EQ(r.a, 1);
  EXPECT_EQ(r.b, 0);
  EXPECT_EQ(r.c, 3);
  // The select order has no effect on an insert: all three columns are bound, "b" among them.
  DIRInsert ins(L"T");
  DIRRecord values;
  ASSERT_TRUE(cols.bindInsert(r, ins, values).ok());
  EXPECT_EQ(ins.getColumns().size(), 3u);
}

// What a driver leaves in the buffers, copied the way the class's row is.
TEST(DIRColumnsTest, CopyHonoursNullAndLengthIndicators) {
  // The members start with values other than those of a new object, so that a NULL which left a
  // member alone would show.
  SampleThing t;
  t.label = L"default";
  t.counter = 99;
  t.seqNm = 5;
  t.colour = SampleThing::Red;
  DIRSelect sel(L"ZEL.FWSAMPLE");
  DIRRecord buffer;
  SampleThing::columns().bindSelect(t, sel, buffer);
  // Returns a copy of the column entry, but the pointers in it still lead to the bound buffer, so
  // writing through them changes what copy() reads.
  auto col = [&](size_t i) { return sel.getColumns()[i]; };
  for (size_t i = 0; i < sel.getColumns().size(); ++i) *col(i).pcbValue = SQL_NULL_DATA;

  ASSERT_TRUE(SampleThing::columns().copy(buffer, t).ok());
  // Every member comes from the row: a NULL reads as a new object has it
  // (a computed text as an empty text; a nullSets value before that).
  EXPECT_EQ(t.label, L"");
  EXPECT_EQ(t.counter, SampleThing().counter);
  EXPECT_EQ(t.colour, SampleThing::NoColour);
  EXPECT_EQ(t.seqNm, 0u);

  // A text is taken over the indicator's bytes, never past the buffer's zero.
  std::strcpy(static_cast<char*>(col(0).rgbValue), "abcdef");
  *col(0).pcbValue = 3;
  // The buffer holds 11 bytes, yet the indicator will claim 500. Trusting it would read far past
  // the end, so the text has to stop at the zero after "Green".
  std::strcpy(static_cast<char*>(col(1).rgbValue), "Green");
  *col(1).pcbValue = 500;  // a cut value reports its whole length
  *static_cast<int16_t*>(col(7).rgbValue) = -2;  // small32 read as a short
  *col(7).pcbValue = 2;
  ASSERT_TRUE(SampleThing::columns().copy(buffer, t).ok());
  EXPECT_EQ(t.label, L"abc");
  EXPECT_EQ(t.colour, SampleThing::Green);
  EXPECT_EQ(t.small32, -2);
}

// The column holds bytes, so the limit counts the UTF-8 form.
TEST(DIRColumnsTest, LimitedTextSetterCountsBytesAndKeepsTheOldValue) {
  // The label column is 20 bytes wide and U+00E9 takes two bytes: ten of them just fit, eleven
  // need 22 and are refused, as are 21 plain letters. After the refusals the label is still the
  // first value.
  SampleThing t;
  EXPECT_TRUE(t.setLabel(KXSTRING(10, L'\u00e9')).ok());
  EXPECT_EQ(t.setLabel(KXSTRING(11, L'\u00e9')).code, 3110);
  EXPECT_EQ(t.setLabel(KXSTRING(21, L'x')).code, 3110);
  EXPECT_EQ(t.label, KXSTRING(10, L'\u00e9'));
  EXPECT_TRUE(t.setLabel(KXSTRING(20, L'x')).ok());
}

class DIRColumnsDbTest : public fwtest::FrameworkDbTest {};

TEST_P(DIRColumnsDbTest, RowRoundTripsThroughTheTable) {
  SampleThing t;
  ASSERT_TRUE(t.setName(L"Round trip").ok());
  ASSERT_TRUE(t.setShortDescription(L"short ‘one’").ok());
  t.label = L"Ünïcödé";
  t.colour = SampleThing::Red;
  t.counter = -40000;
  t.flag = 0;
  t.created.setNow();
  // Three days back, so that a read which merely filled in the present time would not match.
  t.created.seconds -= 86400 * 3;
  t.wide = KXSTRING(40, L'w');
  t.seqNm = 123456;
  t.small32 = 300;
  // The length is given because the value has a zero byte inside; without it the string would end
  // after "s".
  t.secret = std::string("s\0e\xffq", 5);
  ASSERT_TRUE(t.create(1).ok());
  EXPECT_EQ(t.stored, 1);

  SampleThing back;
  // Set to values the stored row does not have, so the matches below can only come from the read.
  back.colour = SampleThing::NoColour;
  back.counter = 0;
  DIRId id = t.getId();
  KXRC rc = back.retrieveId(id);
  ASSERT_TRUE(rc.ok()) << rc.code;
  EXPECT_EQ(back.getId(), t.getId());
  EXPECT_EQ(back.getName(), L"Round trip");
  EXPECT_EQ(back.getShortDescription(), L"short ‘one’");
  EXPECT_EQ(back.getUpdateTs().seconds, t.getUpdateTs().seconds);
  EXPECT_EQ(back.label, t.label);
  EXPECT_EQ(back.colour, SampleThing::Red);
  EXPECT_EQ(back.counter, -40000);
  EXPECT_EQ(back.flag, 0);
  EXPECT_EQ(back.created.seconds, t.created.seconds);
  EXPECT_EQ(back.wide, t.wide);
  EXPECT_EQ(back.seqNm, 123456u);
  EXPECT_EQ(back.small32, 300);
  EXPECT_EQ(back.secret, t.secret);
}

// An object reused for a second row keeps nothing of the first where the
// second row holds NULL.
TEST_P(DIRColumnsDbTest, NullColumnsClearWhatAnEarlierRowLeft) {
  auto t = storedThing(L"Nulls");
  // The NULLs are written by direct SQL into the row of the second object; the full row is created
  // after it and read first.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"FWSAMPLE") +
                   L" SET label = NULL, counter = NULL, seqNm = NULL, secret = NULL,"
                   L" short_description = NULL, updated_by = NULL")
                  .ok());
  auto first = std::make_unique<SampleThing>();
  ASSERT_TRUE(first->setName(L"Full").ok());
  first->label = L"first's";
  first->counter = 77;
  first->secret = "first's secret";
  ASSERT_TRUE(first->setShortDescription(L"first's description").ok());
  ASSERT_TRUE(first->create(1).ok());
  SampleThing back;
  DIRId firstId = first->getId();
  ASSERT_TRUE(back.retrieveId(firstId).ok());
  // Makes sure the full row really was loaded; otherwise the empty values checked later would
  // prove nothing.
  ASSERT_EQ(back.label, L"first's");
  DIRId id = t->getId();
  ASSERT_TRUE(back.retrieveId(id).ok());
  EXPECT_EQ(back.label, L"");
  EXPECT_EQ(back.counter, SampleThing().counter);
  EXPECT_EQ(back.secret, "");
  EXPECT_EQ(back.getShortDescription(), L"");
  EXPECT_EQ(back.getUpdatedBy(), L"");
  EXPECT_EQ(back.seqNm, 0u);
  // The name was not set to NULL, so it shows that the second row was read and not just the
  // members cleared.
  EXPECT_EQ(back.getName(), L"Nulls");
}

// A read into an object that held another row, its long description read,
// gives the new row's description: the class declares no hook of its own.
TEST_P(DIRColumnsDbTest, ReadForgetsTheLongDescriptionOfTheRowBefore) {
  DIRId ids[2];
  const wchar_t* names[] = {L"first", L"second"};
  for (int i = 0; i < 2; ++i) {
    fwtest::SamplePart part;
    ASSERT_TRUE(part.setName(names[i]).ok());
    part.longDescription.setValue(KXSTRING(L"about ") + names[i]);
    ZEL_ASSERT_OK(part.create());
    ids[i] = part.getId();
  }
  fwtest::SamplePart reused;
  KXRC rc;
  for (int i = 0; i < 2; ++i) {
    ZEL_ASSERT_OK(reused.retrieveId(ids[i]));
    // The first pass loads "about first" into the object. If the next retrieveId kept that text as
    // loaded, the second pass would get it again instead of "about second".
    EXPECT_EQ(reused.longDescription.getValue(rc), KXSTRING(L"about ") + names[i]);
    ZEL_EXPECT_OK(rc);
  }
}

TEST_P(DIRColumnsDbTest, ListWalksEveryRowThenEnds) {
  // Created as b, a, c but expected as a, b, c, so the order must come from the list's query and
  // not from the order of insertion.
  for (const wchar_t* n : {L"b", L"a", L"c"}) {
    SampleThing t;
    ASSERT_TRUE(t.setName(n).ok());
    t.label = L"L";
    ASSERT_TRUE(t.create(1).ok());
  }
  auto other = storedThing(L"other");

  SampleThing walker;
  std::vector<KXSTRING> seen;
  KXRC rc = walker.listFirstByLabel(L"L");
  // The end of the list arrives as a failed return code, 3142, which isNotFound() recognises. A
  // caller has to tell it from a real error after the loop.
  while (rc.ok()) {
    seen.push_back(walker.getName());
    EXPECT_EQ(walker.stored, 1);
    rc = walker.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_TRUE(DIRBase::isNotFound(rc));
  EXPECT_EQ(seen, (std::vector<KXSTRING>{L"a", L"b", L"c"}));
  EXPECT_FALSE(walker.list.isOpen());
  // Reaching the end has closed the list, so one more step is a different failure, 3116, and not a
  // second "not found".
  EXPECT_EQ(walker.listNext().code, 3116);

  SampleThing none;
  // With no matching row the first call already gives 3142 and leaves no list open, so the caller
  // has nothing to close.
  EXPECT_EQ(none.listFirstByLabel(L"nothing").code, 3142);
  EXPECT_FALSE(none.list.isOpen());
}

ZEL_DB_TEST_SUITE(DIRColumnsDbTest);
