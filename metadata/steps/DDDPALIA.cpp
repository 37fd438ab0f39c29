/*
 * Keeps step aliases, whose rows have no columns beyond the common ones. storedFlag follows the
 * row: a successful create or a load sets it, and retrieveId clears it before reading.
 */
#include "metadata/steps/DDDPALIA.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"

DIR_LOADER(BVAlias)

BVAlias::BVAlias() {
  objType = DIRBase::BVAliasType;
  longDescription.name = L"BVAlias";
  makeRelationCollections(this, {{&BV_TO_BVAlias, {L"BV_TO_BVAlias", 1, BusinessViewType, 1}}});
}

BVAlias::~BVAlias() = default;

const DIRColumns<BVAlias>& BVAlias::columns() {
  static const DIRColumns<BVAlias> cols(L"BVAlias");
  return cols;
}

KXRC BVAlias::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  storedFlag = 1;
  return rc;
}

KXRC BVAlias::create(const KXBOOL isNew) {
  KXRC rc = insertRow(isNew, L"BVAlias::create");
  // A duplicate is reported again as 3105 with the alias's own wording, and returns before the
  // flag is set.
  if (isDuplicate(rc))
    return recast(rc, 3105, kModule, L"BVAlias::create", {L"Busness View Alias", getName()});
  // Stored only when the row went in: any other refusal leaves it new.
  if (rc.ok()) storedFlag = 1;
  return rc;
}

KXRC BVAlias::retrieveId(DIRId& idParm) {
  // Cleared first, so that a failed read does not leave the alias marked as stored from an earlier
  // one.
  storedFlag = 0;
  return readId(idParm, {L"BVAlias::retrieveId", L"BVAlias::retrieveId",
                         {L"BVAlias", idParm.toString()}});
}

KXRC BVAlias::destroyId(DIRId& id, const KXBOOL destroyRel) {
  return dirDestroyRow<BVAlias>(
      id, destroyRel, {L"BVAlias::destroyId", columns().tableName(), &BVAlias::storedFlag});
}
