/*
 * Holds the five tables that tie tag file keywords to the getters and setters of databases,
 * tables, columns, keys and key maps. Each row gives its keyword, how the value is written, how it
 * is read back, and the handlers for both directions, so the export can walk a table in row order
 * while the import looks a keyword up with find. A setter that returns a result has it passed to
 * check, which throws on a refusal. Rows depend on each other or on the object's present state in
 * a few places: a create statement outranks the flag to generate one, and connect strings are
 * merged with the passwords already held.
 */
#include "tag/SourceProperties.h"

#include <algorithm>

#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "runtime/KXSecrets.h"
#include "tag/KeyTable.h"

namespace tagprop {

namespace {

using tagrc::check;

// The export writes the table space followed by " INDEX IN " and the index
// space, which comes back on its own line (NAMINDEX): only the table space
// is kept, so that the value does not grow with each round trip.
KXSTRING tableSpaceOnly(const KXSTRING& value) {
  // The search is for the exact words, spaces included, and cuts at their first occurrence. `TS1
  // INDEX IN IX1` is found at 3 and gives `TS1`; a value without the words comes back whole, and
  // one that starts with them gives an empty name.
  const size_t at = value.find(L" INDEX IN ");
  return at == KXSTRING::npos ? value : value.substr(0, at);
}

// The NAME row for types whose table carries the name itself. It is a template because a row's
// handlers take the exact object type: keys use it through DIRBase, key maps through KeyMap. Any T
// needs a getName and a setName whose result check accepts.
template <class T>
Property<T> nameRow() {
  // The four handler places are, in order, text getter, number getter, text setter and number
  // setter. A text row fills the first and third and a number or flag row the second and fourth;
  // the others are null. Out::Quoted writes the name even when it is empty, unlike the QuotedIfSet
  // rows.
  return {tagkey::kName, Out::Quoted, In::Text, [](const T& o) { return o.getName(); }, nullptr,
          [](T& o, const KXSTRING& v) { check(o.setName(v)); }, nullptr};
}

// The companion of nameRow for the description, under the same demands on T. It uses the IfSet
// kinds in both directions, so an object without a description needs no line for it.
template <class T>
Property<T> shortDescriptionRow() {
  return {tagprop::kShortDescription, Out::QuotedIfSet, In::TextIfSet,
          [](const T& o) { return o.getShortDescription(); }, nullptr,
          [](T& o, const KXSTRING& v) { check(o.setShortDescription(v)); }, nullptr};
}

}  // namespace

// Number and flag getters widen to long long, and the flags are first reduced to 0 or 1. Not every
// row has all its handlers: ODBCSTR and SAPLOGON have no getter because the exporter writes their
// lines itself, and WEBSITE has no setter. Code that walks the table must therefore go by the Out
// and In kinds before it calls a handler.
const Table<InformationResource>& databaseProperties() {
  using R = InformationResource;
  using S = const KXSTRING&;
  // Built on the first call and shared by all later ones, so the returned reference, and row
  // pointers got from find, stay good while the program runs. The index points at the rows inside
  // the vector: nothing may be added or moved once the table is built. The order of the rows here
  // is the order of the lines in the file.
  static const Table<R> rows = {
      {L"DBTYPE", Out::Number, In::Number, nullptr,
       [](const R& r) { return static_cast<long long>(r.getDbType()); }, nullptr,
       [](R& r, KXLONG v) { check(r.setDbType(v)); }, nullptr, KXENUM_DBTYPE},
      {L"DBETYPE", Out::Number, In::Number, nullptr,
       [](const R& r) { return static_cast<long long>(r.getSubdbType()); }, nullptr,
       [](R& r, KXLONG v) { check(r.setSubdbType(v)); }, nullptr, KXENUM_SDBTYPE},
      {L"ISWH", Out::Flag, In::Flag, nullptr,
       [](const R& r) { return static_cast<long long>(r.getisWarehouse() != 0); }, nullptr,
       [](R& r, KXLONG v) { check(r.setisWarehouse(v != 0)); }},
      {L"USERID", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getUserId(); }, nullptr,
       [](R& r, S v) { check(r.setUserId(v)); }, nullptr},
      {L"CONTACT", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getContact(); }, nullptr,
       [](R& r, S v) { check(r.setContact(v)); }, nullptr},
      {L"USEODBC", Out::Flag, In::Flag, nullptr,
       [](const R& r) { return static_cast<long long>(r.getUseODBCConnectString() != 0); },
       nullptr, [](R& r, KXLONG v) { check(r.setUseODBCConnectString(v != 0)); }},
      // A password part left empty (as the export writes it) keeps the one
      // the database holds under its key.
      {kOdbcConnect, Out::Hand, In::Text, nullptr, nullptr,
       [](R& r, S v) {
         // The held string is read while the argument is formed, before the setter replaces it.
         // This only works if the object already carries what the database holds when the row is
         // applied; on a fresh object there is no password to take over.
         check(r.setODBCConnectString(
             kx::withStoredConnectSecrets(v, r.getODBCConnectString())));
       },
       nullptr},
      {L"CODEPAGE", Out::Number, In::Number, nullptr,
       [](const R& r) { return static_cast<long long>(r.getCodePage()); }, nullptr,
       [](R& r, KXLONG v) { check(r.setCodePage(v)); }},
      {L"SERVER", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getHostName(); }, nullptr,
       [](R& r, S v) { check(r.setHostName(v)); }, nullptr},
      {L"PREACCMD", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getPreAccCmd(); },
       nullptr, [](R& r, S v) { check(r.setPreAccCmd(v)); }, nullptr},
      {L"POSTACMD", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getPostAccCmd(); },
       nullptr, [](R& r, S v) { check(r.setPostAccCmd(v)); }, nullptr},
      sized<R>({L"VERSION", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getDBVersion(); },
                nullptr, [](R& r, S v) { check(r.setDBVersion(v)); }, nullptr},
               128),
      {L"DBMSSERV", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getDBMSServerName(); },
       nullptr, [](R& r, S v) { check(r.setDBMSServerName(v)); }, nullptr},
      sized<R>({L"DFLTDEL", Out::QuotedIfSet, In::Text,
                [](const R& r) { return r.getDefaultDelimiter(); }, nullptr,
                [](R& r, S v) { check(r.setDefaultDelimiter(v)); }, nullptr},
               1),
      {kSapLogon, Out::Hand, In::TextIfSet, nullptr, nullptr,
       [](R& r, S v) {
         // Unlike the ODBC string, the stored logon is a long text whose read can fail, so it is
         // fetched only when the new value needs something from it. If every password part is
         // filled in, or there is none, this stays empty and no read is made.
         KXSTRING stored;
         const auto parts = kx::connectStringSecrets(v);
         // The parts are those of the text from the file, not of the stored one. A part whose two
         // members are equal counts as a password left empty, and a single one is enough to need
         // the stored text.
         if (std::any_of(parts.begin(), parts.end(),
                         [](const auto& part) { return part.first == part.second; })) {
           KXRC rc;
           // Has to come before the setValue below, which replaces the very text that is read
           // here.
           stored = r.getSAPLogonParam(rc);
           // Stops the import of this value on a failed read. Going on with an empty stored text
           // would replace the logon by one that has lost its password.
           check(rc);
         }
         // Here `stored` has content only if the read above took place.
         r.SAPLogonParm.setValue(kx::withStoredConnectSecrets(v, stored));
       },
       nullptr},
      {L"HLEVQUAL", Out::QuotedIfSet, In::TextIfSet,
       [](const R& r) { return r.getHighLevelQualifier(); }, nullptr,
       [](R& r, S v) { check(r.setHighLevelQualifier(v)); }, nullptr},
      {L"WEBURL", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getWebURL(); }, nullptr,
       [](R& r, S v) { check(r.setWebURL(v)); }, nullptr},
      {L"WEBHOST", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getWebHostName(); },
       nullptr, [](R& r, S v) { check(r.setWebHostName(v)); }, nullptr},
      {L"WEBUSER", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getWebUserid(); },
       nullptr, [](R& r, S v) { check(r.setWebUserid(v)); }, nullptr},
      {L"WEBPORT", Out::QuotedIfSet, In::Text, [](const R& r) { return r.getWebPort(); }, nullptr,
       [](R& r, S v) { check(r.setWebPort(v)); }, nullptr},
      // Written, never read back.
      {L"WEBSITE", Out::QuotedIfSet, In::None, [](const R& r) { return r.getWebSiteid(); },
       nullptr, nullptr, nullptr},
      {L"WEBDBTYP", Out::Number, In::Number, nullptr,
       [](const R& r) { return static_cast<long long>(r.getRealDBType()); }, nullptr,
       [](R& r, KXLONG v) { check(r.setRealDBType(v)); }, nullptr, KXENUM_SDBTYPE},
  };
  return rows;
}

// Most getters read the member directly, while the setters go through methods. The SAPPARML and
// SAPPARM rows have no handlers at all: they hold the place and make the keywords known, and the
// exporter and the builder do the work. BUSNAME names DIRBase::getName outright, so that it gets
// the base class's name even where the table type has a getName of its own.
const Table<DataResource>& tableProperties() {
  using D = DataResource;
  using S = const KXSTRING&;
  // TBLISBIN and TBLL1NAM test for exactly 1, the other flags for anything but 0: a member holding
  // 2 would be written as off by the first two and as on by TABLVIEW. Keep the test of a row when
  // changing it, since it decides what existing data exports as.
  static const Table<D> rows = {
      {L"TBLISBIN", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.BinaryFlag == 1); }, nullptr,
       [](D& t, KXLONG v) { t.setBinaryFlag(static_cast<KXBOOL>(v)); }},
      // The table space alone: the index space travels as NAMINDEX.
      {L"TBLNAMSP", Out::QuotedIfSet, In::Text, [](const D& t) { return t.getTableSpace(); },
       nullptr, [](D& t, S v) { check(t.setRYXTableNameSpace(tableSpaceOnly(v))); }, nullptr},
      {L"TBLFTYPE", Out::Number, In::Number, nullptr,
       [](const D& t) { return static_cast<long long>(t.fileType); }, nullptr,
       [](D& t, KXLONG v) { t.setFileType(static_cast<KXINT>(v)); }, nullptr, KXENUM_FILETYPE},
      {L"TBLL1NAM", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.FirstLineNames == 1); }, nullptr,
       [](D& t, KXLONG v) { t.setFirstLineNames(static_cast<KXBOOL>(v)); }},
      {L"CHARDELM", Out::QuotedIfSet, In::Text, [](const D& t) { return t.charDelm; }, nullptr,
       [](D& t, S v) { check(t.setCharDelm(v)); }, nullptr},
      {L"CREATYPE", Out::Number, In::Number, nullptr,
       [](const D& t) { return static_cast<long long>(t.TypeofCreation); }, nullptr,
       [](D& t, KXLONG v) { t.setTypeOfCreation(v); }, nullptr, KXENUM_CREATETYPE},
      {L"TABLVIEW", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.viewFlag != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setViewFlag(static_cast<KXBOOL>(v)); }},
      {L"TABALIAS", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.aliasFlag != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setAliasFlag(static_cast<KXBOOL>(v)); }},
      {L"ZELDRATN", Out::Flag, In::YesNo, nullptr,
       [](const D& t) { return static_cast<long long>(t.persistentFlag != 0); }, nullptr,
       [](D& t, KXLONG v) {
         // Goes through two methods instead of a flag setter. Nonzero means persistent, the same
         // sense in which the getter reports persistentFlag.
         if (v != 0)
           t.makePersistent();
         else
           t.makeTransient();
       }},
      {L"ZELMAXED", Out::Number, In::Number, nullptr,
       [](const D& t) { return static_cast<long long>(t.max_editions); }, nullptr,
       [](D& t, KXLONG v) { t.setMaxEditions(static_cast<KXINT>(v)); }},
      {L"ZELCREGN", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.AutoGenCreateStmt != 0); }, nullptr,
       // A statement the file gave stays, whichever of the two comes first.
       [](D& t, KXLONG v) {
         // Covers the case where the statement came first. After ZELCRERU the statement counts as
         // modified, so a following ZELCREGN of 1 gives 1 && !1 = 0 and generation stays off. With
         // no statement given, the same 1 gives 1 && !0 = 1.
         t.setAutoGenCreateStmt(static_cast<KXBOOL>(v != 0 && !t.createStmt.isModified()));
       }},
      // Written only when the statement is not generated; a statement read
      // makes it so.
      {kCreateStatement, Out::Hand, In::TextIfSet, nullptr, nullptr,
       [](D& t, S v) {
         // Covers the opposite order: a ZELCREGN read earlier may have switched generation on, and
         // this switches it off again.
         t.setAutoGenCreateStmt(0);
         // Setting the value also marks the statement as modified, which is what the ZELCREGN row
         // looks at if it comes later. Storing the text in a way that leaves the mark unset would
         // make the result depend on the order of the two lines.
         t.createStmt.setValue(v);
       },
       nullptr},
      {L"ZELCRTAR", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.createTarTab != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setCreateTarTab(static_cast<KXBOOL>(v)); }},
      {L"ZELGRANT", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.grantToPublic != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setGrantToPublic(static_cast<KXBOOL>(v)); }},
      {L"IDSDIM", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.DIMENSION_TABLE != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setDimensionTableFlag(static_cast<KXBOOL>(v)); }},
      {L"IDSFACT", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.FACT_TABLE != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setFactTableFlag(static_cast<KXBOOL>(v)); }},
      sized<D>({L"CDSCHEMA", Out::QuotedIfSet, In::Text, [](const D& t) { return t.CDTableSchema; },
                nullptr, [](D& t, S v) { t.setCDTableSchema(v); }, nullptr},
               128),
      sized<D>({L"CDTABNAM", Out::QuotedIfSet, In::Text, [](const D& t) { return t.CDTableName; },
                nullptr, [](D& t, S v) { t.setCDTableName(v); }, nullptr},
               128),
      sized<D>({L"BEFORIMG", Out::QuotedIfSet, In::Text,
                [](const D& t) { return t.BEFORE_IMG_PREFIX; }, nullptr,
                [](D& t, S v) { t.setBeforeImgPrefix(v); }, nullptr},
               4),
      {L"IDSREPL", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.REPL_ENABLED != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setReplFlag(static_cast<KXBOOL>(v)); }},
      {L"NAMINDEX", Out::QuotedIfSet, In::Text, [](const D& t) { return t.getTableIndex(); },
       nullptr, [](D& t, S v) { check(t.setTableIndex(v)); }, nullptr},
      sized<D>({L"DBNAMQ7K", Out::QuotedIfSet, In::Text, [](const D& t) { return t.dbNameQ7K; },
                nullptr, [](D& t, S v) { t.setDbNameQ7K(v); }, nullptr},
               8),
      // Quoted, so that a name such as Orders (all) does not nest.
      {L"BUSNAME", Out::QuotedIfSet, In::Text, [](const D& t) { return t.DIRBase::getName(); },
       nullptr, [](D& t, S v) { check(t.setBusinessName(v)); }, nullptr},
      {L"PARTTBSP", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.INPARTTBSP != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setInPartTbsp(static_cast<KXBOOL>(v)); }},
      // The SAP parameters travel in a numbered side file beside the tag file.
      {kSapParmLength, Out::Hand, In::Hand, nullptr, nullptr, nullptr, nullptr},
      {kSapParm, Out::Hand, In::Hand, nullptr, nullptr, nullptr, nullptr},
      {L"WEBIMPFL", Out::Flag, In::Flag, nullptr,
       [](const D& t) { return static_cast<long long>(t.dataImportFlag != 0); }, nullptr,
       [](D& t, KXLONG v) { t.setDataImportFlag(static_cast<KXBOOL>(v)); }},
      {L"WEBIMPID", Out::Number, In::Number, nullptr,
       [](const D& t) { return static_cast<long long>(t.dataImportId); }, nullptr,
       [](D& t, KXLONG v) { t.setDataImportId(v); }},
      {L"WEBSITE", Out::Number, In::Number, nullptr,
       [](const D& t) { return static_cast<long long>(t.SiteId); }, nullptr,
       [](D& t, KXLONG v) { t.setSiteId(v); }},
  };
  return rows;
}

// DATATYPE and NATIVEDT are written even when empty, COLTYPE only when set. NULLS and ISTEXT are
// on only for exactly 1, whereas EDTNCOL is on for anything but 0.
const Table<Attribute>& columnProperties() {
  using A = Attribute;
  using S = const KXSTRING&;
  // The place of NATIVEDT matters beyond its own line: the exporter puts the column's key lines
  // just before it, so moving this row moves them too.
  static const Table<A> rows = {
      {L"DATATYPE", Out::Quoted, In::Text, [](const A& c) { return c.ODBCDataType; }, nullptr,
       [](A& c, S v) { check(c.setODBCDataType(v)); }, nullptr},
      {L"LENGTH", Out::Number, In::Number, nullptr,
       [](const A& c) { return static_cast<long long>(c.precDigits); }, nullptr,
       [](A& c, KXLONG v) { c.setPrecDigits(static_cast<KXINT>(v)); }},
      {L"SCALE", Out::Number, In::Number, nullptr,
       [](const A& c) { return static_cast<long long>(c.scale); }, nullptr,
       [](A& c, KXLONG v) { c.setScale(static_cast<KXINT>(v)); }},
      {L"POSNO", Out::Number, In::Number, nullptr,
       [](const A& c) { return static_cast<long long>(c.seqNo); }, nullptr,
       [](A& c, KXLONG v) { c.setSeqNo(static_cast<KXINT>(v)); }},
      {L"NULLS", Out::Flag, In::Flag, nullptr,
       [](const A& c) { return static_cast<long long>(c.isNull == 1); }, nullptr,
       [](A& c, KXLONG v) { c.setIsNull(static_cast<KXBOOL>(v)); }},
      {L"ISTEXT", Out::Flag, In::Flag, nullptr,
       [](const A& c) { return static_cast<long long>(c.isText == 1); }, nullptr,
       [](A& c, KXLONG v) { c.setIsText(static_cast<KXBOOL>(v)); }},
      {kNativeDataType, Out::Quoted, In::Text, [](const A& c) { return c.nativeDataType; },
       nullptr, [](A& c, S v) { check(c.setNativeDataType(v)); }, nullptr},
      {L"OFFSET", Out::Number, In::Number, nullptr,
       [](const A& c) { return static_cast<long long>(c.offset); }, nullptr,
       [](A& c, KXLONG v) { c.setOffset(static_cast<KXINT>(v)); }},
      {L"ORDINAL", Out::Number, In::Number, nullptr,
       [](const A& c) { return static_cast<long long>(c.ordinalNo); }, nullptr,
       [](A& c, KXLONG v) { c.setOrdinalNo(static_cast<KXINT>(v)); }},
      {L"COLTYPE", Out::QuotedIfSet, In::Text, [](const A& c) { return c.colType; }, nullptr,
       [](A& c, S v) { check(c.setColType(v)); }, nullptr},
      {L"EDTNCOL", Out::Flag, In::Flag, nullptr,
       [](const A& c) { return static_cast<long long>(c.isEditionCol != 0); }, nullptr,
       [](A& c, KXLONG v) { c.setIsEditionCol(static_cast<KXBOOL>(v)); }},
  };
  return rows;
}

// Written against DIRBase so that one table serves both kinds of key. A row here can therefore use
// only what DIRBase offers; a property that just one kind has does not fit in.
const Table<DIRBase>& keyProperties() {
  // The row builders return temporaries, which the table copies into its vector before it indexes
  // them, so the index refers to the lasting copies. NAME is written before SHRTDESC.
  static const Table<DIRBase> rows = {nameRow<DIRBase>(), shortDescriptionRow<DIRBase>()};
  return rows;
}

// Property<KeyMap> and Property<DIRBase> are unrelated types, so the rows of keyProperties cannot
// be reused and the two builders are instantiated again for KeyMap. MAPSEQNO carries the order
// number unchanged both ways: a map with order 2 is written as 2 and set to 2 again on import.
const Table<KeyMap>& keyMapProperties() {
  static const Table<KeyMap> rows = {
      nameRow<KeyMap>(),
      shortDescriptionRow<KeyMap>(),
      {L"MAPSEQNO", Out::Number, In::Number, nullptr,
       [](const KeyMap& m) { return static_cast<long long>(m.getOrderNo()); }, nullptr,
       [](KeyMap& m, KXLONG v) { m.setOrderNo(v); }},
  };
  return rows;
}

}  // namespace tagprop
