// Long texts and byte blocks: stored and read back whole across the chunk
// size, multi-row texts in seqno order, rewrite and removal.
#include "metadata/framework/DIRString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkSample.h"

using fwtest::SampleThing;

// The limit counts characters, not bytes: 128001 euro signs, three bytes each in UTF-8, lose just
// the last one. A set value counts as loaded, which is why getValue() can answer here without a
// connection.
TEST(DIRStringTest, SetValueCutsAt128000Characters) {
  DIRString s;
  EXPECT_FALSE(s.isLoaded());
  EXPECT_FALSE(s.isModified());
  s.setValue(KXSTRING(128000, L'a'));
  KXRC rc;
  EXPECT_EQ(s.getValue(rc).size(), 128000u);
  s.setValue(KXSTRING(128001, L'\u20ac'));
  EXPECT_EQ(s.getValue(rc), KXSTRING(128000, L'\u20ac'));
  EXPECT_TRUE(s.isLoaded());
  EXPECT_TRUE(s.isModified());
}

TEST(DIRStringTest, UnsetValuesStoreNothing) {
  // Neither reaches the database: there is no connection in this test.
  DIRString s;
  EXPECT_TRUE(s.store().ok());
  DIRBinary b;
  EXPECT_TRUE(b.store().ok());
}

class DIRStringDbTest : public fwtest::FrameworkDbTest {
 protected:
  // Counts the rows of that name over all objects, not one owner's. The name is pasted into the
  // SQL text, so it must not contain a quote.
  long long rowsOf(const KXSTRING& tableName, const KXSTRING& name) {
    return queryInt(L"SELECT count(*) FROM " + table(tableName) + L" WHERE name = '" + name + L"'");
  }
  // The chunks of a byte block as stored, in seqno order.
  std::vector<std::string> chunks(const DIRBase& owner, const KXSTRING& name) {
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = cursor.prepare(L"SELECT seqno, data FROM " + table(L"BINARYDATA") +
                             L" WHERE name = '" + name + L"' AND zelid = '" +
                             owner.getId().toString() + L"' ORDER BY seqno");
    int16_t seqno = 0;
    SQLLEN seqInd = 0;
    // Larger than the 128000 bytes of a full chunk, so a fetched chunk is not cut.
    std::vector<char> buf(131072);
    SQLLEN ind = 0;
    if (rc.ok()) rc = cursor.bindCol(1, SQL_C_SHORT, &seqno, 0, &seqInd);
    if (rc.ok()) rc = cursor.bindCol(2, SQL_C_BINARY, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
    EXPECT_TRUE(rc.ok());
    std::vector<std::string> out;
    // Each row must carry the next number from 1 on: with two chunks collected, seqno has to be 3.
    // A gap or a repeated number fails here. A NULL or empty block, whose indicator is not above
    // zero, is collected as an empty string.
    while (cursor.fetch(rc) == 1) {
      EXPECT_EQ(seqno, static_cast<int16_t>(out.size() + 1));
      out.emplace_back(buf.data(), ind > 0 ? static_cast<size_t>(ind) : 0);
    }
    EXPECT_TRUE(rc.ok());
    return out;
  }
  // A fresh object loaded from the stored thing's row.
  std::unique_ptr<SampleThing> reload(const SampleThing& t) {
    // A new object has no text in memory, so what a test reads from it must come from the tables.
    // A failed read is recorded, but the object is returned all the same.
    auto back = std::make_unique<SampleThing>();
    DIRId id = t.getId();
    EXPECT_TRUE(back->retrieveId(id).ok());
    return back;
  }
};

TEST_P(DIRStringDbTest, TextsOfAnySizeReadBackWhole) {
  struct Case {
    const char* what;
    KXSTRING value;
    size_t expectedChars;
  };
  // The mixed text counts 5 + 70000 characters, which relies on a wchar_t wide enough to hold
  // U+1F600 in one unit.
  const Case cases[] = {
      {"empty", KXSTRING(), 0},
      {"128000 bytes", KXSTRING(128000, L'a'), 128000},
      {"128001 characters, cut", KXSTRING(128001, L'b'), 128000},
      {"two-byte characters", KXSTRING(128000, L'\u00e9'), 128000},  // 256000 bytes
      {"mixed", KXSTRING(L"x\u20acy\U0001F600z") + KXSTRING(70000, L'\u4e2d'), 70005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleThing t;
    ASSERT_TRUE(t.setName(kx::fromUtf8(c.what)).ok());
    t.note.setValue(c.value);
    ASSERT_TRUE(t.create(1).ok());
    // The text is found under seqno 1 whatever its size, and a text set to empty has its row too,
    // unlike one that was never set.
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"ZELSTRINGS") + L" WHERE zelid = '" +
                       t.getId().toString() + L"' AND name = 'FWSNote' AND seqno = 1"),
              1);
    auto back = reload(t);
    KXRC rc;
    KXSTRING read = back->note.getValue(rc);
    ASSERT_TRUE(rc.ok()) << rc.code;
    EXPECT_EQ(read.size(), c.expectedChars);
    // Comparing inside EXPECT_TRUE keeps a failure from printing texts of up to 128000 characters.
    EXPECT_TRUE(read == c.value.substr(0, c.expectedChars));
  }
}

TEST_P(DIRStringDbTest, RowsAreJoinedInSeqnoOrder) {
  auto t = storedThing(L"Parts");
  const KXSTRING id = t->getId().toString();
  // Inserted as 3, 1, 4, 2, so that reading in insertion order would give the wrong text. The NULL
  // part adds nothing, and the blanks at the end of 'one ' and 'two ' must survive to separate the
  // words.
  const std::pair<int, const wchar_t*> parts[] = {{3, L"'three'"}, {1, L"'one '"}, {4, L"NULL"},
                                                 {2, L"'two '"}};
  for (const auto& p : parts)
    ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ZELSTRINGS") + L" (name, zelid, seqno, text) VALUES ('FWSNote', '" +
                     id + L"', " + kx::toWString(p.first) + L", " + p.second + L")")
                    .ok());
  auto back = reload(*t);
  KXRC rc;
  EXPECT_EQ(back->note.getValue(rc), L"one two three");
  EXPECT_TRUE(rc.ok());
}

TEST_P(DIRStringDbTest, MissingTextIsEmptyAndReadOnce) {
  auto t = storedThing(L"Quiet");
  auto back = reload(*t);
  KXRC rc;
  // Finding no row is not a failure: the empty text counts as loaded, and later calls answer from
  // memory until markNotLoaded() forces a new read.
  EXPECT_EQ(back->note.getValue(rc), L"");
  EXPECT_TRUE(back->note.isLoaded());
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ZELSTRINGS") +
                   L" (name, zelid, seqno, text) VALUES ('FWSNote', '" + t->getId().toString() +
                   L"', 1, 'late')")
                  .ok());
  EXPECT_EQ(back->note.getValue(rc), L"");  // no second read
  back->note.markNotLoaded();
  EXPECT_EQ(back->note.getValue(rc), L"late");
}

TEST_P(DIRStringDbTest, StoreRewritesAndRemoveDeletes) {
  auto t = storedThing(L"Rewritten");
  EXPECT_EQ(rowsOf(L"ZELSTRINGS", L"FWSNote"), 0);  // never set, never written
  t->note.setValue(L"first");
  ASSERT_TRUE(t->note.store().ok());
  t->note.setValue(L"second");
  ASSERT_TRUE(t->note.store().ok());
  // store() does not reset the modified state, so this call writes again. The count of one row
  // below shows that the old row is replaced and not added to.
  ASSERT_TRUE(t->note.store().ok());  // still modified: written again
  EXPECT_EQ(rowsOf(L"ZELSTRINGS", L"FWSNote"), 1);
  KXRC rc;
  EXPECT_EQ(reload(*t)->note.getValue(rc), L"second");

  ASSERT_TRUE(t->note.removeDB().ok());
  EXPECT_EQ(rowsOf(L"ZELSTRINGS", L"FWSNote"), 0);
  // removeDB() deletes the stored rows but leaves the object's value, so memory and table differ
  // from here on.
  EXPECT_EQ(t->note.getValue(rc), L"second");  // memory untouched
  EXPECT_TRUE(t->note.removeDB().ok());         // nothing left: still success
}

// An object that moves to another row (a list step, a read) must not write
// the text or block set for the row before into the new one.
TEST_P(DIRStringDbTest, ValuesSetBeforeALoadAreNotWrittenAfterIt) {
  auto first = storedThing(L"First");
  auto second = storedThing(L"Second");
  first->blob.setData(5, "bytes");
  ASSERT_TRUE(first->blob.store().ok());

  SampleThing t;
  DIRId id = first->getId();
  ASSERT_TRUE(t.retrieveId(id).ok());
  t.note.setValue(L"meant for the first row");
  // The same object now moves to the second row while the note meant for the first is still
  // unsaved.
  id = second->getId();
  ASSERT_TRUE(t.retrieveId(id).ok());
  t.note.markNotLoaded();  // as a list step or row copy does
  t.blob.clearData();
  // Both stores succeed without writing, because dropping the values also dropped their modified
  // state. The count below spans all objects, so it would catch the text under either row.
  ASSERT_TRUE(t.note.store().ok());
  ASSERT_TRUE(t.blob.store().ok());
  EXPECT_EQ(rowsOf(L"ZELSTRINGS", L"FWSNote"), 0);
  KXRC rc;
  EXPECT_EQ(t.note.getValue(rc), L"");
  EXPECT_TRUE(rc.ok());

  // The block stored for the first row survives a reload and a store.
  id = first->getId();
  ASSERT_TRUE(t.retrieveId(id).ok());
  // clearData() only forgets the block in memory. If it counted as setting an empty block, the
  // store that follows would overwrite the stored "bytes".
  t.blob.clearData();
  ASSERT_TRUE(t.blob.store().ok());
  std::vector<std::string> stored = chunks(*first, L"FWSBlob");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], "bytes");
}

TEST_P(DIRStringDbTest, FailedReadReportsAndTriesAgain) {
  auto t = storedThing(L"Unreadable");
  auto back = reload(*t);
  // Dropped after the reload, so the object's own row is read normally and only the later read of
  // the note can fail.
  ASSERT_TRUE(exec(L"DROP TABLE " + table(L"ZELSTRINGS")).ok());
  KXRC rc;
  EXPECT_EQ(back->note.getValue(rc), L"");
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.context.find(L"DIRString::getValue"), KXSTRING::npos);
  // Unlike a missing row, a failed read leaves the text not loaded, so the next getValue() goes to
  // the database again instead of passing off the empty text as the value.
  EXPECT_FALSE(back->note.isLoaded());
}

TEST_P(DIRStringDbTest, BlocksAreStoredInChunksAndRewritten) {
  struct Case {
    long length;
    std::vector<size_t> chunkSizes;
  };
  // Blocks are split every 128000 bytes with the rest in a last chunk: 256001 gives 128000, 128000
  // and 1. An exact multiple gets no empty chunk at the end, but a block of length zero is still
  // stored as one empty chunk.
  const Case cases[] = {
      {0, {0}},
      {1, {1}},
      {128000, {128000}},
      {128001, {128000, 1}},
      {256000, {128000, 128000}},
      {256001, {128000, 128000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string bytes(static_cast<size_t>(c.length), '\0');
    // The i / 256 term shifts the pattern by one every 256 bytes. Without it all full chunks would
    // be equal; with it the first starts with byte 0 and the second, at i = 128000, with 244, so
    // swapped chunks are noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    SampleThing t;
    ASSERT_TRUE(t.setName(kx::toWString(c.length)).ok());
    t.blob.setData(c.length, bytes.data());
    ASSERT_TRUE(t.create(1).ok());
    std::vector<std::string> stored = chunks(t, L"FWSBlob");
    ASSERT_EQ(stored.size(), c.chunkSizes.size());
    std::string joined;
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(stored[i].size(), c.chunkSizes[i]);
      joined += stored[i];
    }
    EXPECT_TRUE(joined == bytes);
  }

  // A second store replaces the chunks: never two rows of one seqno.
  SampleThing t;
  ASSERT_TRUE(t.setName(L"again").ok());
  // 300000 bytes make three chunks. The rewrite with five bytes has to remove the second and third
  // as well, or a reader joining by seqno would find old bytes after "small".
  std::string big(300000, 'x');
  t.blob.setData(static_cast<KXLONG>(big.size()), big.data());
  ASSERT_TRUE(t.create(1).ok());
  t.blob.setData(5, "small");
  ASSERT_TRUE(t.blob.store().ok());
  std::vector<std::string> stored = chunks(t, L"FWSBlob");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], "small");
}

ZEL_DB_TEST_SUITE(DIRStringDbTest);
