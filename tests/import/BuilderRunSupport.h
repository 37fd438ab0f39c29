// Runs the installed import program, with the builders it ships, on a tag
// file against the test's control database, and reads rows back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ImportRunSupport.h"
#include "metadata/programs/DDDPPARM.h"
#include "support/db/ControlDb.h"

namespace importtest {

class BuilderRunTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    db().installation().writeFile(
        "bin/prvoxolv.str", readText(zeltest::sourceDir() + "/install/text/prvoxolv.str"));
    work_ = db().installation().path("work");
    std::filesystem::create_directories(work_);
  }

  std::string file(const std::string& name) const { return work_ + "/" + name; }

  // Writes the tag file `name` and imports it; returns the exit status. The
  // feedback file's return code ("13227/0") lands in `rc`. The test's own
  // transaction ends first (rolled back) unless `beside`; `env` adds
  // "NAME=value" entries to the program's environment.
  int import(const std::string& name, const std::string& tagText, std::string& rc,
             bool beside = false, const std::vector<std::string>& env = {}) {
    writeText(file(name + ".tag"), tagText);
    if (!beside) {
      EXPECT_TRUE(connection()->rollback().ok());
    }
    std::string out;
    const int status = zeltest::runCommand(importArgs(name), env, out);
    rc.clear();
    for (const std::string& l : linesOf(readText(file(name + ".fb"))))
      if (l.rfind(":RC.", 0) == 0) rc = l.substr(4);
    return status;
  }
  // The command line of the import of the tag file `name` (written before),
  // with its log in the work folder and its feedback file.
  std::vector<std::string> importArgs(const std::string& name) {
    const char* binary = std::getenv("ZEL_BINARY_DIR");
    return {std::string(binary ? binary : ZEL_BINARY_DIR) + "/ZEL2IMP2", file(name + ".tag"),
            work_, db().dsn(), db().user(), db().password(), "prefix=" + db().prefix(),
            "feedback=" + file(name + ".fb")};
  }
  std::string log(const std::string& name) const { return readText(file(name + ".log")); }
  std::string feedback(const std::string& name) const { return readText(file(name + ".fb")); }

  // The first column of the first row as text ("NULL", or "-" without a row).
  std::string text(const KXSTRING& sql) {
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = cursor.prepare(sql);
    std::string value = "-";
    if (rc.ok() && cursor.fetch(rc) == 1) {
      char buf[600] = {};
      SQLLEN ind = 0;
      cursor.getData(1, SQL_C_CHAR, buf, sizeof buf, &ind, L"text", rc);
      value = ind == SQL_NULL_DATA ? "NULL" : std::string(buf);
    }
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    (void)cursor.free();
    EXPECT_TRUE(connection()->rollback().ok());
    return value;
  }
  // The value of the program parameter `name`, deciphered.
  // The value of the parameter of this name (and order number, when given).
  KXSTRING parameter(const char* name, int order = -1) {
    DIRId id;
    const KXSTRING ordered = order < 0 ? KXSTRING() : L" AND orderNo = " + kx::toWString(order);
    id.setValue(text(L"SELECT zelid FROM " + table(L"ProgParm") + L" WHERE name = '" +
                     kx::fromUtf8(name) + L"'" + ordered)
                    .c_str());
    ProgParm read;
    KXRC rc = read.retrieveId(id);
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    const KXSTRING value = read.getParmData();
    EXPECT_TRUE(connection()->rollback().ok());
    return value;
  }
  long long count(const KXSTRING& sql) {
    const long long n = queryInt(sql);
    EXPECT_TRUE(connection()->rollback().ok());
    return n;
  }

  // The relationship rows of `relation` between the rows named so of two
  // tables, in either direction.
  long long links(const KXSTRING& relation, const KXSTRING& tableA, const KXSTRING& nameA,
                  const KXSTRING& tableB, const KXSTRING& nameB) {
    const KXSTRING a = L"(SELECT zelid FROM " + table(tableA) + L" WHERE name = '" + nameA + L"')";
    const KXSTRING b = L"(SELECT zelid FROM " + table(tableB) + L" WHERE name = '" + nameB + L"')";
    return count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" WHERE relation_name = '" +
                 relation + L"' AND ((source_zelid = " + a + L" AND target_zelid = " + b +
                 L") OR (source_zelid = " + b + L" AND target_zelid = " + a + L"))");
  }

  std::string work_;
};

// The body between a header and a last checkpoint, numbered `closing`:
// above the body's own, as checkpoint numbers rise through a file.
inline std::string tagFile(const std::string& body, int closing = 10) {
  return ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n" + body + ":COMMIT.CHKPID(" +
         std::to_string(closing) + ")\n:COMMENT. End of Tag file\n";
}

}  // namespace importtest
