/*
 * Keeps table columns as metadata rows: it checks their names and types, writes them, finds them
 * again and renders one as its clause of a CREATE TABLE text. Both writes check the name and the
 * required parts first, then derive one data type from the other through DataTypeConversion, and
 * only then touch the database. The flag inDatabase ties the paths together: a successful create
 * or a loaded row sets it, and update and getDataResource refuse to work without it. Lists start
 * with listFirstDR or listFirstByDRRel and move on with listNext.
 */
#include "metadata/sources/DDDPATTR.h"

#include "metadata/framework/DIRFactory.h"
#include "metadata/framework/DataTypeConversion.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"

DIR_LOADER(Attribute)

namespace {

bool hasAmpersand(const KXSTRING& s) { return s.find(L'&') != KXSTRING::npos; }

// The order must match the collection indexes of the class, because makeCollections and
// getDataResource pick entries by index. The toOne value given here for Attr_TO_MapOut_Rel has no
// effect, since makeCollections overwrites it on each call.
const std::array<RelationSpec, Attribute::CollectionCount> kCollections = {{
    {L"Attr_TO_MapIn_Rel", 1, DIRBase::MapType, 0},
    {L"DR_TO_Attr_Rel", 1, DIRBase::DataResourceType, 1},
    {L"Attr_TO_MapOut_Rel", 1, DIRBase::MapType, 0},
    {L"AttLink1_TO_Attr_Rel", 1, DIRBase::AttributeLinkType, 1},
    {L"AttLink2_TO_Attr_Rel", 1, DIRBase::AttributeLinkType, 1},
    {L"Attr_TO_PKeyMap_Rel", 1, DIRBase::KeyMapType, 1},
    {L"Attr_TO_FKeyMap_Rel", 1, DIRBase::KeyMapType, 1},
}};

}  // namespace

// ---------------------------------------------------------------------------
// The object

const DIRColumns<Attribute>& Attribute::columns() {
  // The list is built once for all objects, so the three limits that can differ are passed as
  // member pointers and looked up in the object at hand.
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
  // The map output collection starts with toOne off; nextRow turns it on, and forgetRow keeps
  // whichever setting is in force.
  makeCollections(0);
  // These limits serve the column list and also size the parameters that retrieveName binds.
  if (kx::largeControlDatabase()) {
    schemaNameMax = 128;
    tableNameMax = 255;
    columnNameMax = 128;
  }
}

Attribute::~Attribute() {
  // The collections go while the whole object still stands: they clear the
  // back-links their partners hold.
  for (auto& c : collections) c.reset();
}

void Attribute::makeCollections(KXBOOL mapOutToOne) {
  // Works on a copy, because the table is shared by all columns and only this one flag varies.
  auto specs = kCollections;
  specs[AttrToMapOut].toOne = mapOutToOne;
  makeRelationCollections(this, specs, collections);
}

// ---------------------------------------------------------------------------
// Setters and checks

KXRC Attribute::setName(const KXSTRING& parm, bool upperCased) {
  // Its column holds 128 bytes of UTF-8, whatever the configured limit.
  KXRC fits = dirNameFits(parm, upperCased, kNameBytes, tooLong(L"", L"largeName", parm));
  // A name that does not fit leaves largeName untouched.
  if (!fits.ok()) return fits;
  // The name is kept all the same; create and update refuse it again.
  largeName = parm;
  if (hasAmpersand(parm)) return error(3118, L"Attribute::setName", {L"&"});
  return KXRC();
}

KXRC Attribute::setNativeDataType(const KXSTRING& iNativeDT) {
  return dirSetText(nativeDataType, iNativeDT, 40,
                    tooLong(L"", L"nativeDataType", iNativeDT));
}

KXRC Attribute::setODBCDataType(const KXSTRING& inputODBC) {
  return dirSetText(ODBCDataType, inputODBC, 40,
                    tooLong(L"", L"ODBCDataType", inputODBC));
}

KXRC Attribute::setColType(const KXSTRING& inputColType) {
  return dirSetText(colType, inputColType, 1,
                    tooLong(L"Attribute::setColType", L"colType", inputColType));
}

// Reports only the first gap, in the order native type, database name, table name.
KXRC Attribute::verify_attributes() {
  // The part missing by the keyword that gives it.
  const wchar_t* missing = nativeDataType.empty() ? L"NATIVEDT"
                           : IRName.empty()       ? L"DBNAME"
                           : largeDRTableName.empty() ? L"TABLES"
                                                      : nullptr;
  if (missing != nullptr) return error(3114, L"Attribute::verify_attributes", {getName(), missing});
  return KXRC();
}

// Folds the column name to upper case unless the database type keeps case, so `Qty` is stored as
// `QTY`. retrieveName folds its search names by the same test; if the two differed, stored columns
// would no longer be found.
KXRC Attribute::verify_name(const dbaseType& IR_type) {
  if (InformationResource::isCaseSensitive(IR_type)) return KXRC();
  // A name stored while the database kept case may not fit once folded.
  KXRC rc = dirNameFits(largeName, true, kNameBytes, tooLong(L"", L"largeName", largeName));
  // Folded only after the check, so a refused name stays as it was given.
  if (rc.ok()) largeName = kx::upperCased(largeName);
  return rc;
}

// Callers that use the table must test both rc and the pointer: a column with no related table is
// handled by update and getCreateTableExpression as a null result with a good rc.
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
  // Cleared before the first check, so a create that fails anywhere leaves a column that update
  // refuses.
  inDatabase = 0;
  if (hasAmpersand(largeName)) return error(3118, method, {L"&"});

  // Counts characters, not bytes, and a name exactly at the limit passes: with a limit of 30, a
  // name of 30 characters is accepted and one of 31 gives 3490. The two FF subtypes and resources
  // that are not a warehouse skip this check.
  if (isWarehouse && IR_subtype != IR_SDBTYPE_FFLOCAL && IR_subtype != IR_SDBTYPE_FFREMOTE) {
    KXRC limitRc;
    KXINT limit = InformationResource::getTrgDRNameLenMax(IR_subtype, limitRc);
    if (!limitRc.ok()) return limitRc.addContext(method);
    if (largeName.size() > static_cast<size_t>(limit))
      return error(3490, method, {L"column", largeName, kx::toWString(limit)});
  }

  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc;
  rc = verify_name(IR_dtype);
  if (!rc.ok()) return rc.addContext(method);

  // A Web subtype would need the table, which a new column cannot reach
  // yet: callers pass the resource's real subtype instead.
  sdbType subtype = IR_subtype;
  if (subtype == IR_SDBTYPE_WEB) {
    // With inDatabase cleared above, this call returns 3104, so a Web subtype ends the create
    // here.
    getDataResource(rc);
    if (!rc.ok()) return rc.addContext(method);
  }

  DataTypeConversion* conversion = DataTypeConversion::getInstance();
  // The flag decides which type leads: with byPassODBC the ODBC type is taken as given and the
  // native type is derived from it, otherwise the native type leads.
  if (byPassODBC)
    nativeDataType = conversion->convertToNative(ODBCDataType, subtype, precDigits, isText);
  else
    ODBCDataType = conversion->convertToODBC(nativeDataType, subtype);
  // An empty result means the native type has no ODBC counterpart, and nothing is inserted. On the
  // byPassODBC path this tests the type the caller had set.
  if (ODBCDataType.empty()) return error(3115, method, {nativeDataType});

  rc = insertRow(isNew, method);
  // The column is named by its column name, not by its business name.
  if (rc.code == 3105) rc.tokens[1] = largeName;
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

  // From here on the object itself changes: a folded name and a recomputed ODBC type stay in it
  // even if the row write then fails.
  rc = verify_name(ir->getDbType());
  if (!rc.ok()) return rc.addContext(method);
  sdbType subtype = ir->getSubdbType();
  // Web is not a type the conversion can work from, so the resource's real database type takes its
  // place.
  if (subtype == IR_SDBTYPE_WEB) subtype = ir->getRealDBType();
  // The ODBC type is derived afresh on each update, so a value given through setODBCDataType does
  // not last; change the native type instead.
  ODBCDataType = DataTypeConversion::getInstance()->convertToODBC(nativeDataType, subtype);
  if (ODBCDataType.empty()) return error(3115, method, {nativeDataType});

  rc = updateRow();
  if (!rc.ok()) return rc.addContext(method);
  return rc;
}

// ---------------------------------------------------------------------------
// Retrieval and lists

KXRC Attribute::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  inDatabase = 1;
  // One object can load many rows in turn, and the description of the row before must not pass for
  // this one's.
  longDescription.markNotLoaded();
  return rc;
}

void Attribute::nextRow() {
  longDescription.markNotLoaded();
  // The old collections belong to the row left behind, so each step of a list gets new ones.
  makeCollections(1);
}

void Attribute::forgetRow() {
  longDescription.markNotLoaded();
  // The flag is read before makeCollections replaces the collection it comes from.
  makeCollections(collections[AttrToMapOut].isToOne());
}

KXRC Attribute::retrieve(const KXSTRING& input_IRname, const KXSTRING& input_DRname,
                         const KXSTRING& input_attrname) {
  // The null schema tells retrieveName to take the schema from the table name itself.
  return retrieveName(input_IRname, input_DRname, nullptr, input_attrname);
}

KXRC Attribute::retrieveParts(const KXSTRING& irName, const KXSTRING& schema,
                              const KXSTRING& table, const KXSTRING& column) {
  // With the schema given apart, a dot in the table name stays part of that name.
  return retrieveName(irName, table, &schema, column);
}

// Finds a column by resource, schema, table and column name. The resource is read first because
// its database type decides whether the table name is split and whether case is folded; if that
// read fails, no column is looked for.
KXRC Attribute::retrieveName(const KXSTRING& input_IRname, const KXSTRING& input_DRname,
                             const KXSTRING* givenSchema, const KXSTRING& input_attrname) {
  const wchar_t* const method = L"Attribute::retrieve";
  inDatabase = 0;
  InformationResource ir;
  KXRC rc = ir.retrieve(input_IRname);
  if (!rc.ok()) return rc;
  dbaseType dbType = ir.getDbType();

  KXSTRING column = input_attrname;
  KXSTRING schema;
  KXSTRING table = input_DRname;
  // A given schema wins, even an empty one. A flat file's name may hold dots of its own, as
  // `sales.txt` does, so it is kept whole and the schema stays empty.
  if (givenSchema != nullptr) {
    schema = *givenSchema;
  } else if (dbType != IR_DBTYPE_FLATFILE) {
    // Splits at the first dot only: `dwh.sales.old` gives schema `dwh` and table `sales.old`.
    // Without a dot the schema stays empty and matches only rows stored with an empty one.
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

  // The markers are filled by position, so the parameters must keep the order column, resource,
  // schema, table. The resource name is bound as given, never folded.
  return readWhere(
      L"WHERE   largeName = ? and IRName = ? and largeDRSchemaName = ? and "
      L"largeDRTableName=?  ORDER BY largeName",
      {DIRParm::text(column, SQL_VARCHAR, static_cast<KXUINT>(columnNameMax + 1)),
       DIRParm::text(input_IRname, SQL_VARCHAR, 81),
       DIRParm::text(schema, SQL_VARCHAR, static_cast<KXUINT>(schemaNameMax + 1)),
       DIRParm::text(table, SQL_VARCHAR, static_cast<KXUINT>(tableNameMax + 1))},
      {method, method, {L"Attrubute", largeName}});
}

KXRC Attribute::retrieveId(DIRId& ID) {
  // Cleared first, so a missing row does not leave the mark of an earlier read; loadRow sets it
  // again.
  inDatabase = 0;
  KXRC rc = readId(ID, {L"Attribute::retrieveId", KXSTRING(), {L"Attribute", ID.toString()}});
  // Every failure, the missing row included, names this read.
  if (!rc.ok()) rc.addContext(L"Attribute::retrieveId");
  return rc;
}

// Selects by the names that each column row carries, whereas listFirstByDRRel goes through the
// relation rows and does not depend on those names agreeing with the table's.
KXRC Attribute::listFirstDR(DataResource* assocDR) {
  const wchar_t* const method = L"Attribute::listFirstDR";
  if (assocDR == nullptr) return error(3104, method);
  // The names as the table holds them, each bound with its byte length.
  return listOpen(
      L" where irname = ? and largedrschemaname = ? and largedrtablename = ? ORDER BY seqno ",
      {DIRParm::text(assocDR->IRName, SQL_CHAR), DIRParm::text(assocDR->largeSchemaName, SQL_CHAR),
       DIRParm::text(assocDR->largeTableName, SQL_CHAR)},
      {method, method, {L"Attribute", largeName}});
}

KXRC Attribute::listFirstByDRRel(DataResource* table) {
  const wchar_t* const method = L"Attribute::listFirstByDRRel";
  if (table == nullptr) return error(3104, method);
  // Columns with the same seqno are ordered by name in byte order, so the result does not vary
  // with the locale of the database.
  return listOpen(L" where" + dirRelated(L"DR_TO_Attr_Rel", DIRRelBySource) +
                      L" order by seqno, largeName COLLATE \"C\"",
                  {DIRParm::id(table->getId())}, {method, method, {L"Attribute", largeName}});
}

KXRC Attribute::listNext() { return listStep(L"Attribute::listNext"); }

// ---------------------------------------------------------------------------
// The column's clause of a CREATE TABLE text

KXSTRING Attribute::getCreateTableExpression(const KXBOOL alterTable) {
  // For callers that need no reason: a failure still shows as an empty clause, which a success
  // never gives.
  KXRC ignored;
  return getCreateTableExpression(alterTable, ignored);
}

KXSTRING Attribute::getCreateTableExpression(const KXBOOL alterTable, KXRC& rc) {
  const wchar_t* const method = L"Attribute::getCreateTableExpression";
  rc = KXRC();
  const KXSTRING p = kx::toWString(precDigits);
  const KXSTRING& type = ODBCDataType;
  // For example, `QTY` of type DECIMAL with precDigits 9, scale 2 and isNull 0 becomes `QTY
  // DECIMAL(9, 2)  NOT NULL `. A type that no branch names, such as INTEGER, gets no length.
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
    // Only the large object types read the database here, so only they need a column that is
    // already stored.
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
    // These three subtypes get no logging option: a BLOB with precDigits 1000 ends in `(1000) `
    // there and in `(1000) NOT LOGGED ` elsewhere.
    bool logged = sub == IR_SDBTYPE_OSQ7K || sub == IR_SDBTYPE_TOLVANECISC ||
                  sub == IR_SDBTYPE_TOLVANERISC;
    clause += L"(" + p + (logged ? L") " : L") NOT LOGGED ");
  } else if (type == L"GRAPHIC" || type == L"VARGRAPHIC") {
    clause += L"(" + p + L") ";
  }
  if (!isNull) clause += L" NOT NULL ";
  // A column added to a table that already has rows needs a value for them, and under NOT NULL
  // only a default can supply it.
  if (alterTable) clause += L" WITH DEFAULT ";
  return clause;
}
