// Warehouses made by a generator with a fixed seed, each exported by
// ZEL2EXP2 under every set of switches and imported by ZEL2IMP2: into its
// source twice (no row changes), into an empty database twice (the
// source's rows), and exported again from there (the same file). Nothing
// an export wrote may be refused.
#include <gtest/gtest.h>

#include <fstream>

#include "export/GeneratedWarehouse.h"
#include "export/RoundTripSupport.h"
#include "import/ImportRunSupport.h"

namespace {

using zeltest::Engine;

using importtest::writeText;

class GeneratedRoundTrip : public exptest::GeneratedWarehouseTest {
 protected:
  // Every switch set: each tag file imports twice into its source without
  // changing a row, twice into an empty database of this engine giving the
  // source's rows (schedules there are none), and the same list exported
  // from there writes the same file. One switch set goes to the other
  // engine as well.
  void roundTrips() {
    const std::string list = "<IR>\nSRC\nWH\n<PROC>\nP0\nP1\n<SCHEMA>\nSTAR\n<UDP>\nGRP\n";
    const rttest::DbRows rows = rttest::readRows(*connection(), db().prefix());
    const rttest::DbRows withPasswords = rttest::readRows(*connection(), db().prefix(), true);
    ZEL_ASSERT_OK(connection()->commit());
    for (int set = 0; set < 8; ++set) {
      std::vector<std::string> options;
      std::string name = "set";
      for (const auto& [bit, option] : {std::pair<int, const char*>{1, "/s"}, {2, "/r"}, {4, "/b"}})
        if ((set & bit) != 0) {
          options.push_back(option);
          name += option;
        }
      SCOPED_TRACE(name);
      const std::string folder = work("out-" + std::to_string(set));
      writeText(folder + "/EXPORT.LST", list);
      std::string out;
      ASSERT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", options, out), 0) << out;
      const std::string tag = folder + "/EXPORT.tag";
      for (const char* run : {"source", "source-again"}) {
        const std::string logs = work(std::string("logs-") + run + std::to_string(set));
        ASSERT_EQ(rttest::importInto(db(), tag, logs, out), 0)
            << run << out << tagtest::readFile(logs + "/EXPORT.log");
        EXPECT_EQ(rttest::rowDifference(withPasswords,
                                        rttest::readRows(*connection(), db().prefix(), true)),
                  "")
            << run;
        ZEL_ASSERT_OK(connection()->commit());
      }
      std::vector<Engine> targets = {engine()};
      if (set == 7) targets.push_back(engine() == Engine::SQLite ? Engine::PostgreSQL : Engine::SQLite);
      for (const Engine target : targets) {
        const std::string to = zeltest::engineName(target) + std::to_string(set);
        SCOPED_TRACE("into " + to);
        zeltest::ControlDatabase copy(target, "ZEL");
        copy.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
        for (const char* run : {"copy", "copy-again"}) {
          const std::string logs = work(std::string("logs-") + run + to);
          ASSERT_EQ(rttest::importInto(copy, tag, logs, out), 0)
              << run << out << tagtest::readFile(logs + "/EXPORT.log");
        }
        EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(copy)), "");
        const std::string again = work("again-" + to);
        writeText(again + "/EXPORT.LST", list);
        ASSERT_EQ(rttest::exportFrom(copy, again + "/EXPORT.LST", options, out), 0) << out;
        EXPECT_EQ(rttest::orderedTag(tagtest::readFile(tag)),
                  rttest::orderedTag(tagtest::readFile(again + "/EXPORT.tag")));
      }
    }
  }
};

TEST_P(GeneratedRoundTrip, Seed11) {
  generate(11);
  if (HasFatalFailure()) return;
  roundTrips();
}

TEST_P(GeneratedRoundTrip, Seed29) {
  generate(29);
  if (HasFatalFailure()) return;
  roundTrips();
}

ZEL_DB_TEST_SUITE(GeneratedRoundTrip);

}  // namespace
