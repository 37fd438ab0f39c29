#include "tagexport/StepPartExport.h"

#include <vector>

#include "metadata/framework/DDDPREL.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPSTAR.h"
#include "tagexport/MSGEXP.h"
#include "tagexport/MSGXPART.h"
#include "tagexport/SourceExport.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/BlockLines.h"
#include "tagexport/StepExport.h"
#include "tagexport/tagxlist.h"
#include "tag/KeyTable.h"
#include "tag/StepProperties.h"
#include "tag/Vocabulary.h"

using namespace tagx;
using namespace tagcode;

namespace {

// The relation object that carries one column of a map or link: the
// owner's key lines in a block of the relation's own keyword, the
// relation to it and the one from it to the column.
void columnRelation(ExportRun& run, KXINT ownerType, const Euit_ParmList& ownerKey, KXINT code,
                    Attribute& column, KXBOOL contain) {
  Euit_ParmList columnKey;
  run.list.keyOf(&column, columnKey);
  begin_instance(run.tagFile, run.blocks, code);
  keyLines(run.tagFile, ownerKey);
  end_instance(run.tagFile, run.blocks, code);
  export_relation(run.tagFile, run.blocks, ownerType, ownerKey, code, ownerKey, contain);
  export_relation(run.tagFile, run.blocks, code, ownerKey, kColumn, columnKey, contain);
}

// The column of a map's or link's relation, or null when there is none,
// when its row is gone or when its table's row is gone (another program
// removed them; their rows are passed over and told).
Attribute* liveColumn(ExportRun& run, RelationCollectionBase* coll) {
  Attribute* column = firstPartner<Attribute>(run, coll);
  if (column == nullptr) return nullptr;
  Euit_ParmList known;
  if (run.list.keyOfId(kColumn, column->getId(), known)) return column;
  return firstPartner<DataResource>(run, column->collection(Attribute::DRToAttr)) != nullptr
             ? column
             : nullptr;
}

// A column map or link that holds no type (another program's NULL): the
// import refuses any of no type, and no type stands for the one it had.
void notCarried(ExportRun& run, DIRBase& object, const wchar_t* keyword) {
  KXRC warning = exportError(kObjectNotCarried, L"notCarried",
                             objtype_to_keyword(object.getObjectType()));
  warning.tokens[1] = objectKey(run.tagFile, object);
  warning.tokens[2] = keyword;
  run.warn(warning);
}

// Whether the correlation, not written, is one of a step the run passed
// over.
bool ofStepPassedOver(ExportRun& run, DRCorrelation& correlation) {
  if (run.list.contains(&correlation)) return false;
  DIRBase* owner =
      firstPartner<DIRBase>(run, correlation.collection(DRCorrelation::BVToCorrelation));
  return owner != nullptr && owner->getObjectType() == DIRBase::BusinessViewType &&
         run.stepsPassedOver.count(owner->getId().value()) != 0;
}

void writeTableOf(ExportRun& run, Attribute* column, const ExportFlags& f) {
  if (column == nullptr) return;
  DataResource* table = firstPartner<DataResource>(run, column->collection(Attribute::DRToAttr));
  if (table != nullptr) export_LinkedTable(run, *table, f.nonWarehouseTables);
}

}  // namespace

void export_MapTables(ExportRun& run, Map& map, const ExportFlags& f) {
  writeTableOf(run, firstPartner<Attribute>(run, map.collection(Map::AttrToMapIn)), f);
  writeTableOf(run, firstPartner<Attribute>(run, map.collection(Map::AttrToMapOut)), f);
  // A correlation is written with its step: one of another step brings
  // that step (and its process) first.
  DRCorrelation* correlation =
      firstPartner<DRCorrelation>(run, map.collection(Map::MapToCorrelation));
  if (correlation == nullptr) return;
  DIRBase* owner =
      firstPartner<DIRBase>(run, correlation->collection(DRCorrelation::BVToCorrelation));
  if (owner != nullptr && owner->getObjectType() == DIRBase::BusinessViewType)
    export_BV(run, *static_cast<BusinessView*>(owner), 0, f);
}

void export_LinkTables(ExportRun& run, AttributeLink& link, const ExportFlags& f) {
  writeTableOf(run, firstPartner<Attribute>(run, link.collection(AttributeLink::AttLink1ToAttr)), f);
  writeTableOf(run, firstPartner<Attribute>(run, link.collection(AttributeLink::AttLink2ToAttr)), f);
}

void export_CorrelationTable(ExportRun& run, DRCorrelation& correlation, const ExportFlags& f) {
  DIRBase* table =
      firstPartner<DIRBase>(run, correlation.collection(DRCorrelation::DRToCorrelation));
  if (table != nullptr && table->getObjectType() == DIRBase::DataResourceType)
    export_LinkedTable(run, *static_cast<DataResource*>(table), f.nonWarehouseTables);
}

void export_Schedule(ExportRun& run, BVSchedule& schedule, const Euit_ParmList& ownerKey) {
  Euit_ParmList key;
  if (run.list.add(&schedule, key) != 0) return;
  begin_instance(run.tagFile, run.blocks, kSchedule);
  if (schedule.getName().empty())
    prop(run.tagFile, tagkey::kName, ownerKey.getValue(tagkey::kName));  // quoted already
  else
    propQ(run.tagFile, tagkey::kName, schedule.getName());
  propRows(run.tagFile, tagprop::scheduleProperties(), schedule);
  end_instance(run.tagFile, run.blocks, kSchedule);
}

void export_Map(ExportRun& run, Map& map, const Euit_ParmList& ownerKey) {
  // The import keys a map by its step's name: one that another program left
  // without it, or with an older one, is written under its step's name.
  KXSTRING stepName = ownerKey.getValue(tagkey::kName);
  unquote_parens(stepName);
  KXSTRING heldStep;
  const bool otherStep = map.getBVName() != stepName;
  if (otherStep) {
    heldStep = map.getBVName();
    map.setBVName(stepName);
  }
  Euit_ParmList key;
  const KXINT held = run.list.add(&map, key);
  if (otherStep && held == 0) {
    KXRC warning = exportError(kMapStepNotCarried, L"export_Map", objectKey(run.tagFile, map));
    warning.tokens[1] = KXSTRING(tagkey::kMapStep) + L"(" + quote_parens(heldStep) + L")";
    warning.tokens[2] = ownerKey.getValue(tagkey::kName);
    run.warn(warning);
  }
  if (held == 2) {
    // A tag file knows a step's map by its number: a second map of that
    // number cannot travel, and is not lost without a word.
    KXRC warning = exportError(kMapNumberTaken, L"export_Map", map.getName());
    warning.tokens[1] = map.getBVName();
    warning.tokens[2] = kx::toWString(static_cast<long long>(map.getSeqNo()));
    run.warn(warning);
  }
  if (held != 0) return;
  // A map fills one column of the step's target: without it the import
  // would make a map that fills nothing; an attribute map reads one column.
  // A column another program removed (told) passes the map over.
  const size_t passed = run.rowsPassedOver();
  Attribute* in = liveColumn(run, map.collection(Map::AttrToMapIn));
  Attribute* out = liveColumn(run, map.collection(Map::AttrToMapOut));
  const bool inMissing = in == nullptr && map.getTypeOfMap() == Map::AttributeMap;
  if ((out == nullptr || inMissing) && run.rowsPassedOver() != passed) return;
  if (out == nullptr) throw exportError(kMapWithoutColumn, L"export_Map", map.getName());
  if (inMissing) throw exportError(kMapWithoutInputColumn, L"export_Map", map.getName());
  if (map.getTypeOfMap() == Map::None) {
    notCarried(run, map, L"MAPTYPE");
    return;
  }

  begin_instance(run.tagFile, run.blocks, kMap);
  propRows(run.tagFile, tagprop::mapProperties(), map);
  end_instance(run.tagFile, run.blocks, kMap);

  export_relation(run.tagFile, run.blocks, kStep, ownerKey, kMap, key, 1);
  if (in != nullptr) columnRelation(run, kMap, key, kMapInColumn, *in, 1);
  columnRelation(run, kMap, key, kMapOutColumn, *out, 1);
  DRCorrelation* correlation =
      firstPartner<DRCorrelation>(run, map.collection(Map::MapToCorrelation));
  // One of a step passed over (told) is not written; one the file lacks
  // otherwise ends the run (13290).
  if (correlation != nullptr && !ofStepPassedOver(run, *correlation)) {
    Euit_ParmList correlationKey;
    run.list.keyOf(correlation, correlationKey);
    export_relation(run.tagFile, run.blocks, kMap, key, kCorrelation, correlationKey, 0);
  }
}

void export_AttributeLink(ExportRun& run, AttributeLink& link, const Euit_ParmList& ownerKey,
                          KXINT ownerType) {
  Euit_ParmList key;
  if (run.list.add(&link, key) != 0) return;
  // The import links both columns and refuses a link without one; a column
  // another program removed (told) passes the link over.
  const size_t passed = run.rowsPassedOver();
  Attribute* first = liveColumn(run, link.collection(AttributeLink::AttLink1ToAttr));
  Attribute* second = liveColumn(run, link.collection(AttributeLink::AttLink2ToAttr));
  if ((first == nullptr || second == nullptr) && run.rowsPassedOver() != passed) return;
  if (first == nullptr || second == nullptr) {
    KXRC rc = exportError(kLinkWithoutColumn, L"export_AttributeLink", link.getName());
    rc.tokens[1] = first == nullptr ? L"1" : L"2";
    throw rc;
  }
  if (link.getLinkType() == AttributeLink::NotSet ||
      !tagprop::knownCode(link.getLinkType(), KXENUM_ATTLINKTYPE)) {
    notCarried(run, link, L"ATLTYPE");
    return;
  }

  begin_instance(run.tagFile, run.blocks, kAttributeLink);
  propRows(run.tagFile, tagprop::attributeLinkProperties(), link);
  end_instance(run.tagFile, run.blocks, kAttributeLink);

  export_relation(run.tagFile, run.blocks, ownerType, ownerKey, kAttributeLink, key, 1);
  columnRelation(run, kAttributeLink, key, kLinkColumn1, *first, 0);
  columnRelation(run, kAttributeLink, key, kLinkColumn2, *second, 0);
}

void export_StarSchema(ExportRun& run, StarSchema& star, const ExportFlags& f) {
  Euit_ParmList key;
  if (run.list.add(&star, key) != 0) return;
  DIRId id = star.getId();
  // Every table of a star schema goes in full, whatever the run's flags.
  // Tables and links in the order of their keys.
  DataResource table;
  std::vector<Euit_ParmList> tableKeys;
  tellPassedOver(run, star, L"StarSchema_TO_DR", false,
                 forEachListedByKey(run, table, table.listFirstStarSchema(id),
                                    [&](DataResource& t) {
                                      export_DataRes(run, t);
                                      tableKeys.push_back(keyOf(run, t));
                                    }));
  {
    AttributeLink link;
    tellPassedOver(run, star, L"StarSchema_TO_AttLnk", true,
                   forEachListedByKey(run, link, link.listFirstStarSchema(&star),
                                      [&](AttributeLink& l) { export_LinkTables(run, l, f); }));
  }

  begin_instance(run.tagFile, run.blocks, kStarSchema);
  propQ(run.tagFile, tagkey::kName, star.getName());
  propDescriptions(run.tagFile, star);
  propRows(run.tagFile, tagprop::starSchemaProperties(), star);
  end_instance(run.tagFile, run.blocks, kStarSchema);

  for (const Euit_ParmList& tableKey : tableKeys)
    export_relation(run.tagFile, run.blocks, kStarSchema, key, kTable, tableKey, 1);
  AttributeLink link;
  forEachListedByKey(run, link, link.listFirstStarSchema(&star), [&](AttributeLink& l) {
    export_AttributeLink(run, l, key, kStarSchema);
  });
}

void export_Correlation(ExportRun& run, DRCorrelation& correlation, const Euit_ParmList& stepKey) {
  Euit_ParmList key;
  if (run.list.add(&correlation, key) != 0) return;
  begin_instance(run.tagFile, run.blocks, kCorrelation);
  propRows(run.tagFile, tagprop::correlationProperties(), correlation);
  end_instance(run.tagFile, run.blocks, kCorrelation);
  DIRBase* table =
      firstPartner<DIRBase>(run, correlation.collection(DRCorrelation::DRToCorrelation));
  if (table != nullptr) {
    Euit_ParmList tableKey;
    run.list.keyOf(table, tableKey);
    export_relation(run.tagFile, run.blocks, kCorrelation, key, kTable, tableKey, 1);
  }
  export_relation(run.tagFile, run.blocks, kCorrelation, key, kStep, stepKey, 1);
}
