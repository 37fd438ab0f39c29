// A warehouse made by a generator with a fixed seed, in the test's control
// database: the rich content that the round-trip and layout tests start from.
#pragma once

#include <random>

#include "export/ExportFixture.h"

namespace exptest {

class GeneratedWarehouseTest : public ProgramRunTest {
 protected:
  // A number below `n` from the seeded generator (its raw output: the same
  // on every platform, which a distribution is not).
  size_t pick(size_t n) { return static_cast<size_t>(random() % n); }
  bool coin() { return pick(2) == 0; }

  // The warehouse of `seed`: a source database and a warehouse; three to
  // five tables, each with a primary key, some with foreign keys to tables
  // before them (across the databases too); a program group whose
  // programs have parameters; two processes of two or three steps each,
  // every step writing a warehouse table and reading a table, often one
  // another step writes (which makes that step its child), with default
  // or hand-made column maps; cascades across the processes; a program
  // instance on some steps; a star schema with an attribute link.
  void generate(unsigned seed);

  std::mt19937 random;
};

}  // namespace exptest
