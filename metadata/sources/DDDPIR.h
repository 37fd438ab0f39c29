// InformationResource: one source or target system of the warehouse (a
// database of a type and subtype, a file system, an SAP system, a Web
// source), one row of <prefix>.inforesource with two long texts and its
// relationship rows. The source password, the Web password and the ODBC
// connect string are stored only enciphered (metadata/framework/DDDPPWDC.h).
#pragma once

#include <memory>
#include <string>

#include "metadata/framework/DDDPPWDC.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/enumTable.h"

class AgentSite;
class DataResource;

class InformationResource : public DIRObject<InformationResource> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPIR";

  InformationResource();
  ~InformationResource() override;

  static const DIRColumns<InformationResource>& columns();

  // Setters. Text limits count the bytes of the UTF-8 form; a refused value
  // (3110) leaves the member and the change marks as they were.
  KXRC setName(const KXSTRING& parm);
  KXRC setDbName(const KXSTRING& parm) { return setDbNameAsStored(parm, false); }
  // The same, counted upper-cased when `upperCased`, as a type that folds
  // names stores it.
  KXRC setDbNameAsStored(const KXSTRING& parm, bool upperCased);
  KXRC setUserId(const KXSTRING& parm);
  KXRC setContact(const KXSTRING& parm);
  // Takes a value that holds the masked password "********" but answers 3488.
  KXRC setODBCConnectString(const KXSTRING& parm);
  KXRC setHighLevelQualifier(const KXSTRING& parm);
  KXRC setHostName(const KXSTRING& parm);
  KXRC setPreAccCmd(const KXSTRING& parm);
  KXRC setPostAccCmd(const KXSTRING& parm);
  KXRC setDBMSServerName(const KXSTRING& parm);
  KXRC setWebURL(const KXSTRING& parm);
  KXRC setWebHostName(const KXSTRING& parm);
  KXRC setWebUserid(const KXSTRING& parm);
  KXRC setWebPort(const KXSTRING& parm);
  // These take any value; they answer like the others, so that the import
  // handles every property's setter the same way.
  KXRC setDbType(const dbaseType& parm) { dbType = parm; return KXRC(); }
  KXRC setSubdbType(const sdbType& parm) { subdbType = parm; return KXRC(); }
  KXRC setisWarehouse(KXBOOL parm) { isWarehouse = parm; return KXRC(); }
  KXRC setUseODBCConnectString(KXBOOL parm) { useODBCConnectStr = parm; return KXRC(); }
  KXRC setCodePage(KXLONG parm) { codePage = parm; return KXRC(); }
  KXRC setDBVersion(const KXSTRING& parm) { dbVersion = parm; return KXRC(); }
  KXRC setDefaultDelimiter(const KXSTRING& parm) { defaultDelimiter = parm; return KXRC(); }
  KXRC setRealDBType(const sdbType& parm) { realDBType = parm; return KXRC(); }

  // Getters: copies of the members.
  KXSTRING getDbName() const { return dbName; }
  dbaseType getDbType() const { return dbType; }
  sdbType getSubdbType() const { return subdbType; }
  KXSTRING getUserId() const { return userId; }
  KXBOOL getisWarehouse() const { return isWarehouse; }
  KXINT getDefaultRetryIntrv() const { return defaultRetryIntrv; }
  KXINT getDefaultRetryCount() const { return defaultRetryCount; }
  KXSTRING getContact() const { return contact; }
  KXSTRING getLocation() const { return location; }
  KXBOOL getUseODBCConnectString() const { return useODBCConnectStr; }
  KXSTRING getODBCConnectString() const { return ODBCConnectString; }
  KXSTRING getLUName() const { return LUName; }
  KXSTRING getPartnerName() const { return PartnerName; }
  KXLONG getCodePage() const { return codePage; }
  KXSTRING getHighLevelQualifier() const { return HighLevelQualifier; }
  KXSTRING getMountString() const { return mountString; }
  KXSTRING getServerName() const { return serverName; }
  KXSTRING getServerAttribute() const { return serverAttribute; }
  KXSTRING getHostName() const { return hostName; }
  KXSTRING getPreAccCmd() const { return preAccCmd; }
  KXSTRING getPostAccCmd() const { return postAccCmd; }
  KXSTRING getLocalCommand() const { return localCommand; }
  KXINT getEncrypted() const { return encrypted; }
  KXSTRING getDBVersion() const { return dbVersion; }
  KXSTRING getDBMSServerName() const { return dbmsServerName; }
  // The delimiter to hand on: a flat-file source (type 70) whose delimiter
  // is empty or begins with a blank gets a backquote; any other source its
  // stored delimiter.
  KXSTRING getDefaultDelimiter() const;
  KXINT getTransRegistered() const { return transRegistered; }
  KXINT getTransFenced() const { return transFenced; }
  KXSTRING getWebURL() const { return webURL; }
  KXSTRING getWebHostName() const { return webHostName; }
  KXSTRING getWebUserid() const { return webUserid; }
  KXSTRING getWebPort() const { return webPort; }
  KXSTRING getWebSiteid() const { return webSiteid; }
  sdbType getRealDBType() const { return realDBType; }
  KXBOOL isStored() const { return storedFlag; }

  // The connect string: the stored one when the source uses it (exactly as
  // stored), else one made from the subtype, database name, user id and
  // password, the password masked when `hidePW` is set; empty for subtypes
  // without one.
  KXSTRING getConnectString(const KXBOOL hidePW) const;
  // The SAP logon text, read on first use (a failed read: empty, rc set).
  KXSTRING getSAPLogonParam(KXRC& rc);
  // The collections themselves (tables, source and target security
  // groups); null and 3104 for a source that was neither stored nor read.
  RelationCollectionBase* getDataResourceList(KXRC& rc);
  RelationCollectionBase* getSecurityGroupSourceList(KXRC& rc);
  RelationCollectionBase* getSecurityGroupTargetList(KXRC& rc);

  // The longest table name of a target of subtype `IRSubType`; 0 with 3491
  // in `rc` for a subtype without a limit. Configuration lookups that fail
  // leave their message in `rc` and the small limits apply.
  static KXINT getTrgDRNameLenMax(const sdbType& IRSubType, KXRC& rc);

  // Reading (3142 when there is no such row).
  KXRC retrieve(const KXSTRING& name);
  KXRC retrieveId(DIRId& ID);
  // Loads the resource that holds the table `tableId`, its relation row and
  // its row in one statement (3142 when none comes back).
  KXRC retrieveOfTable(const DIRId& tableId);

  // Row hooks. loadRow copies a fetched row into the object and deciphers
  // the enciphered columns (it fails only when the password key cannot be
  // read); the row is then the stored one, without change marks. nextRow
  // forgets the long texts and links of the row before.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();

  // Writing.
  KXRC create(const KXBOOL isNew);
  KXRC update();
  KXRC updateAttr();
  KXRC updateDR();

  // Checks and lists.
  static KXBOOL isCaseSensitive(const dbaseType idbaseType);
  // Upper-cases the name in server unless the type keeps case; 3110 (name
  // kept) when that form is over the 40 bytes of its column.
  KXRC verify_dbName();
  KXRC verify_attributes();
  KXRC listFirstBySystemDB(KXSTRING& systemDB, const sdbType& IR_type);
  KXRC listNext();

  // Links and the check before a commit.
  KXRC createDataResource(DataResource* new_DR);
  KXRC addAgentSite(AgentSite* agentSite);
  KXRC validateRelationships();

  // The logon parameters of an SAP source (ZELSTRINGS, key "SAPLogonParm");
  // set through DIRString::setValue, stored by create and update.
  DIRString SAPLogonParm;

 private:
  friend struct InformationResourceTestAccess;

  void makeCollections();
  void defaultSubtype();
  // Recomputes the atomic flag of the Test and Production steps that read
  // or write the resource (after a new host name).
  KXRC refreshSteps();
  // Checks and completes the record before its row is written by `method`.
  KXRC prepareRow(const wchar_t* method);
  // Runs one rename statement: the new name, then `keyParm` (an id or the
  // old name); the rows also get a new update time.
  KXRC runRename(const KXSTRING& sql, std::string keyParm);
  // Takes `value` within `limit` bytes, else 3110 with `method` and
  // `column`; a value taken that differs sets `*mark`.
  KXRC setLimited(KXSTRING& member, const KXSTRING& value, size_t limit, const wchar_t* method,
                  const wchar_t* column, KXBOOL* mark = nullptr);

  // Stored members (class columns).
  KXSTRING dbName;
  dbaseType dbType = 0;
  sdbType subdbType = 0;
  KXSTRING userId;
  KXSTRING password;  // the source password, plain in memory only
  KXBOOL isWarehouse = 0;
  KXINT defaultRetryIntrv = 0;
  KXINT defaultRetryCount = 0;
  KXSTRING contact;
  KXSTRING location;
  KXBOOL useODBCConnectStr = 0;
  KXSTRING ODBCConnectString;
  KXSTRING LUName;
  KXSTRING PartnerName;
  KXLONG codePage = 437;
  KXSTRING HighLevelQualifier;
  KXSTRING mountString;
  KXSTRING serverName;
  KXSTRING serverAttribute;
  KXSTRING hostName;
  KXSTRING preAccCmd;
  KXSTRING postAccCmd;
  KXSTRING localCommand;
  KXINT encrypted = 0;  // form of the stored source password (DDDPPWDC)
  KXSTRING dbVersion;
  KXSTRING dbmsServerName;
  KXSTRING defaultDelimiter;
  KXINT transRegistered = 0;
  KXINT transFenced = 0;
  KXSTRING webURL;
  KXSTRING webHostName;
  KXSTRING webUserid;
  KXSTRING webPassword;
  KXSTRING webPort;
  KXSTRING webSiteid;
  sdbType realDBType = 0;

  // The enciphered values as last read (an older form goes back unchanged).
  StoredPassword passwordStored;
  StoredPassword webPasswordStored;
  StoredPassword connectStringStored;

  // Bookkeeping.
  KXBOOL storedFlag = 0;
  KXBOOL renameFlag = 0;
  KXBOOL hostNameChanged = 0;
  KXBOOL dbNameChanged = 0;
  KXSTRING storedName;
  // The operation whose row is being written (the method of a refusal of
  // an enciphered value).
  const wchar_t* writingMethod = L"InformationResource::create";

  // Relation collections, in this order.
  std::unique_ptr<RelationCollectionBase> collDR;             // IR_TO_DR_Rel
  std::unique_ptr<RelationCollectionBase> collSecGrSource;    // IR_TO_SecGR_Rel
  std::unique_ptr<RelationCollectionBase> collSecGrTarget;    // IR_TO_SecGrTar_Rel
  std::unique_ptr<RelationCollectionBase> collAgentSite;      // IR_TO_AgentSite
  std::unique_ptr<RelationCollectionBase> collUDP;            // UDP_TO_IR
  std::unique_ptr<RelationCollectionBase> collBVSource;       // BV_TO_SourceIR
  std::unique_ptr<RelationCollectionBase> collBVTarget;       // BV_TO_TargetIR
};
