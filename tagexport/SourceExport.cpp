#include "tagexport/SourceExport.h"

#include <cwchar>
#include <vector>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRString.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "metadata/steps/DDDPBUSV.h"
#include "tagexport/MSGEXP.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/ProgramExport.h"
#include "tagexport/BlockLines.h"
#include "tagexport/tagxlist.h"
#include "tag/KeyTable.h"
#include "tag/SourceProperties.h"
#include "tag/Vocabulary.h"

using namespace tagx;
using namespace tagcode;

namespace {

// The agent sites of a database: as a target's or as a source's, in the
// order of their keys.
template <class F>
void forEachAgentSite(ExportRun& run, InformationResource& resource, F each) {
  AgentSite site;
  DIRId id = resource.getId();
  tellPassedOver(
      run, resource, L"IR_TO_AgentSite", true,
      forEachListedByKey(run, site,
                         resource.getisWarehouse() ? site.listFirstByTar(id)
                                                   : site.listFirstBySrc(id),
                         each));
}

RelationCollectionBase* securityGroups(InformationResource& resource) {
  KXRC rc;
  RelationCollectionBase* coll = resource.getisWarehouse()
                                     ? resource.getSecurityGroupTargetList(rc)
                                     : resource.getSecurityGroupSourceList(rc);
  check(rc);
  return coll;
}

// The keyword of a row that an exporter writes itself.
bool named(const wchar_t* keyword, const wchar_t* name) { return std::wcscmp(keyword, name) == 0; }

void writeDatabase(ExportRun& run, InformationResource& r) {
  if (r.getDbType() == 0) cannotTravel(run, r, L"DBTYPE");
  begin_instance(run.tagFile, run.blocks, kDatabase);
  propQ(run.tagFile, tagkey::kName, r.getName());
  propQ(run.tagFile, tagkey::kDbName, r.getDbName());
  propDescriptions(run.tagFile, r);
  propRows(run.tagFile, tagprop::databaseProperties(), r,
           [&](const tagprop::Property<InformationResource>& row) {
             // Every password part of the connect string and of the SAP
             // logon stays out of the file.
             if (named(row.keyword, tagprop::kOdbcConnect)) {
               if (r.getUseODBCConnectString() != 0)
                 propQ(run.tagFile, row.keyword, withoutPasswords(r.getConnectString(0)));
             } else if (named(row.keyword, tagprop::kSapLogon)) {
               KXRC rc;
               const KXSTRING sapLogon = r.getSAPLogonParam(rc);
               check(rc);
               propQIf(run.tagFile, row.keyword, withoutPasswords(sapLogon));
             }
           });
  end_instance(run.tagFile, run.blocks, kDatabase);
}

void writeTable(ExportRun& run, DataResource& t, const Euit_ParmList& key) {
  begin_instance(run.tagFile, run.blocks, kTable);
  propQ(run.tagFile, tagkey::kName, t.getName());
  propDescriptions(run.tagFile, t);
  keyLines(run.tagFile, key);
  propRows(run.tagFile, tagprop::tableProperties(), t,
           [&](const tagprop::Property<DataResource>& row) {
             if (named(row.keyword, tagprop::kCreateStatement)) {
               if (t.AutoGenCreateStmt != 0) return;
               KXRC rc;
               const KXSTRING statement = t.getCreateStmt(rc);
               check(rc);
               // With its line breaks: a line comment ends at one.
               propQ(run.tagFile, row.keyword, statement);
             } else if (named(row.keyword, tagprop::kSapParmLength)) {
               // The length and the side file's number, both or neither: SAP
               // parameters that cannot be read leave the table without them.
               KXRC lengthRc;
               const KXLONG length = t.getSAPParamLength(lengthRc);
               KXRC bytesRc;
               const unsigned char* bytes = t.getSAPParam(bytesRc);
               if (lengthRc.ok() && bytesRc.ok() && bytes != nullptr && length > 0) {
                 const KXINT number =
                     writeSideFile(run.tagFile, bytes, length, L"export_DataRes");
                 propNum(run.tagFile, tagprop::kSapParmLength, length);
                 propNum(run.tagFile, tagprop::kSapParm, number);
               }
             }
           });
  end_instance(run.tagFile, run.blocks, kTable);
}

void writeColumn(ExportRun& run, Attribute& c, const Euit_ParmList& key) {
  if (c.nativeDataType.empty()) cannotTravel(run, c, tagprop::kNativeDataType);
  const auto& rows = tagprop::columnProperties();
  begin_instance(run.tagFile, run.blocks, kColumn);
  propQ(run.tagFile, tagkey::kName, c.getName());
  propDescriptions(run.tagFile, c);
  propRowsBetween(run.tagFile, rows, c, nullptr, tagprop::kNativeDataType);
  keyLines(run.tagFile, key);
  propRowsBetween(run.tagFile, rows, c, tagprop::kNativeDataType, nullptr);
  end_instance(run.tagFile, run.blocks, kColumn);
}

void writeKey(ExportRun& run, KXINT type, DIRBase& key) {
  begin_instance(run.tagFile, run.blocks, type);
  propRows(run.tagFile, tagprop::keyProperties(), key);
  prop(run.tagFile, tagkey::kKeyId, key.getId().toString());
  end_instance(run.tagFile, run.blocks, type);
}

// The key maps of a key; a failed listing ends the run, as a key written
// without its maps would come back as another key.
void exportKeyMaps(ExportRun& run, DIRBase& key, const Euit_ParmList& keyKey, KXINT keyType) {
  KeyMap map;
  // Not walked again for rows whose map is gone: a statement more per key
  // of every table.
  forEachListed(map, map.listFirstByRef(&key),
                [&](KeyMap& m) { export_KeyMap(run, m, keyKey, keyType); });
}

// Whether the key has rows of key maps and none of them is live.
bool keyMapsAllGone(ExportRun& run, DIRBase& key, const wchar_t* relation) {
  RelationCollectionBase* maps = key.getCollection(relation, 1);
  KXRC rc;
  const KXINT rows = maps->entries(rc);
  check(rc);
  if (rows <= 0) return false;
  bool live = false;
  forEachPartner<DIRBase>(run, maps, [&](DIRBase&) { live = true; });
  return !live;
}

// An id of ten digits, as every stored row has.
bool isStoredId(const DIRId& id) {
  const char* digits = id.value();
  for (int i = 0; i < 10; ++i)
    if (digits[i] < '0' || digits[i] > '9') return false;
  return true;
}

// `listedIn`: the database whose tables are being listed, the one the
// table's key was just formed with; otherwise the table's relation tells.
void exportTable(ExportRun& run, DataResource& table, InformationResource* listedIn) {
  Euit_ParmList key;
  if (run.list.add(&table, key) != 0) return;
  const size_t blockStart = run.list.size();

  InformationResource* resource = listedIn;
  if (resource == nullptr)
    resource = firstPartner<InformationResource>(run, table.collection(DataResource::IRToDR));
  if (resource == nullptr)
    throw exportError(kTableWithoutDatabase, L"export_DataRes", table.getName());
  export_Database(run, *resource);
  Euit_ParmList databaseKey;
  run.list.keyOf(resource, databaseKey);

  // The long texts of the table and of all its columns in one read.
  Attribute column;
  DIRStrings texts;
  check(texts.readWithTargets(table, table.longDescription.name, L"DR_TO_Attr_Rel",
                              column.longDescription.name));
  texts.give(table.longDescription);
  writeTable(run, table, key);
  export_relation(run.tagFile, run.blocks, kDatabase, databaseKey, kTable, key, 1);

  // All columns in one read, by position. Not walked again for rows whose
  // column is gone: a statement more per table.
  forEachListed(column, column.listFirstByDRRel(&table), [&](Attribute& c) {
    texts.give(c.longDescription);
    export_Column(run, c, key);
  });
  PrimaryKey* primary = firstPartner<PrimaryKey>(run, table.collection(DataResource::DRToPrimaryKey));
  if (primary != nullptr) export_PrimaryKey(run, *primary, key);
  run.tagFile.writeCheckpoint();
  // The block is written: its columns are kept only as far as later key
  // maps and steps need their keys.
  run.list.releaseColumns(&table, blockStart);
}

}  // namespace

void export_Database(ExportRun& run, InformationResource& resource) {
  Euit_ParmList key;
  if (run.list.add(&resource, key) != 0) return;
  // A step writes only to a warehouse, and the import refuses one that
  // writes to another: a database whose flag another program cleared or
  // left NULL travels as the warehouse its steps make it, its sites and
  // groups read as a warehouse's.
  if (resource.getisWarehouse() == 0) {
    KXSTRING writer;  // the first step by key
    forEachPartnerByKey<BusinessView>(run, resource.getCollection(L"BV_TO_TargetIR", 1),
                                      [&](BusinessView& step) {
                                        if (writer.empty()) writer = objectKey(run.tagFile, step);
                                      });
    if (!writer.empty()) {
      KXRC warning =
          exportError(kWarehouseOfSteps, L"export_Database", objectKey(run.tagFile, resource));
      warning.tokens[1] = writer;
      run.warn(warning);
      check(resource.setisWarehouse(1));
    }
  }

  // The sites and groups come before the database and are linked after it,
  // by the keys kept from the one read of each.
  std::vector<Euit_ParmList> siteKeys;
  forEachAgentSite(run, resource, [&](AgentSite& site) {
    export_AgentSite(run, site);
    run.list.keyOf(&site, siteKeys.emplace_back());
  });
  std::vector<Euit_ParmList> groupKeys;
  forEachPartnerByKey<SecurityGroup>(run, securityGroups(resource), [&](SecurityGroup& group) {
    export_SecurityGroup(run, group);
    run.list.keyOf(&group, groupKeys.emplace_back());
  });

  writeDatabase(run, resource);

  for (const Euit_ParmList& siteKey : siteKeys)
    export_relation(run.tagFile, run.blocks, kDatabase, key, DIRBase::AgentSiteType, siteKey, 0);
  for (const Euit_ParmList& groupKey : groupKeys)
    export_relation(run.tagFile, run.blocks, kDatabase, key, DIRBase::SecurityGroupType, groupKey,
                    0);
  run.tagFile.writeCheckpoint();
}

void export_DatabaseTables(ExportRun& run, InformationResource& resource) {
  export_Database(run, resource);
  // One read of all tables, one object for them all: the tables are not
  // kept in memory while the run goes on.
  DataResource table;
  tellPassedOver(run, resource, L"IR_TO_DR_Rel", false,
                 forEachListed(table, table.listFirstByIRRel(&resource), [&](DataResource& t) {
                   // The table's database is the one in hand: its relation
                   // row is read once, for the table's key, the database
                   // itself not again.
                   check(t.collection(DataResource::IRToDR)->addLocal(&resource, 0));
                   exportTable(run, t, &resource);
                 }));
}

void export_DataRes(ExportRun& run, DataResource& table) { exportTable(run, table, nullptr); }

namespace {

bool referredToByForeignKey(ExportRun& run, DataResource& table) {
  PrimaryKey* primary = firstPartner<PrimaryKey>(run, table.collection(DataResource::DRToPrimaryKey));
  if (primary == nullptr) return false;
  return firstPartner<ForeignKey>(run, primary->collection(PrimaryKey::PrimKToForeignK)) != nullptr;
}

}  // namespace

void export_LinkedTable(ExportRun& run, DataResource& table, KXINT nonWarehouseTables) {
  if (nonWarehouseTables == 0 && !run.list.contains(&table)) {
    InformationResource* database =
        firstPartner<InformationResource>(run, table.collection(DataResource::IRToDR));
    const bool warehouse = database != nullptr && database->getisWarehouse() != 0;
    if (!warehouse && !referredToByForeignKey(run, table)) return;
  }
  export_DataRes(run, table);
}

void export_Column(ExportRun& run, Attribute& column, const Euit_ParmList& tableKey) {
  Euit_ParmList key;
  if (run.list.add(&column, key, &tableKey) != 0) return;
  writeColumn(run, column, key);
  export_relation(run.tagFile, run.blocks, kTable, tableKey, kColumn, key, 1);
}

void export_PrimaryKey(ExportRun& run, PrimaryKey& primary, const Euit_ParmList& tableKey) {
  if (run.list.contains(&primary)) return;
  // As a foreign key's; only a key that lost a map is read again.
  if (run.keyLostAMap(L"KeyMap_TO_PrimaryKey", primary.getId()) &&
      keyMapsAllGone(run, primary, L"KeyMap_TO_PrimaryKey"))
    return;
  Euit_ParmList key;
  if (run.list.add(&primary, key) != 0) return;
  writeKey(run, kPrimaryKey, primary);
  exportKeyMaps(run, primary, key, kPrimaryKey);
  export_relation(run.tagFile, run.blocks, kTable, tableKey, kPrimaryKey, key, 1);
}

void export_ForeignKey(ExportRun& run, ForeignKey& foreign, const Euit_ParmList& tableKey) {
  if (run.list.contains(&foreign)) return;
  // A key whose every key map another program removed would come back as a
  // key of no maps, which the import refuses: passed over (and told).
  if (keyMapsAllGone(run, foreign, L"KeyMap_TO_ForeignKey")) return;
  Euit_ParmList key;
  if (run.list.add(&foreign, key) != 0) return;

  // A primary key that this run wrote already was written with its table:
  // its key comes from the list, and neither is read again.
  RelationCollectionBase* primaries = foreign.collection(ForeignKey::PrimKToForeignK);
  Euit_ParmList primaryKey;
  KXRC rc;
  RelationElement* written = primaries->getFirstElement(rc);
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  if (written == nullptr || !run.list.keyOfId(kPrimaryKey, written->getId(), primaryKey)) {
    // A key that refers to no primary key, or to one without table, cannot
    // be linked on import: said plainly rather than written half. Where
    // another program removed that key or table (its row passed over and
    // told), the foreign key is passed over with it.
    const size_t passed = run.rowsPassedOver();
    PrimaryKey* primary = firstPartner<PrimaryKey>(run, primaries);
    DataResource* primaryTable =
        primary == nullptr
            ? nullptr
            : firstPartner<DataResource>(run, primary->collection(PrimaryKey::DRToPrimaryKey));
    if (primaryTable == nullptr && run.rowsPassedOver() != passed) return;
    if (primaryTable == nullptr)
      throw exportError(kForeignKeyWithoutPrimary, L"export_ForeignKey", foreign.getName());
    export_DataRes(run, *primaryTable);
    // A primary key passed over (its key maps gone, told) takes its
    // foreign keys with it.
    if (!run.list.contains(primary)) return;
    run.list.keyOf(primary, primaryKey);
  }

  writeKey(run, kForeignKey, foreign);
  export_relation(run.tagFile, run.blocks, kForeignKey, key, kPrimaryKey, primaryKey, 0);
  exportKeyMaps(run, foreign, key, kForeignKey);
  export_relation(run.tagFile, run.blocks, kTable, tableKey, kForeignKey, key, 1);
  run.tagFile.writeCheckpoint();
}

void export_KeyMap(ExportRun& run, KeyMap& map, const Euit_ParmList& ownerKey, KXINT ownerType) {
  Euit_ParmList key;
  if (run.list.add(&map, key) != 0) return;

  begin_instance(run.tagFile, run.blocks, kKeyMap);
  propRows(run.tagFile, tagprop::keyMapProperties(), map);
  prop(run.tagFile, tagkey::kMapId, map.getId().toString());
  end_instance(run.tagFile, run.blocks, kKeyMap);

  // The column rows of both roles in one read.
  KeyMap::ColumnIds ids;
  check(map.readColumnIds(ids));
  const struct {
    KeyMap::Collection role;
    KXINT code;
    bool has;
    const DIRId& id;
  } roles[] = {{KeyMap::AttrToPKeyMap, kKeyMapPrimaryColumn, ids.hasPrimary, ids.primary},
               {KeyMap::AttrToFKeyMap, kKeyMapForeignColumn, ids.hasForeign, ids.foreign}};
  for (const auto& [role, code, has, id] : roles) {
    if (!has) continue;
    // The column was written with its table: its key is found in the list
    // by its id, and the column is read only when the list lacks it.
    Euit_ParmList columnKey;
    if (!run.list.keyOfId(kColumn, id, columnKey)) {
      const size_t passed = run.rowsPassedOver();
      Attribute* column = firstPartner<Attribute>(run, map.collection(role));
      if (column == nullptr) continue;
      // A column whose table another program removed (told) is no column.
      if (firstPartner<DataResource>(run, column->collection(Attribute::DRToAttr)) == nullptr &&
          run.rowsPassedOver() != passed)
        continue;
      run.list.keyOf(column, columnKey);
    }
    begin_instance(run.tagFile, run.blocks, code);
    keyLines(run.tagFile, key);
    end_instance(run.tagFile, run.blocks, code);
    export_relation(run.tagFile, run.blocks, code, key, kColumn, columnKey, 1);
    export_relation(run.tagFile, run.blocks, kKeyMap, key, code, key, 1);
  }
  export_relation(run.tagFile, run.blocks, ownerType, ownerKey, kKeyMap, key, 1);
}

void export_ForeignKeys(ExportRun& run) {
  TagX_List& list = run.list;
  // The tables were written from their reads earlier in the run: their
  // foreign keys are found by the id the list kept, through one holder of
  // that id, and a table is read again only when its entry has no id.
  DataResource byId;
  RelationCollectionBase* keysById = byId.collection(DataResource::DRToForeignKey);
  KXINT position = 0;
  for (;;) {
    Euit_ParmList key;
    list.nextTable(position, key);
    if (position < 0) break;
    // A table key lacking a part is refused (13233) as the import would.
    KXSTRING database = key.getValue(tagkey::kDbName);
    KXSTRING owner = key.getValue(tagkey::kOwner);
    KXSTRING name = key.getValue(tagkey::kTables);

    const auto each = [&](ForeignKey& foreign) { export_ForeignKey(run, foreign, key); };
    const DIRId id = list.at(static_cast<size_t>(position - 1)).id();
    if (isStoredId(id)) {
      // The keys of the table before go with their elements.
      keysById->unload();
      byId.setId(id);
      forEachPartnerByKey<ForeignKey>(run, keysById, each);
      continue;
    }
    unquote_parens(database);
    unquote_parens(owner);
    unquote_parens(name);
    DataResource table;
    check(table.retrieveParts(database, owner, name));
    forEachPartnerByKey<ForeignKey>(run, table.collection(DataResource::DRToForeignKey), each);
  }
}
