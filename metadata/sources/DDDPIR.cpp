#include "metadata/sources/DDDPIR.h"

#include <cstdlib>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPBUSV.h"

namespace {

const wchar_t* const kSource = L"DDDPIR";
const wchar_t* const kClass = L"InformationResource";

// The three enciphered columns; each holds at most 255 characters.
const PasswordColumn kPasswordCol{kSource, kClass, L"BinaryPassword", 512};
const PasswordColumn kWebPasswordCol{kSource, kClass, L"webPassword", 512};
const PasswordColumn kConnectStringCol{kSource, kClass, L"ODBCConnectStrBin", 512};

KXRC metaError(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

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
  // Collections first, in the order made, then the open list.
  collDR.reset();
  collSecGrSource.reset();
  collSecGrTarget.reset();
  collAgentSite.reset();
  collUDP.reset();
  collBVSource.reset();
  collBVTarget.reset();
  list.close();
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
  auto typeText = [](const IR& o) { return enumTable::enumToString(KXENUM_DBTYPE, o.dbType, 0); };
  auto setTypeText = [](IR& o, const KXSTRING& t) {
    o.dbType = enumTable::enumFromString(KXENUM_DBTYPE, t, 0);
  };
  auto subtypeText = [](const IR& o) {
    return enumTable::enumToString(KXENUM_SDBTYPE, o.subdbType, 0);
  };
  auto setSubtypeText = [](IR& o, const KXSTRING& t) {
    o.subdbType = enumTable::enumFromString(KXENUM_SDBTYPE, t, 0);
  };
  auto realTypeText = [](const IR& o) {
    return enumTable::enumToString(KXENUM_SDBTYPE, o.realDBType, 0);
  };
  auto setRealTypeText = [](IR& o, const KXSTRING& t) {
    o.realDBType = enumTable::enumFromString(KXENUM_SDBTYPE, t, 0);
  };
  // The plain password column is written empty and its value not read.
  auto emptyText = [](const IR&) { return KXSTRING(); };
  auto ignoreText = [](IR&, const KXSTRING&) {};
  // The plain connect string is written empty; a row read keeps its text
  // unless ODBCConnectStrBin (read later) holds an enciphered one.
  auto setPlainConnect = [](IR& o, const KXSTRING& t) { o.ODBCConnectString = t; };

  auto passwordOut = [](const IR& o, std::string& b) {
    return o.passwordStored.write(kPasswordCol, o.password, o.writingMethod, b);
  };
  auto passwordIn = [](IR& o, const std::string& b) {
    // `encrypted` is selected before BinaryPassword and names its form.
    return o.passwordStored.read(b, o.encrypted, o.password);
  };
  auto webPasswordOut = [](const IR& o, std::string& b) {
    return o.webPasswordStored.write(kWebPasswordCol, o.webPassword, o.writingMethod, b);
  };
  auto webPasswordIn = [](IR& o, const std::string& b) {
    return o.webPasswordStored.read(b, PasswordForm::current, o.webPassword);
  };
  auto connectOut = [](const IR& o, std::string& b) {
    return o.connectStringStored.write(kConnectStringCol, o.ODBCConnectString, o.writingMethod, b);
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
          .integer(L"codePage", &IR::codePage)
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

KXRC InformationResource::refuse(const wchar_t* method, const wchar_t* column) {
  return metaError(3110, method, {column, kClass});
}

KXRC InformationResource::setLimited(KXSTRING& member, const KXSTRING& value, size_t limit,
                                     const wchar_t* method, const wchar_t* column) {
  if (kx::utf8Length(value) > limit) return refuse(method, column);
  member = value;
  return KXRC();
}

KXRC InformationResource::setName(const KXSTRING& parm) {
  if (kx::utf8Length(parm) > 80) return metaError(3110, L"");
  if (parm != getName()) renameFlag = 1;
  return DIRBase::setName(parm);
}

KXRC InformationResource::setDbName(const KXSTRING& parm) {
  const bool differs = parm != dbName;
  KXRC rc = setLimited(dbName, parm, 40, L"InformationResource::setDbName", L"dbName");
  if (rc.ok() && differs) dbNameChanged = 1;
  return rc;
}

KXRC InformationResource::setDbType(const dbaseType& parm) {
  dbType = parm;
  return KXRC();
}

KXRC InformationResource::setSubdbType(const sdbType& parm) {
  subdbType = parm;
  return KXRC();
}

KXRC InformationResource::setUserId(const KXSTRING& parm) {
  return setLimited(userId, parm, 128, L"InformationResource::setUserId", L"userId");
}

KXRC InformationResource::setisWarehouse(KXBOOL parm) {
  isWarehouse = parm;
  return KXRC();
}

KXRC InformationResource::setContact(const KXSTRING& parm) {
  return setLimited(contact, parm, 64, L"InformationResource::setContact", L"contact");
}

KXRC InformationResource::setUseODBCConnectString(KXBOOL parm) {
  useODBCConnectStr = parm;
  return KXRC();
}

KXRC InformationResource::setODBCConnectString(const KXSTRING& parm) {
  const wchar_t* method = L"InformationResource::setODBCConnectString";
  KXRC rc = setLimited(ODBCConnectString, parm, 254, method, L"ODBCConnectString");
  if (!rc.ok()) return rc;
  // The value is kept; the caller learns that it holds a masked password.
  if (parm.find(L"********") != KXSTRING::npos) return metaError(3488, method);
  return rc;
}

KXRC InformationResource::setCodePage(KXLONG parm) {
  codePage = parm;
  return KXRC();
}

KXRC InformationResource::setHighLevelQualifier(const KXSTRING& parm) {
  return setLimited(HighLevelQualifier, parm, 64, L"InformationResource::setHighLevelQualifier",
                    L"HighLevelQualifier");
}

KXRC InformationResource::setHostName(const KXSTRING& parm) {
  const bool differs = parm != hostName;
  KXRC rc = setLimited(hostName, parm, 64, L"InformationResource::setHostName", L"hostName");
  if (rc.ok() && differs) hostNameChanged = 1;
  return rc;
}

KXRC InformationResource::setPreAccCmd(const KXSTRING& parm) {
  return setLimited(preAccCmd, parm, 64, L"InformationResource::setPreAccCmd", L"preAccCmd");
}

KXRC InformationResource::setPostAccCmd(const KXSTRING& parm) {
  return setLimited(postAccCmd, parm, 64, L"InformationResource::setPostAccCmd", L"postAccCmd");
}

KXRC InformationResource::setDBVersion(const KXSTRING& parm) {
  dbVersion = parm;
  return KXRC();
}

KXRC InformationResource::setDBMSServerName(const KXSTRING& parm) {
  if (kx::utf8Length(parm) > 128) return metaError(3110, L"");
  dbmsServerName = parm;
  return KXRC();
}

KXRC InformationResource::setDefaultDelimiter(const KXSTRING& parm) {
  defaultDelimiter = parm;
  return KXRC();
}

KXRC InformationResource::setRealDBType(const sdbType& parm) {
  realDBType = parm;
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
  rc = metaError(3491, L"InformationResource::getTrgDRNameLenMax");
  return 0;
}

// ---------------------------------------------------------------------------
// Retrieval

KXRC InformationResource::addIRAttributesSelect(DIRSelect& sparm, IRRYX2Cols_t& IRRYX2Cols) {
  columns().bindSelect(*this, sparm, IRRYX2Cols);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"InformationResource::addIRAttributesSelect");
  return rc;
}

KXRC InformationResource::populateProxy(IRRYX2Cols_t& IRRYX2_data) {
  // A row without a password gives none: an object that read another row
  // before must not keep that row's passwords.
  password.clear();
  webPassword.clear();
  passwordStored.clear();
  webPasswordStored.clear();
  KXRC rc = columns().copy(IRRYX2_data, *this);
  storedFlag = 1;
  SAPLogonParm.markNotLoaded();
  return rc;
}

KXRC InformationResource::retrieve(const KXSTRING& name) {
  storedFlag = 0;
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  IRRYX2Cols_t buffer;
  DIRSelect sel(columns().tableName(), L"WHERE   name = ? ORDER BY name");
  buffer.textParm(sel, 1, name, SQL_VARCHAR, 81, 81);
  KXRC rc;
  if (rc.ok()) rc = addIRAttributesSelect(sel, buffer);
  if (rc.ok()) rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(L"InformationResource::retrieve");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return metaError(3142, L"InformationResource::retrieve", {kClass, name});
  }
  KXRC loaded = populateProxy(buffer);
  renameFlag = hostNameChanged = dbNameChanged = 0;
  storedName = name;
  // A row that came with a warning is loaded; the warning is the result.
  if (!rc.ok()) return rc;
  if (!loaded.ok()) storedFlag = 0;
  return loaded.ok() ? rc : loaded.addContext(L"InformationResource::retrieve");
}

KXRC InformationResource::retrieveId(DIRId& ID) {
  storedFlag = 0;
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  IRRYX2Cols_t buffer;
  DIRSelect sel(columns().tableName());
  KXRC rc = addIRAttributesSelect(sel, buffer);
  if (rc.ok()) rc = SQLSelectId(sel, ID, cursor);
  if (!rc.ok()) return rc.addContext(L"InformationResource::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return metaError(3142, L"InformationResource::retrieveId", {kClass, ID.toString()});
  }
  KXRC loaded = populateProxy(buffer);
  renameFlag = hostNameChanged = dbNameChanged = 0;
  storedName = getName();
  if (!rc.ok()) return rc;
  if (!loaded.ok()) storedFlag = 0;
  return loaded.ok() ? rc : loaded.addContext(L"InformationResource::retrieveId");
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

KXRC InformationResource::writeRow(bool isInsert, KXBOOL isNew, const wchar_t* method) {
  // The flag names the form of the source password that goes with the row.
  encrypted = passwordStored.flagToWrite(password, encrypted);
  writingMethod = method;
  DIRInsert ins(columns().tableName());
  IRRYX2Cols_t values;
  KXRC rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc.addContext(method);
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = isInsert ? SQLInsert(isNew, ins, cursor) : SQLUpdate(ins, cursor);
  if (isDuplicate(rc)) return recast(rc, 3105, kSource, method, {kClass, getName()});
  return rc;
}

KXRC InformationResource::create(const KXBOOL isNew) {
  const wchar_t* method = L"InformationResource::create";
  storedFlag = 0;
  defaultSubtype();
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(method);
  verify_dbName();
  rc = writeRow(true, isNew, method);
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
  if (!storedFlag) return metaError(3104, method, {kClass, getName()});
  defaultSubtype();
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(method);
  verify_dbName();
  // A new host or database voids the registration settings.
  if (hostNameChanged || dbNameChanged) {
    transRegistered = 0;
    transFenced = 0;
    dbNameChanged = 0;
  }
  rc = writeRow(false, 0, method);
  if (!rc.ok()) return rc;
  rc = SAPLogonParm.store();
  if (!rc.ok()) return rc.addContext(L"InformationResource::update - SAPLogonParam");

  if (renameFlag) {
    KXRC countRc;
    const KXINT tables = collDR->entries(countRc);
    if (!countRc.ok()) return countRc.addContext(method);
    if (tables > 0) {
      rc = updateAttr();
      if (rc.ok()) rc = updateDR();
      if (!rc.ok()) return rc.addContext(method);
    }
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

// Runs one of the rename statements; no row touched is no failure.
KXRC runRename(const KXSTRING& sql, const KXSTRING& first, const std::string& second,
               SQLSMALLINT secondType) {
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  std::string p1 = kx::toUtf8(first);
  std::string p2 = second;
  // Column size and buffer length are the byte length (at least 1).
  const SQLULEN n1 = p1.empty() ? 1 : p1.size();
  const SQLULEN n2 = p2.empty() ? 1 : p2.size();
  KXRC rc = cursor.prepare(sql);
  if (rc.ok())
    rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, n1, 0, &p1[0],
                              static_cast<SQLLEN>(n1), nullptr);
  if (rc.ok())
    rc = cursor.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, secondType, n2, 0, &p2[0],
                              static_cast<SQLLEN>(n2), nullptr);
  if (rc.ok()) rc = cursor.execute();
  if (rc.nativeCode == 100) return KXRC();
  return rc;
}

std::string idText(const DIRId& id) { return std::string(id.value(), 10); }

}  // namespace

KXRC InformationResource::updateAttr() {
  const KXSTRING p = KXConfiguration::getInstance()->getTablePrefix();
  const KXSTRING sql = L"UPDATE " + p +
                       L".attribute SET IRname = ? WHERE zelid in (select target_zelid from " + p +
                       L".relationship where relation_name = 'DR_TO_Attr_Rel' and source_zelid "
                       L"in(select target_zelid from " +
                       p +
                       L".relationship where relation_name = 'IR_TO_DR_Rel' and source_zelid=?))";
  return runRename(sql, getName(), idText(getId()), SQL_CHAR);
}

KXRC InformationResource::updateDR() {
  collDR->unload();
  const KXSTRING p = KXConfiguration::getInstance()->getTablePrefix();
  const KXSTRING tables = L"UPDATE " + p +
                          L".dataresource SET IRname = ? WHERE zelid in (select target_zelid from " +
                          p +
                          L".relationship where relation_name = 'IR_TO_DR_Rel' and source_zelid=?)";
  KXRC rc = runRename(tables, getName(), idText(getId()), SQL_CHAR);
  if (!rc.ok()) return rc;
  const KXSTRING keys = L"UPDATE " + p + L".key SET IRname = ? WHERE irname = ?";
  return runRename(keys, getName(), kx::toUtf8(storedName), SQL_CHAR);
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
  if (!isCaseSensitive(dbType)) dbName = kx::upperCased(dbName);
  return KXRC();
}

KXRC InformationResource::verify_attributes() {
  const wchar_t* method = L"InformationResource::verify_attributes";
  if (dbType == 60 && subdbType == 60) return KXRC();
  if (getName().empty()) return metaError(3477, method);
  if (dbType == 70 && subdbType == 70) return KXRC();
  if (dbType == 0) return metaError(3479, method, {getName()});
  if (subdbType == 0) return metaError(3480, method, {getName()});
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
  if (!fits) return metaError(3311, method, {getName()});
  return KXRC();
}

// ---------------------------------------------------------------------------
// Lists

// A listed row is the one a later update renames: no mark of an earlier row
// carries over, and its name is the old name of the rename.
void InformationResource::rowLoaded() {
  renameFlag = hostNameChanged = dbNameChanged = 0;
  storedName = getName();
}

KXRC InformationResource::listFirstBySystemDB(KXSTRING& systemDB, const sdbType& IR_type) {
  const wchar_t* method = L"InformationResource::listFirstBySystemDB";
  storedFlag = 0;
  const KXSTRING where = L" where (hostname||'.'||dbname) = ? and iswarehouse = 1 and subdbtype = '" +
                         enumTable::enumToString(KXENUM_SDBTYPE, IR_type, 0) + L"'";
  list.open(columns().tableName(), where);
  list.buffer->textParm(*list.select, 1, systemDB, SQL_VARCHAR, 109, 109);
  KXRC rc;
  if (rc.ok()) rc = addIRAttributesSelect(*list.select, *list.buffer);
  if (rc.ok()) rc = SQLSelect(*list.select, *list.cursor);
  if (!rc.ok()) return rc.addContext(method);
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    list.close();
    if (!rc.ok()) return rc;
    return metaError(3142, method, {kClass, getName()});
  }
  KXRC loaded = populateProxy(*list.buffer);
  rowLoaded();
  if (!rc.ok()) return rc;
  return loaded;
}

KXRC InformationResource::listNext() {
  const wchar_t* method = L"InformationResource::listNext";
  storedFlag = 0;
  if (!list.cursor) return metaError(3116, method);
  if (!list.buffer) return metaError(3470, method);
  if (!list.select) return metaError(3471, method);
  longDescription.markNotLoaded();
  SAPLogonParm.markNotLoaded();
  makeCollections();
  KXRC rc;
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    list.close();
    if (!rc.ok()) return rc;
    return metaError(3142, method);
  }
  KXRC loaded = populateProxy(*list.buffer);
  rowLoaded();
  if (!rc.ok()) return rc;
  return loaded;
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
  if (!storedFlag) return metaError(3104, method, {kClass, getName()});
  if (new_DR == nullptr) return metaError(3106, method, {kClass, L"DataResource"});
  new_DR->setIRName(getName());
  KXRC rc = new_DR->create(dbType, subdbType, isWarehouse, 1);
  if (!rc.ok()) return rc.addContext(method);
  return collDR->addDB(new_DR, 0);
}

KXRC InformationResource::addAgentSite(AgentSite* agentSite) {
  if (!storedFlag) return metaError(3104, L"InformationResrc::addAgentSite", {kClass, getName()});
  return collAgentSite->addDB(agentSite, 0);
}

KXRC InformationResource::validateRelationships() {
  const wchar_t* method = L"InformationResource::validateRelationships";

  // The tables.
  {
    DataResource table;
    KXRC rc = table.listFirstIR(getName());
    while (rc.ok()) {
      KXRC valid = table.validateRelationships();
      if (!valid.ok()) return valid.addContext(method);
      rc = table.listNext();
    }
    if (rc.code != 3142) return rc;
  }

  // The security groups.
  KXRC rc;
  const KXINT sourceGroups = collSecGrSource->entries(rc);
  if (!rc.ok()) return rc.addContext(method);
  const KXINT targetGroups = collSecGrTarget->entries(rc);
  if (!rc.ok()) return rc.addContext(method);
  if (sourceGroups != 0 && targetGroups != 0) return metaError(3303, method, {getName()});
  if (sourceGroups != 0 && isWarehouse) return metaError(3304, method, {getName()});
  if (targetGroups != 0 && !isWarehouse) return metaError(3305, method, {getName()});

  // The programs: only stored procedures (program type 4).
  {
    ProgFunc program;
    DIRId myId = getId();
    rc = program.listFirstByIR(myId);
    while (rc.ok()) {
      KXRC typeRc;
      const KXINT type = program.getProgType(typeRc);
      if (!typeRc.ok()) return typeRc.addContext(method);
      if (type != 4) return metaError(3306, method, {getName()});
      rc = program.listNext();
    }
    if (rc.code != 3142) return rc;
  }
  return KXRC();
}

DIR_LOADER(InformationResource)
