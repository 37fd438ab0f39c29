// The property tables (tagprop::Property, PropertyTable.h) of steps and of what
// belongs to them: schedules, column maps, attribute links, star schemas,
// OLAP cubes and correlations. A step alias carries only its key and its
// short description, so it has no table.
//
// A row may carry a key value the export writes amid the properties (a
// schedule's time, a map's step name, the ids of links and correlations):
// its keyword and value come from the key table (KeyTable.h), and the import
// reads it through the builder's key, so the row reads nothing.
#pragma once

#include <vector>

#include "tag/PropertyTable.h"

class AttributeLink;
class BusinessView;
class BVSchedule;
class DRCorrelation;
class Map;
class OLAPCube;
class StarSchema;

namespace tagprop {

// Keywords of step rows that the exporter or the builder handles itself,
// named here once for the table and for that code. The stored statement
// travels in a side file: its length, then the file's number. The retry
// settings fall back on configured defaults, and a setting that cannot be
// read is left out. Whether the step has schedules travels only with its
// schedules (/s).
inline const wchar_t* const kStepStatementLength = L"ZELSQLEN";
inline const wchar_t* const kStepStatementFile = L"ZELSQL";
inline const wchar_t* const kStepRetryInterval = L"ZELRTRYI";
inline const wchar_t* const kStepRetryCount = L"ZELRTRYC";
inline const wchar_t* const kStepHasSchedules = L"HASSCHED";

// Per type, in the order the export writes them after the key and the
// descriptions that lead the block (a type whose descriptions come amid its
// properties has them as rows).
const std::vector<Property<BusinessView>>& stepProperties();          // ZELSAVU
const std::vector<Property<BVSchedule>>& scheduleProperties();        // ZELSCHED
const std::vector<Property<Map>>& mapProperties();                    // ZELBVMAP
const std::vector<Property<AttributeLink>>& attributeLinkProperties();  // ZELATLNK
const std::vector<Property<StarSchema>>& starSchemaProperties();      // STARSCHM
const std::vector<Property<OLAPCube>>& olapCubeProperties();          // OLAPCUBE
const std::vector<Property<DRCorrelation>>& correlationProperties();  // CORRELNM

}  // namespace tagprop
