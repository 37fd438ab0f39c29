#include "dbaccess/DIRId.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"

namespace {
std::time_t seedFlag = 0;
}

DIRId::DIRId() { std::memcpy(value_, "XXXXXXXXXX", 11); }

void DIRId::setValue(const char* v) {
  if (!v) v = "";
  // At most the ten characters an id has.
  const size_t n = ::strnlen(v, 10);
  std::memcpy(value_, v, n);
  value_[n] = '\0';
}

void DIRId::setRandom() {
  const std::time_t now = std::time(nullptr);
  if (seedFlag == 0) {
    seedFlag = now;
    std::srand(static_cast<unsigned>(now));
  }
  // The generator of the original runtime draws 0 to 32767.
  const unsigned drawn = static_cast<unsigned>(std::rand()) & 0x7FFFu;
  std::snprintf(value_, sizeof value_, "%010u", drawn);
}

KXSTRING DIRId::toString() const { return kx::fromUtf8(std::string(value_)); }

bool DIRId::operator==(const DIRId& other) const { return std::strcmp(value_, other.value_) == 0; }

std::time_t DIRId::seedTime() { return seedFlag; }

// ---------------------------------------------------------------------------
// Id reservations

namespace {

// The blocks handed out per count get larger as a run keeps drawing, so a
// small run wastes few ids and a large one asks seldom.
constexpr uint64_t kFirstBlock = 8;
constexpr uint64_t kLargestBlock = 1024;
// Rounds of a reservation that another writer's reservation overtook.
constexpr int kReserveRounds = 16;

// Tables that share one count: their objects' byte blocks are keyed by a
// common name ("graphicsData") and the id alone, so an id must name one
// object of them all.
const char* const kSharedCount[] = {"process", "starschema", "olapcube"};

struct Block {
  uint64_t next = 0;  // the next id to hand out
  uint64_t end = 0;   // one past the last id of the block
  uint64_t size = 0;  // the size of the last block reserved
  uint64_t rollbacks = 0;  // of the writing connection, when reserved in its transaction
  bool inTransaction = false;
};

// What is kept for the current connection 0 and its database.
struct Reservations {
  const KXOdbcConnect* main = nullptr;
  uint64_t session = 0;
  std::unordered_map<std::string, Block> blocks;
  bool noCompanion = false;  // its companion could not connect
};

Reservations& reservations() {
  static Reservations r;
  KXOdbcConnect* c = KXOdbc::getConnection(0);
  if (r.main != c || r.session != c->session()) {
    r.main = c;
    r.session = c->session();
    r.blocks.clear();
    r.noCompanion = false;
  }
  return r;
}

// The connection that reserves: the writer's own where writers take turns,
// otherwise its companion in auto-commit, so that a reservation is seen by
// every other writer at once and nobody waits for a transaction to draw
// ids. Where the companion cannot connect, the writer's own: still correct,
// but writers may then wait for each other.
KXOdbcConnect* reserver(Reservations& r) {
  KXOdbcConnect* main = KXOdbc::getConnection(0);
  if (main->dialect().serializesWriters() || r.noCompanion) return main;
  KXOdbcConnect* companion = nullptr;
  if (main->companion(companion).ok()) return companion;
  r.noCompanion = true;
  return main;
}

// A table's name without its prefix, in lower case (as the engines fold
// unquoted names).
std::string plainName(const KXSTRING& table) {
  std::string name = kx::toUtf8(table.substr(table.rfind(L'.') + 1));
  for (char& ch : name)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return name;
}

// The count a table's ids come from: the key of its row in ZELIDS and the
// tables whose highest ids it must stay above.
struct Count {
  std::string key;
  std::vector<KXSTRING> tables;
};

Count countOf(const KXSTRING& table) {
  Count count{plainName(table), {table}};
  const KXSTRING prefix = table.substr(0, table.rfind(L'.') + 1);
  for (const char* shared : kSharedCount) {
    if (count.key != shared) continue;
    count.key = kSharedCount[0];
    count.tables.clear();
    for (const char* name : kSharedCount) count.tables.push_back(prefix + kx::fromUtf8(name));
  }
  return count;
}

KXSTRING idTable() {
  return KXConfiguration::getInstance()->getTablePrefix() + L".ZELIDS";
}

// Ten decimal digits as a number; false for anything else.
bool idNumber(const char* text, uint64_t& n) {
  n = 0;
  for (int i = 0; i < 10; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return text[10] == '\0';
}

// `n` (at most kLargest) as ten digits.
void idText(uint64_t n, char (&text)[11]) {
  for (int i = 9; i >= 0; --i) {
    text[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  text[10] = '\0';
}

KXRC bindKey(KXOdbcCursor& cursor, SQLUSMALLINT ipar, std::string& key) {
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                              std::max<size_t>(key.size(), 1), 0, &key[0],
                              static_cast<SQLLEN>(key.size()), nullptr);
}

KXRC bindIdText(KXOdbcCursor& cursor, SQLUSMALLINT ipar, char (&text)[11]) {
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, text, 10,
                              nullptr);
}

// A bound for the ten-digit ids at or below `text`, an id of ten characters
// that is not all digits ("12AB345678"): its leading digits, then nines.
uint64_t boundBelow(const char* text) {
  uint64_t n = 0;
  bool digits = true;
  for (int i = 0; i < 10; ++i) {
    digits = digits && text[i] >= '0' && text[i] <= '9';
    n = n * 10 + (digits ? static_cast<uint64_t>(text[i] - '0') : 9);
  }
  return n;
}

// The highest ten-digit id of `table` that the writer sees, its own rows
// of the open transaction among them (0 for none). Ids of other lengths do
// not count; one of other characters bounds the digits below it.
KXRC highestId(const KXSTRING& table, uint64_t& highest) {
  highest = 0;
  const KXSTRING sql = L"SELECT max(zelid) FROM " + table +
                       L" WHERE zelid BETWEEN '0000000000' AND '9999999999'"
                       L" AND length(zelid) = 10 FOR FETCH ONLY";
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  char buf[11] = {};
  SQLLEN ind = 0;
  if (rc.ok()) rc = cursor.bindCol(1, SQL_C_CHAR, buf, sizeof buf, &ind);
  if (!rc.ok()) return rc;
  KXRC fetched;
  const int32_t got = cursor.fetch(fetched);
  if (!fetched.ok()) return fetched;
  if (got != 0 && ind != SQL_NULL_DATA && !idNumber(buf, highest)) highest = boundBelow(buf);
  return cursor.closeResult();
}

// Moves the count of `table` on by up to `count` ids (fewer where ten
// digits end, none when `exact` and they do not all fit), from the last id
// it handed out or the highest id of its tables, whichever is higher, so
// rows that other tools inserted are stepped over. The ids from `first` to
// `first + got - 1` are this caller's alone.
KXRC reserve(KXOdbcConnect* c, const KXSTRING& table, uint64_t count, bool exact,
             uint64_t& first, uint64_t& got) {
  got = 0;
  KXRC rc;
  const Count counted = countOf(table);
  uint64_t highest = 0;
  for (const KXSTRING& t : counted.tables) {
    uint64_t h = 0;
    rc = highestId(t, h);
    if (!rc.ok()) return rc;
    highest = std::max(highest, h);
  }
  std::string key = counted.key;
  const KXSTRING selectSql =
      L"SELECT last_id FROM " + idTable() + L" WHERE table_name = ? FOR FETCH ONLY";
  const KXSTRING updateSql =
      L"UPDATE " + idTable() + L" SET last_id = ? WHERE table_name = ? AND last_id = ?";
  const KXSTRING insertSql =
      L"INSERT INTO " + idTable() + L" (table_name, last_id) VALUES (?, ?)";
  for (int round = 0; round < kReserveRounds; ++round) {
    KXOdbcCursor& select = c->keptCursor(selectSql);
    rc = select.prepare(selectSql);
    char lastBuf[11] = {};
    SQLLEN lastInd = 0;
    if (rc.ok()) rc = bindKey(select, 1, key);
    if (rc.ok()) rc = select.bindCol(1, SQL_C_CHAR, lastBuf, sizeof lastBuf, &lastInd);
    if (!rc.ok()) return rc;
    KXRC fetched;
    const bool hasRow = select.fetch(fetched) != 0 && fetched.ok();
    if (!fetched.ok()) return fetched;
    rc = select.closeResult();
    if (!rc.ok()) return rc;

    uint64_t last = 0;
    if (!hasRow || lastInd == SQL_NULL_DATA || !idNumber(lastBuf, last)) last = 0;
    last = std::max(last, highest);
    const uint64_t room = last >= DIRIds::kLargest ? 0 : DIRIds::kLargest - last;
    const uint64_t take = std::min(count, room);
    if (take == 0 || (exact && take < count)) return KXRC();

    char newLast[11];
    idText(last + take, newLast);
    if (hasRow) {
      KXOdbcCursor& update = c->keptCursor(updateSql);
      rc = update.prepare(updateSql);
      if (rc.ok()) rc = bindIdText(update, 1, newLast);
      if (rc.ok()) rc = bindKey(update, 2, key);
      if (rc.ok()) rc = bindIdText(update, 3, lastBuf);
      if (rc.ok()) rc = update.execute();
      if (rc.nativeCode == 100) continue;  // another writer moved it first
    } else {
      KXOdbcCursor& insert = c->keptCursor(insertSql);
      rc = insert.prepare(insertSql);
      if (rc.ok()) rc = bindKey(insert, 1, key);
      if (rc.ok()) rc = bindIdText(insert, 2, newLast);
      if (rc.ok()) rc = insert.execute();
      if (rc.nativeCode == KXOdbcDialect::kDuplicateKey) continue;  // made meanwhile
    }
    if (!rc.ok()) return rc;
    first = last + 1;
    got = take;
    return KXRC();
  }
  return kx::makeError(2011, KXRC::KindDatabase, L"DIRId", L"DIRIds::reserve",
                       {L"ZELIDS", kx::fromUtf8(key)});
}

}  // namespace

KXRC DIRIds::next(const KXSTRING& table, DIRId& id, bool& drawn) {
  drawn = false;
  Reservations& r = reservations();
  Block& b = r.blocks[countOf(table).key];
  KXOdbcConnect* main = KXOdbc::getConnection(0);
  // A block reserved in a transaction that rolled back is no longer ours.
  if (b.inTransaction && b.rollbacks != main->rollbacks()) b.next = b.end = 0;
  if (b.next >= b.end) {
    const uint64_t size = b.size == 0 ? kFirstBlock : std::min(b.size * 2, kLargestBlock);
    uint64_t first = 0, got = 0;
    KXOdbcConnect* c = reserver(r);
    KXRC rc = reserve(c, table, size, false, first, got);
    if (!rc.ok()) return rc.addContext(L"DIRIds::next");
    if (got == 0) return KXRC();
    b.next = first;
    b.end = first + got;
    b.size = size;
    b.inTransaction = c == main;
    b.rollbacks = main->rollbacks();
  }
  char text[11];
  idText(b.next++, text);
  id.setValue(text);
  drawn = true;
  return KXRC();
}

KXRC DIRIds::block(const KXSTRING& table, uint64_t count, uint64_t& first, bool& drawn) {
  drawn = false;
  first = 0;
  if (count == 0) return KXRC();
  uint64_t got = 0;
  KXRC rc = reserve(reserver(reservations()), table, count, true, first, got);
  if (!rc.ok()) return rc.addContext(L"DIRIds::block");
  drawn = got == count;
  return KXRC();
}

KXRC DIRIds::block(const KXSTRING& table, size_t count, std::vector<DIRId>& ids, bool& drawn) {
  ids.clear();
  drawn = count == 0;  // no ids always fit
  if (drawn) return KXRC();
  uint64_t first = 0;
  KXRC rc = block(table, static_cast<uint64_t>(count), first, drawn);
  if (!rc.ok() || !drawn) return rc;
  ids.resize(count);
  char text[11];
  for (size_t k = 0; k < count; ++k) {
    idText(first + k, text);
    ids[k].setValue(text);
  }
  return rc;
}

void DIRIds::taken(const KXSTRING& table) {
  Block& b = reservations().blocks[countOf(table).key];
  b.next = b.end = 0;
}
