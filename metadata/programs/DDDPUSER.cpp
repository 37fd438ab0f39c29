#include "metadata/programs/DDDPUSER.h"

#include "metadata/framework/DIRFactory.h"

DIR_LOADER(KXUser)

namespace {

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
          .emptyText(L"password", 20)
          .integer(L"lockOutInd", &KXUser::lockOutInd)
          .smallint(L"KXdefault", &KXUser::KXdefault)
          // Enciphered before the statement is built, deciphered in loadRow
          // once the flag column is read too.
          .bytes(L"BinaryPassword", 512, SQL_BINARY, &KXUser::storedPasswordBytes)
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
  return dirSetText(userid, newUserid, userIdMax,
                    tooLong(L"", L"userid", newUserid));
}

void KXUser::nextRow() {
  longDescription.markNotLoaded();
  makeCollections();
}

KXRC KXUser::loadRow(DIRRecord& buffer) {
  storedPasswordBytes.clear();
  KXRC rc = columns().copy(buffer, *this);
  // A row without a stored password gives an empty one, whatever the object
  // read before.
  password.clear();
  passwordStored.clear();
  if (rc.ok() && !storedPasswordBytes.empty())
    rc = passwordStored.read(storedPasswordBytes, encrypted, password);
  storedPasswordBytes.clear();
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC KXUser::prepareWrite(const KXSTRING& method) {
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
    if (kx::utf8Length(t.value) > t.bytes) {
      KXRC rc = tooLong(method, t.column, t.value, L"KXUser");
      kx::setLengthTokens(rc, t.value, t.bytes);
      return rc.addContext(L"Called from " + method);
    }
  }
  KXRC rc = passwordStored.write(passwordColumn, password, method, storedPasswordBytes,
                                getName());
  if (!rc.ok()) return rc.addContext(L"Called from " + method);
  encrypted = passwordStored.flagToWrite(password, encrypted);
  return rc;
}

KXRC KXUser::retrieveId(DIRId& id) {
  return readId(id, {L"KXUser::retrieveId", L"", {L"KXUser", id.toString()}});
}

KXRC KXUser::listFirst() {
  return listOpen(L"", {}, {L"KXUser::listFirst", L"Called from KXUser::listFirst"});
}

KXRC KXUser::listNext() { return listStep(L"KXUser::listNext"); }

KXRC KXUser::retrieveByUserID(const KXSTRING& wanted) {
  // Looked up by its user id rather than walked: a file of many users would
  // otherwise read every user for each one. The comparison is exact, as the
  // walk's was (both engines compare text case and blanks included). The
  // lookup runs on a scratch user, so that a miss leaves this object as it
  // was; the user found is then read into it.
  KXUser seeker;
  KXRC rc = seeker.readWhere(L" WHERE userid = ?", {DIRParm::text(wanted, SQL_VARCHAR, 128)},
                             {L"KXUser::listFirst", L"Called from KXUser::listFirst"});
  if (rc.ok() && seeker.userid == wanted) {
    DIRId found = seeker.getId();
    rc = retrieveId(found);
    if (!rc.ok()) isStored = 0;
    return rc;
  }
  isStored = 0;
  if (!rc.ok() && !isNotFound(rc)) return rc;
  // A miss ends where the walk would have: at the first row of an empty
  // table, else past the last one. One row, through the key's index.
  rc = seeker.readWhere(L" WHERE zelid = (SELECT MIN(zelid) FROM " +
                            columns().tableName() + L")",
                        {}, {L"KXUser::listFirst", L"Called from KXUser::listFirst"});
  if (!rc.ok()) return rc;
  return error(3142, L"KXUser::listNext");
}

KXRC KXUser::create(KXBOOL isnew) {
  if (!userid.empty()) {
    KXUser other;
    KXRC rc = other.retrieveByUserID(userid);
    if (rc.ok()) return error(3504, L"KXUser::create", {L"KXUser", getName()});
    if (!isNotFound(rc)) return rc;
  }
  KXRC rc = prepareWrite(L"KXUser::create");
  if (!rc.ok()) return rc;
  rc = insertRow(isnew, L"KXUser::create");
  storedPasswordBytes.clear();
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC KXUser::update() {
  if (!isStored) return error(3104, L"KXUSER::update", {L"KXUser", getName()});
  if (!userid.empty()) {
    KXUser other;
    KXRC rc = other.retrieveByUserID(userid);
    if (rc.ok() && other.getId() != getId())
      return error(3105, L"KXUser::update", {L"KXUser", getName()});
    if (!rc.ok() && !isNotFound(rc)) return rc;
  }
  KXRC rc = prepareWrite(L"KXUser::update");
  if (!rc.ok()) return rc;
  rc = updateRow();
  storedPasswordBytes.clear();
  return rc;
}
