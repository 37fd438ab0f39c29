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
