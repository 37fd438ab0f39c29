// Exporters of the parts of steps and star schemas: schedules, column maps,
// attribute links, correlations, and star schemas with their tables and
// links. Each writes its object once per run (the export list) and throws
// its failures as KXRC; error records name the module TAGXOBJ.
#pragma once

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tagexport/TAGXPORT.h"
#include "tag/TAGPARMS.h"

class AttributeLink;
class BVSchedule;
class DRCorrelation;
class ExportRun;
class Map;
class StarSchema;

// A schedule of a step or process; `ownerKey` gives the name of an unnamed
// schedule. The caller writes the owner's CONTAIN relation.
void export_Schedule(ExportRun& run, BVSchedule& schedule, const Euit_ParmList& ownerKey);
// A column map with the relations to its step, columns and correlation.
void export_Map(ExportRun& run, Map& map, const Euit_ParmList& ownerKey);
// An attribute link with the relations to its owner (a step, 1, or a star
// schema, 30) and its two columns.
void export_AttributeLink(ExportRun& run, AttributeLink& link, const Euit_ParmList& ownerKey,
                          KXINT ownerType);
// A star schema: its tables in full, its block, its table relations and
// its attribute links. Returns the failure of a list; others are thrown.
void export_StarSchema(ExportRun& run, StarSchema& star, const ExportFlags& f);
// The tables of the columns that a map or an attribute link names, each in
// full when the run has not written it yet: a file that names a column
// holds its table before it. Under /r a table of a database that is not a
// warehouse stays named only, as a step's source tables do. Called before
// the owner's block, so that no checkpoint falls amid the owner's links.
// A map's correlation of another step brings that step.
void export_MapTables(ExportRun& run, Map& map, const ExportFlags& f);
void export_LinkTables(ExportRun& run, AttributeLink& link, const ExportFlags& f);
// The table a correlation names, as export_MapTables writes a map's.
void export_CorrelationTable(ExportRun& run, DRCorrelation& correlation, const ExportFlags& f);
// A correlation of the step `stepKey` names, with the relations to its
// table and its step.
void export_Correlation(ExportRun& run, DRCorrelation& correlation, const Euit_ParmList& stepKey);
