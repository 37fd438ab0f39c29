// OLAP cubes: their row, graphics and steps.
#include <gtest/gtest.h>

#include "metadata/steps/DDDPOLAP.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

class OLAPCubeTest : public StepGroupsTest {};

TEST_P(OLAPCubeTest, StoredShape) {
  OLAPCube c;
  EXPECT_EQ(c.getObjectType(), DIRBase::OLAPCubeType);
  EXPECT_EQ(c.longDescription.name, L"OLAPCubeDesc");
  EXPECT_EQ(c.BV_TO_OLAPCube->getName(), L"BV_TO_OLAPCube");
  EXPECT_TRUE(c.BV_TO_OLAPCube->isReverse());
  EXPECT_EQ(c.BV_TO_OLAPCube->getPartnerType(), DIRBase::BusinessViewType);
  EXPECT_FALSE(c.BV_TO_OLAPCube->isToOne());
  checkStoredShape<OLAPCube>(L"OLAPCube", L"OLAPCube::retrieveId");
}

TEST_P(OLAPCubeTest, GraphicsAndSteps) {
  OLAPCube cube;
  ASSERT_TRUE(cube.setName(L"CUBE").ok());
  const char bytes[] = {7, 8};
  cube.graphicsData.setData(2, bytes);
  ZEL_ASSERT_OK(cube.create(1));
  EXPECT_EQ(count(L"BINARYDATA", L"name = 'graphicsData' AND zelid = '" +
                                     cube.getId().toString() + L"'"),
            1);

  // A step refers to the cube from its side; the cube's collection holds it.
  auto step = makeStep(L"S");
  relate(L"BV_TO_OLAPCube", step->getId(), cube.getId());
  OLAPCube read;
  ZEL_ASSERT_OK(read.retrieve(L"CUBE"));
  EXPECT_EQ(read.graphicsData.getHeldLength(), 0);
  KXRC rc;
  auto* bv = dynamic_cast<BusinessView*>(read.BV_TO_OLAPCube->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(bv, nullptr);
  EXPECT_EQ(bv->getName(), L"S");
}

ZEL_DB_TEST_SUITE(OLAPCubeTest);

}  // namespace
