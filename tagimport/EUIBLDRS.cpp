// The builders of the import, one line each: an object type's builder
//     KX_TYPE_BUILDER(database_builder);
// where `const KX_TypeBuilder& database_builder()` is defined in the
// builder's own source, and a relation keyword's builder
//     KX_RELATION_BUILDER(bvparent_builder);
// with `const KX_RelationBuilder& bvparent_builder()`.
#include "tagimport/EUIKXOBJ.h"
#include "tag/TAGVOCAB.h"

// A tag file's type codes are the metadata classes' own.
static_assert(tagcode::kStep == DIRBase::BusinessViewType);
// The builders mix the two sets of codes: column_builder in EUIKXATT.cpp registers under
// DIRBase::AttributeType but takes its key test from tagkey::keyParm<tagcode::kColumn>. If the
// codes drifted apart, a type would be given another type's keywords; the assertions turn that
// into a failed build.
static_assert(tagcode::kAlias == DIRBase::BVAliasType);
static_assert(tagcode::kSchedule == DIRBase::BVScheduleType);
static_assert(tagcode::kDatabase == DIRBase::InformationResourceType);
static_assert(tagcode::kTable == DIRBase::DataResourceType);
static_assert(tagcode::kColumn == DIRBase::AttributeType);
static_assert(tagcode::kSecurityGroup == DIRBase::SecurityGroupType);
static_assert(tagcode::kMap == DIRBase::MapType);
static_assert(tagcode::kUser == DIRBase::KXUserType);
static_assert(tagcode::kAgentSite == DIRBase::AgentSiteType);
// Here the two names give no hint that they belong together, so the assertion states the pair.
// Take care not to confuse it with kProgram, which is ProgFuncType.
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
static_assert(tagcode::kCorrelation == DIRBase::DRCorrelationType);

// The function is declared inside the block, so a builder needs no header of its own: the name
// resolves at link time to the global function, and a builder left out of the build shows as a
// link error. The do/while makes the declaration and the call one statement and keeps the
// declaration local to it.
#define KX_TYPE_BUILDER(fn)                  \
  do {                                       \
    const KX_TypeBuilder& fn();              \
    (void)kx_register_type_builder(fn());    \
  } while (0)
#define KX_RELATION_BUILDER(fn)                 \
  do {                                          \
    const KX_RelationBuilder& fn();             \
    (void)kx_register_relation_builder(fn());   \
  } while (0)

// A builder has to be registered before an object of its type is made: KX_Obj's constructor throws
// kNoHandlers for a type without one, and KX_Obj::forRelation does the same for a relation whose
// owner type has none. A new builder therefore needs its line here.
void kx_register_builders() {
  KX_TYPE_BUILDER(database_builder);
  KX_TYPE_BUILDER(table_builder);
  KX_TYPE_BUILDER(column_builder);
  KX_TYPE_BUILDER(primary_key_builder);
  KX_TYPE_BUILDER(foreign_key_builder);
  KX_TYPE_BUILDER(key_map_builder);
  KX_RELATION_BUILDER(mappcol_builder);
  KX_RELATION_BUILDER(mafpcol_builder);
  KX_TYPE_BUILDER(user_builder);
  KX_TYPE_BUILDER(program_builder);
  KX_TYPE_BUILDER(security_group_builder);
  KX_RELATION_BUILDER(scgsrcir_builder);
  KX_RELATION_BUILDER(scgtarir_builder);
  KX_TYPE_BUILDER(user_function_builder);
  KX_TYPE_BUILDER(agent_site_builder);
  KX_TYPE_BUILDER(program_parameter_builder);
  KX_TYPE_BUILDER(program_instance_builder);
  KX_TYPE_BUILDER(program_group_builder);
  KX_TYPE_BUILDER(step_builder);
  KX_RELATION_BUILDER(bvparent_builder);
  KX_RELATION_BUILDER(bvouttbl_builder);
  KX_RELATION_BUILDER(bvinptbl_builder);
  KX_RELATION_BUILDER(bvudpout_builder);
  KX_RELATION_BUILDER(bvprebv_builder);
  KX_RELATION_BUILDER(bvpostbv_builder);
  KX_RELATION_BUILDER(bvfailbv_builder);
  KX_RELATION_BUILDER(bvntfysg_builder);
  KX_RELATION_BUILDER(bvhidtbl_builder);
  KX_RELATION_BUILDER(bvsrcir_builder);
  KX_RELATION_BUILDER(bvtarir_builder);
  KX_TYPE_BUILDER(alias_builder);
  KX_TYPE_BUILDER(schedule_builder);
  KX_TYPE_BUILDER(map_builder);
  // This relation and the next name MapType as the type whose handlers they borrow, so they depend
  // on map_builder being registered too. KX_Obj::forRelation looks the owner up when a relation
  // object is made, not at registration, so their place relative to map_builder does not matter to
  // it.
  KX_RELATION_BUILDER(mapincol_builder);
  KX_RELATION_BUILDER(mapotcol_builder);
  KX_TYPE_BUILDER(attribute_link_builder);
  KX_RELATION_BUILDER(atlattr1_builder);
  KX_RELATION_BUILDER(atlattr2_builder);
  KX_TYPE_BUILDER(star_schema_builder);
  KX_TYPE_BUILDER(olap_cube_builder);
  KX_TYPE_BUILDER(correlation_builder);
  KX_TYPE_BUILDER(process_builder);
  KX_RELATION_BUILDER(prpostbv_builder);
  KX_RELATION_BUILDER(prfailbv_builder);
  KX_TYPE_BUILDER(subject_builder);
}
