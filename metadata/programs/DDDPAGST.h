// Agent sites: the hosts on which the warehouse agent runs steps and
// programs (object type 12, table <prefix>.AgentSite).
#pragma once

#include <memory>
#include <string>

#include "metadata/framework/DDDPPWDC.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/enumTable.h"

class AgentSite : public DIRObject<AgentSite> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPAGST";

  // Operating systems of a site (ostype, enumeration 6); the class stores
  // any number it is given.
  static constexpr ostype NoOS = 0;
  static constexpr ostype WindowsNT = 1;
  static constexpr ostype Darro = 2;
  static constexpr ostype Pellis = 3;
  static constexpr ostype Quenby = 4;
  static constexpr ostype Solaris = 5;
  static constexpr ostype OSQ7K = 6;
  static constexpr ostype Yarl = 7;

  // Longest values of the text columns, in bytes of the multibyte form, as
  // the columns count them.
  static constexpr size_t hostNameMax = 200;
  static constexpr size_t userIdMax = 128;
  static constexpr size_t contactMax = 64;
  static constexpr size_t moduleNameMax = 254;

  AgentSite();
  ~AgentSite() override;

  KXRC setSiteHostName(const KXSTRING& newname);
  void setSiteOS(const ostype& newtype) { siteOS = newtype; }
  KXRC setSiteUserId(const KXSTRING& newuserid);
  KXRC setContact(const KXSTRING& newcontact);
  KXRC setModuleName(const KXSTRING& newModuleName);

  KXRC retrieve(const KXSTRING& nameparm);
  KXRC retrieveDefault();
  KXRC retrieveId(DIRId& agsid);
  KXRC create(KXBOOL isnew);

  // The agent sites of a source, and of a target (the same relation).
  KXRC listFirstBySrc(DIRId& irId);
  KXRC listFirstByTar(DIRId& irId);
  KXRC listNext();

  // A copy of `rcval` as this class's error record: number, native code,
  // kind 2, source DDDPAGST, method and native text.
  static KXRC setRetCode(KXRC rcval, KXINT errcode, KXINT seccode, KXSTRING mthdname,
                         KXSTRING sysmsg);

  // The class columns in insert order (also the select order of retrieve,
  // retrieveId and lists) and in the select order of retrieveDefault.
  static const DIRColumns<AgentSite>& columns();
  static const DIRColumns<AgentSite>& defaultColumns();

  // Row hooks: the columns of the read under way; the password is
  // deciphered once the whole row, flag included, is copied.
  void bindRow(DIRSelect& sel, DIRRecord& buffer) { rowColumns->bindSelect(*this, sel, buffer); }
  KXRC loadRow(DIRRecord& buffer);
  // A list that moves on gets fresh collections.
  void nextRow();

  // The enciphered column of the site password.
  static const PasswordColumn passwordColumn;

  KXBOOL isStored = 0;
  KXSTRING siteHostName;
  ostype siteOS = NoOS;
  KXSTRING siteUserId;
  KXINT KXdefault = 0;  // only the low 16 bits are stored
  KXINT encrypted = 0;  // form of the stored password
  KXSTRING contact;
  KXSTRING moduleName = L"ZEL2AGNT";
  KXSTRING sitePassword;  // in clear, in memory only

  std::unique_ptr<RelationCollectionBase> BV_TO_AgentSite;
  std::unique_ptr<RelationCollectionBase> IR_TO_AgentSite;
  std::unique_ptr<RelationCollectionBase> UDP_TO_AgentSite;

 private:
  void makeCollections();
  KXRC listFirstByIR(DIRId& irId, const wchar_t* method);

  const DIRColumns<AgentSite>* rowColumns = &columns();
  StoredPassword sitePasswordStored;
  // The enciphered password as the column holds it: of the row being loaded
  // (deciphered once the flag column was read too), or of the row being
  // written (enciphered just before the statement is built).
  std::string storedPasswordBytes;
};
