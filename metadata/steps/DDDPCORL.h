// DRCorrelation: one occurrence of a source table within a step, as a
// correlation name is in the FROM clause of SQL. One row of
// <prefix>.Correlation and three relation collections, in each of which the
// correlation is the target: its step, its source table and the column map
// that reads through it.
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class BusinessView;
class DataResource;

class DRCorrelation : public DIRObject<DRCorrelation> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPCORL";

  DRCorrelation();
  ~DRCorrelation() override;

  static const DIRColumns<DRCorrelation>& columns();

  // 3110 (no method, no tokens) over 128 bytes; the name stays.
  KXRC setCorrelationName(const KXSTRING& input);
  KXSTRING getCorrelationName() const { return correlationName; }
  KXBOOL isStored() const { return storedFlag; }

  KXRC create(const KXBOOL isNew);
  KXRC update();
  KXRC retrieveId(DIRId& ID);

  // Deletes a correlation's row; with destroyRel first its relationship
  // rows and its long description.
  static KXRC destroyId(DIRId& ID, const KXBOOL destroyRel);
  // The same, telling which step the correlation belonged to (the unset id
  // when none), so that the step can recompute its multi-table flag from the
  // correlations that remain (sharesSourceTable).
  static KXRC destroyId(DIRId& ID, const KXBOOL destroyRel, DIRId& stepOfCorrelation);

  // Whether two or more correlations of the step `stepId` name the same
  // source table: what the step's multi-table flag says.
  static KXRC sharesSourceTable(const DIRId& stepId, KXBOOL& shared);
  // The number of correlations of the step `stepId`.
  static KXRC countOfStep(const DIRId& stepId, KXINT& count);

  // Relate the step and the source table (each replaces an earlier one).
  KXRC setBusinessViewRel(BusinessView* ibv);
  KXRC setDataResourceRel(DataResource* idr);

  // The correlations of a step, loaded one after another into this object;
  // 3142 at the end. Listed rows leave the stored flag as it was.
  KXRC listFirstByBV(BusinessView* ibv);
  // The correlations of one name that belong to no step and no table, by id;
  // with `only`, that one row if it is such a correlation still.
  KXRC listFirstBareByName(const KXSTRING& name, const DIRId* only = nullptr);
  // Those of one name that a step or a table holds, by id.
  KXRC listFirstHeldByName(const KXSTRING& name);
  KXRC listNext();

  // Row hooks: a list's next row comes with collections of its own.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();

  enum Collection : int { BVToCorrelation = 0, DRToCorrelation, MapToCorrelation, CollectionCount };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

 private:
  void makeCollections();
  KXRC relate(Collection c, DIRBase* partner, const wchar_t* method);

  KXSTRING correlationName;
  KXBOOL storedFlag = 0;
  // A row was loaded by the read under way (also one that came with a warning).
  KXBOOL rowLoaded = 0;
  std::array<std::unique_ptr<RelationCollectionBase>, CollectionCount> collections;
};
