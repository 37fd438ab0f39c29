#include "metadata/programs/DDDPUSER.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"

DIR_LOADER(KXUser)

namespace {

const wchar_t* const kSource = L"DDDPUSER";
KXUser* currentUser = nullptr;

}  // namespace

KXUser* getCurrentUser() { return currentUser; }

void setCurrentUser(KXUser* user) {
  currentUser = user;
  setCurrentWriter(user);
}

const PasswordColumn KXUser::passwordColumn{L"DDDPUSER", L"KXUser", L"BinaryPassword", 512};

KXUser::KXUser() {
  objType = DIRBase::KXUserType;
  longDescription.name = L"KXUser";
  makeCollections();
}

KXUser::~KXUser() {
  // A user that ends stops being the current one.
  if (getCurrentUser() == this) setCurrentUser(nullptr);
}

void KXUser::makeCollections() {
  makeRelationCollections(this, {
      {&User_TO_SecGr_Rel, {L"User_TO_SecGr_Rel", 0, SecurityGroupType, 0}},
      {&BV_NOTIFY_USERS, {L"BV_NOTIFY_USERS", 1, BusinessViewType, 0}}});
}

const DIRColumns<KXUser>& KXUser::columns() {
  static const DIRColumns<KXUser> cols =
      DIRColumns<KXUser>(L"KXUser")
          .text(L"userid", userIdMax, &KXUser::userid)
          // The plain column is always written empty; its value plays no part.
          .textOf(L"password", 20, [](const KXUser&) { return KXSTRING(); },
                  [](KXUser&, const KXSTRING&) {})
          .integer(L"lockOutInd", &KXUser::lockOutInd)
          .smallint(L"KXdefault", &KXUser::KXdefault)
          .binaryOf(
              L"BinaryPassword", 512, SQL_BINARY,
              [](const KXUser& o, std::string& bytes) {
                return o.passwordStored.write(passwordColumn, o.password, L"KXUser::write", bytes);
              },
              [](KXUser& o, const std::string& bytes) {
                o.fetchedPassword = bytes;
                o.passwordFetched = true;
                return KXRC();
              })
          .selectBuffer(513)
          .smallint(L"encrypted", &KXUser::encrypted)
          .text(L"EmailAddress", 512, &KXUser::EmailAddress)
          .text(L"MailServer", 255, &KXUser::MailServer)
          .text(L"contact", 64, &KXUser::contact)
          .selectOrder({L"userid", L"password", L"lockOutInd", L"KXdefault", L"encrypted",
                        L"BinaryPassword", L"EmailAddress", L"MailServer", L"contact"});
  return cols;
}

KXRC KXUser::setUserid(const KXSTRING& newUserid) {
  // The limit holds for the multibyte form too: the column counts bytes.
  if (newUserid.size() > userIdMax || kx::utf8Length(newUserid) > userIdMax)
    return kx::makeError(3110, KXRC::KindMetadata, kSource, L"");
  userid = newUserid;
  return KXRC();
}

KXRC KXUser::load(const DIRRecord& buffer) {
  passwordFetched = false;
  fetchedPassword.clear();
  KXRC rc = columns().copy(buffer, *this);
  if (rc.ok()) {
    if (passwordFetched && !fetchedPassword.empty()) {
      rc = passwordStored.read(fetchedPassword, encrypted, password);
    } else {
      // A row without a stored password gives an empty one.
      passwordStored.clear();
      password.clear();
    }
  }
  fetchedPassword.clear();
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC KXUser::write(DIRInsert& ins, DIRRecord& values, const KXSTRING& method) {
  // The columns count bytes: a text whose multibyte form does not fit is
  // refused here rather than cut or failed by the database.
  struct Limited {
    const wchar_t* column;
    const KXSTRING& value;
    size_t bytes;
  } texts[] = {{L"userid", userid, userIdMax},
               {L"EmailAddress", EmailAddress, 512},
               {L"MailServer", MailServer, 255},
               {L"contact", contact, 64}};
  for (const Limited& t : texts) {
    if (kx::utf8Length(t.value) > t.bytes)
      return kx::makeError(3110, KXRC::KindMetadata, kSource, method, {t.column, L"KXUser"})
          .addContext(L"Called from " + method);
  }
  const KXINT oldFlag = encrypted;
  encrypted = passwordStored.flagToWrite(password, encrypted);
  KXRC rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) {
    encrypted = oldFlag;
    if (rc.source == kSource && rc.code == 3110) rc.method = method;
    return rc.addContext(L"Called from " + method);
  }
  return rc;
}

KXRC KXUser::retrieveId(DIRId& id) {
  DIRSelect sel(columns().tableName());
  DIRRecord buffer;
  columns().bindSelect(*this, sel, buffer);
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXRC rc = SQLSelectId(sel, id, cursor);
  if (!rc.ok()) return rc;
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"KXUser::retrieveId",
                         {L"KXUser", id.toString()});
  }
  return load(buffer);
}

KXRC KXUser::listFirst() {
  list.open(columns().tableName(), L"");
  columns().bindSelect(*this, *list.select, *list.buffer);
  KXRC rc = SQLSelect(*list.select, *list.cursor);
  if (!rc.ok()) return rc.addContext(L"Called from KXUser::listFirst");
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"KXUser::listFirst");
  }
  return load(*list.buffer);
}

KXRC KXUser::listNext() {
  if (!list.cursor) return kx::makeError(3116, KXRC::KindMetadata, kSource, L"KXUser::listNext");
  longDescription.markNotLoaded();
  makeCollections();
  KXRC rc;
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"KXUser::listNext");
  }
  return load(*list.buffer);
}

KXRC KXUser::retrieveByUserID(const KXSTRING& wanted) {
  // The walk runs on a scratch user, so that no value of the rows passed on
  // the way stays in this object; the user found is then read into it.
  KXUser walker;
  KXRC rc = walker.listFirst();
  while (rc.ok() && walker.userid != wanted) rc = walker.listNext();
  if (!rc.ok()) {
    isStored = 0;
    return rc;
  }
  DIRId found = walker.getId();
  rc = retrieveId(found);
  if (!rc.ok()) isStored = 0;
  return rc;
}

KXRC KXUser::create(KXBOOL isnew) {
  if (!userid.empty()) {
    KXUser other;
    KXRC rc = other.retrieveByUserID(userid);
    if (rc.ok())
      return kx::makeError(3504, KXRC::KindMetadata, kSource, L"KXUser::create",
                           {L"KXUser", getName()});
    if (!isNotFound(rc)) return rc;
  }
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  KXRC rc = write(ins, values, L"KXUser::create");
  if (!rc.ok()) return rc;
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLInsert(isnew, ins, cursor);
  if (isDuplicate(rc))
    return recast(rc, 3105, kSource, L"KXUser::create", {L"KXUser", getName()});
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC KXUser::update() {
  if (!isStored)
    return kx::makeError(3104, KXRC::KindMetadata, kSource, L"KXUSER::update",
                         {L"KXUser", getName()});
  if (!userid.empty()) {
    KXUser other;
    KXRC rc = other.retrieveByUserID(userid);
    if (rc.ok() && other.getId() != getId())
      return kx::makeError(3105, KXRC::KindMetadata, kSource, L"KXUser::update",
                           {L"KXUser", getName()});
    if (!rc.ok() && !isNotFound(rc)) return rc;
  }
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  KXRC rc = write(ins, values, L"KXUser::update");
  if (!rc.ok()) return rc;
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  return SQLUpdate(ins, cursor);
}
