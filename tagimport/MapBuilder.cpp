// Builder of column maps (ZELBVMAP) and of the relations MAPINCOL and
// MAPOTCOL that name a map's input and output columns. A map is always a
// new object, known by its step's name and its sequence number; its step's
// relation inserts it, later relations link its columns and correlation.
#include "metadata/framework/DDDPREL.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/MSGIMP.h"
#include "tagimport/SourceBuilding.h"
#include "tag/KeyTable.h"
#include "tag/StepProperties.h"
#include "tag/Vocabulary.h"

using namespace impbld;

namespace {

// MAPBVNAM only serves the key: the step's relation gives the map its
// step's name when it inserts it.
void mapSet(KX_Obj&, DIRBase*& dirObj, const Euit_Parm& p) {
  auto* map = typed<Map>(dirObj);
  if (const auto* row = tagprop::find(tagprop::mapProperties(), p.nameRef()))
    tagprop::apply(*row, *map, p, kSource);
}

// A map given by its keyword links only to its correlation.
void mapAddRel(KX_Link& link) {
  auto* correlation =
      targetAs<DRCorrelation>(link.source, link.target, DIRBase::DRCorrelationType, L"Map_addRel");
  checkLink(typed<Map>(link.source.dirObj)->setCorrelationName(correlation->getId()));
}

// A map's columns: a target that is not a column is refused, never linked
// as one.
void mapincolAdd(KX_Link& link) {
  auto* column =
      targetAs<Attribute>(link.source, link.target, DIRBase::AttributeType, L"Mapincol_add");
  checkLink(typed<Map>(link.source.dirObj)->setInputAttribute(column));
}

void mapotcolAdd(KX_Link& link) {
  auto* column =
      targetAs<Attribute>(link.source, link.target, DIRBase::AttributeType, L"Mapotcol_add");
  checkLink(typed<Map>(link.source.dirObj)->setOutputAttribute(column));
}

// A map fills a column of its step's target, and a map of a column's value
// reads one: a map without them could be stored but never exported, so it
// is refused at the checkpoint that follows its relations. Its columns are
// known from the links this run made: the map is new, so nothing is read.
void mapCheckpoint(ImportRun&, Euit_ListEntry& entry) {
  auto* map = dynamic_cast<Map*>(entry.dirObj);
  if (map == nullptr || map->isStored() == 0) return;
  const auto linked = [&](Map::Collection c) {
    KXRC rc;
    const RelationElement* first = map->collection(c)->getFirstElement(rc);
    check(rc);
    return first != nullptr;
  };
  KXINT code = 0;
  if (!linked(Map::AttrToMapOut))
    code = kMapWithoutOutput;
  else if (map->getTypeOfMap() == Map::AttributeMap && !linked(Map::AttrToMapIn))
    code = kMapWithoutInput;
  if (code != 0)
    throw kx_import_error(code, kSource, L"Map_checkpoint",
                          {map->getName(), map->getBVName(), kx::toWString(map->getSeqNo())});
}

}  // namespace

KX_TypeBuilder map_builder() {
  KX_TypeBuilder b(DIRBase::MapType, &alwaysNew<Map>);
  b.described = KX_Described::None;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::mapProperties(), n) != nullptr; };
  b.referenceNeedsDefinition = 1;
  b.checkpoint = &mapCheckpoint;
  b.set = &mapSet;
  b.key = &tagkey::keyParm<tagcode::kMap>;
  b.addRel = &mapAddRel;
  b.releasedAtCommit = 1;
  // A restart finds a map it passed over through its step at first use.
  b.blank = []() -> DIRBase* { return new Map(); };
  b.findLeft = &euikx::findPassedOverMap;
  b.missingRefuses = 1;
  return b;
}

KX_RelationBuilder mapincol_builder() {
  KX_RelationBuilder b(tagcode::kMapInColumn, DIRBase::MapType, &mapincolAdd);
  return b;
}

KX_RelationBuilder mapotcol_builder() {
  KX_RelationBuilder b(tagcode::kMapOutColumn, DIRBase::MapType, &mapotcolAdd);
  return b;
}
