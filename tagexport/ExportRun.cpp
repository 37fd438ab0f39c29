#include "tagexport/ExportRun.h"

#include <cwchar>
#include <iostream>
#include <memory>
#include <vector>

#include "metadata/framework/DDDPREL.h"

#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "tag/RUNFILES.h"

ExportRun::ExportRun(KXOdbcConnect& connection)
    : connection(connection),
      blocks([this](KXINT sourceType, const Euit_ParmList& sourceKey, KXINT targetType,
                    const Euit_ParmList& targetKey) {
        list.checkRelation(sourceType, sourceKey, targetType, targetKey);
      }) {
  tagFile.warn = [this](const KXRC& warning) { warn(warning); };
  tagFile.keyText = [this](const DIRBase& object) {
    Euit_ParmList key;
    list.keyOf(const_cast<DIRBase*>(&object), key);
    return key.toString();
  };
}

void ExportRun::warn(const KXRC& warning) {
  // An insert goes into the text after the lookup, which would cut it at
  // 512 bytes: a name of the list is shown as far as it was read.
  KXRC marked = warning;
  std::vector<KXSTRING> inserts;
  for (KXSTRING& token : marked.tokens) {
    if (token.empty()) continue;
    inserts.push_back(token);
    token.assign(1, static_cast<wchar_t>(0xE000 + inserts.size() - 1));
  }
  KXResolveMessage resolver;
  const KXSTRING marks = run_message_text(resolver, marked);
  // A message may name an insert more than once: each place gets it.
  KXSTRING text;
  for (const wchar_t c : marks) {
    const size_t i = static_cast<size_t>(c) - 0xE000;
    if (c >= 0xE000 && i < inserts.size())
      text += kx::escapeControls(kx::maskText(inserts[i]));
    else
      text += c;
  }
  std::cout << "*** Warning: " << kx::toUtf8(text) << '\n';
  std::cout.flush();
  last = warning;
  lastText = text;
}

namespace {

// A relation that the export reads only from the end that is gone when
// another program removed a row (a step's site, maps and links, databases
// and cascades; a table's correlations and columns; a key's maps; a
// program instance's program), and the tables and classes of its ends.
struct SweptRelation {
  const wchar_t* name;
  const wchar_t* sourceTable;
  DIRBase::objectType sourceType;
  const wchar_t* targetTable;
  DIRBase::objectType targetType;
};

constexpr SweptRelation kSwept[] = {
    {L"BV_TO_AgentSite", L"AgentSite", DIRBase::AgentSiteType, L"BusinessView",
     DIRBase::BusinessViewType},
    {L"BV_TO_AttLink_Rel", L"attributelink", DIRBase::AttributeLinkType, L"BusinessView",
     DIRBase::BusinessViewType},
    {L"BV_TO_Map", L"map", DIRBase::MapType, L"BusinessView", DIRBase::BusinessViewType},
    {L"BV_TO_SourceIR", L"BusinessView", DIRBase::BusinessViewType, L"inforesource",
     DIRBase::InformationResourceType},
    {L"BV_TO_TargetIR", L"BusinessView", DIRBase::BusinessViewType, L"inforesource",
     DIRBase::InformationResourceType},
    {L"DR_TO_Correlation", L"DataResource", DIRBase::DataResourceType, L"Correlation",
     DIRBase::DRCorrelationType},
    {L"DR_TO_Attr_Rel", L"DataResource", DIRBase::DataResourceType, L"Attribute",
     DIRBase::AttributeType},
    {L"KeyMap_TO_PrimaryKey", L"KeyMap", DIRBase::KeyMapType, L"Key", DIRBase::PrimaryKeyType},
    {L"KeyMap_TO_ForeignKey", L"KeyMap", DIRBase::KeyMapType, L"Key", DIRBase::ForeignKeyType},
    {L"Process_TO_BVPOSTCAS", L"Process", DIRBase::ProcessType, L"BusinessView",
     DIRBase::BusinessViewType},
    {L"Process_TO_BVPOSTCAF", L"Process", DIRBase::ProcessType, L"BusinessView",
     DIRBase::BusinessViewType},
    {L"UDP_TO_AggreFuncs", L"ProgFunc2", DIRBase::AggreFuncType, L"ProgFunc2",
     DIRBase::ProgFuncType},
};

}  // namespace

const std::vector<RelationCollectionBase::StaleRow>& ExportRun::staleRowsOf(
    const wchar_t* relation) {
  auto at = staleRows.find(relation);
  if (at != staleRows.end()) return at->second;
  for (const SweptRelation& r : kSwept) {
    if (std::wcscmp(r.name, relation) != 0) continue;
    std::vector<RelationCollectionBase::StaleRow> rows;
    KXRC rc = RelationCollectionBase::staleRows(r.name, r.sourceTable, r.targetTable, rows);
    if (!rc.ok()) throw rc;
    return staleRows.emplace(relation, std::move(rows)).first->second;
  }
  static const std::vector<RelationCollectionBase::StaleRow> none;
  return none;
}

void ExportRun::tellStaleRowsOfWrittenObjects() {
  for (const SweptRelation& r : kSwept) {
    for (const RelationCollectionBase::StaleRow& row : staleRowsOf(r.name)) {
      DIRId live = row.sourceLive ? row.source : row.target;
      const DIRBase::objectType type = row.sourceLive ? r.sourceType : r.targetType;
      // Only the objects the run wrote: the rest of the database is not
      // this run's to tell.
      Euit_ParmList key;
      if (!list.keyOfId(type, live, key)) continue;
      KXRC rc;
      std::unique_ptr<DIRBase> owner(DIRBase::retrieveIdBase(live, type, rc));
      if (!rc.ok()) {
        if (DIRBase::isNotFound(rc)) continue;
        throw rc;
      }
      RelationCollectionBase* coll =
          owner == nullptr ? nullptr : owner->getCollection(r.name, row.sourceLive ? 0 : 1);
      if (coll != nullptr) teller.passedOver(*coll, row.sourceLive ? row.target : row.source);
    }
  }
}

bool ExportRun::keyLostAMap(const wchar_t* relation, const DIRId& key) {
  // Read for every key at once: a statement more per key would be one
  // more per table.
  auto at = keysThatLostMaps.find(relation);
  if (at == keysThatLostMaps.end()) {
    std::set<std::string> keys;
    for (const RelationCollectionBase::StaleRow& row : staleRowsOf(relation))
      if (!row.sourceLive) keys.insert(row.target.value());
    at = keysThatLostMaps.emplace(relation, std::move(keys)).first;
  }
  return at->second.count(key.value()) != 0;
}
