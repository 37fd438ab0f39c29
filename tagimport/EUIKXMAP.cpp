// Builder of column maps (ZELBVMAP) and of the relations MAPINCOL and
// MAPOTCOL that name a map's input and output columns. A map is always a
// new object, known by its step's name and its sequence number; its step's
// relation inserts it, later relations link its columns and correlation.
#include "metadata/sources/DDDPATTR.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/IMPBLDHP.h"
#include "tagimport/TAGKEYS.h"
#include "tagimport/TAGPRSTP.h"
#include "tagimport/TAGVOCAB.h"

using namespace impbld;

namespace {

DIRBase* mapObtain(const Euit_ParmList&, KXBOOL, KXBOOL& found) {
  found = 0;
  return new Map();
}

// MAPBVNAM only serves the key: the step's relation gives the map its
// step's name when it inserts it.
void mapSet(KX_Obj&, DIRBase*& dirObj, const Euit_Parm& p) {
  auto* map = typed<Map>(dirObj);
  if (const auto* row = tagprop::find(tagprop::mapProperties(), p.nameRef()))
    tagprop::apply(*row, *map, p, kSource);
}

// A map given by its keyword links only to its correlation.
void mapAddRel(KX_Obj& source, DIRBase*& dirObj, KX_Obj& target) {
  auto* correlation = targetAs<DRCorrelation>(source, target, DIRBase::DRCorrelationType,
                                              L"Map_addRel");
  checkLink(typed<Map>(dirObj)->setCorrelationName(correlation->getId()));
}

// A map's columns: a target that is not a column is refused, never linked
// as one.
void mapincolAdd(KX_Obj& source, DIRBase*& dirObj, KX_Obj& target) {
  auto* column = targetAs<Attribute>(source, target, DIRBase::AttributeType, L"Mapincol_add");
  checkLink(typed<Map>(dirObj)->setInputAttribute(column));
}

void mapotcolAdd(KX_Obj& source, DIRBase*& dirObj, KX_Obj& target) {
  auto* column = targetAs<Attribute>(source, target, DIRBase::AttributeType, L"Mapotcol_add");
  checkLink(typed<Map>(dirObj)->setOutputAttribute(column));
}

}  // namespace

const KX_TypeBuilder& map_builder() {
  static const KX_TypeBuilder b = {DIRBase::MapType, &mapObtain,
                                   /*referenceNeedsDefinition*/ 1, nullptr, &mapSet,
                                   &tagkey::keyParm<tagcode::kMap>,
                                   /*store: by its step*/ nullptr, &mapAddRel, 0};
  return b;
}

const KX_RelationBuilder& mapincol_builder() {
  static const KX_RelationBuilder b = {tagcode::kMapInColumn, DIRBase::MapType, DIRBase::MapType,
                                       /*withStore*/ 0, &mapincolAdd};
  return b;
}

const KX_RelationBuilder& mapotcol_builder() {
  static const KX_RelationBuilder b = {tagcode::kMapOutColumn, DIRBase::MapType, DIRBase::MapType,
                                       /*withStore*/ 0, &mapotcolAdd};
  return b;
}
