/*
 * Writes, reads and relates maps, each a row with its expression kept apart as a long text. create
 * inserts the row, then the expression, and sets storedFlag last; loadRow sets it for a row that
 * was read. The relation setters and the partner getters test that flag first, so a map is created
 * or retrieved before it is related. The getters return null both for a missing partner and for a
 * failure, and rc tells the two apart.
 */
#include "metadata/steps/DDDPMAP.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/steps/DDDPCORL.h"

DIR_LOADER(Map)

namespace {

// The map is the source of every row and has one partner in each.
const std::array<RelationSpec, Map::CollectionCount> kCollections = {{
    {L"BV_TO_Map", 0, DIRBase::BusinessViewType, 1},
    {L"Attr_TO_MapIn_Rel", 0, DIRBase::AttributeType, 1},
    {L"Attr_TO_MapOut_Rel", 0, DIRBase::AttributeType, 1},
    {L"MAP_TO_Correlation", 0, DIRBase::DRCorrelationType, 1},
}};

KXSTRING typeText(const Map& m) { return Map::typeOfMapToString(m.getTypeOfMap()); }
// A text in the row that is no known type loads as None without an error; verify_attributes
// refuses such a map if it is created again.
void setTypeText(Map& m, const KXSTRING& t) { m.setTypeOfMap(Map::typeOfMapFromString(t)); }

}  // namespace

const DIRColumns<Map>& Map::columns() {
  static const DIRColumns<Map> cols = DIRColumns<Map>(L"map")
                                          .textOf(L"typeOfMap", 10, typeText, setTypeText)
                                          .text(L"BVName", 80, &Map::BVName)
                                          .integer(L"seqNo", &Map::seqNo)
                                          .integer(L"attr1Flags", &Map::attr1Flags)
                                          .integer(L"attr2Flags", &Map::attr2Flags)
                                          .text(L"transName", 80, &Map::transName)
                                          .text(L"iAttrCRELName", 128, &Map::iAttrCRELName);
  return cols;
}

Map::Map() {
  objType = DIRBase::MapType;
  longDescription.name = L"MAPLDesc";
  expression.name = L"MAPexpression";
  // The expression is a member that refers back to its map.
  expression.owner = this;
  makeCollections();
}

Map::~Map() {
  for (auto& c : collections) c.reset();
}

void Map::makeCollections() { makeRelationCollections(this, kCollections, collections); }

KXSTRING Map::typeOfMapToString(const MAPTYPEN ienum) {
  switch (ienum) {
    case Token: return L"Token";
    case Literal: return L"Literal";
    case AttributeMap: return L"Attribute";
    // Covers None and any number outside the enumeration: 7 gives "None", which reads back as 3.
    default: return L"None";
  }
}

Map::MAPTYPEN Map::typeOfMapFromString(const KXSTRING& enumString) {
  if (enumString == L"Literal") return Literal;
  if (enumString == L"Token") return Token;
  if (enumString == L"Attribute") return AttributeMap;
  return None;
}

KXRC Map::setTransName(const KXSTRING& input) {
  // This refusal names its module in the spelling the map's callers know.
  return dirSetText(transName, input, 80,
                    valueTooLong(L"DDDPMap", L"Map::setTransName", L"transName", input));
}

KXRC Map::setIAttrCRELName(const KXSTRING& newname) {
  return dirSetText(iAttrCRELName, newname, 128,
                    valueTooLong(L"DDDPMap", L"Map::setIAttrCRELName", L"iAttrCRELName", newname));
}

KXRC Map::verify_attributes() const {
  if (typeOfMap == None) return error(3117, L"Map::verify_attributes");
  return KXRC();
}

// ---------------------------------------------------------------------------
// Rows

KXRC Map::create(const KXSTRING& iBVName, const KXBOOL isNew) {
  // Cleared first, so that after any failure below the relation setters refuse this map with 3104.
  // BVName is taken over even when the type is then refused.
  storedFlag = 0;
  BVName = iBVName;
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(L"Map::create");
  rc = insertRow(isNew, L"Map::create");
  if (!rc.ok()) return rc;
  rc = expression.store();
  if (!rc.ok()) return rc.addContext(L"Map::create - expression");
  // Set after both writes: a map whose expression could not be stored does not count as stored.
  storedFlag = 1;
  return rc;
}

KXRC Map::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  // Both texts may still hold what belonged to the row loaded before; marked this way, they are
  // read again for the new row when next asked for.
  longDescription.markNotLoaded();
  expression.markNotLoaded();
  storedFlag = 1;
  return rc;
}

KXRC Map::retrieveId(DIRId& ID) {
  storedFlag = 0;
  return readId(ID, {L"Map::retrieveId", L"Map::retrieveId", {L"Map", ID.toString()}});
}

KXRC Map::destroyId(DIRId& ID, const KXBOOL destroyRel) {
  // The map is read before its removal just when its relations go too, unlike a correlation, which
  // is always read. The expression is named here as a text of the map's own, besides the long
  // description.
  return dirDestroyRow<Map>(ID, destroyRel,
                            {L"Map::destroyId", columns().tableName(), &Map::storedFlag,
                             DIRReadBeforeRemoval::WithRelations, {&Map::expression}});
}

// ---------------------------------------------------------------------------
// Relations

KXRC Map::relateColumn(Collection c, Attribute* opattr, const wchar_t* method,
                       const wchar_t* word) {
  if (!storedFlag) return error(3104, method, {L"Map", getName()});
  // Here word, the setter's short name, is the second token; the refusal above gives the map's
  // name instead.
  if (opattr == nullptr) return error(3106, method, {L"Map", word});
  return collections[c]->addDB(opattr, 0);
}

KXRC Map::setInputAttribute(Attribute* opattr) {
  return relateColumn(AttrToMapIn, opattr, L"Map::setInputAttribute", L"setInputAttribute");
}

KXRC Map::setOutputAttribute(Attribute* opattr) {
  return relateColumn(AttrToMapOut, opattr, L"Map::setOutputAttribute", L"setOutputAttribute");
}

KXRC Map::setCorrelationName(DIRId icorrelId) {
  if (!storedFlag) return error(3104, L"Map::setCorrelationName", {L"Map", getName()});
  // The correlation goes when this call ends; the map's element keeps its id.
  DRCorrelation correlation;
  // Reading the correlation first proves that the id has a row; if it fails, the map's present
  // relation stays untouched.
  KXRC rc = correlation.retrieveId(icorrelId);
  if (!rc.ok()) return rc;
  return collections[MapToCorrelation]->addDB(&correlation, 0);
}

DIRBase* Map::partner(Collection c, KXRC& rc, const wchar_t* method) {
  // Starts from a good rc, so a null result with rc still good means that the map has no such
  // partner.
  rc = KXRC();
  if (!storedFlag) {
    rc = error(3104, method, {L"Map", getName()});
    return nullptr;
  }
  DIRBase* found = collections[c]->getFirstBase(rc);
  return rc.ok() ? found : nullptr;
}

Attribute* Map::getInputAttribute(KXRC& rc) {
  // The cast passes a null on and also gives null for an object of another class, so callers test
  // the pointer as well as rc.
  return dynamic_cast<Attribute*>(partner(AttrToMapIn, rc, L"Map::getInputAttribute"));
}

Attribute* Map::getOutputAttribute(KXRC& rc) {
  return dynamic_cast<Attribute*>(partner(AttrToMapOut, rc, L"Map::getOutputAttribute"));
}

DRCorrelation* Map::getCorrelationObject(KXRC& rc) {
  return dynamic_cast<DRCorrelation*>(partner(MapToCorrelation, rc, L"Map::getCorrelationObject"));
}
