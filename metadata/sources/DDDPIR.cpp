#include "metadata/sources/DDDPIR.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPBUSV.h"

namespace {

const wchar_t* const kClass = L"InformationResource";

// The three enciphered columns; each holds at most 255 characters.
const PasswordColumn kPasswordCol{InformationResource::kModule, kClass, L"BinaryPassword", 512};
const PasswordColumn kWebPasswordCol{InformationResource::kModule, kClass, L"webPassword", 512};
const PasswordColumn kConnectStringCol{InformationResource::kModule, kClass, L"ODBCConnectStrBin",
                                       512};

}  // namespace

// ---------------------------------------------------------------------------
// Record

InformationResource::InformationResource() {
  objType = DIRBase::InformationResourceType;
  longDescription.name = L"IRLDesc";
  makeCollections();
  SAPLogonParm.name = L"SAPLogonParm";
  SAPLogonParm.owner = this;
}

InformationResource::~InformationResource() {
  // Collections in the order made; the open list goes with the base.
  collDR.reset();
  collSecGrSource.reset();
  collSecGrTarget.reset();
  collAgentSite.reset();
  collUDP.reset();
  collBVSource.reset();
  collBVTarget.reset();
}

void InformationResource::makeCollections() {
  makeRelationCollections(this, {
      {&collDR, {L"IR_TO_DR_Rel", 0, DataResourceType, 0}},
      {&collSecGrSource, {L"IR_TO_SecGR_Rel", 0, SecurityGroupType, 0}},
      {&collSecGrTarget, {L"IR_TO_SecGrTar_Rel", 0, SecurityGroupType, 0}},
      {&collAgentSite, {L"IR_TO_AgentSite", 1, AgentSiteType, 0}},
      {&collUDP, {L"UDP_TO_IR", 1, ProgFuncType, 0}},
      {&collBVSource, {L"BV_TO_SourceIR", 1, BusinessViewType, 0}},
      {&collBVTarget, {L"BV_TO_TargetIR", 1, BusinessViewType, 0}}});
}

const DIRColumns<InformationResource>& InformationResource::columns() {
  using IR = InformationResource;
  // A type is stored as its text. No text (a NULL column, or the empty text
  // written for the code 0) is no type; an unknown text reads as -1.
  auto code = [](kxenum kind, const KXSTRING& t) -> KXLONG {
    return t.empty() ? 0 : enumTable::enumFromString(kind, t, 0);
  };
  auto typeText = [](const IR& o) { return enumTable::enumToString(KXENUM_DBTYPE, o.dbType, 0); };
  auto setTypeText = [code](IR& o, const KXSTRING& t) { o.dbType = code(KXENUM_DBTYPE, t); };
  auto subtypeText = [](const IR& o) {
    return enumTable::enumToString(KXENUM_SDBTYPE, o.subdbType, 0);
  };
  auto setSubtypeText = [code](IR& o, const KXSTRING& t) {
    o.subdbType = code(KXENUM_SDBTYPE, t);
  };
  auto realTypeText = [](const IR& o) {
    return enumTable::enumToString(KXENUM_SDBTYPE, o.realDBType, 0);
  };
  auto setRealTypeText = [code](IR& o, const KXSTRING& t) {
    o.realDBType = code(KXENUM_SDBTYPE, t);
  };
  // The plain password column is written empty and its value not read.
  auto emptyText = [](const IR&) { return KXSTRING(); };
  auto ignoreText = [](IR&, const KXSTRING&) {};
  // The plain connect string is written empty; a row read keeps its text
  // unless ODBCConnectStrBin (read later) holds an enciphered one.
  auto setPlainConnect = [](IR& o, const KXSTRING& t) { o.ODBCConnectString = t; };

  auto passwordOut = [](const IR& o, std::string& b) {
    return o.passwordStored.write(kPasswordCol, o.password, o.writingMethod, b, o.getName());
  };
  auto passwordIn = [](IR& o, const std::string& b) {
    // `encrypted` is selected before BinaryPassword and names its form.
    return o.passwordStored.read(b, o.encrypted, o.password);
  };
  auto webPasswordOut = [](const IR& o, std::string& b) {
    return o.webPasswordStored.write(kWebPasswordCol, o.webPassword, o.writingMethod, b,
                                       o.getName());
  };
  auto webPasswordIn = [](IR& o, const std::string& b) {
    return o.webPasswordStored.read(b, PasswordForm::current, o.webPassword);
  };
  auto connectOut = [](const IR& o, std::string& b) {
    return o.connectStringStored.write(kConnectStringCol, o.ODBCConnectString,
                                         o.writingMethod, b, o.getName());
  };
  auto connectIn = [](IR& o, const std::string& b) {
    return o.connectStringStored.read(b, PasswordForm::current, o.ODBCConnectString);
  };

  static const DIRColumns<IR> cols =
      DIRColumns<IR>(L"inforesource")
          .text(L"dbName", 40, &IR::dbName)
          .textOf(L"dbType", 40, typeText, setTypeText)
          .textOf(L"subdbType", 40, subtypeText, setSubtypeText)
          .text(L"userid", 128, &IR::userId).selectAs(L"userId")
          .textOf(L"password", 14, emptyText, ignoreText)
          .integer(L"isWarehouse", &IR::isWarehouse)
          .integer(L"defaultRetryIntrv", &IR::defaultRetryIntrv)
          .integer(L"defaultRetryCount", &IR::defaultRetryCount)
          .text(L"contact", 64, &IR::contact)
          .text(L"location", 64, &IR::location)
          .integer(L"useODBCConnectStr", &IR::useODBCConnectStr)
          .textOf(L"ODBCConnectString", 254, emptyText, setPlainConnect)
          .text(L"LUName", 8, &IR::LUName)
          .text(L"PartnerName", 8, &IR::PartnerName)
          .integer(L"codePage", &IR::codePage).nullSets(437)
          .text(L"HighLevelQualifier", 64, &IR::HighLevelQualifier)
          .text(L"mountString", 254, &IR::mountString)
          .text(L"serverName", 64, &IR::serverName)
          .text(L"serverAttribute", 64, &IR::serverAttribute)
          .text(L"hostName", 64, &IR::hostName)
          .text(L"preAccCmd", 64, &IR::preAccCmd)
          .text(L"postAccCmd", 64, &IR::postAccCmd)
          .text(L"localCommand", 64, &IR::localCommand)
          .binaryOf(L"BinaryPassword", 512, SQL_BINARY, passwordOut, passwordIn)
          .selectBuffer(513)
          .integer(L"encrypted", &IR::encrypted)
          .text(L"dbVersion", 128, &IR::dbVersion)
          .text(L"dbmsServerName", 128, &IR::dbmsServerName)
          .text(L"DELIMITER", 1, &IR::defaultDelimiter)
          .integer(L"transRegistered", &IR::transRegistered)
          .integer(L"transFenced", &IR::transFenced)
          .text(L"webURL", 128, &IR::webURL)
          .text(L"webHostName", 128, &IR::webHostName)
          .text(L"webUserid", 128, &IR::webUserid)
          .binaryOf(L"webPassword", 512, SQL_BINARY, webPasswordOut, webPasswordIn)
          .selectBuffer(513)
          .text(L"webPort", 5, &IR::webPort)
          .text(L"webSiteid", 128, &IR::webSiteid)
          .textOf(L"realDBType", 40, realTypeText, setRealTypeText)
          .binaryOf(L"ODBCConnectStrBin", 512, SQL_BINARY, connectOut, connectIn)
          .selectBuffer(513)
          // The select reads encrypted before BinaryPassword.
          .selectOrder({L"dbName",
                        L"dbType",
                        L"subdbType",
                        L"userid",
                        L"password",
                        L"isWarehouse",
                        L"defaultRetryIntrv",
                        L"defaultRetryCount",
                        L"contact",
                        L"location",
                        L"useODBCConnectStr",
                        L"ODBCConnectString",
                        L"LUName",
                        L"PartnerName",
                        L"codePage",
                        L"HighLevelQualifier",
                        L"mountString",
                        L"serverName",
                        L"serverAttribute",
                        L"hostName",
                        L"preAccCmd",
                        L"postAccCmd",
                        L"localCommand",
                        L"encrypted",
                        L"BinaryPassword",
                        L"dbVersion",
                        L"dbmsServerName",
                        L"DELIMITER",
                        L"transRegistered",
                        L"transFenced",
                        L"webURL",
                        L"webHostName",
                        L"webUserid",
                        L"webPassword",
                        L"webPort",
                        L"webSiteid",
                        L"realDBType",
                        L"ODBCConnectStrBin"});
  return cols;
}

// ---------------------------------------------------------------------------
// Setters

KXRC InformationResource::setLimited(KXSTRING& member, const KXSTRING& value, size_t limit,
                                     const wchar_t* method, const wchar_t* column, KXBOOL* mark) {
  const bool differs = value != member;
  KXRC rc = dirSetText(member, value, limit, tooLong(method, column, value, kClass));
  if (rc.ok() && differs && mark != nullptr) *mark = 1;
  return rc;
}

KXRC InformationResource::setName(const KXSTRING& parm) {
  if (kx::utf8Length(parm) > 80) {
    KXRC rc = tooLong(L"", L"name", parm);
    kx::setLengthTokens(rc, parm, 80);
    return rc;
  }
  if (parm != getName()) renameFlag = 1;
  return DIRBase::setName(parm);
}

KXRC InformationResource::setDbNameAsStored(const KXSTRING& parm, bool upperCased) {
  const wchar_t* const method = L"InformationResource::setDbName";
  KXRC rc = dirNameFits(parm, upperCased, 40, tooLong(method, L"dbName", parm, kClass));
  if (!rc.ok()) return rc;
  return setLimited(dbName, parm, 40, method, L"dbName", &dbNameChanged);
}

KXRC InformationResource::setUserId(const KXSTRING& parm) {
  return setLimited(userId, parm, 128, L"InformationResource::setUserId", L"userId");
}

KXRC InformationResource::setContact(const KXSTRING& parm) {
  return setLimited(contact, parm, 64, L"InformationResource::setContact", L"contact");
}

KXRC InformationResource::setODBCConnectString(const KXSTRING& parm) {
  const wchar_t* method = L"InformationResource::setODBCConnectString";
  KXRC rc = setLimited(ODBCConnectString, parm, 254, method, L"ODBCConnectString");
  if (!rc.ok()) return rc;
  // The value is kept; the caller learns that it holds a masked password.
  if (parm.find(L"********") != KXSTRING::npos) return error(3488, method);
  return rc;
}

KXRC InformationResource::setHighLevelQualifier(const KXSTRING& parm) {
  return setLimited(HighLevelQualifier, parm, 64, L"InformationResource::setHighLevelQualifier",
                    L"HighLevelQualifier");
}

KXRC InformationResource::setHostName(const KXSTRING& parm) {
  return setLimited(hostName, parm, 64, L"InformationResource::setHostName", L"hostName",
                    &hostNameChanged);
}

KXRC InformationResource::setPreAccCmd(const KXSTRING& parm) {
  return setLimited(preAccCmd, parm, 64, L"InformationResource::setPreAccCmd", L"preAccCmd");
}

KXRC InformationResource::setPostAccCmd(const KXSTRING& parm) {
  return setLimited(postAccCmd, parm, 64, L"InformationResource::setPostAccCmd", L"postAccCmd");
}

KXRC InformationResource::setDBMSServerName(const KXSTRING& parm) {
  if (kx::utf8Length(parm) > 128) {
    KXRC rc = tooLong(L"", L"dbmsServerName", parm);
    kx::setLengthTokens(rc, parm, 128);
    return rc;
  }
  dbmsServerName = parm;
  return KXRC();
}

KXRC InformationResource::setWebURL(const KXSTRING& parm) {
  return setLimited(webURL, parm, 128, L"InformationResource::setWebURL", L"webURL");
}

KXRC InformationResource::setWebHostName(const KXSTRING& parm) {
  return setLimited(webHostName, parm, 128, L"InformationResource::setWebHostName",
                    L"webHostName");
}

KXRC InformationResource::setWebUserid(const KXSTRING& parm) {
  return setLimited(webUserid, parm, 128, L"InformationResource::setWebUserid", L"webUserid");
}

KXRC InformationResource::setWebPort(const KXSTRING& parm) {
  return setLimited(webPort, parm, 5, L"InformationResource::setWebPort", L"webPort");
}

// ---------------------------------------------------------------------------
// Table-name limit of a target

KXINT InformationResource::getTrgDRNameLenMax(const sdbType& IRSubType, KXRC& rc) {
  static const sdbType firstGroup[] = {1, 4, 5, 6, 8, 100, 9, 11, 14, 101, 3, 16, 15, 12, 19, 18, 0};
  bool inFirst = false;
  for (sdbType t : firstGroup) {
    if (t == IRSubType) {
      inFirst = true;
      break;
    }
  }
  if (inFirst) {
    const KXSTRING type = KXConfiguration::getValueString(KXConfiguration::CompDDD, L"DBTYPE", rc);
    const KXSTRING version =
        KXConfiguration::getValueString(KXConfiguration::CompDDD, L"DBVERSION", rc);
    static const wchar_t* const workstationTypes[] = {
        L"RYX/NT",  L"RYX/Morvin", L"RYX/Morvin Tresk", L"RYX/HPUX",
        L"RYX/SUN", L"RYX/SNI",    L"RYX/SCO",          L"RYX/SGI"};
    bool workstation = false;
    for (const wchar_t* t : workstationTypes) {
      if (type == t) {
        workstation = true;
        break;
      }
    }
    const bool recent =
        workstation && std::atol(kx::toUtf8(version).c_str()) >= std::atol("06.01.0000");
    if (recent) return 255;
    if (IRSubType == 4 || IRSubType == 5) return 128;
    if (IRSubType == 0) return 0;
    return 18;
  }
  switch (IRSubType) {
    case 20: return 30;
    case 30: return 18;
    case 31: return 30;
    case 40: return 30;
    case 50: return 18;
    case 60: return 128;
    default: break;
  }
  rc = error(3491, L"InformationResource::getTrgDRNameLenMax");
  return 0;
}

// ---------------------------------------------------------------------------
// Retrieval

KXRC InformationResource::loadRow(DIRRecord& buffer) {
  // A row without a password gives none: an object that read another row
  // before must not keep that row's passwords.
  password.clear();
  webPassword.clear();
  passwordStored.clear();
  webPasswordStored.clear();
  KXRC rc = columns().copy(buffer, *this);
  storedFlag = rc.ok() ? 1 : 0;
  SAPLogonParm.markNotLoaded();
  // The row as read is what a later update renames.
  renameFlag = hostNameChanged = dbNameChanged = 0;
  storedName = getName();
  return rc;
}

void InformationResource::nextRow() {
  longDescription.markNotLoaded();
  SAPLogonParm.markNotLoaded();
  makeCollections();
}

KXRC InformationResource::retrieve(const KXSTRING& name) {
  storedFlag = 0;
  return readWhere(L"WHERE   name = ? ORDER BY name", {DIRParm::text(name, SQL_VARCHAR, 81)},
                   {L"InformationResource::retrieve", L"InformationResource::retrieve",
                    {kClass, name}});
}

KXRC InformationResource::retrieveId(DIRId& ID) {
  storedFlag = 0;
  return readId(ID, {L"InformationResource::retrieveId", L"InformationResource::retrieveId",
                     {kClass, ID.toString()}});
}

KXRC InformationResource::retrieveOfTable(const DIRId& tableId) {
  const wchar_t* const method = L"InformationResource::retrieveOfTable";
  storedFlag = 0;
  return readWhere(L"WHERE zelid in (select source_zelid from " + dirTableName(L"relationship") +
                       L" where relation_name = 'IR_TO_DR_Rel' and target_zelid = ?)",
                   {DIRParm::id(tableId)}, {method, method, {kClass, tableId.toString()}});
}

// ---------------------------------------------------------------------------
// Create and update

void InformationResource::defaultSubtype() {
  if (subdbType != 0) return;
  switch (dbType) {
    case 1: subdbType = 18; break;
    case 20: case 30: case 40: case 50: case 60: case 70: case 80: case 90:
      subdbType = dbType;
      break;
    case 100: subdbType = 110; break;
    case 110: subdbType = 120; break;
    default: break;
  }
}

KXRC InformationResource::prepareRow(const wchar_t* method) {
  defaultSubtype();
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(method);
  rc = verify_dbName();
  if (!rc.ok()) return rc.addContext(method);
  // A value that its column cannot hold is refused before anything is
  // written.
  const std::pair<const PasswordColumn*, const KXSTRING*> enciphered[] = {
      {&kPasswordCol, &password},
      {&kWebPasswordCol, &webPassword},
      {&kConnectStringCol, &ODBCConnectString}};
  for (const auto& [col, value] : enciphered) {
    rc = checkPasswordLength(*col, *value, method, getName());
    if (!rc.ok()) return rc.addContext(method);
  }
  // The flag names the form of the source password that goes with the row.
  encrypted = passwordStored.flagToWrite(password, encrypted);
  writingMethod = method;
  return rc;
}

KXRC InformationResource::create(const KXBOOL isNew) {
  const wchar_t* method = L"InformationResource::create";
  storedFlag = 0;
  KXRC rc = prepareRow(method);
  if (!rc.ok()) return rc;
  rc = insertRow(isNew, method);
  if (!rc.ok()) return rc;
  rc = SAPLogonParm.store();
  if (!rc.ok()) return rc.addContext(L"InformationResource::create - SAPLogonParam");
  storedFlag = 1;
  renameFlag = hostNameChanged = dbNameChanged = 0;

  // A warehouse target adopts the settings of another warehouse target of
  // the same database system.
  if (!dbName.empty() && isWarehouse) {
    KXSTRING systemKey = hostName + L"." + dbName;
    InformationResource sibling;
    KXRC walk = sibling.listFirstBySystemDB(systemKey, subdbType);
    while (walk.ok()) {
      if (sibling.getName() != getName() && sibling.transRegistered != 0) {
        transRegistered = 1;
        if (sibling.transFenced != 0) transFenced = 1;
        rc = update();
        if (!rc.ok()) return rc;
        walk = sibling.listNext();
        break;
      }
      walk = sibling.listNext();
    }
    if (!walk.ok() && walk.code != 3142) return walk;
  }
  storedName = getName();
  return rc;
}

KXRC InformationResource::update() {
  const wchar_t* method = L"InformationResource::update";
  if (!storedFlag) return error(3104, method, {kClass, getName()});
  KXRC rc = prepareRow(method);
  if (!rc.ok()) return rc;
  // A new host or database voids the registration settings.
  if (hostNameChanged || dbNameChanged) {
    transRegistered = 0;
    transFenced = 0;
    dbNameChanged = 0;
  }
  rc = updateRow();
  if (isDuplicate(rc)) return recast(rc, 3105, kModule, method, {kClass, getName()});
  if (!rc.ok()) return rc;
  rc = SAPLogonParm.store();
  if (!rc.ok()) return rc.addContext(L"InformationResource::update - SAPLogonParam");

  if (renameFlag) {
    // Every row that names the database, also of tables that another
    // connection added since this object counted its tables.
    rc = updateAttr();
    if (rc.ok()) rc = updateDR();
    if (!rc.ok()) return rc.addContext(method);
    renameFlag = 0;
    storedName = getName();
  }

  if (hostNameChanged) {
    rc = refreshSteps();
    hostNameChanged = 0;
  }
  return rc;
}

namespace {

// The rename statements change rows that objects of other classes may have
// read. Each row gets an update time other than the one it had (the next
// second where it had this one), so such an object's next update answers
// 3119 instead of writing the old name back. Parameters: the time now, the
// next second, the time now. COALESCE gives a bound time the column's type
// (PostgreSQL takes a bare marker in a CASE result for a text).
const wchar_t* const kNewUpdateTime =
    L", update_ts = CASE WHEN update_ts = ? THEN COALESCE(?, update_ts)"
    L" ELSE COALESCE(?, update_ts) END";

std::string idText(const DIRId& id) { return std::string(id.value(), 10); }

}  // namespace

KXRC InformationResource::runRename(const KXSTRING& sql, std::string keyParm) {
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  std::string newName = kx::toUtf8(getName());
  Timestamp now;
  now.setNow();
  Timestamp next = now;
  next.seconds += 1;
  SQL_TIMESTAMP_STRUCT nowTs, nextTs;
  now.toTimestampStruct(nowTs);
  next.toTimestampStruct(nextTs);
  auto bindTime = [&cursor](SQLUSMALLINT ipar, SQL_TIMESTAMP_STRUCT& ts) {
    return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, &ts,
                                0, nullptr);
  };
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = dirBindText(cursor, 1, newName);
  if (rc.ok()) rc = bindTime(2, nowTs);
  if (rc.ok()) rc = bindTime(3, nextTs);
  if (rc.ok()) rc = bindTime(4, nowTs);
  if (rc.ok()) rc = dirBindText(cursor, 5, keyParm);
  // No row to rename is no failure.
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  return rc;
}

KXRC InformationResource::updateAttr() {
  // Two relations deep: the columns of the resource's tables.
  const KXSTRING rel = dirTableName(L"relationship");
  return runRename(L"UPDATE " + dirTableName(L"attribute") + L" SET IRname = ?" + kNewUpdateTime +
                       L" WHERE zelid in (select target_zelid from " + rel +
                       L" where relation_name = 'DR_TO_Attr_Rel' and source_zelid in(select "
                       L"target_zelid from " +
                       rel + L" where relation_name = 'IR_TO_DR_Rel' and source_zelid=?))",
                   idText(getId()));
}

KXRC InformationResource::updateDR() {
  collDR->unload();
  KXRC rc = runRename(L"UPDATE " + dirTableName(L"dataresource") + L" SET IRname = ?" +
                          kNewUpdateTime + L" WHERE" + dirRelated(L"IR_TO_DR_Rel", DIRRelBySource),
                      idText(getId()));
  if (!rc.ok()) return rc;
  return runRename(
      L"UPDATE " + dirTableName(L"key") + L" SET IRname = ?" + kNewUpdateTime + L" WHERE irname = ?",
      kx::toUtf8(storedName));
}

// ---------------------------------------------------------------------------
// Checks

KXBOOL InformationResource::isCaseSensitive(const dbaseType idbaseType) {
  switch (idbaseType) {
    case 1: case 30: case 40: case 50: case 60: case 70: case 100: case 110:
      return 1;
    default:
      return 0;
  }
}

KXRC InformationResource::verify_dbName() {
  if (dbType == 60 && subdbType == 60) return KXRC();
  if (isCaseSensitive(dbType)) return KXRC();
  // A name stored under a type that kept case may not fit once folded.
  KXRC rc = dirNameFits(dbName, true, 40,
                        tooLong(L"InformationResource::setDbName", L"dbName", dbName, kClass));
  if (rc.ok()) dbName = kx::upperCased(dbName);
  return rc;
}

KXRC InformationResource::verify_attributes() {
  const wchar_t* method = L"InformationResource::verify_attributes";
  if (dbType == 60 && subdbType == 60) return KXRC();
  if (getName().empty()) return error(3477, method);
  if (dbType == 70 && subdbType == 70) return KXRC();
  if (dbType == 0) return error(3479, method, {getName()});
  if (subdbType == 0) return error(3480, method, {getName()});
  bool fits = true;
  switch (dbType) {
    case 1:
      fits = (subdbType >= 1 && subdbType <= 9) || subdbType == 11 || subdbType == 12 ||
             (subdbType >= 14 && subdbType <= 19) || subdbType == 100 || subdbType == 101;
      break;
    case 20: case 40: case 50: case 60: case 80: case 90:
      fits = subdbType == dbType;
      break;
    case 30: fits = subdbType == 30 || subdbType == 31; break;
    case 70: fits = subdbType == 70 || subdbType == 71 || subdbType == 72; break;
    case 100: fits = subdbType == 110; break;
    case 110: fits = subdbType == 120; break;
    default: break;  // any other type takes every subtype
  }
  if (!fits)
    return error(3311, method,
                 {getName(), kx::toWString(static_cast<long long>(subdbType)),
                  kx::toWString(static_cast<long long>(dbType))});
  return KXRC();
}

// ---------------------------------------------------------------------------
// Lists

KXRC InformationResource::listFirstBySystemDB(KXSTRING& systemDB, const sdbType& IR_type) {
  const wchar_t* method = L"InformationResource::listFirstBySystemDB";
  storedFlag = 0;
  return listOpen(L" where (hostname||'.'||dbname) = ? and iswarehouse = 1 and subdbtype = '" +
                      enumTable::enumToString(KXENUM_SDBTYPE, IR_type, 0) + L"'",
                  {DIRParm::text(systemDB, SQL_VARCHAR, 109)},
                  {method, method, {kClass, getName()}});
}

KXRC InformationResource::listNext() {
  storedFlag = 0;
  return listStep(L"InformationResource::listNext");
}

// ---------------------------------------------------------------------------
// Steps of a resource whose host changed

namespace {

// Recomputes the atomic flag of each listed Test or Production step; the
// first failure ends the walk (the end of the list is none).
KXRC adjustListedSteps(BusinessView& step, KXRC rc) {
  while (rc.ok()) {
    const BusinessView::statusEnum status = step.getStatus();
    if (status == BusinessView::Test || status == BusinessView::Production) {
      KXRC adjusted = step.adjustAtomicFlag();
      if (!adjusted.ok()) return adjusted;
    }
    rc = step.listNext();
  }
  return rc.code == 3142 ? KXRC() : rc;
}

}  // namespace

KXRC InformationResource::refreshSteps() {
  DIRId myId = getId();
  BusinessView readers;
  KXRC rc = adjustListedSteps(readers, readers.listFirstSourceIR(myId));
  if (!rc.ok()) return rc;
  BusinessView writers;
  return adjustListedSteps(writers, writers.listFirstTargetIR(this));
}

// ---------------------------------------------------------------------------
// Links and the check before a commit

KXRC InformationResource::createDataResource(DataResource* new_DR) {
  const wchar_t* method = L"InformationResource::createDataResource";
  if (!storedFlag) return error(3104, method, {kClass, getName()});
  if (new_DR == nullptr) return error(3106, method, {kClass, L"DataResource"});
  new_DR->setIRName(getName());
  KXRC rc = new_DR->create(dbType, subdbType, isWarehouse, 1);
  if (!rc.ok()) return rc.addContext(method);
  return collDR->addDB(new_DR, 0);
}

KXRC InformationResource::addAgentSite(AgentSite* agentSite) {
  if (!storedFlag) return error(3104, L"InformationResrc::addAgentSite", {kClass, getName()});
  if (agentSite == nullptr)
    return error(3106, L"InformationResource::addAgentSite", {kClass, L"AgentSite"});
  return collAgentSite->addDB(agentSite, 0);
}

KXRC InformationResource::validateRelationships() {
  const wchar_t* method = L"InformationResource::validateRelationships";
  // The tables are not read: a table's relationships hold nothing that
  // could be wrong (DataResource::validateRelationships), and reading every
  // table of the database at each of its checks would grow with them.

  // The security groups.
  KXRC rc;
  const KXINT sourceGroups = collSecGrSource->entries(rc);
  if (!rc.ok()) return rc.addContext(method);
  const KXINT targetGroups = collSecGrTarget->entries(rc);
  if (!rc.ok()) return rc.addContext(method);
  if (sourceGroups != 0 && targetGroups != 0) return error(3303, method, {getName()});
  if (sourceGroups != 0 && isWarehouse) return error(3304, method, {getName()});
  if (targetGroups != 0 && !isWarehouse) return error(3305, method, {getName()});

  // The programs: only stored procedures (program type 4).
  {
    ProgFunc program;
    DIRId myId = getId();
    rc = program.listFirstByIR(myId);
    while (rc.ok()) {
      KXRC typeRc;
      const KXINT type = program.getProgType(typeRc);
      if (!typeRc.ok()) return typeRc.addContext(method);
      if (type != 4) return error(3306, method, {getName()});
      rc = program.listNext();
    }
    if (rc.code != 3142) return rc;
  }
  return KXRC();
}

DIR_LOADER(InformationResource)

// ---------------------------------------------------------------------------
// Reading for the export

KXSTRING InformationResource::getDefaultDelimiter() const {
  if (dbType == IR_DBTYPE_FLATFILE && (defaultDelimiter.empty() || defaultDelimiter[0] == L' '))
    return KXSTRING(1, L'`');
  return defaultDelimiter;
}

KXSTRING InformationResource::getConnectString(const KXBOOL hidePW) const {
  if (useODBCConnectStr) return ODBCConnectString;
  const KXSTRING shown = hidePW ? KXSTRING(L"********") : password;
  const sdbType t = subdbType;
  const bool dsnFamily = (t >= 1 && t <= 9) || t == 11 || t == 12 || (t >= 14 && t <= 20) ||
                         t == 30 || t == 31 || t == 40 || t == 50 || t == 60 || t == 100 ||
                         t == 101 || t == 120;
  if (dsnFamily) {
    if (userId.empty()) return L"DSN=" + dbName;
    return L"DSN=" + dbName + L";UID=" + userId + L";PWD=" + shown;
  }
  if (t == IR_SDBTYPE_PLOD || t == IR_SDBTYPE_TYB) {
    if (userId.empty()) return L"DSN=" + dbName + L";";
    return L"DSN=" + dbName + L";LOGINID=" + userId + L";LOGINPWD=" + shown + L";";
  }
  return KXSTRING();
}

KXSTRING InformationResource::getSAPLogonParam(KXRC& rc) { return SAPLogonParm.getValue(rc); }

namespace {

RelationCollectionBase* storedCollection(const InformationResource& ir, KXBOOL stored,
                                         RelationCollectionBase* coll, const wchar_t* method,
                                         KXRC& rc) {
  rc = KXRC();
  if (!stored) {
    rc = InformationResource::error(3104, method, {L"InformationResource", ir.getName()});
    return nullptr;
  }
  return coll;
}

}  // namespace

RelationCollectionBase* InformationResource::getDataResourceList(KXRC& rc) {
  return storedCollection(*this, storedFlag, collDR.get(),
                          L"InformationResource::getDataResourceList", rc);
}

RelationCollectionBase* InformationResource::getSecurityGroupSourceList(KXRC& rc) {
  return storedCollection(*this, storedFlag, collSecGrSource.get(),
                          L"InformationResource::getSecurityGroupSourceList", rc);
}

RelationCollectionBase* InformationResource::getSecurityGroupTargetList(KXRC& rc) {
  return storedCollection(*this, storedFlag, collSecGrTarget.get(),
                          L"InformationResource::getSecurityGroupTargetList", rc);
}
