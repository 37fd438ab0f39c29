// The import's builder table, one line a builder: an object type's
//     t.put(database_builder());
// or a relation keyword's
//     t.put(bvparent_builder());
// each declared in tagimport/BuilderTable.h and made in the builder's own
// source.
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/BuilderTable.h"
#include "tag/Vocabulary.h"

// A tag file's type codes are the metadata classes' own.
static_assert(tagcode::kStep == DIRBase::BusinessViewType);
// Checked at compile time: if a code is renumbered on one side only, the build stops here, before
// a tag file's number could be taken for another object type.
static_assert(tagcode::kAlias == DIRBase::BVAliasType);
static_assert(tagcode::kSchedule == DIRBase::BVScheduleType);
// The two sides name the same type differently: a database here is an InformationResource there, a
// table a DataResource, a column an Attribute. The equal number is what ties the names together.
static_assert(tagcode::kDatabase == DIRBase::InformationResourceType);
static_assert(tagcode::kTable == DIRBase::DataResourceType);
static_assert(tagcode::kColumn == DIRBase::AttributeType);
static_assert(tagcode::kSecurityGroup == DIRBase::SecurityGroupType);
static_assert(tagcode::kMap == DIRBase::MapType);
static_assert(tagcode::kUser == DIRBase::KXUserType);
static_assert(tagcode::kAgentSite == DIRBase::AgentSiteType);
static_assert(tagcode::kProgramInstance == DIRBase::AggreFuncType);
static_assert(tagcode::kAttributeLink == DIRBase::AttributeLinkType);
static_assert(tagcode::kUserFunction == DIRBase::UserFunctionType);
static_assert(tagcode::kProgram == DIRBase::ProgFuncType);
static_assert(tagcode::kProgramParm == DIRBase::ProgParmType);
static_assert(tagcode::kProgramGroup == DIRBase::UDPGroupingType);
static_assert(tagcode::kPrimaryKey == DIRBase::PrimaryKeyType);
static_assert(tagcode::kForeignKey == DIRBase::ForeignKeyType);
static_assert(tagcode::kKeyMap == DIRBase::KeyMapType);
static_assert(tagcode::kSubject == DIRBase::SubjectType);
static_assert(tagcode::kProcess == DIRBase::ProcessType);
static_assert(tagcode::kStarSchema == DIRBase::StarSchemaType);
static_assert(tagcode::kOlapCube == DIRBase::OLAPCubeType);
// Only the codes listed are compared, so a code added to tagcode needs a line of its own here to
// be covered.
static_assert(tagcode::kCorrelation == DIRBase::DRCorrelationType);

// The first call fills the table and every later call returns the same object. The static local
// makes concurrent first calls wait for the one filling it, and if a builder function throws, the
// next call starts again from an empty table.
const KX_Builders& KX_Builders::defaults() {
  // Filling inside a lambda lets the finished table be const. No builder function called in it may
  // call defaults() itself, since entering this initialization again on the same thread is
  // undefined.
  static const KX_Builders table = [] {
    KX_Builders t;
    // Builders are fetched by plain calls, so the table does not depend on the order in which
    // static objects of different sources are initialized.
    t.put(database_builder());
    t.put(table_builder());
    t.put(column_builder());
    t.put(primary_key_builder());
    t.put(foreign_key_builder());
    t.put(key_map_builder());
    t.put(mappcol_builder());
    t.put(mafpcol_builder());
    t.put(user_builder());
    t.put(program_builder());
    t.put(security_group_builder());
    t.put(scgsrcir_builder());
    t.put(scgtarir_builder());
    t.put(user_function_builder());
    t.put(agent_site_builder());
    t.put(program_parameter_builder());
    t.put(program_instance_builder());
    t.put(program_group_builder());
    t.put(step_builder());
    t.put(bvparent_builder());
    t.put(bvouttbl_builder());
    t.put(bvinptbl_builder());
    t.put(bvudpout_builder());
    t.put(bvprebv_builder());
    t.put(bvpostbv_builder());
    t.put(bvfailbv_builder());
    t.put(bvntfysg_builder());
    t.put(bvhidtbl_builder());
    t.put(bvsrcir_builder());
    t.put(bvtarir_builder());
    t.put(alias_builder());
    t.put(schedule_builder());
    t.put(map_builder());
    t.put(mapincol_builder());
    t.put(mapotcol_builder());
    t.put(attribute_link_builder());
    t.put(atlattr1_builder());
    t.put(atlattr2_builder());
    t.put(star_schema_builder());
    t.put(olap_cube_builder());
    t.put(correlation_builder());
    t.put(process_builder());
    t.put(prpostbv_builder());
    t.put(prfailbv_builder());
    t.put(subject_builder());
    return t;
  }();
  // The caller gets a reference to the static table and does not own it.
  return table;
}
