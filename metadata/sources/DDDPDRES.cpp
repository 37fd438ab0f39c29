#include "metadata/sources/DDDPDRES.h"

#include <cstdlib>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPPKEY.h"

DIR_LOADER(DataResource)

namespace {

const wchar_t* const kSource = L"DDDPDRES";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

bool hasAmpersand(const KXSTRING& s) { return s.find(L'&') != KXSTRING::npos; }

// Enumerations are stored as their texts.
KXSTRING fileTypeText(const DataResource& o) {
  return enumTable::enumToString(KXENUM_FILETYPE, o.fileType, 0);
}
void setFileTypeText(DataResource& o, const KXSTRING& t) {
  o.fileType = enumTable::enumFromString(KXENUM_FILETYPE, t, 0);
}
KXSTRING creationText(const DataResource& o) {
  return enumTable::enumToString(KXENUM_CREATETYPE, o.TypeofCreation, 0);
}
void setCreationText(DataResource& o, const KXSTRING& t) {
  o.TypeofCreation = enumTable::enumFromString(KXENUM_CREATETYPE, t, 0);
}

const std::array<RelationSpec, DataResource::CollectionCount> kCollections = {{
    {L"DR_TO_Attr_Rel", 0, DIRBase::AttributeType, 0},
    {L"IR_TO_DR_Rel", 1, DIRBase::InformationResourceType, 1},
    {L"BV_TO_Input_DR", 1, DIRBase::BusinessViewType, 0},
    {L"StarSchema_TO_DR", 1, DIRBase::StarSchemaType, 0},
    {L"BV_TO_Output_DR", 1, DIRBase::BusinessViewType, 0},
    {L"BV_TO_UDPManagedDR", 1, DIRBase::BusinessViewType, 0},
    {L"DR_TO_PrimaryKey_Rel", 0, DIRBase::PrimaryKeyType, 1},
    {L"DR_TO_ForeignKey_Rel", 0, DIRBase::ForeignKeyType, 0},
    {L"BV_TO_UDPManagedDRC", 1, DIRBase::BusinessViewType, 0},
    {L"Process_TO_DR", 1, DIRBase::ProcessType, 0},
    {L"DR_TO_Correlation", 0, DIRBase::DRCorrelationType, 0},
    {L"BV_TO_Hidden_DR", 1, DIRBase::BusinessViewType, 0},
}};

}  // namespace

namespace kx {

bool largeControlDatabase() {
  static const wchar_t* const kWorkstationTypes[] = {
      L"RYX/NT",  L"RYX/Morvin", L"RYX/Morvin Tresk", L"RYX/HPUX",
      L"RYX/SUN", L"RYX/SNI",    L"RYX/SCO",          L"RYX/SGI"};
  // A missing value reads as the empty text; its failure is not reported.
  KXRC typeRc;
  KXSTRING type = KXConfiguration::getValueString(KXConfiguration::CompDDD, L"DBTYPE", typeRc);
  KXRC versionRc;
  KXSTRING version =
      KXConfiguration::getValueString(KXConfiguration::CompDDD, L"DBVERSION", versionRc);
  bool workstation = false;
  for (const wchar_t* t : kWorkstationTypes) {
    if (type == t) {
      workstation = true;
      break;
    }
  }
  return workstation && std::atol(kx::toUtf8(version).c_str()) >= std::atol("06.01.0000");
}

}  // namespace kx

// ---------------------------------------------------------------------------
// The object

const DIRColumns<DataResource>& DataResource::columns() {
  static const DIRColumns<DataResource> cols =
      DIRColumns<DataResource>(L"DataResource")
          .text(L"IRName", 80, &DataResource::IRName)
          .textOf(L"fileType", 80, fileTypeText, setFileTypeText)
          .integer(L"keyLoc", &DataResource::keyLoc)
          .integer(L"keyLen", &DataResource::keyLen)
          .integer(L"recLen", &DataResource::recLen)
          .integer(L"pcbInd", &DataResource::pcbInd)
          .integer(L"maxSegLen", &DataResource::maxSegLen)
          .integer(L"blockSize", &DataResource::blockSize)
          .timestamp(L"created", &DataResource::created)
          .textOf(L"TypeofCreation", 90, creationText, setCreationText)
          .text(L"password", 8, &DataResource::password)
          .text(L"RYXTableNameSpace", 90, &DataResource::RYXTableNameSpace)
          .integer(L"BinaryFlag", &DataResource::BinaryFlag)
          // Written as 32-bit integers, read back as 16-bit ones.
          .integer(L"DIMENSION_TABLE", &DataResource::DIMENSION_TABLE).readAs(SQL_C_SHORT)
          .integer(L"FACT_TABLE", &DataResource::FACT_TABLE).readAs(SQL_C_SHORT)
          .integer(L"INPARTTBSP", &DataResource::INPARTTBSP).readAs(SQL_C_SHORT)
          .integer(L"REPL_ENABLED", &DataResource::REPL_ENABLED).readAs(SQL_C_SHORT)
          .integer(L"KSDSFlag", &DataResource::KSDSFlag)
          .integer(L"FirstLineNames", &DataResource::FirstLineNames)
          .text(L"charDelm", 1, &DataResource::charDelm)
          .integer(L"viewFlag", &DataResource::viewFlag)
          .integer(L"aliasFlag", &DataResource::aliasFlag)
          .text(L"largeSchemaName", &DataResource::schemaNameMax, &DataResource::largeSchemaName)
          .text(L"largeTableName", &DataResource::tableNameMax, &DataResource::largeTableName)
          .smallint(L"persistentFlag", &DataResource::persistentFlag)
          .integer(L"max_editions", &DataResource::max_editions)
          .smallint(L"grantToPublic", &DataResource::grantToPublic)
          // A NULL counter reads as 0.
          .integer(L"lastcolseqnmcreate", &DataResource::lastcolseqnmcreate)
          .selectAs(L"lastColSeqNmCreate")
          .nullSets(0)
          .integer(L"lastcolseqnmalter", &DataResource::lastcolseqnmalter)
          .selectAs(L"lastColSeqNmAlter")
          .nullSets(0)
          .smallint(L"createTarTab", &DataResource::createTarTab)
          .smallint(L"PrimaryKeyNew", &DataResource::PrimaryKeyNew)
          .smallint(L"AutoGenCreateStmt", &DataResource::AutoGenCreateStmt)
          .smallint(L"tableCreated", &DataResource::tableCreated)
          .text(L"CDTableSchema", 128, &DataResource::CDTableSchema)
          .text(L"CDTableName", 128, &DataResource::CDTableName)
          .text(L"BEFORE_IMG_PREFIX", 4, &DataResource::BEFORE_IMG_PREFIX)
          .text(L"RYXTableNameIndex", 90, &DataResource::RYXTableNameIndex)
          .text(L"dbNameQ7K", 8, &DataResource::dbNameQ7K)
          .integer(L"highestStatus", &DataResource::highestStatus)
          .integer(L"dataImportFlag", &DataResource::dataImportFlag)
          .integer(L"dataImportId", &DataResource::dataImportId)
          .integer(L"SiteId", &DataResource::SiteId)
          .selectAs(L"siteId");
  return cols;
}

DataResource::DataResource() {
  objType = DIRBase::DataResourceType;
  longDescription.name = L"DRLDesc";
  createStmt.name = L"DRcreate";
  createStmt.owner = this;
  alterStmt.name = L"DRalter";
  alterStmt.owner = this;
  makeCollections(0);
  sapParam.name = L"SAP parameters";
  sapParam.owner = this;
  // Every object reads the configuration cache again.
  if (kx::largeControlDatabase()) {
    schemaNameMax = 128;
    tableNameMax = 255;
  }
}

DataResource::~DataResource() {
  for (auto& c : collections) c.reset();
  list.close();
}

void DataResource::makeCollections(KXBOOL outputToOne) {
  auto specs = kCollections;
  specs[BVToOutputDR].toOne = outputToOne;
  makeRelationCollections(this, specs, collections);
}

// ---------------------------------------------------------------------------
// Setters

KXRC DataResource::setAutoGenCreateStmt(KXBOOL input) {
  AutoGenCreateStmt = input;
  return KXRC();
}
KXRC DataResource::setMaxEditions(KXINT newMaxEditions) {
  max_editions = newMaxEditions;
  return KXRC();
}
KXRC DataResource::setCreateTarTab(KXBOOL input) {
  createTarTab = input;
  return KXRC();
}
KXRC DataResource::setGrantToPublic(KXBOOL input) {
  grantToPublic = input;
  return KXRC();
}
KXRC DataResource::setHighestStatus(BusinessView::statusEnum flag) {
  highestStatus = flag;
  return KXRC();
}
KXRC DataResource::setDbNameQ7K(const KXSTRING& iDbNameQ7K) {
  dbNameQ7K = iDbNameQ7K;
  return KXRC();
}
KXRC DataResource::setIRName(const KXSTRING& input) {
  IRName = input;
  return KXRC();
}
KXRC DataResource::setCDTableSchema(const KXSTRING& input) {
  CDTableSchema = input;
  return KXRC();
}
KXRC DataResource::setCDTableName(const KXSTRING& input) {
  CDTableName = input;
  return KXRC();
}
KXRC DataResource::setBeforeImgPrefix(const KXSTRING& input) {
  BEFORE_IMG_PREFIX = input;
  return KXRC();
}
KXRC DataResource::setFileType(KXINT fileTypeParm) {
  fileType = fileTypeParm;
  return KXRC();
}
KXRC DataResource::setTypeOfCreation(const createType newcreateType) {
  TypeofCreation = newcreateType;
  return KXRC();
}
KXRC DataResource::setBinaryFlag(const KXBOOL inputflag) {
  BinaryFlag = inputflag;
  return KXRC();
}
KXRC DataResource::setFirstLineNames(const KXBOOL inputflag) {
  FirstLineNames = inputflag;
  return KXRC();
}
KXRC DataResource::setViewFlag(const KXBOOL inputflag) {
  viewFlag = inputflag;
  return KXRC();
}
KXRC DataResource::setDataImportFlag(const KXBOOL inputflag) {
  dataImportFlag = inputflag;
  return KXRC();
}
KXRC DataResource::setDataImportId(const KXLONG id) {
  dataImportId = id;
  return KXRC();
}
KXRC DataResource::setSiteId(const KXLONG id) {
  SiteId = id;
  return KXRC();
}
KXRC DataResource::setAliasFlag(const KXBOOL inputflag) {
  aliasFlag = inputflag;
  return KXRC();
}
KXRC DataResource::setDimensionTableFlag(const KXBOOL inputflag) {
  DIMENSION_TABLE = inputflag;
  return KXRC();
}
KXRC DataResource::setFactTableFlag(const KXBOOL inputflag) {
  FACT_TABLE = inputflag;
  return KXRC();
}
KXRC DataResource::setInPartTbsp(const KXBOOL input) {
  INPARTTBSP = input;
  return KXRC();
}
KXRC DataResource::setReplFlag(const KXBOOL inputflag) {
  REPL_ENABLED = inputflag;
  return KXRC();
}
KXRC DataResource::makePersistent() {
  persistentFlag = 1;
  return KXRC();
}
KXRC DataResource::makeTransient() {
  persistentFlag = 0;
  return KXRC();
}

KXRC DataResource::setBusinessName(const KXSTRING& parm) {
  if (parm.size() > 80) return error(3110, L"");
  return DIRBase::setName(parm);
}

KXRC DataResource::setTableIndex(const KXSTRING& parm) {
  return dirSetText(RYXTableNameIndex, parm, 90, error(3110, L""));
}

KXRC DataResource::setRYXTableNameSpace(const KXSTRING& iTableSpace) {
  return dirSetText(RYXTableNameSpace, iTableSpace, 90,
                    error(3110, L"DataResource::setRYXTableNameSpace",
                          {L"RYXTableNameSpace", L"DataResource"}));
}

KXRC DataResource::setCharDelm(const KXSTRING& parm) {
  return dirSetText(charDelm, parm, 1,
                    error(3110, L"DataResource::setCharDelm", {L"charDelm", L"DataResource"}));
}

KXRC DataResource::setSAPParam(KXLONG length, const void* sapParamData) {
  sapParam.setData(length, sapParamData);
  return KXRC();
}

KXRC DataResource::setTableName(const KXSTRING& newtablename) {
  if (newtablename.size() > static_cast<size_t>(tableNameMax)) return error(3110, L"");
  if (newtablename != largeTableName) namesChanged = 1;
  largeTableName = newtablename;
  return KXRC();
}

KXRC DataResource::setSchemaName(const KXSTRING& newschemaname) {
  if (newschemaname.size() > static_cast<size_t>(schemaNameMax)) return error(3110, L"");
  if (newschemaname != largeSchemaName) namesChanged = 1;
  largeSchemaName = newschemaname;
  return KXRC();
}

// ---------------------------------------------------------------------------
// Related objects and names

InformationResource* DataResource::getInformationResource(KXRC& rc) {
  rc = KXRC();
  if (!inDatabase) {
    rc = error(3104, L"DataResource::getInformationResource", {L"DataResource", largeTableName});
    return nullptr;
  }
  return static_cast<InformationResource*>(collections[IRToDR]->getFirstBase(rc));
}

BusinessView* DataResource::getBusinessViewOutput(KXRC& rc) {
  rc = KXRC();
  if (!inDatabase) {
    rc = error(3104, L"DataResource::getBusinessViewOutput", {L"DataResource", largeTableName});
    return nullptr;
  }
  return static_cast<BusinessView*>(collections[BVToOutputDR]->getFirstBase(rc));
}

RelationCollectionBase* DataResource::getBusinessViewInputList(KXRC& rc) {
  rc = KXRC();
  if (!inDatabase) {
    rc = error(3104, L"DataResource::getBusinessViewInputList", {L"DataResource", largeTableName});
    return nullptr;
  }
  return collections[BVToInputDR].get();
}

RelationCollectionBase* DataResource::getAttributeList(KXRC& rc) {
  rc = KXRC();
  if (!inDatabase) {
    rc = error(3104, L"DataResource::getAttributeList", {L"DataResource", largeTableName});
    return nullptr;
  }
  return collections[DRToAttr].get();
}

KXSTRING DataResource::getName() const {
  if (!largeSchemaName.empty()) return largeSchemaName + L"." + largeTableName;
  return largeTableName;
}

KXSTRING DataResource::getRYXTableNameSpace() const {
  KXSTRING result = RYXTableNameSpace;
  if (!RYXTableNameIndex.empty()) result += L" INDEX IN " + RYXTableNameIndex;
  return result;
}

KXRC DataResource::verify_Name(const dbaseType& dbType) {
  if (!InformationResource::isCaseSensitive(dbType)) {
    largeSchemaName = kx::upperCased(largeSchemaName);
    largeTableName = kx::upperCased(largeTableName);
  }
  return KXRC();
}

KXRC DataResource::verify_attributes() {
  if (IRName.empty() || largeTableName.empty())
    return error(3485, L"DataResource::verify_attributes");
  return KXRC();
}

KXRC DataResource::validateRelationships() { return KXRC(); }

// The defaults of a file: no file type is a comma-separated file without a
// delimiter and a character-delimited one with it; a comma-separated file
// is always delimited by ",".
void DataResource::applyFileDefaults(const dbaseType& dbType) {
  if (dbType == IR_DBTYPE_FLATFILE && fileType == DR_NOT_SET)
    fileType = charDelm.empty() ? DR_COMMA_SEPARATED : DR_CHAR_DELIMITED;
  if (fileType == DR_COMMA_SEPARATED) charDelm = L",";
}

// ---------------------------------------------------------------------------
// Create

KXRC DataResource::create(const dbaseType& dbType, const sdbType& IRsubType,
                          const KXBOOL isWarehouse, const KXBOOL isNew) {
  inDatabase = 0;
  if (hasAmpersand(largeSchemaName) || hasAmpersand(largeTableName))
    return error(3118, L"DataResource::create", {L"&"});

  if (isWarehouse && IRsubType != IR_SDBTYPE_FFLOCAL && IRsubType != IR_SDBTYPE_FFREMOTE) {
    KXRC limitRc;
    KXINT limit = InformationResource::getTrgDRNameLenMax(IRsubType, limitRc);
    if (!limitRc.ok()) return limitRc.addContext(L"DataResource::create");
    if (largeTableName.size() > static_cast<size_t>(limit))
      return error(3490, L"DataResource::create",
                   {L"table", largeTableName, kx::toWString(limit)});
  }

  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(L"DataResource::create");

  KXOdbcCursor cursor;
  onControlConnection(cursor);
  verify_Name(dbType);
  applyFileDefaults(dbType);

  DIRInsert ins(columns().tableName());
  DIRRecord values;
  rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc;
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc))
    return recast(rc, 3105, kSource, L"DataResource::create", {L"DataResource", largeTableName});
  if (!rc.ok()) return rc;
  inDatabase = 1;

  rc = createStmt.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::create - createStmt");
  rc = alterStmt.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::create - alterStmt");
  rc = sapParam.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::create - SAPparam");

  storedSchemaName = largeSchemaName;
  storedTableName = largeTableName;
  return KXRC();
}

// ---------------------------------------------------------------------------
// Retrieval

KXRC DataResource::addDRAttributesSelect(DIRSelect& sparm, DRRYX2Cols_t& DRRYX2Cols) {
  columns().bindSelect(*this, sparm, DRRYX2Cols);
  return KXRC();
}

void DataResource::populateProxy(DRRYX2Cols_t& DRRYX2_data) {
  columns().copy(DRRYX2_data, *this);
  inDatabase = 1;
  // The texts and the SAP parameters are read again on first use.
  createStmt.markNotLoaded();
  alterStmt.markNotLoaded();
  sapParam.clearData();
}

KXRC DataResource::retrieve(const KXSTRING& input_IRName, const KXSTRING& input_name) {
  inDatabase = 0;
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  DIRSelect sel(columns().tableName(),
                L"WHERE   largeSchemaName = ? and largeTableName=? and IRName = ? ORDER BY "
                L"largeSchemaName ,largeTableName");

  InformationResource ir;
  KXRC rc = ir.retrieve(input_IRName);
  if (!rc.ok()) return rc.addContext(L"DataResource::retrieve");
  dbaseType dbType = ir.getDbType();

  KXSTRING wanted = input_name;
  if (!InformationResource::isCaseSensitive(dbType)) wanted = kx::upperCased(wanted);
  KXSTRING schema;
  KXSTRING table = wanted;
  if (dbType != IR_DBTYPE_FLATFILE) {
    size_t dot = wanted.find(L'.');
    if (dot != KXSTRING::npos) {
      schema = wanted.substr(0, dot);
      table = wanted.substr(dot + 1);
    }
  }

  DRRYX2Cols_t buffer;
  buffer.textParm(sel, 1, schema, SQL_VARCHAR, static_cast<KXUINT>(schemaNameMax + 1),
                  schemaNameMax + 1);
  buffer.textParm(sel, 2, table, SQL_VARCHAR, static_cast<KXUINT>(tableNameMax + 1),
                  tableNameMax + 1);
  buffer.textParm(sel, 3, input_IRName, SQL_VARCHAR, 81, 81);
  addDRAttributesSelect(sel, buffer);

  rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(L"DataResource::retrieve");
  KXSTRING before = largeTableName;
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return error(3142, L"DataResource::retrieve", {L"DataResource", before});
  }
  populateProxy(buffer);
  inDatabase = 1;
  namesChanged = 0;
  storedSchemaName = schema;
  storedTableName = table;
  return rc;
}

KXRC DataResource::retrieveId(DIRId& ID) {
  inDatabase = 0;
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  DIRSelect sel(columns().tableName());
  DRRYX2Cols_t buffer;
  addDRAttributesSelect(sel, buffer);
  KXRC rc = SQLSelectId(sel, ID, cursor);
  if (!rc.ok()) return rc.addContext(L"DataResource::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return error(3142, L"DataResource::retrieveId", {L"DataResource", ID.toString()});
  }
  populateProxy(buffer);
  inDatabase = 1;
  namesChanged = 0;
  storedSchemaName = largeSchemaName;
  storedTableName = largeTableName;
  return rc;
}

// ---------------------------------------------------------------------------
// Update

KXRC DataResource::update(const KXBOOL updateAlterCreate) {
  const wchar_t* const method = L"DataResource::update";
  if (!inDatabase) return error(3104, method, {L"DataResource", largeTableName});
  if (hasAmpersand(largeTableName) || hasAmpersand(largeSchemaName))
    return error(3118, method, {L"&"});
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(method);

  InformationResource* ir = getInformationResource(rc);
  if (!rc.ok()) return rc.addContext(method);
  if (ir == nullptr) return error(3104, method, {L"DataResource", largeTableName});
  dbaseType dbType = ir->getDbType();
  verify_Name(dbType);
  applyFileDefaults(dbType);

  // Unless the caller counts columns itself, the row keeps its counters.
  if (!updateAlterCreate && (lastcolseqnmcreate != 0 || lastcolseqnmalter != 0)) {
    DataResource stored;
    DIRId myId = getId();
    rc = stored.retrieveId(myId);
    if (!rc.ok()) return rc;
    lastcolseqnmcreate = stored.lastcolseqnmcreate;
    lastcolseqnmalter = stored.lastcolseqnmalter;
  }

  DIRInsert ins(columns().tableName());
  DIRRecord values;
  rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc;
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLUpdate(ins, cursor);
  if (isDuplicate(rc)) return recast(rc, 3105, kSource, method, {L"DataResource", largeTableName});
  if (!rc.ok()) return rc.addContext(method);

  rc = createStmt.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::update - createStmt");
  rc = alterStmt.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::update - alterStmt");
  rc = sapParam.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::update - SAPparam");

  if (!namesChanged) return KXRC();
  return renameColumnsAndKeys();
}

// Carries a changed schema or table name into the rows of the table's
// columns and keys, one set-based statement each, keyed on the old names.
KXRC DataResource::renameColumnsAndKeys() {
  std::string newSchema = kx::toUtf8(largeSchemaName);
  std::string newTable = kx::toUtf8(largeTableName);
  std::string oldSchema = kx::toUtf8(storedSchemaName);
  std::string oldTable = kx::toUtf8(storedTableName);
  std::string irName = kx::toUtf8(IRName);

  KXRC rc;
  KXINT count = collections[DRToAttr]->entries(rc);
  // Without the column links the column rows would keep the old names.
  if (!rc.ok()) return rc.addContext(L"DataResource::update");
  if (count > 0) {
    collections[DRToAttr]->unload();
    KXOdbcCursor cursor;
    onControlConnection(cursor);
    rc = cursor.prepare(L"UPDATE " + dirTableName(L"attribute") +
                        L" SET updated_by = ?, update_ts = ?, largeDRSchemaName = ?,"
                        L"largeDRTableName = ? WHERE largedrschemaname = ? AND largedrtablename = "
                        L"? AND irname = ? ");
    if (!rc.ok()) return rc;
    // Neither program sets a current user, so updated_by is the empty text.
    char updatedBy[129] = {};
    rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 128, 0, updatedBy, 128,
                              nullptr);
    if (!rc.ok()) return rc;
    Timestamp now;
    now.setNow();
    SQL_TIMESTAMP_STRUCT ts;
    now.toTimestampStruct(ts);
    rc = cursor.bindParameter(2, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, &ts, 0,
                              nullptr);
    if (rc.ok()) rc = dirBindText(cursor, 3, newSchema);
    if (rc.ok()) rc = dirBindText(cursor, 4, newTable);
    if (rc.ok()) rc = dirBindText(cursor, 5, oldSchema);
    if (rc.ok()) rc = dirBindText(cursor, 6, oldTable);
    if (rc.ok()) rc = dirBindText(cursor, 7, irName);
    if (!rc.ok()) return rc;
    rc = cursor.executeIgnoreNDF();
    if (!rc.ok()) return rc;
  }

  KXOdbcCursor keys;
  onControlConnection(keys);
  rc = keys.prepare(L"UPDATE " + dirTableName(L"key") +
                    L" SET largeDRSchemaName = ?,largeDRTableName = ? WHERE largedrschemaname = ? "
                    L"AND largedrtablename = ? AND irname = ? ");
  if (!rc.ok()) return rc;
  rc = dirBindText(keys, 1, newSchema);
  if (rc.ok()) rc = dirBindText(keys, 2, newTable);
  if (rc.ok()) rc = dirBindText(keys, 3, oldSchema);
  if (rc.ok()) rc = dirBindText(keys, 4, oldTable);
  if (rc.ok()) rc = dirBindText(keys, 5, irName);
  if (!rc.ok()) return rc;
  rc = keys.executeIgnoreNDF();
  namesChanged = 0;
  storedSchemaName = largeSchemaName;
  storedTableName = largeTableName;
  return rc;
}

// ---------------------------------------------------------------------------
// Columns, keys and steps

KXRC DataResource::createAttribute(Attribute* new_Attr, const KXBOOL byPassODBC) {
  const wchar_t* const method = L"DataResource::createAttribute";
  if (!inDatabase) return error(3104, method, {L"DataResource", largeTableName});
  if (new_Attr == nullptr) return error(3106, method, {L"DataResource", L"Attribute"});
  KXRC rc;
  auto* ir = static_cast<InformationResource*>(collections[IRToDR]->getFirstBase(rc));
  if (!rc.ok()) return rc;
  if (ir == nullptr) return error(3104, method, {L"DataResource", largeTableName});
  dbaseType dbType = ir->getDbType();
  KXBOOL isWarehouse = ir->getisWarehouse();
  sdbType subType = ir->getSubdbType();
  if (subType == IR_SDBTYPE_WEB) subType = ir->getRealDBType();

  new_Attr->setIRName(IRName);
  new_Attr->setLargeDRSchemaName(largeSchemaName);
  new_Attr->setLargeDRTableName(largeTableName);
  rc = new_Attr->create(dbType, subType, isWarehouse, 1, byPassODBC);
  if (rc.ok()) rc = collections[DRToAttr]->addDB(new_Attr, 0);
  if (!rc.ok()) return rc.addContext(method);
  return incrementLastColSeqNmAlter(1);
}

KXRC DataResource::incrementLastColSeqNmAlter(KXULONG numAttr) {
  BusinessView::statusEnum highest = BusinessView::Development;
  KXRC walk;
  {
    BusinessView step;
    walk = step.listFirstByTargetDR(this);
    while (walk.ok()) {
      if (step.getStatus() > highest) highest = step.getStatus();
      if (highest == BusinessView::Production) break;
      walk = step.listNext();
    }
  }
  if (isNotFound(walk)) walk = KXRC();
  // A walk that failed is reported; it does not count the column.
  if (!walk.ok()) return walk;
  if (highest >= BusinessView::Test && createTarTab && tableCreated && numAttr != 0) {
    lastcolseqnmalter += numAttr;
    return update(1);
  }
  return walk;
}

KXRC DataResource::createPrimaryKey(PrimaryKey* newPrimaryKey) {
  const wchar_t* const method = L"DataResource::createPrimaryKey";
  if (!inDatabase) return error(3104, method, {L"DataResource", largeTableName});
  if (newPrimaryKey == nullptr) return error(3106, method, {L"DataResource", L"PrimaryKey"});
  KXRC rc;
  BusinessView* step = getBusinessViewOutput(rc);
  if (!rc.ok()) return rc;
  if (step != nullptr && step->getStatus() == BusinessView::Test) {
    KXINT keys = collections[DRToPrimaryKey]->entries(rc);
    if (!rc.ok()) return rc;
    if (keys == 0) {
      rc = step->setPrimaryKeyNew(1);
      if (rc.ok()) rc = step->update();
      if (!rc.ok()) return rc;
    }
  }
  newPrimaryKey->setIRName(IRName);
  newPrimaryKey->setDRSchemaName(largeSchemaName);
  newPrimaryKey->setDRTableName(largeTableName);
  rc = newPrimaryKey->create(1);
  if (rc.ok()) rc = collections[DRToPrimaryKey]->addDB(newPrimaryKey, 0);
  return rc;
}

KXRC DataResource::createForeignKey(ForeignKey* newForeignKey, PrimaryKey* usesPrimaryKey) {
  const wchar_t* const method = L"DataResource::createForeignKey";
  if (!inDatabase) return error(3104, method, {L"DataResource", largeTableName});
  if (newForeignKey == nullptr) return error(3106, method, {L"DataResource", L"ForeignKey"});
  KXRC rc;
  getBusinessViewOutput(rc);
  if (!rc.ok()) return rc;
  newForeignKey->setIRName(IRName);
  newForeignKey->setDRSchemaName(largeSchemaName);
  newForeignKey->setDRTableName(largeTableName);
  rc = newForeignKey->create(1);
  if (!rc.ok()) return rc;
  rc = collections[DRToForeignKey]->addDB(newForeignKey, 0);
  if (!rc.ok()) return rc;
  return newForeignKey->setPrimaryKey(usesPrimaryKey);
}

BusinessView::statusEnum DataResource::getHighestStatusRYX(KXRC& rc) {
  BusinessView::statusEnum result = BusinessView::Development;
  if (!inDatabase) {
    rc = error(3104, L"DataResource::getHighestStatusRYX", {L"DataResource", largeTableName});
    return result;
  }
  BusinessView step;
  rc = step.listFirstByTargetUDP(this);
  while (rc.ok()) {
    if (step.getStatus() == BusinessView::Production) return BusinessView::Production;
    if (step.getStatus() == BusinessView::Test) result = BusinessView::Test;
    rc = step.listNext();
  }
  if (isNotFound(rc)) rc = KXRC();
  return result;
}

// ---------------------------------------------------------------------------
// Lists

KXRC DataResource::openList(const KXSTRING& where, const KXSTRING& parm, KXUINT precision,
                            const KXSTRING& contextLine, const wchar_t* method) {
  list.open(columns().tableName(), where);
  list.buffer->textParm(*list.select, 1, parm, SQL_CHAR, precision, precision);
  addDRAttributesSelect(*list.select, *list.buffer);
  KXRC rc = SQLSelect(*list.select, *list.cursor);
  if (!rc.ok()) return rc.addContext(contextLine);
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return error(3142, method, {L"DataResource", largeTableName});
  }
  populateProxy(*list.buffer);
  // The row's names are the stored names of a later rename.
  namesChanged = 0;
  storedSchemaName = largeSchemaName;
  storedTableName = largeTableName;
  return rc;
}

KXRC DataResource::listFirstIR(const KXSTRING& irname) {
  return openList(L" where irname = ? ", irname,
                  static_cast<KXUINT>(kx::utf8Length(irname)), L"DataResource::listFirstIR",
                  L"DataResource::listFirstIR");
}

KXRC DataResource::listFirstUDPManaged(DIRId& bvid) {
  return openList(L" where zelid in (select target_zelid from " + dirTableName(L"relationship") +
                      L" where relation_name='BV_TO_UDPManagedDR' and source_zelid = ?)",
                  bvid.toString(), 10, L"DataResource::listFirstUDPManaged",
                  L"DataResource::listFirstUDPManaged");
}

KXRC DataResource::listFirstUDPManagedCascade(DIRId& bvid) {
  return openList(L" where zelid in (select target_zelid from " + dirTableName(L"relationship") +
                      L" where relation_name='" + L"BV_TO_UDPManagedDRC" +
                      L"' and source_zelid = ?)",
                  bvid.toString(), 10, L"DataResource::listFirstUDPManagedCascade",
                  L"DataResource::listFirstUDPManagedCascade");
}

KXRC DataResource::listFirstByBVSourceTables(BusinessView* inputBV) {
  if (inputBV == nullptr)
    return error(3106, L"DataResource::listFirstByBVSourceTables", {L"DataResource",
                                                                    L"BusinessView"});
  return openList(L" where zelid in (select target_zelid from " + dirTableName(L"relationship") +
                      L" where relation_name='BV_TO_Input_DR' and source_zelid =?)",
                  inputBV->getId().toString(), 10, L"listFirstByBVSourceTables",
                  L"DataResource::listFirstByBVSourceTables");
}

KXRC DataResource::listFirstByProcess(DIRId& id) {
  return openList(L"where zelid in (select target_zelid from " + dirTableName(L"relationship") +
                      L" where relation_name='" + L"Process_TO_DR" + L"' and source_zelid = ?)",
                  id.toString(), 10, L"DataResource::listFirstByProcess",
                  L"DataResource::listFirstByProcess");
}

KXRC DataResource::listNext() {
  const wchar_t* const method = L"DataResource::listNext";
  if (!list.cursor) return error(3116, method);
  if (!list.buffer) return error(3711, method);
  if (!list.select) return error(3712, method);
  longDescription.markNotLoaded();
  createStmt.markNotLoaded();
  alterStmt.markNotLoaded();
  makeCollections(1);
  KXRC rc;
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return error(3142, method);
  }
  populateProxy(*list.buffer);
  namesChanged = 0;
  storedSchemaName = largeSchemaName;
  storedTableName = largeTableName;
  return rc;
}

// ---------------------------------------------------------------------------
// Generated table statements

KXSTRING DataResource::genAutoCreateStmt(KXRC& rc) {
  rc = KXRC();
  KXSTRING text = L"CREATE TABLE " + getName() + L"(";
  KXSTRING separator;
  {
    Attribute column;
    KXRC walk = column.listFirstDR(this);
    while (walk.ok()) {
      KXSTRING name = column.getName();
      KXBOOL withDefault = name == L"MOXSNAP_REJ_CODE" || name == L"MOXSNAP_APPLY_QUAL";
      KXRC clauseRc;
      KXSTRING clause = column.getCreateTableExpression(withDefault, clauseRc);
      // A column whose clause cannot be made spoils the whole statement.
      if (!clauseRc.ok()) {
        rc = clauseRc.addContext(L"DataResource::genAutoCreateStmt");
        return KXSTRING();
      }
      text += separator + clause;
      separator = L", ";
      walk = column.listNext();
    }
    if (!isNotFound(walk)) {
      rc = walk;
      return KXSTRING();
    }
  }
  text += L")";
  KXSTRING space = getRYXTableNameSpace();
  if (space.size() > 1) text += L" IN " + space;
  return text;
}

KXSTRING DataResource::getCreateStmt(KXRC& rc) {
  if (!AutoGenCreateStmt) return createStmt.getValue(rc);
  KXSTRING generated = genAutoCreateStmt(rc);
  if (!rc.ok()) {
    KXRC loadRc;
    return createStmt.getValue(loadRc);
  }
  createStmt.setValue(generated);
  return createStmt.getValue(rc);
}
