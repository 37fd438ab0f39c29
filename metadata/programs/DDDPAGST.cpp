#include "metadata/programs/DDDPAGST.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"

DIR_LOADER(AgentSite)

namespace {

const wchar_t* const kSource = L"DDDPAGST";

// A text setter: the value must fit its column in characters and in bytes
// of its multibyte form; a refused value empties the field.
KXRC setLimited(KXSTRING& field, const KXSTRING& value, size_t limit, const wchar_t* method) {
  if (value.size() > limit || kx::utf8Length(value) > limit) {
    field.clear();
    return AgentSite::setRetCode(KXRC(), 3110, 0, method, L"");
  }
  field = value;
  return KXRC();
}

}  // namespace

const PasswordColumn AgentSite::passwordColumn{L"DDDPAGST", L"AgentSite", L"BinarySitePassword",
                                               512};

AgentSite::AgentSite() {
  objType = DIRBase::AgentSiteType;
  longDescription.name = L"AgentSite";
  makeRelationCollections(this, {
      {&BV_TO_AgentSite, {L"BV_TO_AgentSite", 0, BusinessViewType, 0}},
      {&IR_TO_AgentSite, {L"IR_TO_AgentSite", 0, InformationResourceType, 0}},
      {&UDP_TO_AgentSite, {L"UDP_TO_AgentSite", 1, ProgFuncType, 0}}});
}

AgentSite::~AgentSite() = default;

const DIRColumns<AgentSite>& AgentSite::columns() {
  static const DIRColumns<AgentSite> cols =
      DIRColumns<AgentSite>(L"AgentSite")
          .integer(L"siteOS", &AgentSite::siteOS)
          .text(L"siteHostName", hostNameMax, &AgentSite::siteHostName)
          .text(L"siteUserId", userIdMax, &AgentSite::siteUserId)
          // The plain column is always written empty; its value plays no part.
          .textOf(L"sitePassword", 14, [](const AgentSite&) { return KXSTRING(); },
                  [](AgentSite&, const KXSTRING&) {})
          .smallint(L"KXdefault", &AgentSite::KXdefault)
          .binaryOf(
              L"BinarySitePassword", 512, SQL_BINARY,
              [](const AgentSite& o, std::string& bytes) {
                return o.sitePasswordStored.write(passwordColumn, o.sitePassword,
                                                  L"AgentSite::create", bytes);
              },
              [](AgentSite& o, const std::string& bytes) {
                // Deciphered in load, once the flag column is read too.
                o.fetchedPassword = bytes;
                o.passwordFetched = true;
                return KXRC();
              })
          .selectBuffer(513)
          .integer(L"encrypted", &AgentSite::encrypted)
          .text(L"contact", contactMax, &AgentSite::contact)
          .text(L"moduleName", moduleNameMax, &AgentSite::moduleName);
  return cols;
}

const DIRColumns<AgentSite>& AgentSite::defaultColumns() {
  static const DIRColumns<AgentSite> cols = [] {
    DIRColumns<AgentSite> c = columns();
    c.selectOrder({L"siteOS", L"siteHostName", L"siteUserId", L"sitePassword",
                   L"BinarySitePassword", L"KXdefault", L"encrypted", L"contact", L"moduleName"});
    return c;
  }();
  return cols;
}

KXRC AgentSite::setRetCode(KXRC rcval, KXINT errcode, KXINT seccode, KXSTRING mthdname,
                           KXSTRING sysmsg) {
  rcval.code = errcode;
  rcval.nativeCode = seccode;
  rcval.nativeKind = KXRC::KindMetadata;
  rcval.source = kSource;
  rcval.method = mthdname;
  rcval.nativeText = sysmsg;
  return rcval;
}

KXRC AgentSite::setSiteHostName(const KXSTRING& newname) {
  return setLimited(siteHostName, newname, hostNameMax, L"setSiteHostName");
}

KXRC AgentSite::setSiteOS(const ostype& newtype) {
  siteOS = newtype;
  return KXRC();
}

KXRC AgentSite::setSiteUserId(const KXSTRING& newuserid) {
  return setLimited(siteUserId, newuserid, userIdMax, L"setSiteUserId");
}

KXRC AgentSite::setContact(const KXSTRING& newcontact) {
  return setLimited(contact, newcontact, contactMax, L"setContact");
}

KXRC AgentSite::setModuleName(const KXSTRING& newModuleName) {
  return setLimited(moduleName, newModuleName, moduleNameMax, L"setModuleName");
}

KXRC AgentSite::load(const DIRColumns<AgentSite>& cols, const DIRRecord& buffer) {
  passwordFetched = false;
  fetchedPassword.clear();
  KXRC rc = cols.copy(buffer, *this);
  if (rc.ok() && passwordFetched) {
    // A stored empty value is a site without a password, not a NULL column:
    // nothing of a site read before may stay.
    if (fetchedPassword.empty()) {
      sitePassword.clear();
      sitePasswordStored.clear();
    } else {
      rc = sitePasswordStored.read(fetchedPassword, encrypted, sitePassword);
    }
  }
  fetchedPassword.clear();
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC AgentSite::retrieve(const KXSTRING& nameparm) {
  const DIRColumns<AgentSite>& cols = columns();
  DIRSelect sel(cols.tableName(), L"WHERE   name = ?");
  DIRRecord buffer;
  buffer.textParm(sel, 1, nameparm, SQL_VARCHAR, 80, 80);
  cols.bindSelect(*this, sel, buffer);
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXRC rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(L"Called from AgentSite::retrieve");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"AgentSite::retrieve",
                         {L"AgentSite", nameparm});
  }
  return load(cols, buffer);
}

KXRC AgentSite::retrieveDefault() {
  const DIRColumns<AgentSite>& cols = defaultColumns();
  DIRSelect sel(cols.tableName(), L"WHERE   KXdefault = 1");
  DIRRecord buffer;
  cols.bindSelect(*this, sel, buffer);
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXRC rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(L"Called from AgentSite::retrieveDefault");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"AgentSite::retrieveDefault");
  }
  return load(cols, buffer);
}

KXRC AgentSite::retrieveId(DIRId& agsid) {
  const DIRColumns<AgentSite>& cols = columns();
  DIRSelect sel(cols.tableName());
  DIRRecord buffer;
  cols.bindSelect(*this, sel, buffer);
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXRC rc = SQLSelectId(sel, agsid, cursor);
  if (!rc.ok()) return rc;
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"AgentSite::retrieveId",
                         {L"AgentSite", agsid.toString()});
  }
  return load(cols, buffer);
}

KXRC AgentSite::create(KXBOOL isnew) {
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  // A password that is enciphered now writes the flag of its form.
  const KXINT oldFlag = encrypted;
  encrypted = sitePasswordStored.flagToWrite(sitePassword, encrypted);
  KXRC rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) {
    encrypted = oldFlag;
    return rc.addContext(L"Called from AgentSite::create");
  }
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLInsert(isnew, ins, cursor);
  if (isDuplicate(rc))
    return recast(rc, 3105, kSource, L"AgentSite::create", {L"AgentSite", getName()});
  // Only a row that exists makes the site stored.
  if (rc.ok()) isStored = 1;
  return rc;
}
