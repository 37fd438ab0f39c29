// Users of the warehouse (object type 9, table <prefix>.KXUser). A user made
// the current one (setCurrentUser) gives its user id as updated_by to the
// rows written while it is set.
#pragma once

#include <memory>
#include <string>

#include "metadata/framework/DDDPPWDC.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class KXUser : public DIRObject<KXUser>, public DIRRowWriter {
 public:
  static constexpr const wchar_t* kModule = L"DDDPUSER";
  // Longest user id, in bytes of its multibyte form, as the column counts.
  static constexpr size_t userIdMax = 128;

  KXUser();
  ~KXUser() override;

  KXRC setUserid(const KXSTRING& newUserid);
  KXSTRING getUserid() const { return userid; }
  KXSTRING rowWriterId() const override { return userid; }

  KXRC retrieveByUserID(const KXSTRING& wanted);
  KXRC retrieveId(DIRId& id);
  KXRC create(KXBOOL isnew);
  KXRC update();
  KXRC listFirst();
  KXRC listNext();

  static const DIRColumns<KXUser>& columns();
  static const PasswordColumn passwordColumn;

  // Row hooks: the password is deciphered once the row is copied; a list
  // that moves on gets fresh collections.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();

  KXSTRING userid;
  KXINT lockOutInd = 0;
  KXINT KXdefault = 0;  // only the low 16 bits are stored
  KXBOOL isStored = 0;
  KXINT encrypted = 0;  // form of the stored password
  KXSTRING password;    // in clear, in memory only
  KXSTRING EmailAddress;
  KXSTRING MailServer;
  KXSTRING contact;
  std::unique_ptr<RelationCollectionBase> User_TO_SecGr_Rel;
  std::unique_ptr<RelationCollectionBase> BV_NOTIFY_USERS;

 private:
  void makeCollections();
  // Checks the texts and enciphers the password for a write by `method`.
  KXRC prepareWrite(const KXSTRING& method);

  StoredPassword passwordStored;
  // The enciphered password as the column holds it: of the row being loaded,
  // or of the row being written.
  std::string storedPasswordBytes;
};

// The process-wide current user, whose user id becomes updated_by of every
// row written while it is set; the caller keeps the object, and a user that
// is destroyed stops being the current one. No lock: set it before
// statements run.
KXUser* getCurrentUser();
void setCurrentUser(KXUser* user);
