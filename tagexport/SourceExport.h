// Exporters of the sources and targets: databases with their agent sites
// and security groups, tables with their columns and primary key, and the
// foreign keys of every exported table at the end of a run. Each writes its
// object once per run (the export list) and throws its failures as KXRC;
// error records name the module TAGXOBJ.
#pragma once

#include "runtime/KXRC.h"
#include "tag/TAGPARMS.h"

class Attribute;
class DataResource;
class ExportRun;
class ForeignKey;
class InformationResource;
class KeyMap;
class PrimaryKey;

void export_Database(ExportRun& run, InformationResource& resource);
// The database, then each of its tables.
void export_DatabaseTables(ExportRun& run, InformationResource& resource);
void export_DataRes(ExportRun& run, DataResource& table);
// A table that a link of a process, step, map or attribute link names:
// under /r (`nonWarehouseTables` 0) one of a database that is no warehouse is left to the
// link alone, unless a foreign key refers to its primary key. The
// foreign-key pass writes such a table in full, and a table the file
// defines is defined before any link names it.
void export_LinkedTable(ExportRun& run, DataResource& table, KXINT nonWarehouseTables);
void export_Column(ExportRun& run, Attribute& column, const Euit_ParmList& tableKey);

void export_PrimaryKey(ExportRun& run, PrimaryKey& key, const Euit_ParmList& tableKey);
// The referenced primary key's table first (when not exported yet).
void export_ForeignKey(ExportRun& run, ForeignKey& key, const Euit_ParmList& tableKey);
// `ownerType` 23 (primary key) or 24 (foreign key).
void export_KeyMap(ExportRun& run, KeyMap& map, const Euit_ParmList& ownerKey, KXINT ownerType);
// The foreign keys of every table in the export list, tables that this
// pass adds included.
void export_ForeignKeys(ExportRun& run);
