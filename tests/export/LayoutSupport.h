// A small warehouse written tagset by tagset, as the export lays it out:
// the file that the layout tests move pieces of.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "import/ImportRunSupport.h"

namespace layouttest {

using importtest::objinst;
using importtest::relation;

// The pieces of the file: object tagsets and relation tagsets in the order
// the export writes them, and the checkpoints between them.
struct Piece {
  std::string text;
  bool isRelation;
  int checkpoint;  // not 0: the piece is this checkpoint
};

class Layout {
 public:
  Layout& object(const std::string& keyword, const std::string& parms) {
    pieces.push_back({objinst(keyword, parms), false, 0});
    return *this;
  }
  Layout& link(const std::string& sourceType, const std::string& sourceKey,
               const std::string& targetType, const std::string& targetKey) {
    pieces.push_back({relation(sourceType, sourceKey, targetType, targetKey), true, 0});
    return *this;
  }
  // The relation object `keyword` of the object `key` names a column.
  Layout& via(const std::string& ownerType, const std::string& key, const std::string& keyword,
              const std::string& column) {
    return object(keyword, key).link(ownerType, key, keyword, key).link(keyword, key, "COLUMN", column);
  }
  Layout& checkpoint(int number) {
    pieces.push_back({":COMMIT.CHKPID(" + std::to_string(number) + ")\n", false, number});
    return *this;
  }
  std::vector<Piece> pieces;
};

// A warehouse with table P and its primary key, table C with two foreign
// keys to it (one unnamed), a program with parameters (one a password), and a step that
// loads C from P (under a correlation name) through a column map, runs an
// instance of the program, has an alias, two schedules and an attribute
// link between the tables. With `targetCheckpoint`, a checkpoint stands
// between the step's target table and its column map: it gives the step
// its table's default maps, which the file's map replaces.
Layout warehouse(int targetCheckpoint = 0);

// The layout tests' file of keys of two key maps each (a primary key of
// table P, a foreign key of table C to it) as the export lays it out, with
// a checkpoint after the tables of P, after the primary key and after the
// foreign key.
Layout twoColumnKeys();
// The same with `maps` key maps per key (up to four), each on a column
// of its own.
Layout keysOfMaps(size_t maps);

// The file of the first `upTo` pieces.
std::string fileOf(const std::vector<Piece>& pieces, size_t upTo);
inline std::string fileOf(const std::vector<Piece>& pieces) { return fileOf(pieces, pieces.size()); }

}  // namespace layouttest
