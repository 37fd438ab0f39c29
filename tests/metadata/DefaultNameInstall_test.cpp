// Default names on a control database as the setup script makes it: the
// configuration texts that DIRBase::getDefaultName builds names from are
// seeded (install/seed/030-default-names.sql), so every object type with a
// default-name rule gets a name on a fresh installation, plain and copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dbaccess/KXConfiguration.h"
#include "metadata/framework/DDDPDIRO.h"
#include "support/db/ControlDb.h"

namespace {

// An object of a given type with no columns of its own.
class PlainDefaulted : public DIRBase {
 public:
  explicit PlainDefaulted(objectType t) { objType = t; }
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Whether the installation's schema files make the table of this word.
bool installationHasTable(const std::string& word) {
  const std::string wanted = "create table @prefix@." + lower(word) + " (";
  for (const auto& entry :
       std::filesystem::directory_iterator(zeltest::sourceDir() + "/install/schema")) {
    if (entry.path().extension() != ".sql") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (lower(text).find(wanted) != std::string::npos) return true;
  }
  return false;
}

struct Rule {
  DIRBase::objectType type;
  KXBOOL source;
  const wchar_t* tableWord;
  const wchar_t* key;
  const wchar_t* seeded;
};

// Every object type with a default-name rule, and the text
// the installation seeds for it.
const Rule kRules[] = {
    {DIRBase::BusinessViewType, 0, L"BusinessView", L"NAME_STEP", L"New Step"},
    {DIRBase::InformationResourceType, 1, L"inforesource", L"NAME_SOURCE", L"New Source"},
    {DIRBase::InformationResourceType, 0, L"inforesource", L"NAME_TARGET", L"New Target"},
    {DIRBase::SecurityGroupType, 0, L"SecurityGroup", L"NAME_GROUP", L"New Security Group"},
    {DIRBase::KXUserType, 0, L"KXUser", L"NAME_USER", L"New User"},
    {DIRBase::AgentSiteType, 0, L"AgentSite", L"NAME_AGENTSITE", L"New Agent Site"},
    {DIRBase::ProgFuncType, 0, L"ProgFunc2", L"NAME_PROGFUNC", L"New Program"},
    {DIRBase::UDPGroupingType, 0, L"UDPgroup", L"NAME_UDPGROUP", L"New Program Group"},
    {DIRBase::PrimaryKeyType, 0, L"Key", L"DEFAULTNAME_PRIMKEY", L"Primary Key"},
    {DIRBase::ForeignKeyType, 0, L"Key", L"DEFAULTNAME_FORKEY", L"Foreign Key"},
    {DIRBase::SubjectType, 0, L"Subject", L"NAME_SUBJECT", L"New Subject Area"},
    {DIRBase::ProcessType, 0, L"Process", L"NAME_PROCESS", L"New Process"},
    {DIRBase::StarSchemaType, 0, L"StarSchema", L"NAME_STARSCHEMA", L"New Star Schema"},
    {DIRBase::OLAPCubeType, 0, L"OLAPCube", L"NAME_OLAP_CUBE", L"New OLAP Cube"},
};

class DefaultNameInstall : public zeltest::DbTest {
 protected:
  KXSTRING proposal(const Rule& r, KXRC& rc, const KXSTRING& copyOf = L"") {
    PlainDefaulted p(r.type);
    if (!copyOf.empty()) {
      EXPECT_TRUE(p.setName(copyOf).ok());
    }
    return p.getDefaultName(rc, r.source, copyOf.empty() ? 0 : 1);
  }
  void addRow(const Rule& r, const KXSTRING& name) {
    const KXSTRING id = L"dn" + std::to_wstring(++rows_);
    KXSTRING sql;
    if (r.type == DIRBase::PrimaryKeyType || r.type == DIRBase::ForeignKeyType)
      sql = L"INSERT INTO " + table(r.tableWord) + L" (zelid, name, typestr) VALUES ('" + id +
            L"', '" + name + L"', '" + (r.type == DIRBase::ForeignKeyType ? L"F" : L"P") + L"')";
    else
      sql = L"INSERT INTO " + table(r.tableWord) + L" (zelid, name) VALUES ('" + id + L"', '" +
            name + L"')";
    ZEL_EXPECT_OK(exec(sql));
  }

 private:
  int rows_ = 0;
};

TEST_P(DefaultNameInstall, TextsOfNamesAndCopiesAreSeeded) {
  struct Text {
    const wchar_t* key;
    const wchar_t* value;
  };
  std::vector<Text> texts = {{L"COPY_OF_NAME", L"Copy of %1"},
                             {L"NAME_COPY1", L"Copy"},
                             {L"COPY2_OF_NAME", L"of %1"},
                             {L"NAME_NEW", L"New Object"}};
  for (const Rule& r : kRules) texts.push_back({r.key, r.seeded});
  for (const Text& t : texts) {
    SCOPED_TRACE(kx::toUtf8(t.key));
    KXRC rc;
    EXPECT_EQ(KXConfiguration::getValueString(KXConfiguration::CompDDD, t.key, rc), t.value);
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
  }
}

TEST_P(DefaultNameInstall, EveryTypeWithARuleGetsANameAndCopyNames) {
  int n = 0;
  for (const Rule& r : kRules) {
    ++n;
    SCOPED_TRACE(kx::toUtf8(r.key));
    // A class whose table the installation does not make yet is searched
    // in a stand-in table of the same word.
    if (!installationHasTable(kx::toUtf8(r.tableWord))) {
      ZEL_ASSERT_OK(execNeutral("CREATE TABLE @PREFIX@." + kx::toUtf8(r.tableWord) +
                                " (\n  zelid VARCHAR(10) NOT NULL PRIMARY KEY,\n"
                                "  name VARCHAR(80),\n  typestr VARCHAR(1)\n);\n"));
    }
    const KXSTRING base = r.seeded;
    const bool primary = r.type == DIRBase::PrimaryKeyType;
    const KXSTRING copied = L"Orders" + std::to_wstring(n);
    KXRC rc;
    EXPECT_EQ(proposal(r, rc), base);
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    EXPECT_EQ(proposal(r, rc, copied), L"Copy of " + copied);
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);

    // Taken names are numbered; a primary key keeps its text.
    addRow(r, base);
    addRow(r, L"Copy of " + copied);
    EXPECT_EQ(proposal(r, rc), primary ? base : base + L" (2)");
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    EXPECT_EQ(proposal(r, rc, copied), primary ? L"Copy of " + copied : L"Copy (2) of " + copied);
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    addRow(r, base + L" (2)");
    addRow(r, L"Copy (2) of " + copied);
    EXPECT_EQ(proposal(r, rc), primary ? base : base + L" (3)");
    EXPECT_EQ(proposal(r, rc, copied), primary ? L"Copy of " + copied : L"Copy (3) of " + copied);
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
  }
}

ZEL_DB_TEST_SUITE(DefaultNameInstall);

}  // namespace
