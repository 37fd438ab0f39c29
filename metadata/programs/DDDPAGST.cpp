/*
 * Maps an agent site to its table row: the column list, setters that hold texts to their column
 * widths, reads by name, id or default flag, lists by information resource, and the insert. The
 * enciphered password passes through storedPasswordBytes, which create fills before the insert and
 * loadRow deciphers after the copy; it is emptied once the row is inserted or loaded. loadRow
 * copies by the list that rowColumns points to, so that list has to match the select that produced
 * the row.
 */
#include "metadata/programs/DDDPAGST.h"

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"

DIR_LOADER(AgentSite)

namespace {

// A text setter: the value must fit its column, which counts the bytes of
// the multibyte form; a refused value empties the field.
KXRC setLimited(const AgentSite& site, KXSTRING& field, const KXSTRING& value, size_t limit,
                const wchar_t* method, const wchar_t* column) {
  // The limit counts bytes, not characters: a text of exactly limit characters with one "é" among
  // plain letters takes one byte more and is refused.
  if (kx::utf8Length(value) > limit) {
    KXRC rc = site.tooLong(method, column, value);
    kx::setLengthTokens(rc, value, limit);
    field.clear();
    return rc;
  }
  field = value;
  return KXRC();
}




}  // namespace

// Column name and 512 repeat the BinarySitePassword entry in columns(); change them together.
const PasswordColumn AgentSite::passwordColumn{L"DDDPAGST", L"AgentSite", L"BinarySitePassword",
                                               512};

AgentSite::AgentSite() {
  objType = DIRBase::AgentSiteType;
  longDescription.name = L"AgentSite";
  makeCollections();
}

void AgentSite::makeCollections() {
  makeRelationCollections(this, {
      {&BV_TO_AgentSite, {L"BV_TO_AgentSite", 0, BusinessViewType, 0}},
      {&IR_TO_AgentSite, {L"IR_TO_AgentSite", 0, InformationResourceType, 0}},
      {&UDP_TO_AgentSite, {L"UDP_TO_AgentSite", 1, ProgFuncType, 0}}});
}

AgentSite::~AgentSite() = default;

// Built on the first call and shared by all sites, so a variant has to work on a copy, as
// defaultColumns does.
const DIRColumns<AgentSite>& AgentSite::columns() {
  static const DIRColumns<AgentSite> cols =
      DIRColumns<AgentSite>(L"AgentSite")
          .integer(L"siteOS", &AgentSite::siteOS)
          .text(L"siteHostName", hostNameMax, &AgentSite::siteHostName)
          .text(L"siteUserId", userIdMax, &AgentSite::siteUserId)
          // The plain column is always written empty; its value plays no part.
          .emptyText(L"sitePassword", 14)
          .smallint(L"KXdefault", &AgentSite::KXdefault)
          // Enciphered before the statement is built, deciphered in loadRow
          // once the flag column is read too.
          .bytes(L"BinarySitePassword", 512, SQL_BINARY, &AgentSite::storedPasswordBytes)
          .selectBuffer(513)
          .integer(L"encrypted", &AgentSite::encrypted)
          .text(L"contact", contactMax, &AgentSite::contact)
          .text(L"moduleName", moduleNameMax, &AgentSite::moduleName);
  return cols;
}

// Differs from columns() only in the select order: BinarySitePassword comes before KXdefault here,
// after it there.
const DIRColumns<AgentSite>& AgentSite::defaultColumns() {
  static const DIRColumns<AgentSite> cols = [] {
    DIRColumns<AgentSite> c = columns();
    c.selectOrder({L"siteOS", L"siteHostName", L"siteUserId", L"sitePassword",
                   L"BinarySitePassword", L"KXdefault", L"encrypted", L"contact", L"moduleName"});
    return c;
  }();
  return cols;
}

// Works on a copy of rcval, so the caller must use the returned record. Fields not assigned here
// keep what was passed in.
KXRC AgentSite::setRetCode(KXRC rcval, KXINT errcode, KXINT seccode, KXSTRING mthdname,
                           KXSTRING sysmsg) {
  rcval.code = errcode;
  rcval.nativeCode = seccode;
  rcval.nativeKind = KXRC::KindMetadata;
  rcval.source = kModule;
  rcval.method = mthdname;
  rcval.nativeText = sysmsg;
  return rcval;
}

KXRC AgentSite::setSiteHostName(const KXSTRING& newname) {
  return setLimited(*this, siteHostName, newname, hostNameMax, L"setSiteHostName", L"siteHostName");
}

KXRC AgentSite::setSiteUserId(const KXSTRING& newuserid) {
  return setLimited(*this, siteUserId, newuserid, userIdMax, L"setSiteUserId", L"siteUserId");
}

KXRC AgentSite::setContact(const KXSTRING& newcontact) {
  return setLimited(*this, contact, newcontact, contactMax, L"setContact", L"contact");
}

KXRC AgentSite::setModuleName(const KXSTRING& newModuleName) {
  return setLimited(*this, moduleName, newModuleName, moduleNameMax, L"setModuleName",
                    L"moduleName");
}

KXRC AgentSite::loadRow(DIRRecord& buffer) {
  storedPasswordBytes.clear();
  KXRC rc = rowColumns->copy(buffer, *this);
  // The password comes from this row too: a NULL or empty value is a site
  // without one, whatever the object read before.
  sitePassword.clear();
  sitePasswordStored.clear();
  if (rc.ok() && !storedPasswordBytes.empty())
    rc = sitePasswordStored.read(storedPasswordBytes, encrypted, sitePassword);
  storedPasswordBytes.clear();
  // A password that cannot be deciphered fails the read although the other fields already hold the
  // new row. isStored then keeps its earlier value.
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC AgentSite::retrieve(const KXSTRING& nameparm) {
  return readWhere(L"WHERE   name = ?", {DIRParm::text(nameparm, SQL_VARCHAR, 80)},
                   {L"AgentSite::retrieve", L"Called from AgentSite::retrieve",
                    {L"AgentSite", nameparm}});
}

KXRC AgentSite::retrieveDefault() {
  // The switch must be undone on every path, or later reads of this object would use the default
  // site's order. Keep returns out from between the two assignments.
  rowColumns = &defaultColumns();
  KXRC rc = readWhere(L"WHERE   KXdefault = 1", {},
                      {L"AgentSite::retrieveDefault", L"Called from AgentSite::retrieveDefault"});
  rowColumns = &columns();
  return rc;
}

KXRC AgentSite::retrieveId(DIRId& agsid) {
  return readId(agsid, {L"AgentSite::retrieveId", L"", {L"AgentSite", agsid.toString()}});
}

KXRC AgentSite::create(KXBOOL isnew) {
  // A password that cannot be enciphered stops the insert before it is built.
  KXRC rc = sitePasswordStored.write(passwordColumn, sitePassword, L"AgentSite::create",
                                     storedPasswordBytes, getName());
  if (!rc.ok()) return rc.addContext(L"Called from AgentSite::create");
  // A password that is enciphered now writes the flag of its form.
  encrypted = sitePasswordStored.flagToWrite(sitePassword, encrypted);
  rc = insertRow(isnew, L"AgentSite::create");
  // Emptied whether or not the insert succeeded.
  storedPasswordBytes.clear();
  // Only a row that exists makes the site stored.
  if (rc.ok()) isStored = 1;
  return rc;
}

// Drops what belonged to the row before: its long description would otherwise be returned for the
// new site.
void AgentSite::nextRow() {
  longDescription.markNotLoaded();
  makeCollections();
}

KXRC AgentSite::listFirstByIR(DIRId& irId, const wchar_t* method) {
  KXRC rc = kx::plainPrefix(method);
  if (!rc.ok()) return rc;
  return listOpen(L" where" + dirRelated(L"IR_TO_AgentSite", DIRRelByTarget), {DIRParm::id(irId)},
                  {method, KXSTRING(L"Called from ") + method, {L"AgentSite", getName()}});
}

// Runs the same query as listFirstByTar; the two differ in the method name they report.
KXRC AgentSite::listFirstBySrc(DIRId& irId) {
  return listFirstByIR(irId, L"AgentSite::listFirstBySrc");
}

KXRC AgentSite::listFirstByTar(DIRId& irId) {
  return listFirstByIR(irId, L"AgentSite::listFirstByTar");
}

KXRC AgentSite::listNext() {
  // Taken before the step, which may replace the name.
  const KXSTRING before = getName();
  KXRC rc = listStep(L"AgentSite::listNext");
  // At the end of the list the message names the last site held. A 3142 from another method keeps
  // its own tokens, hence the test of rc.method.
  if (rc.code == 3142 && rc.method == L"AgentSite::listNext") {
    rc.tokens[0] = L"AgentSite";
    rc.tokens[1] = before;
  }
  return rc;
}
