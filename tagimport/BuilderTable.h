// The builders of the import, each made by a function of its own source;
// KX_Builders::defaults (tagimport/BuilderTable.cpp) puts them in the table.
#pragma once

#include "tagimport/EUIKXOBJ.h"

// Sources: databases, tables, columns, keys (DatabaseBuilder, TableBuilder, ColumnBuilder,
// KeyBuilders).
KX_TypeBuilder database_builder();
KX_TypeBuilder table_builder();
KX_TypeBuilder column_builder();
KX_TypeBuilder primary_key_builder();
KX_TypeBuilder foreign_key_builder();
KX_TypeBuilder key_map_builder();
KX_RelationBuilder mappcol_builder();
KX_RelationBuilder mafpcol_builder();

// Users, programs and what goes with them (UserProgramBuilders, SecurityBuilders, ProgramParmBuilders).
KX_TypeBuilder user_builder();
KX_TypeBuilder program_builder();
KX_TypeBuilder security_group_builder();
KX_RelationBuilder scgsrcir_builder();
KX_RelationBuilder scgtarir_builder();
KX_TypeBuilder user_function_builder();
KX_TypeBuilder agent_site_builder();
KX_TypeBuilder program_parameter_builder();
KX_TypeBuilder program_instance_builder();
KX_TypeBuilder program_group_builder();

// Steps and their parts (StepBuilder, ScheduleBuilders, MapBuilder, StarBuilders).
KX_TypeBuilder step_builder();
KX_RelationBuilder bvparent_builder();
KX_RelationBuilder bvouttbl_builder();
KX_RelationBuilder bvinptbl_builder();
KX_RelationBuilder bvudpout_builder();
KX_RelationBuilder bvprebv_builder();
KX_RelationBuilder bvpostbv_builder();
KX_RelationBuilder bvfailbv_builder();
KX_RelationBuilder bvntfysg_builder();
KX_RelationBuilder bvhidtbl_builder();
KX_RelationBuilder bvsrcir_builder();
KX_RelationBuilder bvtarir_builder();
KX_TypeBuilder alias_builder();
KX_TypeBuilder schedule_builder();
KX_TypeBuilder map_builder();
KX_RelationBuilder mapincol_builder();
KX_RelationBuilder mapotcol_builder();
KX_TypeBuilder attribute_link_builder();
KX_RelationBuilder atlattr1_builder();
KX_RelationBuilder atlattr2_builder();
KX_TypeBuilder star_schema_builder();
KX_TypeBuilder olap_cube_builder();
KX_TypeBuilder correlation_builder();

// Processes and subject areas (ProcessBuilders).
KX_TypeBuilder process_builder();
KX_RelationBuilder prpostbv_builder();
KX_RelationBuilder prfailbv_builder();
KX_TypeBuilder subject_builder();
