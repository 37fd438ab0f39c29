// Builder of the COLUMN objects of a tag file: an Attribute found by its
// table and name or made new. Its table's relation stores it.
#include <memory>
#include <vector>

#include "metadata/sources/DDDPATTR.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/SourceBuilding.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/LaterRows.h"
#include "tagimport/MSGISRC.h"
#include "tag/KeyTable.h"
#include "tag/SourceProperties.h"
#include "tag/Words.h"

using namespace euikx;

namespace {

// The key of a column's table, in one list whose values are replaced for
// each column: a file has many columns.
struct ColumnTableKey {
  Euit_ParmList key;
};

// A column whose table this run's lookup did not find cannot be in the
// control database: no read for it.
bool tableIsNewInRun(ImportRun& run, const Euit_ParmList& key) {
  static const std::vector<KXSTRING> names = [] {
    std::vector<KXSTRING> all;
    for (const wchar_t* name : tagkey::keywords(tagcode::kTable)) all.emplace_back(name);
    return all;
  }();
  Euit_ParmList& tableKey = run.kept<ColumnTableKey>().key;
  if (tableKey.count() != names.size()) {
    tableKey.clear();
    for (const KXSTRING& name : names) tableKey.append(name, KXSTRING());
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (const Euit_Parm* given = key.find(names[i])) {
      tableKey.at(i)->setValue(given->valueRef());
    } else {
      (void)key.getValue(names[i]);  // throws 13233 naming it
    }
  }
  return tableIsNew(run, tableKey);
}

DIRBase* obtain(ImportRun& run, const Euit_ParmList& key, KXBOOL defining, KXBOOL& found) {
  const KXSTRING db = impbld::keyText(key, tagkey::kDbName);
  const KXSTRING owner = impbld::keyText(key, tagkey::kOwner);
  const KXSTRING table = impbld::keyText(key, tagkey::kTables);
  const KXSTRING column = impbld::keyText(key, tagkey::kColumns);
  found = 0;
  auto attr = std::make_unique<Attribute>();
  if (tableIsNewInRun(run, key)) return attr.release();
  // By the table's schema and name as written, then by the two joined (a
  // name written whole).
  KXRC rc = attr->retrieveParts(db, owner, table, column);
  if (DIRBase::isNotFound(rc))
    rc = attr->retrieve(db, owner.empty() ? table : owner + L"." + table, column);
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  found = rc.ok() ? 1 : 0;
  if (!found) attr = std::make_unique<Attribute>();
  if (found && defining && run.passingOver) later::definedBefore(run, *attr);
  return attr.release();
}

// The name, the database of the key and the descriptions by hand, as for
// every type; the other properties through the column table.
//
// A column is stored under the name its key gives (COLUMNS), as a table is
// under TABLES: the next import finds it by that key again. A NAME that says
// otherwise is refused, and so is an empty key.
void set(KX_Obj& self, DIRBase*& dirObj, const Euit_Parm& p) {
  auto& o = *impbld::typed<Attribute>(dirObj);
  const KXSTRING& name = p.nameRef();
  if (!tagword::is(name, tagkey::kName) && impbld::setDescribed(self, o, p)) return;
  if (tagword::is(name, tagkey::kColumns)) {
    if (p.valueRef().empty())
      throw kx_import_error(kColumnWithoutName, kSource, L"Attribute_set", {self.keyText()});
    check(o.setName(text(p), self.run().objects().foldsNames(tagcode::kColumn, self.keys())));
  } else if (tagword::is(name, tagkey::kName)) {
    // The export writes the name with its parentheses quoted, as the key.
    const Euit_Parm* key = self.keys().find(tagkey::kColumns);
    KXSTRING keyName = key != nullptr ? key->getValue() : KXSTRING();
    unquote_parens(keyName);
    const KXSTRING given = text(p);
    if (given != keyName)
      throw kx_import_error(kColumnNameNotKey, kSource, L"Attribute_set",
                            {self.keyText(), given});
  } else if (tagword::is(name, tagkey::kDbName)) {
    o.setIRName(text(p));
  } else if (const auto* row = tagprop::columnProperties().find(name)) {
    tagprop::apply(*row, o, p, kSource);
  }
}

}  // namespace

KX_TypeBuilder column_builder() {
  KX_TypeBuilder b(DIRBase::AttributeType, &obtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::columnProperties().find(n) != nullptr; };
  b.set = &set;
  b.key = &tagkey::keyParm<tagcode::kColumn>;
  b.releasedAtCommit = 1;
  b.blank = []() -> DIRBase* { return new Attribute(); };
  return b;
}
