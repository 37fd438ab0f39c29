// Step aliases: a further name of one step (object type 2, one row of
// <prefix>.BVAlias whose name is the alias). The step makes them; a step
// imported again loses them through destroyId.
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class BVAlias : public DIRObject<BVAlias> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPALIA";

  BVAlias();
  ~BVAlias() override;

  // The common columns only.
  static const DIRColumns<BVAlias>& columns();

  KXRC create(const KXBOOL isNew);
  KXRC retrieveId(DIRId& idParm);
  // Deletes the alias row; with destroyRel also its step link and its long
  // description (loaded first: 3142 when there is no such alias).
  static KXRC destroyId(DIRId& id, const KXBOOL destroyRel);

  // Row hook: a row read makes the alias stored.
  KXRC loadRow(DIRRecord& buffer);

  KXBOOL isStored() const { return storedFlag; }

  // The step that the alias names (the alias is the target of the row).
  std::unique_ptr<RelationCollectionBase> BV_TO_BVAlias;

 private:
  KXBOOL storedFlag = 0;
};
