// What a tag file does to the passwords the control database holds: a file
// that carries none for an object (as the export writes it) keeps the
// stored one, an explicit value sets it, and the file clears it on purpose
// only as the README says: PRMDATA() for a password parameter, a connect
// string without the password part.
#include <gtest/gtest.h>

#include <string>

#include "BuilderRunSupport.h"
#include "metadata/sources/DDDPIR.h"

using namespace importtest;

namespace {

class StoredPasswordsTest : public BuilderRunTest {};

TEST_P(StoredPasswordsTest, ProgramParametersKeepSetOrClearThem) {
  struct Case {
    const char* name;
    int type;
    const char* first;   // PRMDATA of the first file
    const char* second;  // of the second; nullptr: none
    const wchar_t* result;
  };
  const Case cases[] = {
      // The export's form: no value for a password, empty password parts.
      {"KEEP", 3, "Secr3tPw", nullptr, L"Secr3tPw"},
      {"PARTS", 2, "DSN=d;UID=u;PWD=old1;LOGINPWD={x;y}", "DSN=d;UID=u;PWD=;LOGINPWD=",
       L"DSN=d;UID=u;PWD=old1;LOGINPWD={x;y}"},
      // Set on purpose.
      {"SET", 3, "Old2pw", "New2pw", L"New2pw"},
      {"SETPART", 2, "DSN=d;PWD=old3", "DSN=d;PWD=new3", L"DSN=d;PWD=new3"},
      // Cleared on purpose.
      {"CLEAR", 3, "Old4pw", "", L""},
      {"DROPPART", 2, "DSN=d;UID=u;PWD=old5", "DSN=d;UID=u", L"DSN=d;UID=u"},
      // A parameter that was no password takes none.
      {"WASTEXT", 3, "plain", nullptr, L""},
  };
  const auto file = [&](bool second) {
    std::string body = objinst("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)");
    int id = 100;
    for (const Case& c : cases) {
      const int type = !second && std::string(c.name) == "WASTEXT" ? 2 : c.type;
      const char* value = second ? c.second : c.first;
      const std::string key = "PRMID(" + std::to_string(++id) + ")";
      body += objinst("ZELPARM", key + " NAME(" + c.name + ") PRMORDER(" + std::to_string(id) +
                                     ")" + (value ? std::string(" PRMDATA(") + value + ")" : "") +
                                     " PRMTYPE(" + std::to_string(type) + ")") +
              relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", key);
    }
    return tagFile(body);
  };
  std::string rc;
  ASSERT_EQ(import("first", file(false), rc), 0) << log("first");
  for (const char* run : {"second", "again"}) {
    ASSERT_EQ(import(run, file(true), rc), 0) << log(run);
    for (const Case& c : cases)
      EXPECT_EQ(parameter(c.name), c.result) << run << " " << c.name;
  }
}

// A stored password goes to one new parameter only, of its name (and its
// order number where several share the name), and only where the type did
// not change: a connect string never becomes a password, nor the reverse.
TEST_P(StoredPasswordsTest, ParametersOfOneNameOrAnotherTypeTakeOnlyTheirOwn) {
  struct Parm {
    const char* name;
    int order;
    int type;
    const char* value;  // nullptr: none
  };
  const std::vector<Parm> first = {
      {"SAME", 1, 2, "DSN=hr;PWD=SalesPw1"}, {"ONCE", 3, 2, "DSN=hr;PWD=OncePw3"},
      {"TOPW", 4, 2, "DSN=d;PWD=old6"},      {"TOCS", 5, 3, "DSN=d;PWD=Old7pw"},
      {"MOVED", 6, 2, "DSN=m;PWD=Six6"},     {"MOVED", 7, 2, "DSN=m;PWD=Seven7"}};
  const std::vector<Parm> second = {
      {"SAME", 1, 2, "DSN=hr;PWD="}, {"SAME", 2, 2, "DSN=hr;PWD="},
      {"ONCE", 8, 2, "DSN=hr;PWD="}, {"ONCE", 9, 2, "DSN=hr;PWD="},
      {"TOPW", 4, 3, nullptr},       {"TOCS", 5, 2, "DSN=d;PWD="},
      {"MOVED", 10, 2, "DSN=m;PWD="}, {"MOVED", 11, 2, "DSN=m;PWD="}};
  const auto file = [](const std::vector<Parm>& parms) {
    std::string body = objinst("ZELPROGF", "NAME(PROG2) PGMNAME(p2) PGMTYPE(1)");
    int id = 200;
    for (const Parm& p : parms) {
      const std::string key = "PRMID(" + std::to_string(++id) + ")";
      body += objinst("ZELPARM", key + " NAME(" + p.name + ") PRMORDER(" +
                                     std::to_string(p.order) + ")" +
                                     (p.value ? std::string(" PRMDATA(") + p.value + ")" : "") +
                                     " PRMTYPE(" + std::to_string(p.type) + ")") +
              relation("ZELPROGF", "NAME(PROG2)", "ZELPARM", key);
    }
    return tagFile(body);
  };
  std::string rc;
  ASSERT_EQ(import("one", file(first), rc), 0) << log("one");
  ASSERT_EQ(import("two", file(second), rc), 0) << log("two");
  struct Expected {
    const char* name;
    int order;
    const wchar_t* value;
  };
  const Expected expected[] = {
      {"SAME", 1, L"DSN=hr;PWD=SalesPw1"}, {"SAME", 2, L"DSN=hr;PWD="},
      {"ONCE", 8, L"DSN=hr;PWD=OncePw3"},  {"ONCE", 9, L"DSN=hr;PWD="},
      {"TOPW", 4, L""},                     {"TOCS", 5, L"DSN=d;PWD="},
      {"MOVED", 10, L"DSN=m;PWD=Six6"},     {"MOVED", 11, L"DSN=m;PWD=Seven7"}};
  for (const Expected& e : expected)
    EXPECT_EQ(parameter(e.name, e.order), e.value) << e.name << " " << e.order;
}

// The connect string and the SAP logon of a database, file after file.
TEST_P(StoredPasswordsTest, DatabaseConnectStringsKeepSetOrClearTheirPasswords) {
  const auto file = [](const std::string& connect) {
    return tagFile(objinst("DATABASE", "NAME(DB) DBNAME(D) DBTYPE(1) DBETYPE(1) ISWH(N) "
                                       "USEODBC(Y) ODBCSTR(" + connect + ") CODEPAGE(0) "
                                       "SAPLOGON(" + connect + ")"));
  };
  struct Step {
    const char* connect;
    const wchar_t* stored;
  };
  const Step steps[] = {
      {"DSN=D;UID=u;PWD=first1", L"DSN=D;UID=u;PWD=first1"},
      {"DSN=D;UID=u;PWD=", L"DSN=D;UID=u;PWD=first1"},  // the export's form
      {"DSN=D;UID=u;PWD=", L"DSN=D;UID=u;PWD=first1"},
      {"DSN=D;UID=u;PWD=second2", L"DSN=D;UID=u;PWD=second2"},
      {"DSN=D;UID=u", L"DSN=D;UID=u"},
      {"DSN=D;UID=u;PWD=", L"DSN=D;UID=u;PWD="},  // nothing stored to keep
  };
  int n = 0;
  for (const Step& s : steps) {
    const std::string name = "db" + std::to_string(++n);
    std::string rc;
    ASSERT_EQ(import(name, file(s.connect), rc), 0) << log(name);
    InformationResource db;
    ZEL_ASSERT_OK(db.retrieve(L"DB"));
    EXPECT_EQ(db.getODBCConnectString(), s.stored) << s.connect;
    KXRC read;
    EXPECT_EQ(db.getSAPLogonParam(read), s.stored) << s.connect;
    EXPECT_TRUE(read.ok()) << zeltest::describe(read);
    EXPECT_TRUE(connection()->rollback().ok());
  }
}

ZEL_DB_TEST_SUITE(StoredPasswordsTest);

}  // namespace
