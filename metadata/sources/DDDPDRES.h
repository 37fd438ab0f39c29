// DataResource: one table, view or file of an information resource. One row
// of <prefix>.DataResource, the long texts "DRcreate" and "DRalter", the byte
// block "SAP parameters" and twelve relation collections.
//
// The column members are public: the tag import and export read them
// directly. Setters check the limits that a value has; the members without
// a setter come from the row and go back with it.
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/DIRString.h"
#include "metadata/framework/enumTable.h"
#include "metadata/steps/DDDPBUSV.h"
#include "runtime/Timestamp.h"

class Attribute;
class ForeignKey;
class InformationResource;
class Key;
class PrimaryKey;

class DataResource : public DIRObject<DataResource> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPDRES";

  DataResource();
  ~DataResource() override;

  // The 42 class columns in statement order.
  static const DIRColumns<DataResource>& columns();

  // Setters without a check.
  void setAutoGenCreateStmt(KXBOOL input) { AutoGenCreateStmt = input; }
  void setMaxEditions(KXINT newMaxEditions) { max_editions = newMaxEditions; }
  void setCreateTarTab(KXBOOL input) { createTarTab = input; }
  void setGrantToPublic(KXBOOL input) { grantToPublic = input; }
  void setHighestStatus(BusinessView::statusEnum flag) { highestStatus = flag; }
  void setDbNameQ7K(const KXSTRING& iDbNameQ7K) { dbNameQ7K = iDbNameQ7K; }
  void setIRName(const KXSTRING& input) { IRName = input; }
  KXSTRING getIRName() const { return IRName; }
  void setCDTableSchema(const KXSTRING& input) { CDTableSchema = input; }
  void setCDTableName(const KXSTRING& input) { CDTableName = input; }
  void setBeforeImgPrefix(const KXSTRING& input) { BEFORE_IMG_PREFIX = input; }
  void setFileType(KXINT fileTypeParm) { fileType = fileTypeParm; }
  void setTypeOfCreation(const createType newcreateType) { TypeofCreation = newcreateType; }
  void setBinaryFlag(const KXBOOL inputflag) { BinaryFlag = inputflag; }
  void setFirstLineNames(const KXBOOL inputflag) { FirstLineNames = inputflag; }
  void setViewFlag(const KXBOOL inputflag) { viewFlag = inputflag; }
  void setDataImportFlag(const KXBOOL inputflag) { dataImportFlag = inputflag; }
  void setDataImportId(const KXLONG id) { dataImportId = id; }
  void setSiteId(const KXLONG id) { SiteId = id; }
  void setAliasFlag(const KXBOOL inputflag) { aliasFlag = inputflag; }
  void setDimensionTableFlag(const KXBOOL inputflag) { DIMENSION_TABLE = inputflag; }
  void setFactTableFlag(const KXBOOL inputflag) { FACT_TABLE = inputflag; }
  void setInPartTbsp(const KXBOOL input) { INPARTTBSP = input; }
  void setReplFlag(const KXBOOL inputflag) { REPL_ENABLED = inputflag; }
  void makePersistent() { persistentFlag = 1; }
  void makeTransient() { persistentFlag = 0; }

  // Setters with a limit in characters (3110 leaves the member).
  KXRC setBusinessName(const KXSTRING& parm);                // 80
  KXRC setTableIndex(const KXSTRING& parm);                  // 90
  KXRC setRYXTableNameSpace(const KXSTRING& iTableSpace);    // 90
  KXRC setCharDelm(const KXSTRING& parm);                    // 1
  void setSAPParam(KXLONG length, const void* sapParamData);
  // Within tableNameMax / schemaNameMax characters and the bytes of UTF-8
  // their columns hold, counted upper-cased when `upperCased` (a database
  // that folds names stores them so); a new value marks the names changed.
  KXRC setTableName(const KXSTRING& newtablename) { return setTableName(newtablename, false); }
  KXRC setTableName(const KXSTRING& newtablename, bool upperCased);
  KXRC setSchemaName(const KXSTRING& newschemaname) { return setSchemaName(newschemaname, false); }
  KXRC setSchemaName(const KXSTRING& newschemaname, bool upperCased);
  static constexpr size_t kTableNameBytes = 255;
  static constexpr size_t kSchemaNameBytes = 128;

  // Related objects (3104 when the table is not stored). The objects belong
  // to the table's collections; the last two return the collection itself.
  InformationResource* getInformationResource(KXRC& rc);
  BusinessView* getBusinessViewOutput(KXRC& rc);
  RelationCollectionBase* getBusinessViewInputList(KXRC& rc);
  RelationCollectionBase* getAttributeList(KXRC& rc);

  // Schema "." table, or the table alone. (DIRBase::getName is the
  // business name.)
  KXSTRING getName() const;
  // The table space, then " INDEX IN " and the index table space if set.
  KXSTRING getRYXTableNameSpace() const;
  KXSTRING getSchemaName() const { return largeSchemaName; }
  KXSTRING getTableName() const { return largeTableName; }
  KXSTRING getTableSpace() const { return RYXTableNameSpace; }
  KXSTRING getTableIndex() const { return RYXTableNameIndex; }

  // Upper-cases schema and table name unless the database type keeps case;
  // 3110 (names kept) when that form is over the bytes of its column.
  KXRC verify_Name(const dbaseType& dbType);
  // 3485 when the IR name or the table name is empty.
  KXRC verify_attributes();

  // Storing and loading.
  KXRC create(const dbaseType& dbType, const sdbType& IRsubType, const KXBOOL isWarehouse,
              const KXBOOL isNew);
  KXRC retrieve(const KXSTRING& input_IRName, const KXSTRING& input_name);
  // By schema and table name as given, neither split at a point: a name
  // such as A.B without schema is found as it was stored.
  KXRC retrieveParts(const KXSTRING& irName, const KXSTRING& schema, const KXSTRING& table);
  // The schema and table name that retrieve (`schema` null) and
  // retrieveParts look for in a database of type `dbType`.
  static void namedParts(dbaseType dbType, const KXSTRING& name, const KXSTRING* schema,
                         KXSTRING& schemaOut, KXSTRING& tableOut);
  KXRC retrieveId(DIRId& ID);
  KXRC update(const KXBOOL updateAlterCreate);

  // Columns, keys, steps and lists.
  KXRC createAttribute(Attribute* new_Attr, const KXBOOL byPassODBC);
  KXRC incrementLastColSeqNmAlter(KXULONG numAttr);
  KXRC listFirstIR(const KXSTRING& irname);
  // The tables the database's relation rows name, by schema and name (the
  // order of the keys a tag file gives them): one select for all.
  KXRC listFirstByIRRel(InformationResource* database);
  KXRC listFirstUDPManaged(DIRId& bvid);
  KXRC listFirstUDPManagedCascade(DIRId& bvid);
  KXRC listFirstByBVSourceTables(BusinessView* inputBV);
  KXRC listFirstByProcess(DIRId& id);
  // Loads the table `id` when the process `processId` holds it (3142 when
  // it does not): one row, however many tables the process has.
  KXRC retrieveInProcess(const DIRId& processId, const DIRId& id);
  // Loads the table that owns the primary key `keyId`, its relation row and
  // its row in one statement (3142 when none comes back).
  KXRC retrieveOfPrimaryKey(const DIRId& keyId);
  // The tables of a star schema, and the hidden tables of a step.
  KXRC listFirstStarSchema(DIRId& starSchemaId);
  KXRC listFirstHiddenBV(DIRBase* step);
  KXRC listNext();
  KXRC createPrimaryKey(PrimaryKey* newPrimaryKey);
  KXRC createForeignKey(ForeignKey* newForeignKey, PrimaryKey* usesPrimaryKey);
  KXRC validateRelationships();
  BusinessView::statusEnum getHighestStatusRYX(KXRC& rc);

  // Hooks of the row reader: a fetched row makes the object a stored table
  // whose texts are read again; a list forgets the row before the next; a
  // read forgets the same and keeps its collections' kind.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();
  void forgetRow();

  // Generated CREATE TABLE text from the columns (in seqNo order).
  KXSTRING genAutoCreateStmt(KXRC& rc);
  // The create statement; regenerated first when AutoGenCreateStmt is set.
  KXSTRING getCreateStmt(KXRC& rc);

  // The SAP parameters as stored, read on first use: their length, and
  // their bytes (held by the table; null when there are none or the read
  // failed, rc telling which).
  KXLONG getSAPParamLength(KXRC& rc);
  const unsigned char* getSAPParam(KXRC& rc);
  // `text` with every `charReplace` (one character) replaced by
  // `subChar` (any text).
  static KXSTRING getNameReplaceString(const KXSTRING& text, const KXSTRING& charReplace,
                                       const KXSTRING& subChar);

  // Bookkeeping.
  KXBOOL isStored() const { return inDatabase; }
  KXBOOL getNamesChanged() const { return namesChanged; }
  KXSTRING getStoredSchemaName() const { return storedSchemaName; }
  KXSTRING getStoredTableName() const { return storedTableName; }
  KXINT getSchemaNameMax() const { return schemaNameMax; }
  KXINT getTableNameMax() const { return tableNameMax; }

  // The relation collections, in constructor order.
  enum Collection : int {
    DRToAttr = 0,
    IRToDR,
    BVToInputDR,
    StarSchemaToDR,
    BVToOutputDR,
    BVToUDPManagedDR,
    DRToPrimaryKey,
    DRToForeignKey,
    BVToUDPManagedDRC,
    ProcessToDR,
    DRToCorrelation,
    BVToHiddenDR,
    CollectionCount
  };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

  // A new table's file type and creation ("NOT SET", "Manual"); an empty
  // text of a row another tool wrote reads as these.
  static constexpr KXINT kNewFileType = 0;
  static constexpr createType kNewCreation = 1;

  // Column members, in declaration order.
  KXSTRING IRName;
  KXINT fileType = kNewFileType;  // enumeration 2: 1 comma, 2 fixed, 3 tab, 4 character
  KXLONG keyLoc = 0;
  KXLONG keyLen = 0;
  KXLONG recLen = 0;
  KXLONG pcbInd = 0;
  KXLONG maxSegLen = 0;
  KXLONG blockSize = 0;
  Timestamp created;
  createType TypeofCreation = kNewCreation;  // enumeration 3: 1 manual
  KXSTRING password;
  KXSTRING RYXTableNameSpace;
  KXBOOL BinaryFlag = 0;
  KXBOOL KSDSFlag = 0;
  KXBOOL FirstLineNames = 0;
  KXSTRING charDelm;
  KXBOOL viewFlag = 0;
  KXBOOL aliasFlag = 0;
  KXSTRING largeSchemaName;
  KXSTRING largeTableName;
  KXBOOL createTarTab = 1;
  KXBOOL grantToPublic = 1;
  KXBOOL persistentFlag = 0;
  KXINT max_editions = 0;
  KXULONG lastcolseqnmcreate = 0;
  KXULONG lastcolseqnmalter = 0;
  KXBOOL PrimaryKeyNew = 0;
  KXBOOL tableCreated = 0;
  KXBOOL AutoGenCreateStmt = 1;
  BusinessView::statusEnum highestStatus = BusinessView::Development;
  DIRString createStmt;  // "DRcreate"
  DIRString alterStmt;   // "DRalter"
  KXBOOL DIMENSION_TABLE = 0;
  KXBOOL FACT_TABLE = 0;
  KXBOOL INPARTTBSP = 0;
  KXSTRING CDTableSchema;
  KXSTRING CDTableName;
  KXSTRING BEFORE_IMG_PREFIX;
  KXBOOL REPL_ENABLED = 0;
  DIRBinary sapParam;  // "SAP parameters"
  KXBOOL dataImportFlag = 0;
  KXLONG dataImportId = 0;
  KXLONG SiteId = 0;
  KXSTRING RYXTableNameIndex;
  KXSTRING dbNameQ7K;

 private:
  friend struct DataResourceTestAccess;

  // Deletes the twelve collections and builds them anew; `outputToOne` is
  // the to-one flag of BV_TO_Output_DR (the list rebuild sets it).
  void makeCollections(KXBOOL outputToOne);
  void applyFileDefaults(const dbaseType& dbType);
  // A list of the tables that `key` relates to by `relation` (the key at
  // the source end).
  KXRC listRelated(const wchar_t* relation, const DIRId& key, const wchar_t* method,
                   const KXSTRING& contextLine);
  KXRC renameColumnsAndKeys();
  // The table named `name` (split at its first point unless `schema` is
  // given or the database holds files) in the database `irName`.
  KXRC retrieveName(const KXSTRING& irName, const KXSTRING& name, const KXSTRING* schema);
  // Gives a new key of the table the table's names.
  void nameKey(Key& key) const;

  KXBOOL inDatabase = 0;
  KXBOOL namesChanged = 0;
  KXSTRING storedSchemaName;
  KXSTRING storedTableName;
  KXINT schemaNameMax = 8;
  KXINT tableNameMax = 80;

  std::array<LazyCollection, CollectionCount> collections;
};

namespace kx {
// The large name limits (schema 128, table 255, column 128) hold when the
// configuration's DBTYPE is one of the eight RYX workstation types and
// DBVERSION begins with a number of at least 6.
bool largeControlDatabase();
}  // namespace kx
