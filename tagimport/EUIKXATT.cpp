// Builder of the COLUMN objects of a tag file: an Attribute found by its
// table and name or made new. Its table's relation stores it.
#include <map>
#include <memory>

#include "metadata/sources/DDDPATTR.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUIKXSRC.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/TAGKEYS.h"

using namespace euikx;

namespace {

// A column whose table this run's lookup did not find cannot be in the
// control database: no read for it.
bool tableIsNewInRun(const Euit_ParmList& key) {
  // The table's key is contained in the column's: its values are picked out by the table's own
  // keywords and kept as written, quoted parentheses included, because the object list is searched
  // by that form.
  Euit_ParmList tableKey;
  for (const wchar_t* name : tagkey::keywords(tagcode::kTable))
    tableKey.append(name, key.getValue(name));
  // A table the list does not hold gives a null entry and the answer false, so obtain goes on to
  // read the database.
  const Euit_ListEntry* e = Euit_List::getInstance().find(DIRBase::DataResourceType, tableKey);
  return e != nullptr && tableIsNew(e->dirObj);
}

// Gives back an owning raw pointer, with found set to 1 for a column read from the control
// database and 0 for a blank one to be created. A column that is not there is a normal outcome;
// another read failure is thrown as its KXRC.
DIRBase* obtain(const Euit_ParmList& key, KXBOOL /*defining*/, KXBOOL& found) {
  KXSTRING db = key.getValue(tagkey::kDbName);
  unquote_parens(db);
  KXSTRING owner = key.getValue(tagkey::kOwner);
  unquote_parens(owner);
  KXSTRING table = key.getValue(tagkey::kTables);
  unquote_parens(table);
  KXSTRING column = key.getValue(tagkey::kColumns);
  unquote_parens(column);
  found = 0;
  auto attr = std::make_unique<Attribute>();
  if (tableIsNewInRun(key)) return attr.release();
  // By the table's schema and name as written, then by the two joined (a
  // name written whole).
  KXRC rc = attr->retrieveParts(db, owner, table, column);
  // Only a plain "not found" earns the second read. With owner IWH and table SALES it looks for
  // IWH.SALES; with an empty owner it looks for SALES alone, without a leading dot.
  if (DIRBase::isNotFound(rc))
    rc = attr->retrieve(db, owner.empty() ? table : owner + L"." + table, column);
  // A failed read must not pass for a missing column, or the import would treat an existing one as
  // new.
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  found = rc.ok() ? 1 : 0;
  // The object was handed to failed reads, so a blank one replaces it and nothing left over from
  // them reaches the new column.
  if (!found) attr = std::make_unique<Attribute>();
  return attr.release();
}

// An empty value never reaches apply, so a column being updated keeps the description it has.
template <typename F>
void optional(const Euit_Parm& p, F apply) {
  if (!p.valueRef().empty()) apply(unquoted(p));
}

using Setter = void (*)(Attribute&, const Euit_Parm&);

// The table is built at the first call and kept. The lambdas capture nothing, which is what lets
// them convert to the plain function pointer type Setter.
const std::map<KXSTRING, Setter>& setters() {
  static const std::map<KXSTRING, Setter> m = {
      // The export writes the name with its parentheses quoted.
      {L"NAME", [](Attribute& o, const Euit_Parm& p) { check(o.setName(unquoted(p))); }},
      {L"DBNAME", [](Attribute& o, const Euit_Parm& p) { o.setIRName(text(p)); }},
      {L"DATATYPE", [](Attribute& o, const Euit_Parm& p) { check(o.setODBCDataType(text(p))); }},
      {L"LENGTH",
       [](Attribute& o, const Euit_Parm& p) { o.setPrecDigits(static_cast<KXINT>(number(p))); }},
      {L"SCALE", [](Attribute& o, const Euit_Parm& p) { o.setScale(static_cast<KXINT>(number(p))); }},
      {L"POSNO", [](Attribute& o, const Euit_Parm& p) { o.setSeqNo(static_cast<KXINT>(number(p))); }},
      {L"NULLS", [](Attribute& o, const Euit_Parm& p) { o.setIsNull(flag(p)); }},
      {L"ISTEXT", [](Attribute& o, const Euit_Parm& p) { o.setIsText(flag(p)); }},
      {L"SHRTDESC",
       [](Attribute& o, const Euit_Parm& p) {
         optional(p, [&](const KXSTRING& v) { check(o.setShortDescription(v)); });
       }},
      {L"LONGDESC",
       [](Attribute& o, const Euit_Parm& p) {
         optional(p, [&](const KXSTRING& v) { o.longDescription.setValue(v); });
       }},
      {L"NATIVEDT",
       [](Attribute& o, const Euit_Parm& p) { check(o.setNativeDataType(unquoted(p))); }},
      {L"OFFSET",
       [](Attribute& o, const Euit_Parm& p) { o.setOffset(static_cast<KXINT>(number(p))); }},
      {L"ORDINAL",
       [](Attribute& o, const Euit_Parm& p) { o.setOrdinalNo(static_cast<KXINT>(number(p))); }},
      {L"COLTYPE", [](Attribute& o, const Euit_Parm& p) { check(o.setColType(text(p))); }},
      {L"EDTNCOL", [](Attribute& o, const Euit_Parm& p) { o.setIsEditionCol(flag(p)); }},
  };
  return m;
}

// A parameter without a row in the table is passed over without an error. The cast is unchecked
// and relies on dirObj having come from this builder's obtain.
void set(KX_Obj&, DIRBase*& dirObj, const Euit_Parm& p) {
  const auto& m = setters();
  auto it = m.find(p.nameRef());
  if (it != m.end()) it->second(*static_cast<Attribute*>(dirObj), p);
}

}  // namespace

// Without a store handler, KX_Obj::store_obj returns early and leaves a new column unflagged for
// its table's relation to store. Without addRel, KX_Obj::add_relation refuses a column as the
// source of a relation before anything is stored.
const KX_TypeBuilder& column_builder() {
  static const KX_TypeBuilder b = {DIRBase::AttributeType,
                                   &obtain,
                                   /*referenceNeedsDefinition*/ 0,
                                   /*checkpoint*/ nullptr,
                                   &set,
                                   &tagkey::keyParm<tagcode::kColumn>,
                                   /*store*/ nullptr,
                                   /*addRel*/ nullptr,
                                   /*storedByValidate*/ 0};
  return b;
}
