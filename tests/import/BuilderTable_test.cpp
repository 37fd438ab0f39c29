// The builders' typed access: a handler given an object of another class
// than its type's refuses it with 13228, naming both classes, before it uses
// it (no database: the refusal comes first); and each run's builder table is
// its own.
#include <gtest/gtest.h>

#include "support/Thrown.h"

#include "metadata/sources/DDDPIR.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/ImportRun.h"

namespace {

using zeltest::thrown;

void expectRefused(const KXRC& rc, const wchar_t* given, const wchar_t* wanted) {
  EXPECT_EQ(rc.code, 13228);
  EXPECT_EQ(rc.source, L"EUIKXOBJ");
  EXPECT_EQ(rc.tokens[0], given);
  EXPECT_EQ(rc.tokens[1], wanted);
}

struct ClassCase {
  DIRBase::objectType type;
  const wchar_t* className;
  const wchar_t* parm;  // a property whose set handler reads the object as its class
  bool addRelReadsSource;  // the relation handler reads its own object before the target
};

const ClassCase kClassCases[] = {
    {DIRBase::BusinessViewType, L"BusinessView", L"NAME", true},
    {DIRBase::BVAliasType, L"BVAlias", L"NAME", false},
    {DIRBase::BVScheduleType, L"BVSchedule", L"NAME", false},
    {DIRBase::InformationResourceType, L"InformationResource", L"NAME", true},
    {DIRBase::DataResourceType, L"DataResource", L"OWNER", true},
    {DIRBase::AttributeType, L"Attribute", L"NAME", false},
    {DIRBase::SecurityGroupType, L"SecurityGroup", L"NAME", true},
    {DIRBase::MapType, L"Map", L"NAME", false},
    {DIRBase::KXUserType, L"KXUser", L"NAME", false},
    {DIRBase::AgentSiteType, L"AgentSite", L"NAME", false},
    {DIRBase::AttributeLinkType, L"AttributeLink", L"NAME", false},
    {DIRBase::ProgFuncType, L"ProgFunc", L"NAME", true},
    {DIRBase::ProgParmType, L"ProgParm", L"NAME", false},
    {DIRBase::UDPGroupingType, L"UDPGrouping", L"NAME", true},
    {DIRBase::KeyMapType, L"KeyMap", L"MAPSEQNO", true},
    {DIRBase::SubjectType, L"Subject", L"NAME", true},
    {DIRBase::ProcessType, L"Process", L"NAME", true},
    {DIRBase::StarSchemaType, L"StarSchema", L"NAME", true},
    {DIRBase::OLAPCubeType, L"OLAPCube", L"NAME", false},
    {DIRBase::DRCorrelationType, L"DRCorrelation", L"NAME", true},
};

TEST(BuilderTypedAccess, HandlersRefuseAnObjectOfAnotherClass) {
  KXOdbcConnect offline;
  ImportRun run(offline);
  for (const ClassCase& c : kClassCases) {
    SCOPED_TRACE(DIRBase::objectTypeToString(c.type));
    const KX_TypeBuilder* builder = run.builders().type(c.type);
    ASSERT_NE(builder, nullptr);
    KX_Obj obj(run, c.type);
    DIRBase plain;
    DIRBase* slot = &plain;
    ASSERT_NE(builder->set, nullptr);
    Euit_Parm parm(c.parm);
    parm.setValue(L"1");
    expectRefused(thrown([&] { builder->set(obj, slot, parm); }), L"DIRBase", c.className);
    if (builder->store != nullptr)
      expectRefused(thrown([&] { builder->store(obj, slot, 1); }), L"DIRBase", c.className);
    if (c.addRelReadsSource) {
      ASSERT_NE(builder->addRel, nullptr);
      KX_Obj target(run, DIRBase::BVAliasType);
      obj.dirObj = slot;
      KX_Link link{obj, target, run.objects()};
      expectRefused(thrown([&] { builder->addRel(link); }), L"DIRBase", c.className);
    }
  }
}

// No object at all is refused the same way.
TEST(BuilderTypedAccess, NoObjectIsRefused) {
  KXOdbcConnect offline;
  ImportRun run(offline);
  const KX_TypeBuilder* builder = run.builders().type(DIRBase::ProcessType);
  ASSERT_NE(builder, nullptr);
  KX_Obj obj(run, DIRBase::ProcessType);
  DIRBase* none = nullptr;
  Euit_Parm parm(L"NAME");
  parm.setValue(L"P");
  expectRefused(thrown([&] { builder->set(obj, none, parm); }), L"no object", L"Process");
}

// A target whose type the handler checked is read as that type's class too.
TEST(BuilderTypedAccess, TargetOfTheRightTypeButAnotherClassIsRefused) {
  KXOdbcConnect offline;
  ImportRun run(offline);
  const KX_TypeBuilder* builder = run.builders().type(DIRBase::InformationResourceType);
  ASSERT_NE(builder, nullptr);
  KX_Obj source(run, DIRBase::InformationResourceType);
  InformationResource database;
  source.dirObj = &database;
  KX_Obj target(run, DIRBase::DataResourceType);
  DIRBase plain;
  target.dirObj = &plain;
  target.importState = Euit_ListEntry::New;
  KX_Link link{source, target, run.objects()};
  expectRefused(thrown([&] { builder->addRel(link); }), L"DIRBase", L"DataResource");
}

DIRBase* noObject(ImportRun&, const Euit_ParmList&, KXBOOL, KXBOOL& found) {
  found = 0;
  return nullptr;
}

// A run's builders are its own: one put into a run is neither in another
// run of the same process nor in the import's table.
TEST(BuilderTable, ABuilderPutIntoOneRunStaysInThatRun) {
  KXOdbcConnect offline;
  ImportRun one(offline);
  one.builders().put(KX_TypeBuilder(DIRBase::ProcessType, &noObject));
  ImportRun two(offline);
  EXPECT_EQ(one.builders().type(DIRBase::ProcessType)->obtain, &noObject);
  EXPECT_NE(two.builders().type(DIRBase::ProcessType)->obtain, &noObject);
  EXPECT_NE(KX_Builders::defaults().type(DIRBase::ProcessType)->obtain, &noObject);
}

}  // namespace
