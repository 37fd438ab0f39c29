// OLAP cubes: their row, graphics and steps.
#include <gtest/gtest.h>

#include <string>

#include "metadata/steps/DDDPOLAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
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

// Processes, star schemas and cubes keep their graphics under the name
// "graphicsData" and their id alone: the first of each in a database still
// gets an id of its own, and each reads its own bytes back.
TEST_P(OLAPCubeTest, GraphicsOfEachKindStayApart) {
  Process process;
  StarSchema star;
  OLAPCube cube;
  ASSERT_TRUE(process.setName(L"P").ok());
  ASSERT_TRUE(star.setName(L"STAR").ok());
  ASSERT_TRUE(cube.setName(L"CUBE").ok());
  const char processBytes[] = {1}, starBytes[] = {2, 2}, cubeBytes[] = {3, 3, 3};
  process.graphicsData.setData(1, processBytes);
  star.graphicsData.setData(2, starBytes);
  cube.graphicsData.setData(3, cubeBytes);
  ZEL_ASSERT_OK(process.create(1));
  ZEL_ASSERT_OK(star.create(1));
  ZEL_ASSERT_OK(cube.create(1));
  EXPECT_EQ(count(L"BINARYDATA", L"name = 'graphicsData'"), 3);

  const auto bytesOf = [](DIRBinary& data) {
    KXRC rc;
    const unsigned char* held = data.getData(rc);
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    return held == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(held),
                                         static_cast<size_t>(data.getHeldLength()));
  };
  Process readProcess;
  StarSchema readStar;
  OLAPCube readCube;
  ZEL_ASSERT_OK(readProcess.retrieve(L"P"));
  ZEL_ASSERT_OK(readStar.retrieve(L"STAR"));
  ZEL_ASSERT_OK(readCube.retrieve(L"CUBE"));
  EXPECT_EQ(bytesOf(readProcess.graphicsData), std::string(processBytes, 1));
  EXPECT_EQ(bytesOf(readStar.graphicsData), std::string(starBytes, 2));
  EXPECT_EQ(bytesOf(readCube.graphicsData), std::string(cubeBytes, 3));
}

ZEL_DB_TEST_SUITE(OLAPCubeTest);

}  // namespace
