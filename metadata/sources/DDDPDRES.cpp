/*
 * Stores, reads, renames and lists the rows that describe tables and files, and builds CREATE
 * TABLE text from their columns. A read by name, by id or through a list ends in loadRow, which
 * marks the object stored and remembers the names its row holds. create reaches the same state by
 * checking and folding the names, inserting the row and then storing two statement texts and the
 * SAP parameters. Updating, adding columns or keys and walking to related objects need the stored
 * mark and answer 3104 without it. update carries a changed name on into the column and key rows,
 * which it finds by the remembered names.
 */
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

// create and update refuse such a name with 3118 before they write anything; the sign counts at
// any position in the name.
bool hasAmpersand(const KXSTRING& s) { return s.find(L'&') != KXSTRING::npos; }

// ODBC reads a bound buffer when the statement runs, not when it is bound. The timestamp is
// therefore taken by reference and has to outlive the execution.
KXRC bindTime(KXOdbcCursor& cursor, SQLUSMALLINT ipar, SQL_TIMESTAMP_STRUCT& ts) {
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, &ts, 0,
                              nullptr);
}

// A rename changes rows that other objects may have read. Each row gets an
// update time other than the one it had (the next second where it had this
// one), so such an object's next update answers 3119 instead of writing the
// old names back. Parameters: the time now, the next second, the time now.
const wchar_t* const kRenamedUpdateTime =
    L" update_ts = CASE WHEN update_ts = ? THEN COALESCE(?, update_ts)"
    L" ELSE COALESCE(?, update_ts) END";

// One pair of times, taken once, serves both statements of a rename. With `now` at 10:00:05, a row
// last updated at 10:00:05 gets 10:00:06 and a row of 09:30:00 gets 10:00:05, so both differ from
// what an earlier reader saw.
struct RenameTimes {
  SQL_TIMESTAMP_STRUCT now{}, next{};
  RenameTimes() {
    Timestamp t;
    t.setNow();
    t.toTimestampStruct(now);
    t.seconds += 1;
    t.toTimestampStruct(next);
  }
  // Fills the three markers of kRenamedUpdateTime, starting at `first`: the column statement
  // passes 2 and takes markers 2 to 4, the key statement passes 1 and takes 1 to 3. The order now,
  // next, now must follow the markers in that text.
  KXRC bind(KXOdbcCursor& cursor, SQLUSMALLINT first) {
    KXRC rc = bindTime(cursor, first, now);
    if (rc.ok()) rc = bindTime(cursor, static_cast<SQLUSMALLINT>(first + 1), next);
    if (rc.ok()) rc = bindTime(cursor, static_cast<SQLUSMALLINT>(first + 2), now);
    return rc;
  }
};

// Enumerations are stored as their texts. A row another tool wrote may
// leave them empty (or NULL): such a column reads as a new object has it,
// so that an update stores that instead of the empty text.
KXSTRING fileTypeText(const DataResource& o) {
  return enumTable::enumToString(KXENUM_FILETYPE, o.fileType, 0);
}
void setFileTypeText(DataResource& o, const KXSTRING& t) {
  o.fileType = t.empty() ? DataResource::kNewFileType
                         : enumTable::enumFromString(KXENUM_FILETYPE, t, 0);
}
KXSTRING creationText(const DataResource& o) {
  return enumTable::enumToString(KXENUM_CREATETYPE, o.TypeofCreation, 0);
}
void setCreationText(DataResource& o, const KXSTRING& t) {
  o.TypeofCreation = t.empty() ? DataResource::kNewCreation
                               : enumTable::enumFromString(KXENUM_CREATETYPE, t, 0);
}

// The entries stand in the order of DataResource::Collection, because its enumerators index both
// this table and `collections`; a new relation must go to the same place in both. The second value
// is 1 where the table is the target of the relation and 0 where it is the source. The last is the
// to-one flag, which makeCollections overrides for BV_TO_Output_DR.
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

// Decides whether the constructor raises the limits for schema and table names. The type must
// equal one of the listed texts exactly, case included, so a missing or unknown type gives false
// whatever the version says.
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
  // atol stops at the first point, so only the leading numbers are compared: "06.01.0000" gives 6,
  // a version "05.02.0000" gives 5 and fails, and an empty version gives 0 and fails.
  return workstation && std::atol(kx::toUtf8(version).c_str()) >= std::atol("06.01.0000");
}

}  // namespace kx

// ---------------------------------------------------------------------------
// The object

const DIRColumns<DataResource>& DataResource::columns() {
  // Built once and shared by all objects; readAs, selectAs and nullSets each modify the column
  // added just before them. The lengths of largeSchemaName and largeTableName are member pointers,
  // not numbers, so this one shared list can still follow the limits of the object being read or
  // written.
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
          // The flags a new table has set read so from a NULL.
          .smallint(L"grantToPublic", &DataResource::grantToPublic)
          .nullSets(1)
          // A NULL counter reads as 0.
          .integer(L"lastcolseqnmcreate", &DataResource::lastcolseqnmcreate)
          .selectAs(L"lastColSeqNmCreate")
          .nullSets(0)
          .integer(L"lastcolseqnmalter", &DataResource::lastcolseqnmalter)
          .selectAs(L"lastColSeqNmAlter")
          .nullSets(0)
          .smallint(L"createTarTab", &DataResource::createTarTab)
          .nullSets(1)
          .smallint(L"PrimaryKeyNew", &DataResource::PrimaryKeyNew)
          .smallint(L"AutoGenCreateStmt", &DataResource::AutoGenCreateStmt)
          .nullSets(1)
          .smallint(L"tableCreated", &DataResource::tableCreated)
          .text(L"CDTableSchema", 128, &DataResource::CDTableSchema)
          .text(L"CDTableName", 128, &DataResource::CDTableName)
          .text(L"BEFORE_IMG_PREFIX", 4, &DataResource::BEFORE_IMG_PREFIX)
          .text(L"RYXTableNameIndex", 90, &DataResource::RYXTableNameIndex)
          .text(L"dbNameQ7K", 8, &DataResource::dbNameQ7K)
          .integer(L"highestStatus", &DataResource::highestStatus)
          .nullSets(BusinessView::Development)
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
  // A new object starts with its output-step relation as to-many; nextRow changes that to to-one
  // for objects used in a list.
  makeCollections(0);
  sapParam.name = L"SAP parameters";
  sapParam.owner = this;
  // Every object reads the configuration cache again.
  if (kx::largeControlDatabase()) {
    // Both limits rise together. The setters, the column list and the parameter widths in
    // retrieveName take their sizes from these two members, so they have to be final before the
    // object is used.
    schemaNameMax = 128;
    tableNameMax = 255;
  }
}

DataResource::~DataResource() {
  // The collections go while the whole object still stands: they clear the
  // back-links their partners hold.
  for (auto& c : collections) c.reset();
}

// Works on a copy of the constant table, since the to-one flag of the output step differs between
// objects. Whatever the old collections had loaded is gone afterwards, so call it only when the
// object is about to stand for another row.
void DataResource::makeCollections(KXBOOL outputToOne) {
  auto specs = kCollections;
  specs[BVToOutputDR].toOne = outputToOne;
  makeRelationCollections(this, specs, collections);
}

// ---------------------------------------------------------------------------
// Setters

KXRC DataResource::setBusinessName(const KXSTRING& parm) {
  // Counts characters: 80 pass, 81 are refused and the name held so far stays.
  if (parm.size() > 80) {
    KXRC rc = tooLong(L"", L"name", parm);
    kx::setLengthTokens(rc, parm, 80, true);
    return rc;
  }
  return DIRBase::setName(parm);
}

// Takes the bare name: getRYXTableNameSpace puts " INDEX IN " before it.
KXRC DataResource::setTableIndex(const KXSTRING& parm) {
  return dirSetText(RYXTableNameIndex, parm, 90,
                    tooLong(L"", L"RYXTableNameIndex", parm));
}

// Takes the text without a leading keyword, because genAutoCreateStmt writes " IN " before it. The
// limit of 90 holds for this part alone, not for the text joined with the index part.
KXRC DataResource::setRYXTableNameSpace(const KXSTRING& iTableSpace) {
  return dirSetText(RYXTableNameSpace, iTableSpace, 90,
                    tooLong(L"DataResource::setRYXTableNameSpace", L"RYXTableNameSpace",
                            iTableSpace));
}

// The delimiter also steers the file type. On a flat file without a type, a delimiter set here
// makes the next create or update store it as character-delimited; on a comma-separated file
// applyFileDefaults replaces it with ",".
KXRC DataResource::setCharDelm(const KXSTRING& parm) {
  return dirSetText(charDelm, parm, 1,
                    tooLong(L"DataResource::setCharDelm", L"charDelm", parm));
}

// Only changes the object; the row gets the data when create or update calls sapParam.store(). Set
// it after loading, because loadRow clears it.
void DataResource::setSAPParam(KXLONG length, const void* sapParamData) {
  sapParam.setData(length, sapParamData);
}

// Two limits apply: the configured one in characters and the column's own in bytes, which a name
// with multi-byte characters can exceed although its character count passes. A refused name leaves
// both the old name and namesChanged as they were.
KXRC DataResource::setTableName(const KXSTRING& newtablename, bool upperCased) {
  if (newtablename.size() > static_cast<size_t>(tableNameMax)) {
    KXRC rc = tooLong(L"", L"largeTableName", newtablename);
    kx::setLengthTokens(rc, newtablename, static_cast<size_t>(tableNameMax), true);
    return rc;
  }
  // The limit counts characters; the column, whatever the limit, bytes.
  KXRC rc = dirNameFits(newtablename, upperCased, kTableNameBytes,
                        tooLong(L"", L"largeTableName", newtablename));
  if (!rc.ok()) return rc;
  // Compared before the assignment, and exactly, so a change of case alone counts as a rename. The
  // flag is what makes update call renameColumnsAndKeys; setting the same name again costs
  // nothing.
  if (newtablename != largeTableName) namesChanged = 1;
  largeTableName = newtablename;
  return KXRC();
}

// Follows the same steps as setTableName with the schema's own limits. Both setters raise the one
// flag, so a single update carries a change of schema, of table or of both into the dependent
// rows.
KXRC DataResource::setSchemaName(const KXSTRING& newschemaname, bool upperCased) {
  if (newschemaname.size() > static_cast<size_t>(schemaNameMax)) {
    KXRC rc = tooLong(L"", L"largeSchemaName", newschemaname);
    kx::setLengthTokens(rc, newschemaname, static_cast<size_t>(schemaNameMax), true);
    return rc;
  }
  KXRC rc = dirNameFits(newschemaname, upperCased, kSchemaNameBytes,
                        tooLong(L"", L"largeSchemaName", newschemaname));
  if (!rc.ok()) return rc;
  if (newschemaname != largeSchemaName) namesChanged = 1;
  largeSchemaName = newschemaname;
  return KXRC();
}

// ---------------------------------------------------------------------------
// Related objects and names

InformationResource* DataResource::getInformationResource(KXRC& rc) {
  // A null result can come with a good `rc` when no information resource is linked, so callers
  // test both; update and createAttribute turn that case into 3104.
  rc = KXRC();
  if (!inDatabase) {
    rc = error(3104, L"DataResource::getInformationResource", {L"DataResource", largeTableName});
    return nullptr;
  }
  // The cast relies on the IR_TO_DR_Rel entry of kCollections naming InformationResourceType as
  // the partner.
  return static_cast<InformationResource*>(collections[IRToDR]->getFirstBase(rc));
}

BusinessView* DataResource::getBusinessViewOutput(KXRC& rc) {
  rc = KXRC();
  if (!inDatabase) {
    rc = error(3104, L"DataResource::getBusinessViewOutput", {L"DataResource", largeTableName});
    return nullptr;
  }
  // Null with a good `rc` means that no step writes this table; createPrimaryKey then goes on
  // without one.
  return static_cast<BusinessView*>(collections[BVToOutputDR]->getFirstBase(rc));
}

RelationCollectionBase* DataResource::getBusinessViewInputList(KXRC& rc) {
  rc = KXRC();
  if (!inDatabase) {
    rc = error(3104, L"DataResource::getBusinessViewInputList", {L"DataResource", largeTableName});
    return nullptr;
  }
  // The collection stays with this object. nextRow and forgetRow rebuild the collections, so do
  // not keep the pointer across a listNext or another read.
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

// Schema SALES and table ORDERS give "SALES.ORDERS"; without a schema the result is "ORDERS".
// Nothing is quoted, so a schema that itself holds a point cannot be split back correctly;
// retrieveParts takes the two parts separately for such names.
KXSTRING DataResource::getName() const {
  if (!largeSchemaName.empty()) return largeSchemaName + L"." + largeTableName;
  return largeTableName;
}

// Table space TS1 with index space IX1 gives "TS1 INDEX IN IX1"; without an index space it is just
// "TS1".
KXSTRING DataResource::getRYXTableNameSpace() const {
  KXSTRING result = RYXTableNameSpace;
  if (!RYXTableNameIndex.empty()) result += L" INDEX IN " + RYXTableNameIndex;
  return result;
}

// Folds both names to upper case for databases that do not keep case, so that they match what
// retrieveName searches for after its own folding.
KXRC DataResource::verify_Name(const dbaseType& dbType) {
  if (InformationResource::isCaseSensitive(dbType)) return KXRC();
  // Names stored while the database kept case may not fit once folded.
  KXRC rc = dirNameFits(largeSchemaName, true, kSchemaNameBytes,
                        tooLong(L"", L"largeSchemaName", largeSchemaName));
  if (rc.ok())
    rc = dirNameFits(largeTableName, true, kTableNameBytes,
                     tooLong(L"", L"largeTableName", largeTableName));
  if (!rc.ok()) return rc;
  // Changed only after both names have passed, so a failure never leaves one folded and the other
  // not.
  largeSchemaName = kx::upperCased(largeSchemaName);
  largeTableName = kx::upperCased(largeTableName);
  return rc;
}

KXRC DataResource::verify_attributes() {
  // An empty schema is allowed; the information resource name is not, since retrieveName and the
  // rename statements select rows by it.
  if (IRName.empty() || largeTableName.empty())
    return error(3485, L"DataResource::verify_attributes");
  return KXRC();
}

KXRC DataResource::validateRelationships() { return KXRC(); }

// The defaults of a file: no file type is a comma-separated file without a
// delimiter and a character-delimited one with it; a comma-separated file
// is always delimited by ",".
void DataResource::applyFileDefaults(const dbaseType& dbType) {
  // A flat file without a type and with delimiter ";" becomes character-delimited and keeps ";".
  // With an empty delimiter it becomes comma-separated, and the next step supplies the ",".
  if (dbType == IR_DBTYPE_FLATFILE && fileType == DR_NOT_SET)
    fileType = charDelm.empty() ? DR_COMMA_SEPARATED : DR_CHAR_DELIMITED;
  // Has to come after the default above, so that a type chosen there gets its delimiter in the
  // same call. It looks at the file type alone, whatever the database type is.
  if (fileType == DR_COMMA_SEPARATED) charDelm = L",";
}

// ---------------------------------------------------------------------------
// Create

KXRC DataResource::create(const dbaseType& dbType, const sdbType& IRsubType,
                          const KXBOOL isWarehouse, const KXBOOL isNew) {
  const wchar_t* const method = L"DataResource::create";
  // Cleared first: if a check or the insert fails, the object counts as not stored, even if it was
  // loaded before.
  inDatabase = 0;
  if (hasAmpersand(largeSchemaName) || hasAmpersand(largeTableName))
    return error(3118, method, {L"&"});

  // The target's own limit on table names applies to warehouse tables apart from the two subtypes
  // excluded here. It is measured in characters: with a limit of 30, a name of 31 answers 3490.
  if (isWarehouse && IRsubType != IR_SDBTYPE_FFLOCAL && IRsubType != IR_SDBTYPE_FFREMOTE) {
    KXRC limitRc;
    KXINT limit = InformationResource::getTrgDRNameLenMax(IRsubType, limitRc);
    if (!limitRc.ok()) return limitRc.addContext(method);
    if (largeTableName.size() > static_cast<size_t>(limit))
      return error(3490, method, {L"table", largeTableName, kx::toWString(limit)});
  }

  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(method);
  // Before the insert, so that the row and the remembered names below both hold the folded form.
  rc = verify_Name(dbType);
  if (!rc.ok()) return rc.addContext(method);
  applyFileDefaults(dbType);

  rc = insertRow(isNew, method);
  // The table is named by its table name, not by its business name.
  if (rc.code == 3105) rc.tokens[1] = largeTableName;
  if (!rc.ok()) return rc;
  // The row exists from here on. If one of the three stores below fails, its error is returned
  // while the object stays marked as stored; nothing in this method removes the row again.
  inDatabase = 1;

  rc = createStmt.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::create - createStmt");
  rc = alterStmt.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::create - alterStmt");
  rc = sapParam.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::create - SAPparam");

  // Remembered as the names now in the database: after a later rename they are the key by which
  // the dependent rows are found.
  storedSchemaName = largeSchemaName;
  storedTableName = largeTableName;
  return KXRC();
}

// ---------------------------------------------------------------------------
// Retrieval

KXRC DataResource::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  inDatabase = 1;
  // The texts and the SAP parameters are read again on first use.
  createStmt.markNotLoaded();
  alterStmt.markNotLoaded();
  sapParam.clearData();
  // The names as the row holds them are the ones a later rename replaces.
  namesChanged = 0;
  storedSchemaName = largeSchemaName;
  storedTableName = largeTableName;
  return rc;
}

// Runs between two rows of a list. Without the rebuilt collections, partners loaded for the
// previous table would be returned as those of the next one.
void DataResource::nextRow() {
  longDescription.markNotLoaded();
  createStmt.markNotLoaded();
  alterStmt.markNotLoaded();
  makeCollections(1);
}

void DataResource::forgetRow() {
  longDescription.markNotLoaded();
  createStmt.markNotLoaded();
  alterStmt.markNotLoaded();
  // The flag is read from the old collection before the rebuild replaces it, so an object already
  // used in a list stays to-one and a fresh one stays to-many.
  makeCollections(collections[BVToOutputDR].isToOne());
}

// Accepts "schema.table": the null schema tells namedParts to look for the point itself.
KXRC DataResource::retrieve(const KXSTRING& input_IRName, const KXSTRING& input_name) {
  return retrieveName(input_IRName, input_name, nullptr);
}

// Passes the schema's address even when the text is empty. An empty schema therefore counts as
// given, and a table name with a point in it stays whole.
KXRC DataResource::retrieveParts(const KXSTRING& irName, const KXSTRING& schema,
                                 const KXSTRING& table) {
  return retrieveName(irName, table, &schema);
}

// Turns a name into the two parts as the rows hold them. Where names are folded, "sales.orders"
// gives SALES and ORDERS. A flat file's name is not split, so the point in a name like "data.csv"
// stays part of the table name.
void DataResource::namedParts(dbaseType dbType, const KXSTRING& name, const KXSTRING* givenSchema,
                              KXSTRING& schema, KXSTRING& table) {
  const bool folded = !InformationResource::isCaseSensitive(dbType);
  table = folded ? kx::upperCased(name) : name;
  schema.clear();
  if (givenSchema != nullptr) {
    schema = folded ? kx::upperCased(*givenSchema) : *givenSchema;
  } else if (dbType != IR_DBTYPE_FLATFILE) {
    // The first point separates: "A.B.C" gives schema "A" and table "B.C". A name without a point
    // leaves the schema empty.
    const size_t dot = table.find(L'.');
    if (dot != KXSTRING::npos) {
      schema = table.substr(0, dot);
      table.erase(0, dot + 1);
    }
  }
}

KXRC DataResource::retrieveName(const KXSTRING& input_IRName, const KXSTRING& input_name,
                                const KXSTRING* givenSchema) {
  const wchar_t* const method = L"DataResource::retrieve";
  inDatabase = 0;
  InformationResource ir;
  // Read first because its database type decides about folding and splitting. Each retrieval by
  // name thus costs this extra read, and an unknown information resource fails here, before the
  // table is looked for.
  KXRC rc = ir.retrieve(input_IRName);
  if (!rc.ok()) return rc.addContext(method);
  KXSTRING schema;
  KXSTRING table;
  namedParts(ir.getDbType(), input_name, givenSchema, schema, table);
  return readWhere(
      L"WHERE   largeSchemaName = ? and largeTableName=? and IRName = ? ORDER BY "
      L"largeSchemaName ,largeTableName",
      {DIRParm::text(schema, SQL_VARCHAR, static_cast<KXUINT>(schemaNameMax + 1)),
       DIRParm::text(table, SQL_VARCHAR, static_cast<KXUINT>(tableNameMax + 1)),
       DIRParm::text(input_IRName, SQL_VARCHAR, 81)},
      {method, method, {L"DataResource", largeTableName}});
}

KXRC DataResource::retrieveId(DIRId& ID) {
  inDatabase = 0;
  return readId(ID, {L"DataResource::retrieveId", L"DataResource::retrieveId",
                     {L"DataResource", ID.toString()}});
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

  // The names cannot be checked without the database type, so a stored table with no linked
  // information resource cannot be updated: it answers 3104.
  InformationResource* ir = getInformationResource(rc);
  if (!rc.ok()) return rc.addContext(method);
  if (ir == nullptr) return error(3104, method, {L"DataResource", largeTableName});
  dbaseType dbType = ir->getDbType();
  rc = verify_Name(dbType);
  if (!rc.ok()) return rc.addContext(method);
  applyFileDefaults(dbType);

  // Unless the caller counts columns itself, the row keeps its counters.
  if (!updateAlterCreate && (lastcolseqnmcreate != 0 || lastcolseqnmalter != 0)) {
    // A second object reads the row, so the unsaved changes in this one survive. If this object
    // still holds 3 and another connection has raised the counter to 5, then 5 is written back.
    DataResource stored;
    DIRId myId = getId();
    rc = stored.retrieveId(myId);
    if (!rc.ok()) return rc;
    lastcolseqnmcreate = stored.lastcolseqnmcreate;
    lastcolseqnmalter = stored.lastcolseqnmalter;
  }

  rc = updateRow();
  // A rename onto an existing table violates the row's uniqueness; it gets the same code 3105 as a
  // duplicate create and names the table.
  if (isDuplicate(rc)) return recast(rc, 3105, kModule, method, {L"DataResource", largeTableName});
  if (!rc.ok()) return rc.addContext(method);

  rc = createStmt.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::update - createStmt");
  rc = alterStmt.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::update - alterStmt");
  rc = sapParam.store();
  if (!rc.ok()) return rc.addContext(L"DataResource::update - SAPparam");

  // Reached only when the row and its texts are stored. If anything above failed, the flag stays
  // up and the column and key rows keep the old names, still matching the remembered ones.
  if (!namesChanged) return KXRC();
  return renameColumnsAndKeys();
}

// Carries a changed schema or table name into the rows of the table's
// columns and keys, one set-based statement each, keyed on the old names.
// Both give the rows a new update time: a column or key loaded before the
// rename then meets 3119 on its own update instead of writing the old names
// back.
KXRC DataResource::renameColumnsAndKeys() {
  // These copies are bound to both statements below, so they are declared out here and live until
  // the second one has run. The stored names hold the old values, the large names the new ones.
  std::string newSchema = kx::toUtf8(largeSchemaName);
  std::string newTable = kx::toUtf8(largeTableName);
  std::string oldSchema = kx::toUtf8(storedSchemaName);
  std::string oldTable = kx::toUtf8(storedTableName);
  std::string irName = kx::toUtf8(IRName);
  RenameTimes times;

  // Every column row that names the table, also those another connection
  // added since this object counted its columns.
  KXRC rc;
  {
    // Columns already loaded carry the old names and update times; after this the collection no
    // longer offers them.
    collections[DRToAttr]->unload();
    KXOdbcCursor cursor;
    onControlConnection(cursor);
    rc = cursor.prepare(L"UPDATE " + dirTableName(L"attribute") +
                        L" SET updated_by = ?," + kRenamedUpdateTime +
                        L", largeDRSchemaName = ?,"
                        L"largeDRTableName = ? WHERE largedrschemaname = ? AND largedrtablename = "
                        L"? AND irname = ? ");
    if (!rc.ok()) return rc.addContext(L"DataResource::update");
    const DIRRowWriter* writer = getCurrentWriter();
    std::string updatedBy = writer != nullptr ? kx::toUtf8(writer->rowWriterId()) : std::string();
    // Exactly 128 bytes are bound. A shorter id, or none when there is no writer, is filled with
    // NUL bytes, and with no length pointer ODBC ends the text at the first NUL; a longer id is
    // cut.
    updatedBy.resize(128, '\0');
    rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 128, 0, &updatedBy[0], 128,
                              nullptr);
    // Marker 1 is the writer, 2 to 4 the times, 5 and 6 the new names, 7 to 9 the old names and
    // the information resource. A change to the statement text has to keep this numbering.
    if (rc.ok()) rc = times.bind(cursor, 2);
    if (rc.ok()) rc = dirBindText(cursor, 5, newSchema);
    if (rc.ok()) rc = dirBindText(cursor, 6, newTable);
    if (rc.ok()) rc = dirBindText(cursor, 7, oldSchema);
    if (rc.ok()) rc = dirBindText(cursor, 8, oldTable);
    if (rc.ok()) rc = dirBindText(cursor, 9, irName);
    if (rc.ok()) rc = cursor.executeIgnoreNDF();
    // The keys are not touched then, and namesChanged stays set, so the next update tries the
    // rename again with the same old names.
    if (!rc.ok()) return rc.addContext(L"DataResource::update");
  }

  // Works as the column statement does, but sets no updated_by. Its markers are therefore one
  // lower: times 1 to 3, new names 4 and 5, the search values 6 to 8.
  KXOdbcCursor keys;
  onControlConnection(keys);
  rc = keys.prepare(L"UPDATE " + dirTableName(L"key") +
                    L" SET" + kRenamedUpdateTime +
                    L", largeDRSchemaName = ?,largeDRTableName = ? WHERE "
                    L"largedrschemaname = ? AND largedrtablename = ? AND irname = ? ");
  if (!rc.ok()) return rc;
  rc = times.bind(keys, 1);
  if (rc.ok()) rc = dirBindText(keys, 4, newSchema);
  if (rc.ok()) rc = dirBindText(keys, 5, newTable);
  if (rc.ok()) rc = dirBindText(keys, 6, oldSchema);
  if (rc.ok()) rc = dirBindText(keys, 7, oldTable);
  if (rc.ok()) rc = dirBindText(keys, 8, irName);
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

  // Replaces whatever names the caller had set. The column's row must repeat the table's names
  // exactly, because renameColumnsAndKeys finds it by them.
  new_Attr->setIRName(IRName);
  new_Attr->setLargeDRSchemaName(largeSchemaName);
  new_Attr->setLargeDRTableName(largeTableName);
  rc = new_Attr->create(dbType, subType, isWarehouse, 1, byPassODBC);
  // The relation joins two stored rows, so the column has to be created first.
  if (rc.ok()) rc = collections[DRToAttr]->addDB(new_Attr, 0);
  if (!rc.ok()) return rc.addContext(method);
  // Runs with the column already stored and linked; an error from here is about the counter, not
  // about the column.
  return incrementLastColSeqNmAlter(1);
}

// Counts added columns only once the table is in use: some step writing it has reached Test, and
// both createTarTab and tableCreated are set. With steps in Development and Test, a counter of 4
// and one new column, 5 is stored; with Development steps alone the counter stays 4.
KXRC DataResource::incrementLastColSeqNmAlter(KXULONG numAttr) {
  BusinessView::statusEnum highest = BusinessView::Development;
  KXRC walk;
  // A table known to have no writing step has nothing to walk.
  if (!collections[BVToOutputDR]->knownEmpty()) {
    BusinessView step;
    walk = step.listFirstByTargetDR(this);
    while (walk.ok()) {
      if (step.getStatus() > highest) highest = step.getStatus();
      // No later step can change the decision. `walk` is still good here, so the checks after the
      // loop let it pass.
      if (highest == BusinessView::Production) break;
      walk = step.listNext();
    }
  }
  // The normal end of a list is a not-found code, which is no failure.
  if (isNotFound(walk)) walk = KXRC();
  // A walk that failed is reported; it does not count the column.
  if (!walk.ok()) return walk;
  if (highest >= BusinessView::Test && createTarTab && tableCreated && numAttr != 0) {
    lastcolseqnmalter += numAttr;
    // The 1 keeps update from reading the stored counter back over the one just raised. The whole
    // row is written, so other pending changes to this object are stored as well.
    return update(1);
  }
  return walk;
}

// Key rows repeat the table's names just as column rows do, and the second statement of
// renameColumnsAndKeys selects them by these three values.
void DataResource::nameKey(Key& key) const {
  // A key's name setters take any text.
  static_cast<void>(key.setIRName(IRName));
  static_cast<void>(key.setDRSchemaName(largeSchemaName));
  static_cast<void>(key.setDRTableName(largeTableName));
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
    // Counted before the new key is added: only the first primary key of a table whose output step
    // is in Test marks that step. The step is stored before the key is created, so if that update
    // fails no key is written.
    if (keys == 0) {
      step->setPrimaryKeyNew(1);
      rc = step->update();
      if (!rc.ok()) return rc;
    }
  }
  nameKey(*newPrimaryKey);
  rc = newPrimaryKey->create(1);
  if (rc.ok()) rc = collections[DRToPrimaryKey]->addDB(newPrimaryKey, 0);
  return rc;
}

// The key takes the table's names, is inserted, is linked to the table and last is tied to the
// primary key it refers to. Each step returns its own failure at once, and what the earlier steps
// wrote is not undone here.
KXRC DataResource::createForeignKey(ForeignKey* newForeignKey, PrimaryKey* usesPrimaryKey) {
  const wchar_t* const method = L"DataResource::createForeignKey";
  if (!inDatabase) return error(3104, method, {L"DataResource", largeTableName});
  if (newForeignKey == nullptr) return error(3106, method, {L"DataResource", L"ForeignKey"});
  KXRC rc;
  getBusinessViewOutput(rc);
  if (!rc.ok()) return rc;
  nameKey(*newForeignKey);
  rc = newForeignKey->create(1);
  if (!rc.ok()) return rc;
  rc = collections[DRToForeignKey]->addDB(newForeignKey, 0);
  if (!rc.ok()) return rc;
  return newForeignKey->setPrimaryKey(usesPrimaryKey);
}

// Walks the steps until one in Production settles the answer: Development, Test, Development gives
// Test. If the walk fails, `rc` holds the error and the result is just the highest status met so
// far, so check `rc` first.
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

KXRC DataResource::listFirstIR(const KXSTRING& irname) {
  // Selects by the name held in the row, not through relation rows, and sets no order. Use
  // listFirstByIRRel where the sequence matters.
  const wchar_t* const method = L"DataResource::listFirstIR";
  return listOpen(L" where irname = ? ", {DIRParm::text(irname, SQL_CHAR)},
                  {method, method, {L"DataResource", largeTableName}});
}

KXRC DataResource::listFirstByIRRel(InformationResource* database) {
  const wchar_t* const method = L"DataResource::listFirstByIRRel";
  if (database == nullptr) return error(3106, method, {L"DataResource", L"InformationResource"});
  // COLLATE "C" sorts by character code, not by the language settings of the database, so "Z"
  // comes before "a" wherever the list is run.
  return listOpen(L" where" + dirRelated(L"IR_TO_DR_Rel", DIRRelBySource) +
                      L" order by largeSchemaName COLLATE \"C\", largeTableName COLLATE \"C\"",
                  {DIRParm::id(database->getId())}, {method, method, {L"DataResource", largeTableName}});
}

// Shared by the lists that go from a step or star schema to its tables: `key` is the source of the
// relation and the tables are its targets. No order is set, so callers must not rely on one.
KXRC DataResource::listRelated(const wchar_t* relation, const DIRId& key, const wchar_t* method,
                               const KXSTRING& contextLine) {
  return listOpen(L" where" + dirRelated(relation, DIRRelBySource), {DIRParm::id(key)},
                  {method, contextLine, {L"DataResource", largeTableName}});
}

KXRC DataResource::listFirstUDPManaged(DIRId& bvid) {
  return listRelated(L"BV_TO_UDPManagedDR", bvid, L"DataResource::listFirstUDPManaged",
                     L"DataResource::listFirstUDPManaged");
}

KXRC DataResource::listFirstUDPManagedCascade(DIRId& bvid) {
  return listRelated(L"BV_TO_UDPManagedDRC", bvid, L"DataResource::listFirstUDPManagedCascade",
                     L"DataResource::listFirstUDPManagedCascade");
}

KXRC DataResource::listFirstByBVSourceTables(BusinessView* inputBV) {
  const wchar_t* const method = L"DataResource::listFirstByBVSourceTables";
  // Checked before the id is taken from the pointer below.
  if (inputBV == nullptr) return error(3106, method, {L"DataResource", L"BusinessView"});
  return listRelated(L"BV_TO_Input_DR", inputBV->getId(), method, L"listFirstByBVSourceTables");
}

// In the order of the tables' keys: an export of the process's links is the
// same whatever order the rows were stored in.
KXRC DataResource::listFirstByProcess(DIRId& id) {
  const wchar_t* const method = L"DataResource::listFirstByProcess";
  return listOpen(L" where" + dirRelated(L"Process_TO_DR", DIRRelBySource) +
                      L" ORDER BY IRName COLLATE \"C\", largeSchemaName COLLATE \"C\","
                      L" largeTableName COLLATE \"C\"",
                  {DIRParm::id(id)}, {method, method, {L"DataResource", largeTableName}});
}

// Reads the table only if a relation row ties it to this process. Otherwise no row is found and
// inDatabase stays 0, even for a table that exists.
KXRC DataResource::retrieveInProcess(const DIRId& processId, const DIRId& id) {
  const wchar_t* const method = L"DataResource::retrieveInProcess";
  inDatabase = 0;
  // The one relationship row of the table, found by all three columns of
  // its index: with the table's id left out, SQLite lists every table of
  // the process for each call, work that grows with the process.
  return readWhere(L"WHERE zelid = ? and zelid in (select target_zelid from " +
                       dirTableName(L"relationship") +
                       L" where relation_name = 'Process_TO_DR' and source_zelid = ? and "
                       L"target_zelid = ?)",
                   {DIRParm::id(id), DIRParm::id(processId), DIRParm::id(id)},
                   {method, method, {L"DataResource", id.toString()}});
}

// Follows the relation backwards: the key is the target, and the table that owns it is the source.
KXRC DataResource::retrieveOfPrimaryKey(const DIRId& keyId) {
  const wchar_t* const method = L"DataResource::retrieveOfPrimaryKey";
  inDatabase = 0;
  return readWhere(L"WHERE zelid in (select source_zelid from " + dirTableName(L"relationship") +
                       L" where relation_name = 'DR_TO_PrimaryKey_Rel' and target_zelid = ?)",
                   {DIRParm::id(keyId)}, {method, method, {L"DataResource", keyId.toString()}});
}

KXRC DataResource::listFirstStarSchema(DIRId& starSchemaId) {
  const wchar_t* const method = L"DataResource::listFirstStarSchema";
  // The table prefix becomes part of the statement text, where a parameter marker cannot stand, so
  // it must be a plain identifier before the statement is built.
  if (!KXOdbcDialect::isPlainIdentifier(KXConfiguration::getInstance()->getTablePrefix()))
    return kx::badPrefix(KXConfiguration::getInstance()->getTablePrefix(), method)
        .addContext(method);
  return listRelated(L"StarSchema_TO_DR", starSchemaId, method, method);
}

KXRC DataResource::listFirstHiddenBV(DIRBase* step) {
  const wchar_t* const method = L"DataResource::listFirstHiddenBV";
  if (step == nullptr) return error(3106, method, {L"DataResource", L"BusinessView"});
  if (!KXOdbcDialect::isPlainIdentifier(KXConfiguration::getInstance()->getTablePrefix()))
    return kx::badPrefix(KXConfiguration::getInstance()->getTablePrefix(), method)
        .addContext(method);
  return listRelated(L"BV_TO_Hidden_DR", step->getId(), method, method);
}

// Continues the list that the last listFirst call opened; loops end on its not-found code and must
// treat other errors as failures.
KXRC DataResource::listNext() { return listStep(L"DataResource::listNext"); }

// ---------------------------------------------------------------------------
// Generated table statements

KXSTRING DataResource::genAutoCreateStmt(KXRC& rc) {
  // Two columns in table S.T with table space TS1 give "CREATE TABLE S.T(clause1, clause2) IN
  // TS1". On failure the result is empty and `rc` tells why, so a partial statement is never
  // returned.
  rc = KXRC();
  KXSTRING text = L"CREATE TABLE " + getName() + L"(";
  KXSTRING separator;
  {
    Attribute column;
    KXRC walk = column.listFirstDR(this);
    while (walk.ok()) {
      KXSTRING name = column.getName();
      // For these two columns the flag that Attribute::getCreateTableExpression calls alterTable
      // is 1, for the others 0.
      KXBOOL withDefault = name == L"MOXSNAP_REJ_CODE" || name == L"MOXSNAP_APPLY_QUAL";
      KXRC clauseRc;
      KXSTRING clause = column.getCreateTableExpression(withDefault, clauseRc);
      // A column whose clause cannot be made spoils the whole statement.
      if (!clauseRc.ok()) {
        rc = clauseRc.addContext(L"DataResource::genAutoCreateStmt");
        return KXSTRING();
      }
      text += separator + clause;
      // Empty for the first column and set from then on, so commas stand only between clauses.
      separator = L", ";
      walk = column.listNext();
    }
    // Any end other than not-found means that columns may be missing from the text, so it is
    // discarded.
    if (!isNotFound(walk)) {
      rc = walk;
      return KXSTRING();
    }
  }
  text += L")";
  KXSTRING space = getRYXTableNameSpace();
  // A table space text of a single character, such as a lone blank, counts as none.
  if (space.size() > 1) text += L" IN " + space;
  return text;
}

// With AutoGenCreateStmt set, the text is generated from the columns again on each call; otherwise
// the stored text is returned as it is.
KXSTRING DataResource::getCreateStmt(KXRC& rc) {
  if (!AutoGenCreateStmt) return createStmt.getValue(rc);
  KXSTRING generated = genAutoCreateStmt(rc);
  if (!rc.ok()) {
    // Falls back to the text already held. Its own result goes into a separate variable, so `rc`
    // still reports why generating failed, although a text is returned.
    KXRC loadRc;
    return createStmt.getValue(loadRc);
  }
  // Replaces the text in this object only; the database gets it when the next update stores
  // createStmt.
  createStmt.setValue(generated);
  return createStmt.getValue(rc);
}

// ---------------------------------------------------------------------------
// Reading for the export

KXLONG DataResource::getSAPParamLength(KXRC& rc) { return sapParam.getLength(rc); }

// Use or copy the bytes before the next row is loaded or setSAPParam is called, since both change
// the data behind the pointer.
const unsigned char* DataResource::getSAPParam(KXRC& rc) { return sapParam.getData(rc); }

// Only the first character of `charReplace` is looked for: "A.B.C" with "." and "_" gives "A_B_C".
// An empty `subChar` removes the character. Inserted text is not searched again, so `subChar` may
// itself contain the character replaced.
KXSTRING DataResource::getNameReplaceString(const KXSTRING& text, const KXSTRING& charReplace,
                                            const KXSTRING& subChar) {
  if (charReplace.empty()) return text;
  const wchar_t c = charReplace[0];
  KXSTRING out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    if (ch == c)
      out += subChar;
    else
      out += ch;
  }
  return out;
}
