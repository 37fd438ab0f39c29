// Step aliases: stored, loaded and deleted with their step link.
#include <gtest/gtest.h>

#include <memory>

#include "metadata/steps/DDDPALIA.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

class BVAliasTest : public StepGroupsTest {};

// isStored must follow the outcome of the insert: set after a row went in, unset after a duplicate
// and after any other failure.
TEST_P(BVAliasTest, StoredOnlyWhenTheRowWentIn) {
  BVAlias alias;
  EXPECT_EQ(alias.getObjectType(), DIRBase::BVAliasType);
  EXPECT_EQ(alias.BV_TO_BVAlias->getName(), L"BV_TO_BVAlias");
  EXPECT_TRUE(alias.BV_TO_BVAlias->isReverse());
  EXPECT_TRUE(alias.BV_TO_BVAlias->isToOne());
  ASSERT_TRUE(alias.setName(L"OTHER NAME").ok());
  ZEL_ASSERT_OK(alias.create(1));
  EXPECT_TRUE(alias.isStored());

  BVAlias twin;
  ASSERT_TRUE(twin.setName(L"OTHER NAME").ok());
  // The first token is compared letter by letter, in the spelling used here.
  expectError(twin.create(1), 3105, L"DDDPALIA", L"BVAlias::create", L"Busness View Alias",
              L"OTHER NAME");
  EXPECT_FALSE(twin.isStored());

  // Any other refusal of the insert leaves the alias new as well.
  ZEL_ASSERT_OK(exec(L"DROP TABLE " + table(L"BVAlias")));
  BVAlias lost;
  ASSERT_TRUE(lost.setName(L"LOST").ok());
  KXRC rc = lost.create(1);
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.code, 3105) << show(rc);
  EXPECT_FALSE(lost.isStored());
}

TEST_P(BVAliasTest, LoadedThroughTheFactory) {
  BVAlias alias;
  ASSERT_TRUE(alias.setName(L"A1").ok());
  ZEL_ASSERT_OK(alias.create(1));
  DIRId id = alias.getId();
  KXRC rc;
  // The caller owns the object returned; the cast below confirms that the factory made a BVAlias
  // for this type.
  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::BVAliasType, rc));
  ZEL_ASSERT_OK(rc);
  auto* read = dynamic_cast<BVAlias*>(loaded.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->getName(), L"A1");
  EXPECT_TRUE(read->isStored());

  DIRId none;
  none.setValue("0000077777");
  // The object held the stored alias A1 until now; a failed read takes the stored mark away from
  // it.
  rc = read->retrieveId(none);
  expectError(rc, 3142, L"DDDPALIA", L"BVAlias::retrieveId", L"BVAlias", L"0000077777");
  EXPECT_FALSE(read->isStored());
}

TEST_P(BVAliasTest, DestroyIdTakesLinkAndLongText) {
  auto step = makeStep(L"S");
  BVAlias alias;
  ASSERT_TRUE(alias.setName(L"A1").ok());
  alias.longDescription.setValue(L"what the alias means");
  ZEL_ASSERT_OK(alias.create(1));
  // The step is the source of this relation and the alias its target.
  relate(L"BV_TO_BVAlias", step->getId(), alias.getId());
  DIRId id = alias.getId();
  const KXSTRING ofAlias = L"zelid = '" + id.toString() + L"'";
  EXPECT_EQ(count(L"ZELSTRINGS", ofAlias), 1);

  ZEL_ASSERT_OK(BVAlias::destroyId(id, 1));
  EXPECT_EQ(count(L"BVAlias"), 0);
  EXPECT_EQ(links(L"BV_TO_BVAlias"), 0);
  EXPECT_EQ(count(L"ZELSTRINGS", ofAlias), 0);

  // Gone: with its relations it must be found first; without, nothing to do.
  KXRC rc = BVAlias::destroyId(id, 1);
  EXPECT_EQ(rc.code, 3142) << show(rc);
  EXPECT_EQ(rc.context, L"BVAlias::destroyId");
  // Without relations no search comes first, so deleting a missing row counts as success.
  ZEL_EXPECT_OK(BVAlias::destroyId(id, 0));

  // Without its relations only the row goes.
  BVAlias kept;
  ASSERT_TRUE(kept.setName(L"A2").ok());
  ZEL_ASSERT_OK(kept.create(1));
  relate(L"BV_TO_BVAlias", step->getId(), kept.getId());
  DIRId keptId = kept.getId();
  ZEL_ASSERT_OK(BVAlias::destroyId(keptId, 0));
  EXPECT_EQ(count(L"BVAlias"), 0);
  // The link to the deleted alias is left in place; a caller passing 0 has to deal with it.
  EXPECT_EQ(links(L"BV_TO_BVAlias"), 1);
}

ZEL_DB_TEST_SUITE(BVAliasTest);

}  // namespace
