#include "metadata/sources/DDDPATTR.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/framework/DataTypeConversion.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"

DIR_LOADER(Attribute)

namespace {

const wchar_t* const kSource = L"DDDPATTR";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

bool hasAmpersand(const KXSTRING& s) { return s.find(L'&') != KXSTRING::npos; }

const std::array<RelationSpec, Attribute::CollectionCount> kCollections = {{
    {L"Attr_TO_MapIn_Rel", 1, DIRBase::MapType, 0},
    {L"DR_TO_Attr_Rel", 1, DIRBase::DataResourceType, 1},
    {L"Attr_TO_MapOut_Rel", 1, DIRBase::MapType, 0},
    {L"AttLink1_TO_Attr_Rel", 1, DIRBase::AttributeLinkType, 1},
    {L"AttLink2_TO_Attr_Rel", 1, DIRBase::AttributeLinkType, 1},
    {L"Attr_TO_PKeyMap_Rel", 1, DIRBase::KeyMapType, 1},
    {L"Attr_TO_FKeyMap_Rel", 1, DIRBase::KeyMapType, 1},
}};

// A name parameter of the column list: zero-terminated multibyte text,
// precision and buffer length its byte length.
KXRC byteLengthParm(DIRRecord& buffer, DIRSelect& sel, KXUINT ipar, const KXSTRING& value) {
  KXUINT n = static_cast<KXUINT>(kx::utf8Length(value));
  buffer.textParm(sel, ipar, value, SQL_CHAR, n, static_cast<SQLLEN>(n));
  return KXRC();
}

}  // namespace

// ---------------------------------------------------------------------------
// The object

const DIRColumns<Attribute>& Attribute::columns() {
  static const DIRColumns<Attribute> cols =
      DIRColumns<Attribute>(L"Attribute")
          .text(L"IRName", 80, &Attribute::IRName)
          .text(L"DRName", 80, &Attribute::DRName)
          .text(L"nativeDataType", 40, &Attribute::nativeDataType)
          .text(L"ODBCDataType", 40, &Attribute::ODBCDataType)
          .integer(L"scale", &Attribute::scale)
          .integer(L"precDigits", &Attribute::precDigits)
          .integer(L"isText", &Attribute::isText)
          .integer(L"isNull", &Attribute::isNull)
          .integer(L"offset", &Attribute::offset)
          .integer(L"segLevel", &Attribute::segLevel)
          .text(L"elmntName", 8, &Attribute::elmntName)
          .integer(L"uomType", &Attribute::uomType)
          .integer(L"uomValue", &Attribute::uomValue)
          .integer(L"seqNo", &Attribute::seqNo)
          .text(L"transName", 80, &Attribute::transName)
          .text(L"largeDRSchemaName", &Attribute::schemaNameMax, &Attribute::largeDRSchemaName)
          .text(L"largeDRTableName", &Attribute::tableNameMax, &Attribute::largeDRTableName)
          .text(L"largeName", &Attribute::columnNameMax, &Attribute::largeName)
          .integer(L"ordinalNo", &Attribute::ordinalNo)
          .text(L"col_Type", 1, &Attribute::colType)
          .integer(L"isEditionCol", &Attribute::isEditionCol)
          .integer(L"colLength", &Attribute::colLength);
  return cols;
}

Attribute::Attribute() {
  objType = DIRBase::AttributeType;
  longDescription.name = L"ATTRLDesc";
  makeCollections(0);
  if (kx::largeControlDatabase()) {
    schemaNameMax = 128;
    tableNameMax = 255;
    columnNameMax = 128;
  }
}

Attribute::~Attribute() {
  for (auto& c : collections) c.reset();
  list.close();
}

void Attribute::makeCollections(KXBOOL mapOutToOne) {
  auto specs = kCollections;
  specs[AttrToMapOut].toOne = mapOutToOne;
  makeRelationCollections(this, specs, collections);
}

// ---------------------------------------------------------------------------
// Setters and checks

KXRC Attribute::setName(const KXSTRING& parm) {
  // The name is kept all the same; create and update refuse it again.
  largeName = parm;
  if (hasAmpersand(parm)) return error(3118, L"Attribute::setName", {L"&"});
  return KXRC();
}

KXRC Attribute::setIRName(const KXSTRING& input) {
  IRName = input;
  return KXRC();
}
KXRC Attribute::setLargeDRSchemaName(const KXSTRING& input) {
  largeDRSchemaName = input;
  return KXRC();
}
KXRC Attribute::setLargeDRTableName(const KXSTRING& input) {
  largeDRTableName = input;
  return KXRC();
}

KXRC Attribute::setNativeDataType(const KXSTRING& iNativeDT) {
  return dirSetText(nativeDataType, iNativeDT, 40, error(3110, L""));
}

KXRC Attribute::setODBCDataType(const KXSTRING& inputODBC) {
  return dirSetText(ODBCDataType, inputODBC, 40, error(3110, L""));
}

KXRC Attribute::setColType(const KXSTRING& inputColType) {
  return dirSetText(colType, inputColType, 1, error(3110, L"Attribute::setColType"));
}

KXRC Attribute::setScale(const KXINT iscale) {
  scale = iscale;
  return KXRC();
}
KXRC Attribute::setOrdinalNo(const KXINT input) {
  ordinalNo = input;
  return KXRC();
}
KXRC Attribute::setPrecDigits(const KXINT iprecDigits) {
  precDigits = iprecDigits;
  return KXRC();
}
KXRC Attribute::setIsText(const KXBOOL iIsText) {
  isText = iIsText;
  return KXRC();
}
KXRC Attribute::setIsEditionCol(const KXBOOL iEdCol) {
  isEditionCol = iEdCol;
  return KXRC();
}
KXRC Attribute::setIsNull(const KXBOOL iIsNull) {
  isNull = iIsNull;
  return KXRC();
}
KXRC Attribute::setOffset(const KXINT ioffset) {
  offset = ioffset;
  return KXRC();
}
KXRC Attribute::setSeqNo(const KXINT iSeqNo) {
  seqNo = iSeqNo;
  return KXRC();
}

KXRC Attribute::verify_attributes() {
  if (nativeDataType.empty() || IRName.empty() || largeDRTableName.empty())
    return error(3114, L"Attribute::verify_attributes");
  return KXRC();
}

KXRC Attribute::verify_name(const dbaseType& IR_type) {
  if (!InformationResource::isCaseSensitive(IR_type)) largeName = kx::upperCased(largeName);
  return KXRC();
}

DataResource* Attribute::getDataResource(KXRC& rc) {
  rc = KXRC();
  if (!inDatabase) {
    rc = error(3104, L"Attribute::getDataResource");
    return nullptr;
  }
  return static_cast<DataResource*>(collections[DRToAttr]->getFirstBase(rc));
}

// ---------------------------------------------------------------------------
// Create and update

KXRC Attribute::create(const dbaseType& IR_dtype, const sdbType& IR_subtype,
                       const KXBOOL isWarehouse, const KXBOOL isNew, const KXBOOL byPassODBC) {
  const wchar_t* const method = L"Attribute::create";
  inDatabase = 0;
  if (hasAmpersand(largeName)) return error(3118, method, {L"&"});

  if (isWarehouse && IR_subtype != IR_SDBTYPE_FFLOCAL && IR_subtype != IR_SDBTYPE_FFREMOTE) {
    KXRC limitRc;
    KXINT limit = InformationResource::getTrgDRNameLenMax(IR_subtype, limitRc);
    if (!limitRc.ok()) return limitRc.addContext(method);
    if (largeName.size() > static_cast<size_t>(limit))
      return error(3490, method, {L"column", largeName, kx::toWString(limit)});
  }

  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc;
  verify_name(IR_dtype);

  // A Web subtype would need the table, which a new column cannot reach
  // yet: callers pass the resource's real subtype instead.
  sdbType subtype = IR_subtype;
  if (subtype == IR_SDBTYPE_WEB) {
    getDataResource(rc);
    if (!rc.ok()) return rc.addContext(method);
  }

  DataTypeConversion* conversion = DataTypeConversion::getInstance();
  if (byPassODBC)
    nativeDataType = conversion->convertToNative(ODBCDataType, subtype, precDigits, isText);
  else
    ODBCDataType = conversion->convertToODBC(nativeDataType, subtype);
  if (ODBCDataType.empty()) return error(3115, method, {nativeDataType});

  DIRInsert ins(columns().tableName());
  DIRRecord values;
  rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc;
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc)) return recast(rc, 3105, kSource, method, {L"Attribute", largeName});
  if (!rc.ok()) return rc;
  inDatabase = 1;
  return rc;
}

KXRC Attribute::update() {
  const wchar_t* const method = L"Attribute::update";
  if (!inDatabase) return error(3104, method);
  if (hasAmpersand(largeName)) return error(3118, method, {L"&"});
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc;

  DataResource* table = getDataResource(rc);
  if (!rc.ok()) return rc.addContext(method);
  // A column without its table, or a table without its resource, has no
  // database type to check against: nothing is written.
  if (table == nullptr)
    return error(3104, method, {L"DataResource", largeDRTableName}).addContext(method);
  InformationResource* ir = table->getInformationResource(rc);
  if (!rc.ok()) return rc.addContext(method);
  if (ir == nullptr) return error(3104, method, {L"InformationResource", IRName}).addContext(method);

  verify_name(ir->getDbType());
  sdbType subtype = ir->getSubdbType();
  if (subtype == IR_SDBTYPE_WEB) subtype = ir->getRealDBType();
  ODBCDataType = DataTypeConversion::getInstance()->convertToODBC(nativeDataType, subtype);
  if (ODBCDataType.empty()) return error(3115, method, {nativeDataType});

  DIRInsert ins(columns().tableName());
  DIRRecord values;
  rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc;
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = SQLUpdate(ins, cursor);
  if (!rc.ok()) return rc.addContext(method);
  return rc;
}

// ---------------------------------------------------------------------------
// Retrieval and lists

KXRC Attribute::addAAttributesSelect(DIRSelect& sparm, ARYX2Cols_t& cols) {
  columns().bindSelect(*this, sparm, cols);
  return KXRC();
}

void Attribute::populateProxy(ARYX2Cols_t& data) {
  columns().copy(data, *this);
  inDatabase = 1;
  longDescription.markNotLoaded();
}

KXRC Attribute::retrieve(const KXSTRING& input_IRname, const KXSTRING& input_DRname,
                         const KXSTRING& input_attrname) {
  inDatabase = 0;
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  DIRSelect sel(columns().tableName(),
                L"WHERE   largeName = ? and IRName = ? and largeDRSchemaName = ? and "
                L"largeDRTableName=?  ORDER BY largeName");

  InformationResource ir;
  KXRC rc = ir.retrieve(input_IRname);
  if (!rc.ok()) return rc;
  dbaseType dbType = ir.getDbType();

  KXSTRING column = input_attrname;
  KXSTRING schema;
  KXSTRING table = input_DRname;
  if (dbType != IR_DBTYPE_FLATFILE) {
    size_t dot = input_DRname.find(L'.');
    if (dot != KXSTRING::npos) {
      schema = input_DRname.substr(0, dot);
      table = input_DRname.substr(dot + 1);
    }
  }
  if (!InformationResource::isCaseSensitive(dbType)) {
    column = kx::upperCased(column);
    schema = kx::upperCased(schema);
    table = kx::upperCased(table);
  }

  ARYX2Cols_t buffer;
  buffer.textParm(sel, 1, column, SQL_VARCHAR, static_cast<KXUINT>(columnNameMax + 1),
                  columnNameMax + 1);
  buffer.textParm(sel, 2, input_IRname, SQL_VARCHAR, 81, 81);
  buffer.textParm(sel, 3, schema, SQL_VARCHAR, static_cast<KXUINT>(schemaNameMax + 1),
                  schemaNameMax + 1);
  buffer.textParm(sel, 4, table, SQL_VARCHAR, static_cast<KXUINT>(tableNameMax + 1),
                  tableNameMax + 1);
  addAAttributesSelect(sel, buffer);
  rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(L"Attribute::retrieve");
  KXSTRING before = largeName;
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return error(3142, L"Attribute::retrieve", {L"Attrubute", before});
  }
  populateProxy(buffer);
  return rc;
}

KXRC Attribute::retrieveId(DIRId& ID) {
  const wchar_t* const method = L"Attribute::retrieveId";
  KXOdbcConnect* connection = KXOdbc::getConnection(0);
  KXRC rc;
  KXOdbcCursor* cursor = connection->getCursor(5, rc);
  if (cursor == nullptr) return rc.addContext(method);

  inDatabase = 0;
  {
    DIRSelect sel(columns().tableName());
    ARYX2Cols_t buffer;
    addAAttributesSelect(sel, buffer);
    rc = SQLSelectId(sel, ID, *cursor);
    if (rc.ok()) {
      if (SQLFetch(sel, *cursor, rc)) {
        populateProxy(buffer);
      } else if (rc.ok()) {
        rc = error(3142, method, {L"Attribute", ID.toString()});
      }
    }
    // The slot keeps its statement for the next user; close what this
    // fetch left open so no binding outlives the buffers here.
    cursor->free();
  }

  KXRC dropRc = connection->dropCursor(5);
  if (!dropRc.ok()) return dropRc.addContext(method);
  if (!rc.ok()) return rc.addContext(method);
  return rc;
}

KXRC Attribute::listFirstDR(DataResource* assocDR) {
  const wchar_t* const method = L"Attribute::listFirstDR";
  if (assocDR == nullptr) return error(3104, method);
  list.open(dirTableName(L"attribute"),
            L" where irname = ? and largedrschemaname = ? and largedrtablename = ? ORDER BY "
            L"seqno ");
  byteLengthParm(*list.buffer, *list.select, 1, assocDR->IRName);
  byteLengthParm(*list.buffer, *list.select, 2, assocDR->largeSchemaName);
  byteLengthParm(*list.buffer, *list.select, 3, assocDR->largeTableName);
  addAAttributesSelect(*list.select, *list.buffer);
  KXRC rc = SQLSelect(*list.select, *list.cursor);
  if (!rc.ok()) return rc.addContext(method);
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return error(3142, method, {L"Attribute", largeName});
  }
  populateProxy(*list.buffer);
  return rc;
}

KXRC Attribute::listNext() {
  const wchar_t* const method = L"Attribute::listNext";
  if (!list.cursor) return error(3116, method);
  if (!list.buffer) return error(3711, method);
  if (!list.select) return error(3712, method);
  longDescription.markNotLoaded();
  makeCollections(1);
  KXRC rc;
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return error(3142, method);
  }
  populateProxy(*list.buffer);
  return rc;
}

// ---------------------------------------------------------------------------
// The column's clause of a CREATE TABLE text

KXSTRING Attribute::getCreateTableExpression(const KXBOOL alterTable) {
  KXRC ignored;
  return getCreateTableExpression(alterTable, ignored);
}

KXSTRING Attribute::getCreateTableExpression(const KXBOOL alterTable, KXRC& rc) {
  const wchar_t* const method = L"Attribute::getCreateTableExpression";
  rc = KXRC();
  const KXSTRING p = kx::toWString(precDigits);
  const KXSTRING& type = ODBCDataType;
  KXSTRING clause = largeName + L" " + type;
  if (type == L"CHAR" || type == L"CHARACTER" || type == L"VARCHAR") {
    clause += L"(" + p + L") ";
    if (!isText) clause += L"FOR BIT DATA ";
  } else if (type == L"LONG VARCHAR") {
    if (!isText) clause += L" FOR BIT DATA ";
  } else if (type == L"ROWID") {
    clause += L" GENERATED ALWAYS ";
  } else if (type == L"DECIMAL" || type == L"NUMERIC") {
    clause += L"(" + p + L", " + kx::toWString(scale) + L") ";
  } else if (type == L"BLOB" || type == L"CLOB" || type == L"DBCLOB") {
    // Whether a large object is logged depends on the resource's subtype.
    DataResource* table = getDataResource(rc);
    if (!rc.ok()) {
      rc.addContext(method);
      return KXSTRING();
    }
    if (table == nullptr) {
      rc = error(3142, method, {L"DataResource", largeDRTableName});
      return KXSTRING();
    }
    InformationResource* ir = table->getInformationResource(rc);
    if (!rc.ok()) {
      rc.addContext(method);
      return KXSTRING();
    }
    if (ir == nullptr) {
      rc = error(3142, method, {L"InformationResource", IRName});
      return KXSTRING();
    }
    sdbType sub = ir->getSubdbType();
    bool logged = sub == IR_SDBTYPE_OSQ7K || sub == IR_SDBTYPE_TOLVANECISC ||
                  sub == IR_SDBTYPE_TOLVANERISC;
    clause += L"(" + p + (logged ? L") " : L") NOT LOGGED ");
  } else if (type == L"GRAPHIC" || type == L"VARGRAPHIC") {
    clause += L"(" + p + L") ";
  }
  if (!isNull) clause += L" NOT NULL ";
  if (alterTable) clause += L" WITH DEFAULT ";
  return clause;
}
