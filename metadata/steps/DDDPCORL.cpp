/*
 * Keeps the rows of the Correlation table and the step's flag that depends on them. Relating a
 * step or a source table, and destroying a correlation that has a step, lead to a recomputation of
 * that flag through BusinessView; sharesSourceTable tells from the relationship rows whether a
 * table occurs twice. A correlation is created or retrieved first, since update and the relation
 * setters refuse one without the stored flag. Lists load their rows into the object they are
 * called on and leave that flag alone.
 */
#include "metadata/steps/DDDPCORL.h"

#include <cstring>

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPBUSV.h"

DIR_LOADER(DRCorrelation)

namespace {

// The correlation is the target of every row.
const std::array<RelationSpec, DRCorrelation::CollectionCount> kCollections = {{
    {L"BV_TO_Correlation", 1, DIRBase::BusinessViewType, 1},
    {L"DR_TO_Correlation", 1, DIRBase::DataResourceType, 1},
    {L"MAP_TO_Correlation", 1, DIRBase::MapType, 1},
}};

// Runs a one-column count on a kept cursor, `stepId` as its parameter.
KXRC countForStep(const KXSTRING& sql, const DIRId& stepId, KXINT& result) {
  // Cleared before the first early return, so a caller that gets a failure finds 0 and not an old
  // count.
  result = 0;
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  if (!rc.ok()) return rc;
  char idBuf[11];
  std::memcpy(idBuf, stepId.value(), sizeof idBuf);
  rc = dirBindId(cursor, 1, idBuf);
  if (!rc.ok()) return rc;
  int32_t n = 0;
  SQLLEN ind = 0;
  // ODBC fills bound columns during the fetch, so n and ind are bound before it and read after it.
  rc = cursor.bindCol(1, SQL_C_LONG, &n, 0, &ind);
  if (!rc.ok()) return rc;
  // Without a row, result stays 0 and rc is whatever the fetch put there.
  if (cursor.fetch(rc) == 0) return rc;
  result = ind == SQL_NULL_DATA ? 0 : n;
  return KXRC();
}

}  // namespace

const DIRColumns<DRCorrelation>& DRCorrelation::columns() {
  static const DIRColumns<DRCorrelation> cols = DIRColumns<DRCorrelation>(L"Correlation").text(
      L"correlationName", 128, &DRCorrelation::correlationName);
  return cols;
}

DRCorrelation::DRCorrelation() {
  objType = DIRBase::DRCorrelationType;
  longDescription.name = L"DRCorrelationDesc";
  makeCollections();
}

DRCorrelation::~DRCorrelation() {
  // Releases the collections from first to last while the other members of the correlation still
  // exist.
  for (auto& c : collections) c.reset();
}

void DRCorrelation::makeCollections() { makeRelationCollections(this, kCollections, collections); }

KXRC DRCorrelation::setCorrelationName(const KXSTRING& input) {
  return dirSetText(correlationName, input, 128, tooLong(L"", L"correlationName", input));
}

// ---------------------------------------------------------------------------
// Rows

KXRC DRCorrelation::create(const KXBOOL isNew) {
  KXRC rc = insertRow(isNew, L"DRCorrelation::create");
  // Only a row that was written makes the correlation stored.
  if (rc.ok()) storedFlag = 1;
  return rc;
}

KXRC DRCorrelation::update() {
  if (!storedFlag) return error(3104, L"DRCorrelation::update", {L"DRCorrelation", getName()});
  return updateRow();
}

KXRC DRCorrelation::loadRow(DIRRecord& buffer) {
  // Notes the row here and leaves storedFlag to retrieveId, because lists come through this hook
  // too and must not change that flag.
  rowLoaded = 1;
  return columns().copy(buffer, *this);
}

void DRCorrelation::nextRow() {
  longDescription.markNotLoaded();
  // New collections, or the partners found for the previous row would be taken for those of the
  // next.
  makeCollections();
}

KXRC DRCorrelation::retrieveId(DIRId& ID) {
  storedFlag = 0;
  rowLoaded = 0;
  KXRC rc = readId(ID, {L"DRCorrelation::retrieveId", L"DRCorrelation::retrieveId",
                        {L"DRCorrelation", ID.toString()}});
  // Tests rowLoaded and not rc: a row read with a warning still makes the correlation stored,
  // while an id without a row leaves the flag at 0.
  if (rowLoaded) {
    storedFlag = 1;
    longDescription.markNotLoaded();
  }
  return rc;
}

KXRC DRCorrelation::destroyId(DIRId& ID, const KXBOOL destroyRel) {
  DIRId step;
  return destroyId(ID, destroyRel, step);
}

KXRC DRCorrelation::destroyId(DIRId& ID, const KXBOOL destroyRel, DIRId& stepOfCorrelation) {
  const wchar_t* const method = L"DRCorrelation::destroyId";
  // Unset at once, so a failure or a correlation without a step cannot leave the caller with an id
  // from an earlier call.
  stepOfCorrelation = DIRId();
  bool hasStep = false;
  // A correlation that is not there is a failure, also without its
  // relations: its step is read from it first.
  KXRC rc = dirDestroyRow<DRCorrelation>(
      ID, destroyRel,
      {method, columns().tableName(), &DRCorrelation::storedFlag, DIRReadBeforeRemoval::Always},
      [&](DRCorrelation& doomed) {
        // The step is known by its id; nothing of it needs loading here.
        KXRC found;
        // The correlation is the target of this relation, so its first element is the step. The id
        // is copied out because the element belongs to doomed, which serves just for the removal.
        RelationElement* owner = doomed.collections[BVToCorrelation]->getFirstElement(found);
        if (!found.ok()) return found.addContext(method);
        hasStep = owner != nullptr;
        if (hasStep) stepOfCorrelation = owner->getId();
        return found;
      });
  if (!rc.ok() || !hasStep) return rc;
  // The step's flag follows the correlations that remain.
  KXBOOL flag = 0;
  // Runs after the removal, as the flag is computed from what is left. The new value is not needed
  // here; flag merely receives it.
  rc = BusinessView::refreshMultiDRLinkFlagOf(stepOfCorrelation, flag);
  return rc.ok() ? rc : rc.addContext(method);
}

KXRC DRCorrelation::sharesSourceTable(const DIRId& stepId, KXBOOL& shared) {
  // The source tables that more than one correlation of the step names.
  // CROSS JOIN keeps SQLite to the written order: the step's correlations
  // first, then each one's table, not every correlation's table row.
  const KXSTRING rel = dirTableName(L"relationship");
  // The inner query yields one row per table named more than once, the outer one counts those
  // rows. With correlations A and B on table T and C on table U, T has a group of 2 and U one of
  // 1; HAVING keeps T, the count is 1 and shared becomes 1. Both relations are rows of the same
  // relationship table, hence the join of it with itself.
  const KXSTRING sql =
      L"SELECT count(*) FROM (SELECT d.source_zelid FROM " + rel + L" b CROSS JOIN " + rel +
      L" d WHERE b.relation_name = 'BV_TO_Correlation' AND b.source_zelid = ?"
      L" AND d.relation_name = 'DR_TO_Correlation' AND d.target_zelid = b.target_zelid"
      L" GROUP BY d.source_zelid HAVING count(*) > 1) shared FOR FETCH ONLY";
  KXINT tables = 0;
  KXRC rc = countForStep(sql, stepId, tables);
  // After a failed count tables is 0, so shared is 0 as well; rc has to be looked at first.
  shared = tables > 0 ? 1 : 0;
  return rc.ok() ? rc : rc.addContext(L"DRCorrelation::sharesSourceTable");
}

KXRC DRCorrelation::countOfStep(const DIRId& stepId, KXINT& count) {
  // Counts relationship rows with the step as source, so a correlation not yet related to a step
  // is not included.
  const KXSTRING sql = L"SELECT count(*) FROM " + dirTableName(L"relationship") +
                       L" WHERE relation_name = 'BV_TO_Correlation' AND source_zelid = ?"
                       L" FOR FETCH ONLY";
  KXRC rc = countForStep(sql, stepId, count);
  return rc.ok() ? rc : rc.addContext(L"DRCorrelation::countOfStep");
}

// ---------------------------------------------------------------------------
// Relations

KXRC DRCorrelation::relate(Collection c, DIRBase* partner, const wchar_t* method) {
  // The relation is written to the database at once, so the correlation must have its own row
  // before it gets a partner.
  if (!storedFlag) return error(3104, method, {L"DRCorrelation", getName()});
  if (partner == nullptr) return error(3106, method, {L"DRCorrelation", getName()});
  KXRC rc = collections[c]->addDB(partner, 0);
  if (!rc.ok()) return rc;
  // Once the correlation has its step and its table, the step's flag may
  // change: recompute it (in the step object too where it is at hand).
  RelationElement* table = collections[DRToCorrelation]->getFirstElement(rc);
  // Step and table may be related in either order: the first call finds the other partner missing
  // and ends here with a good rc, the second one goes on to the flag.
  if (!rc.ok() || table == nullptr) return rc;
  RelationElement* owner = collections[BVToCorrelation]->getFirstElement(rc);
  if (!rc.ok() || owner == nullptr) return rc;
  // A step object held by the element is refreshed itself, so that its flag in memory agrees;
  // otherwise the cast gives null and the id is enough.
  if (auto* step = dynamic_cast<BusinessView*>(owner->getHeldValue()))
    return step->refreshMultiDRLinkFlag();
  KXBOOL flag = 0;
  return BusinessView::refreshMultiDRLinkFlagOf(owner->getId(), flag);
}

KXRC DRCorrelation::setBusinessViewRel(BusinessView* ibv) {
  return relate(BVToCorrelation, ibv, L"DRCorrelation::setBusinessViewRel");
}

KXRC DRCorrelation::setDataResourceRel(DataResource* idr) {
  return relate(DRToCorrelation, idr, L"DRCorrelation::setDataResourceRel");
}

// ---------------------------------------------------------------------------
// Lists

KXRC DRCorrelation::listFirstByBV(BusinessView* ibv) {
  const wchar_t* const method = L"DRCorrelation::listFirstByBV";
  if (ibv == nullptr) {
    // Ends a list opened earlier, so that listNext does not go on with another step's rows after
    // this refusal.
    list.close();
    return error(3106, method, {L"DRCorrelation", L"listFirstByBV"});
  }
  return listOpen(L"where" + dirRelated(L"BV_TO_Correlation", DIRRelBySource),
                  {DIRParm::id(ibv->getId())}, {method, method, {L"DRCorrelation", getName()}});
}

KXRC DRCorrelation::listFirstBareByName(const KXSTRING& name, const DIRId* only) {
  const wchar_t* const method = L"DRCorrelation::listFirstBareByName";
  // The name as it stands, so that the index on it serves the lookup.
  const KXSTRING where = L" where correlationName = ? and not exists (select 1 from " +
                         dirTableName(L"relationship") +
                         L" where relation_name in ('BV_TO_Correlation', 'DR_TO_Correlation')"
                         L" and target_zelid = zelid)" +
                         KXSTRING(only != nullptr ? L" and zelid = ?" : L"") + L" order by zelid";
  const DIRReadSpec spec{method, method, {L"DRCorrelation", name}};
  // The parameters follow the order of the question marks: the name first, then the id if the
  // condition on zelid was added.
  return only != nullptr ? listOpen(where, {DIRParm::text(name), DIRParm::id(*only)}, spec)
                         : listOpen(where, {DIRParm::text(name)}, spec);
}

KXRC DRCorrelation::listFirstHeldByName(const KXSTRING& name) {
  const wchar_t* const method = L"DRCorrelation::listFirstHeldByName";
  // The counterpart of listFirstBareByName, with exists for not exists. A correlation that has
  // both a step and a table is listed once, since exists does not multiply rows as a join would.
  const KXSTRING where = L" where correlationName = ? and exists (select 1 from " +
                         dirTableName(L"relationship") +
                         L" where relation_name in ('BV_TO_Correlation', 'DR_TO_Correlation')"
                         L" and target_zelid = zelid) order by zelid";
  return listOpen(where, {DIRParm::text(name)}, {method, method, {L"DRCorrelation", name}});
}

KXRC DRCorrelation::listNext() { return listStep(L"DRCorrelation::listNext"); }
