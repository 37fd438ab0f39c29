// Attribute: one column of a table or one field of a file. One row of
// <prefix>.Attribute and seven relation collections. It carries the native
// data type (as the source names it) and the ODBC data type (printed by the
// generated CREATE TABLE text); storing derives one from the other.
//
// The column members are public: the tag import and export read them.
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/enumTable.h"

class DataResource;

class Attribute : public DIRObject<Attribute> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPATTR";

  Attribute();
  ~Attribute() override;

  // The 22 class columns in statement order.
  static const DIRColumns<Attribute>& columns();

  // The column name; 3110 over the 128 bytes its column holds (counted
  // upper-cased when `upperCased`, as a database that folds names stores
  // it); 3118 (name kept all the same) when it holds "&".
  KXRC setName(const KXSTRING& parm) { return setName(parm, false); }
  KXRC setName(const KXSTRING& parm, bool upperCased);
  static constexpr size_t kNameBytes = 128;
  void setIRName(const KXSTRING& input) { IRName = input; }
  void setLargeDRSchemaName(const KXSTRING& input) { largeDRSchemaName = input; }
  void setLargeDRTableName(const KXSTRING& input) { largeDRTableName = input; }
  KXRC setNativeDataType(const KXSTRING& iNativeDT);  // 40 characters
  KXRC setODBCDataType(const KXSTRING& inputODBC);    // 40 characters
  KXRC setColType(const KXSTRING& inputColType);      // 1 character
  void setScale(const KXINT iscale) { scale = iscale; }
  void setOrdinalNo(const KXINT input) { ordinalNo = input; }
  void setPrecDigits(const KXINT iprecDigits) { precDigits = iprecDigits; }
  void setIsText(const KXBOOL iIsText) { isText = iIsText; }
  void setIsEditionCol(const KXBOOL iEdCol) { isEditionCol = iEdCol; }
  void setIsNull(const KXBOOL iIsNull) { isNull = iIsNull; }
  void setOffset(const KXINT ioffset) { offset = ioffset; }
  void setSeqNo(const KXINT iSeqNo) { seqNo = iSeqNo; }

  // 3114 when the native type, the IR name or the table name is empty,
  // naming the column and the first part missing (NATIVEDT, DBNAME, TABLES).
  KXRC verify_attributes();
  // Upper-cases the column name unless the database type keeps case; 3110
  // (name kept) when that form is over the bytes of its column.
  KXRC verify_name(const dbaseType& IR_type);

  // The column name (largeName); DIRBase::getName is the business name.
  KXSTRING getName() const { return largeName; }
  KXSTRING getIRName() const { return IRName; }
  KXSTRING getLargeDRSchemaName() const { return largeDRSchemaName; }
  KXSTRING getLargeDRTableName() const { return largeDRTableName; }
  KXSTRING getODBCDataType() const { return ODBCDataType; }

  // The table of the column; it belongs to the column's collection.
  DataResource* getDataResource(KXRC& rc);

  // Storing.
  KXRC create(const dbaseType& IR_dtype, const sdbType& IR_subtype, const KXBOOL isWarehouse,
              const KXBOOL isNew, const KXBOOL byPassODBC);
  KXRC update();

  // Loading and lists.
  KXRC retrieve(const KXSTRING& input_IRname, const KXSTRING& input_DRname,
                const KXSTRING& input_attrname);
  // By the table's schema and name as given, neither split at a point.
  KXRC retrieveParts(const KXSTRING& irName, const KXSTRING& schema, const KXSTRING& table,
                     const KXSTRING& column);
  KXRC retrieveId(DIRId& ID);
  KXRC listFirstDR(DataResource* assocDR);
  // The columns the table's relation rows name, by position and then name
  // (not by id, which differs between two databases of the same rows): one
  // select for all.
  KXRC listFirstByDRRel(DataResource* table);
  KXRC listNext();

  // Hooks of the row reader: a fetched row makes the object a stored
  // column; a list forgets the row before the next; a read forgets the
  // same and keeps its collections' kind.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();
  void forgetRow();

  // The column's clause of a CREATE TABLE text; empty where it cannot be
  // completed.
  KXSTRING getCreateTableExpression(const KXBOOL alterTable);
  // The same; a large-object column whose table or information resource
  // cannot be read leaves the failure in `rc`.
  KXSTRING getCreateTableExpression(const KXBOOL alterTable, KXRC& rc);

  KXBOOL isStored() const { return inDatabase; }
  KXINT getSchemaNameMax() const { return schemaNameMax; }
  KXINT getTableNameMax() const { return tableNameMax; }
  KXINT getColumnNameMax() const { return columnNameMax; }

  // The relation collections, in constructor order.
  enum Collection : int {
    AttrToMapIn = 0,
    DRToAttr,
    AttrToMapOut,
    AttLink1ToAttr,
    AttLink2ToAttr,
    AttrToPKeyMap,
    AttrToFKeyMap,
    CollectionCount
  };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

  // Column members, in declaration order.
  KXSTRING IRName;
  KXSTRING DRName;
  KXSTRING nativeDataType;
  KXSTRING ODBCDataType;
  KXINT scale = 0;
  KXINT precDigits = 0;
  KXINT colLength = 0;
  KXBOOL isText = 0;
  KXBOOL isNull = 0;
  KXINT offset = 0;
  KXINT segLevel = 0;
  KXSTRING elmntName;
  KXINT uomType = 0;
  KXINT uomValue = 0;
  KXINT seqNo = 0;
  KXSTRING transName;
  KXSTRING largeDRSchemaName;
  KXSTRING largeDRTableName;
  KXSTRING largeName;
  KXINT ordinalNo = 0;
  KXSTRING colType;
  KXBOOL isEditionCol = 0;

 private:
  friend struct AttributeTestAccess;

  KXRC retrieveName(const KXSTRING& irName, const KXSTRING& table, const KXSTRING* schema,
                    const KXSTRING& column);

  // Deletes the seven collections and builds them anew; `mapOutToOne` is
  // the to-one flag of Attr_TO_MapOut_Rel (the list rebuild sets it).
  void makeCollections(KXBOOL mapOutToOne);

  KXBOOL inDatabase = 0;
  KXINT schemaNameMax = 8;
  KXINT tableNameMax = 80;
  KXINT columnNameMax = 18;

  std::array<LazyCollection, CollectionCount> collections;
};
