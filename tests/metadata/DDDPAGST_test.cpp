/*
 * Checks AgentSite first as a plain object and then as a row in a database. The setter tests run
 * one table of member pointers through the same length checks and need no connection. The row
 * tests store sites with create, change columns by SQL where no setter is used for them, and read
 * the rows back by name, by id or as the default site. A password takes its own path: it is put
 * into sitePassword as plain text, create enciphers it into BinarySitePassword, and a read returns
 * the plain text. Failed calls are judged both by their error record and by the state they leave
 * in the object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/KXDES.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPAGST.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

// ---------------------------------------------------------------------------
// Setters (no database)

struct SetterCase {
  // Shown in the trace, so that a failure in the shared loop tells which setter it belongs to.
  const char* label;
  // Holds a pointer to a member function; the AgentSite passed as first argument becomes the
  // object it is called on.
  std::function<KXRC(AgentSite&, const KXSTRING&)> set;
  // Pointer to the field that the setter fills, read with site.*c.field to see what a call left
  // there.
  KXSTRING AgentSite::*field;
  // The longest text accepted, counted in bytes of UTF-8, so it equals the number of characters
  // for plain ASCII only.
  size_t limit;
  // Method and column as the error record of a refused text must name them.
  const wchar_t* method;
  const wchar_t* column;
};

// A further text setter needs just one more row here, provided that it empties its field on
// refusal as these four do.
std::vector<SetterCase> setterCases() {
  return {
      {"hostName", &AgentSite::setSiteHostName, &AgentSite::siteHostName, 200, L"setSiteHostName",
       L"siteHostName"},
      {"userId", &AgentSite::setSiteUserId, &AgentSite::siteUserId, 128, L"setSiteUserId",
       L"siteUserId"},
      {"contact", &AgentSite::setContact, &AgentSite::contact, 64, L"setContact", L"contact"},
      {"moduleName", &AgentSite::setModuleName, &AgentSite::moduleName, 254, L"setModuleName",
       L"moduleName"},
  };
}

TEST(AgentSiteSetters, LimitsInCharactersAndBytes) {
  for (const SetterCase& c : setterCases()) {
    SCOPED_TRACE(c.label);
    AgentSite site;
    // Exactly at the limit, for example 200 letters of one byte each for the host name.
    KXSTRING exact(c.limit, L'h');
    EXPECT_TRUE(c.set(site, exact).ok());
    EXPECT_EQ(site.*c.field, exact);

    // One more character is refused and empties the field.
    KXRC rc = c.set(site, KXSTRING(c.limit + 1, L'h'));
    // The site has no name at this point, so the error carries the placeholder text instead;
    // further down, after setName, the same token is S1.
    expectTooLong(rc, L"DDDPAGST", c.method, c.column, L"AgentSite", L"(no name yet)",
                  KXSTRING(c.limit + 1, L'h'));
    EXPECT_EQ(rc.nativeCode, 0);
    EXPECT_TRUE((site.*c.field).empty());

    // As many characters as the limit, but one of two bytes: the column
    // counts bytes, so it does not fit either.
    KXSTRING wide(c.limit - 1, L'h');
    wide += L"\u00e9";
    // The field is filled again first; otherwise it would still be empty from the refusal above
    // and the check after the next one would prove nothing.
    EXPECT_TRUE(c.set(site, exact).ok());
    ASSERT_TRUE(site.setName(L"S1").ok());
    rc = c.set(site, wide);
    expectTooLong(rc, L"DDDPAGST", c.method, c.column, L"AgentSite", L"S1", wide);
    EXPECT_TRUE((site.*c.field).empty());
    // The same text one character shorter fits.
    EXPECT_TRUE(c.set(site, wide.substr(1)).ok());
    EXPECT_EQ(site.*c.field, wide.substr(1));
  }
}

TEST(AgentSiteSetters, OperatingSystemAndDefaults) {
  AgentSite site;
  EXPECT_EQ(site.moduleName, L"ZEL2AGNT");
  EXPECT_EQ(site.siteOS, 0);
  EXPECT_EQ(site.getObjectType(), DIRBase::AgentSiteType);
  EXPECT_EQ(site.longDescription.name, L"AgentSite");
  // The setter takes the number as it is, without a range check: even -1 is kept.
  for (ostype os : {0, 4, 9, -1}) {
    site.setSiteOS(os);
    EXPECT_EQ(site.siteOS, os);
  }
}

// setRetCode puts a new error on top of a lower one. Code, native code, text, source and method
// are replaced and the kind changes from database to metadata, while the context trail and the
// tokens of the lower error are carried over.
TEST(AgentSiteSetters, SetRetCodeKeepsTrailAndTokens) {
  KXRC from(2011, -1, KXRC::KindDatabase);
  from.addContext(L"below");
  from.setTokens(L"t1");
  KXRC rc = AgentSite::setRetCode(from, 3110, 7, L"m", L"text");
  EXPECT_EQ(rc.code, 3110);
  EXPECT_EQ(rc.nativeCode, 7);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
  EXPECT_EQ(rc.source, L"DDDPAGST");
  EXPECT_EQ(rc.method, L"m");
  EXPECT_EQ(rc.nativeText, L"text");
  EXPECT_EQ(rc.context, L"below");
  EXPECT_EQ(rc.tokens[0], L"t1");
}

// ---------------------------------------------------------------------------
// Rows

class AgentSiteTest : public ProgramsTest {
 protected:
  // Uses EXPECT because a function that returns a value cannot use ASSERT. The site is therefore
  // returned even when create failed, and callers that depend on the row notice it in their own
  // checks.
  std::unique_ptr<AgentSite> storeSite(const KXSTRING& name, const KXSTRING& password = L"") {
    auto site = std::make_unique<AgentSite>();
    EXPECT_TRUE(site->setName(name).ok());
    site->sitePassword = password;
    KXRC rc = site->create(1);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return site;
  }
};

// Pins what create writes for a site that was given nothing but a name; the tests for reading rely
// on the same defaults.
TEST_P(AgentSiteTest, NewSiteWritesItsDefaults) {
  auto site = storeSite(L"SITE1");
  EXPECT_TRUE(site->isStored);
  const KXSTRING where = L"name = 'SITE1'";
  EXPECT_EQ(count(L"AgentSite", where + L" AND KXdefault = 0 AND encrypted = 0 AND siteOS = 0"), 1);
  EXPECT_EQ(queryText(L"SELECT moduleName FROM " + table(L"AgentSite") + L" WHERE " + where),
            "ZEL2AGNT");
  // Empty texts and an empty password are written as values, not NULL.
  EXPECT_EQ(queryText(L"SELECT sitePassword FROM " + table(L"AgentSite") + L" WHERE " + where), "");
  EXPECT_EQ(queryText(L"SELECT contact FROM " + table(L"AgentSite") + L" WHERE " + where), "");
  EXPECT_EQ(queryInt(L"SELECT length(BinarySitePassword) FROM " + table(L"AgentSite") +
                     L" WHERE " + where),
            0);
}

TEST_P(AgentSiteTest, ReadByNameIdAndDefault) {
  AgentSite written;
  ASSERT_TRUE(written.setName(L"HOST A").ok());
  ASSERT_TRUE(written.setSiteHostName(L"host.example").ok());
  ASSERT_TRUE(written.setSiteUserId(L"agent").ok());
  ASSERT_TRUE(written.setContact(L"Ops \u00e9quipe").ok());
  ASSERT_TRUE(written.setModuleName(L"AGENT2").ok());
  ASSERT_TRUE(written.setShortDescription(L"short").ok());
  written.setSiteOS(AgentSite::Quenby);
  ASSERT_TRUE(written.create(1).ok());
  // create writes 0 into KXdefault, so the flag is set by SQL; without it retrieveDefault would
  // find no row. The written object itself does not learn of the change.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"AgentSite") + L" SET KXdefault = 1").ok());

  // One check for all ways of reading. Apart from the id it compares with literals, so a value
  // that the setters had already spoiled in the written object would be noticed.
  auto check = [&](const AgentSite& s) {
    EXPECT_TRUE(s.isStored);
    EXPECT_EQ(s.getName(), L"HOST A");
    EXPECT_EQ(s.getId(), written.getId());
    EXPECT_EQ(s.getShortDescription(), L"short");
    EXPECT_EQ(s.siteHostName, L"host.example");
    EXPECT_EQ(s.siteUserId, L"agent");
    EXPECT_EQ(s.contact, L"Ops \u00e9quipe");
    EXPECT_EQ(s.moduleName, L"AGENT2");
    EXPECT_EQ(s.siteOS, AgentSite::Quenby);
    EXPECT_EQ(s.KXdefault, 1);
  };
  {
    // Each way of reading starts with a fresh object, so no value can be left over from the read
    // before.
    AgentSite byName;
    KXRC rc = byName.retrieve(L"HOST A");
    ASSERT_TRUE(rc.ok()) << show(rc);
    check(byName);
  }
  {
    AgentSite byId;
    DIRId id = written.getId();
    KXRC rc = byId.retrieveId(id);
    ASSERT_TRUE(rc.ok()) << show(rc);
    check(byId);
  }
  {
    AgentSite byDefault;
    KXRC rc = byDefault.retrieveDefault();
    ASSERT_TRUE(rc.ok()) << show(rc);
    check(byDefault);
  }
  {
    KXRC rc;
    DIRId id = written.getId();
    // The factory call hands back a base pointer which the test owns. The cast below proves that
    // the object type led to a real AgentSite.
    std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::AgentSiteType, rc));
    ASSERT_TRUE(rc.ok()) << show(rc);
    auto* site = dynamic_cast<AgentSite*>(loaded.get());
    ASSERT_NE(site, nullptr);
    check(*site);
  }
}

TEST_P(AgentSiteTest, NotFoundAndDuplicate) {
  auto first = storeSite(L"SITE1");
  AgentSite missing;
  // The name given here must survive the failed read: a site that is not found leaves the object's
  // name untouched.
  ASSERT_TRUE(missing.setName(L"before").ok());
  KXRC rc = missing.retrieve(L"NO SUCH SITE");
  expectError(rc, 3142, L"DDDPAGST", L"AgentSite::retrieve", L"AgentSite", L"NO SUCH SITE");
  EXPECT_FALSE(missing.isStored);
  EXPECT_EQ(missing.getName(), L"before");

  // The name is used as it is: no case change.
  rc = missing.retrieve(L"site1");
  EXPECT_EQ(rc.code, 3142);

  DIRId nobody;
  nobody.setValue("0000099999");
  rc = missing.retrieveId(nobody);
  expectError(rc, 3142, L"DDDPAGST", L"AgentSite::retrieveId", L"AgentSite", L"0000099999");

  // SITE1 is stored, but with KXdefault 0, so there is no default site to find.
  rc = missing.retrieveDefault();
  expectError(rc, 3142, L"DDDPAGST", L"AgentSite::retrieveDefault");

  AgentSite twin;
  ASSERT_TRUE(twin.setName(L"SITE1").ok());
  // The second insert under the same name is reported as 3105 and the object stays new, so
  // isStored can be relied on after a failed create.
  rc = twin.create(1);
  expectError(rc, 3105, L"DDDPAGST", L"AgentSite::create", L"AgentSite", L"SITE1");
  EXPECT_EQ(rc.nativeCode, -803);
  EXPECT_FALSE(twin.isStored);
}

TEST_P(AgentSiteTest, PasswordIsStoredEnciphered) {
  auto site = storeSite(L"SECURE", L"abc");
  // create changes the object too: encrypted goes from 0 to 2, the same value that is written to
  // the row.
  EXPECT_EQ(site->encrypted, 2);
  const KXSTRING where = L" WHERE name = 'SECURE'";
  std::vector<uint8_t> stored =
      queryBytes(L"SELECT BinarySitePassword FROM " + table(L"AgentSite") + where);
  std::vector<uint8_t> expected;
  // The comparison works because encipherPassword yields the same bytes for the same text on each
  // call.
  ASSERT_TRUE(kx::encipherPassword(L"abc", expected).ok());
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(stored.size(), 8u);
  // Guards against writing the plain layout of the password instead of its enciphered form.
  EXPECT_NE(stored, kx::passwordLayout(L"abc"));
  EXPECT_EQ(queryText(L"SELECT sitePassword FROM " + table(L"AgentSite") + where), "");
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"AgentSite") + where), 2);

  AgentSite read;
  ASSERT_TRUE(read.retrieve(L"SECURE").ok());
  EXPECT_EQ(read.sitePassword, L"abc");
  EXPECT_EQ(read.encrypted, 2);

  // The longest password fits; one character more is refused before
  // anything is written.
  auto longest = storeSite(L"LONGEST", KXSTRING(255, L'p'));
  AgentSite readLongest;
  ASSERT_TRUE(readLongest.retrieve(L"LONGEST").ok());
  EXPECT_EQ(readLongest.sitePassword, KXSTRING(255, L'p'));

  AgentSite tooLong;
  ASSERT_TRUE(tooLong.setName(L"TOO LONG").ok());
  // The password is assigned directly to its field, so no setter has looked at its length; create
  // is the first to refuse it.
  tooLong.sitePassword = KXSTRING(256, L'p');
  KXRC rc = tooLong.create(1);
  EXPECT_EQ(rc.code, 3110) << show(rc);
  EXPECT_EQ(rc.context, L"Called from AgentSite::create");
  // The refusal comes before the object is marked: encrypted keeps its 0 and no row appears.
  EXPECT_EQ(tooLong.encrypted, 0);
  EXPECT_FALSE(tooLong.isStored);
  EXPECT_EQ(count(L"AgentSite", L"name = 'TOO LONG'"), 0);
}

TEST_P(AgentSiteTest, ReadingARowSetsEveryColumn) {
  // A site read into an object that held another site keeps nothing of it:
  // neither where the row holds empty values nor where it holds NULL.
  AgentSite full;
  ASSERT_TRUE(full.setName(L"FULL").ok());
  ASSERT_TRUE(full.setSiteHostName(L"host.example").ok());
  ASSERT_TRUE(full.setSiteUserId(L"agent").ok());
  ASSERT_TRUE(full.setContact(L"ops").ok());
  ASSERT_TRUE(full.setShortDescription(L"short").ok());
  full.setSiteOS(AgentSite::Solaris);
  full.sitePassword = L"tiger";
  ASSERT_TRUE(full.create(1).ok());
  storeSite(L"EMPTY");
  // Names two columns only, so that the row BARE holds NULL in columns which create would have
  // filled with empty values.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"AgentSite") +
                   L" (zelid, name) VALUES ('0000000077', 'BARE')")
                  .ok());

  // The three ways of reading are given one signature by name, so that the loop below can treat
  // them alike.
  struct Read {
    const char* label;
    std::function<KXRC(AgentSite&, const KXSTRING&)> read;
  } reads[] = {
      {"by name", [](AgentSite& s, const KXSTRING& name) { return s.retrieve(name); }},
      {"by id",
       [this](AgentSite& s, const KXSTRING& name) {
         DIRId id;
         // The id is looked up by SQL, since the row BARE was not written through an object that
         // could tell it.
         id.setValue(queryText(L"SELECT zelid FROM " + table(L"AgentSite") + L" WHERE name = '" +
                               name + L"'")
                         .c_str());
         return s.retrieveId(id);
       }},
      {"as the default",
       [this](AgentSite& s, const KXSTRING& name) {
         // The CASE sets the flag on the named site and clears it on all others in one statement,
         // so there is just one default when the read follows.
         KXRC rc = exec(L"UPDATE " + table(L"AgentSite") +
                        L" SET KXdefault = CASE WHEN name = '" + name + L"' THEN 1 ELSE 0 END");
         return rc.ok() ? s.retrieveDefault() : rc;
       }},
  };
  for (const Read& r : reads) {
    // Three ways of reading times two following rows make six runs, each with a site that held
    // FULL first.
    for (const wchar_t* second : {L"EMPTY", L"BARE"}) {
      SCOPED_TRACE(std::string(r.label) + " " + u8(second));
      AgentSite site;
      KXRC rc = r.read(site, L"FULL");
      ASSERT_TRUE(rc.ok()) << show(rc);
      // These are assertions, because the checks after the second read mean something only if the
      // object was really full before it.
      ASSERT_EQ(site.sitePassword, L"tiger");
      ASSERT_EQ(site.encrypted, 2);
      ASSERT_EQ(site.siteOS, AgentSite::Solaris);
      rc = r.read(site, second);
      ASSERT_TRUE(rc.ok()) << show(rc);
      EXPECT_TRUE(site.isStored);
      EXPECT_EQ(site.getName(), second);
      EXPECT_TRUE(site.siteHostName.empty());
      EXPECT_TRUE(site.siteUserId.empty());
      EXPECT_TRUE(site.sitePassword.empty());
      EXPECT_TRUE(site.contact.empty());
      EXPECT_TRUE(site.getShortDescription().empty());
      EXPECT_EQ(site.siteOS, 0);
      EXPECT_EQ(site.encrypted, 0);
      // The module name a new site writes, also from a NULL.
      EXPECT_EQ(site.moduleName, L"ZEL2AGNT");
    }
  }
}

ZEL_DB_TEST_SUITE(AgentSiteTest);

}  // namespace
