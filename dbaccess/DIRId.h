// The id of a metadata object: ten characters (ten decimal digits with
// leading zeros in practice), stored in the zelid columns.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"

class DIRId {
 public:
  DIRId();

  // Copies at most ten characters of `v` (a zelid value or "%010u" text).
  void setValue(const char* v);
  // Draws a new id from 0 to 32767, written with ten digits.
  void setRandom();
  KXSTRING toString() const;

  // The characters as statements bind them (zero-terminated, 11 bytes).
  const char* value() const { return value_; }
  char* value() { return value_; }

  bool operator==(const DIRId& other) const;
  bool operator!=(const DIRId& other) const { return !(*this == other); }

  // The time the generator was seeded with; 0 before the first draw.
  static std::time_t seedTime();

 private:
  char value_[11];
};

// New ids of the object tables, counted per table in <prefix>.ZELIDS, which
// holds each table's last id handed out (the process, star-schema and cube
// tables share one count: their byte blocks are keyed by a common name and
// the id alone). A run reserves a block of a table's ids there and hands
// them out one by one, so writers that run side by side never draw the
// same id and one that runs alone seldom asks. Each block starts above the
// count and above the table's highest id, so rows that other tools
// inserted are stepped over. Where the engine lets writers run side by
// side, the blocks are reserved on the writer's companion connection,
// whose every statement commits at once, so no writer waits for another's
// transaction to draw ids; where one connection writes at a time, inside
// the writer's own transaction (a rollback returns the block). The tables
// are named "<prefix>.<name>".
namespace DIRIds {

// The largest id that ten digits hold.
constexpr uint64_t kLargest = 9999999999ULL;

// The next id of `table`; `drawn` false (without a failure) when the
// table's ids are used up.
KXRC next(const KXSTRING& table, DIRId& id, bool& drawn);

// `count` consecutive ids of `table` for a statement that writes many rows,
// the first in `first`; `drawn` false (without a failure) when they do not
// fit in ten digits.
KXRC block(const KXSTRING& table, uint64_t count, uint64_t& first, bool& drawn);
// The same block as the ids themselves: `ids` holds the `count` ids in
// order when `drawn`, none otherwise. The one way a bulk writer numbers
// its rows.
KXRC block(const KXSTRING& table, size_t count, std::vector<DIRId>& ids, bool& drawn);

// An id handed out for `table` was found taken by a writer that does not
// reserve its ids: the table's next ids come from above its highest id.
void taken(const KXSTRING& table);

}  // namespace DIRIds
