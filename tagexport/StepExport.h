// Exporters of steps: a step with everything it depends on, its aliases and
// owned objects, and the cascade links between steps, written in an end
// pass once every step of the run is in the tag file. Each writes its
// object once per run (the export list) and throws its failures as KXRC;
// error records name the module TAGXOBJ.
#pragma once

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tagexport/TAGXPORT.h"
#include "tag/TAGPARMS.h"

class BusinessView;
class BVAlias;
class ExportRun;

// `calledFromProcess` non-zero: the step's process is being written by its
// own exporter; otherwise the process (with all its steps) comes first.
void export_BV(ExportRun& run, BusinessView& step, KXINT calledFromProcess, const ExportFlags& f);
void export_BVAlias(ExportRun& run, BVAlias& alias, const Euit_ParmList& stepKey);
// The end pass: the cascade links of every step in the export list, steps
// the pass itself adds included.
void export_StepCascades(ExportRun& run, const ExportFlags& f);
// The cascade targets of one step (exported when missing) and its links.
void export_BVCascades(ExportRun& run, BusinessView& step, const ExportFlags& f);

// A relation object of the step: its block keyed like the step and the
// relation from the step to it (CONTAIN unless `contain` is 0).
void write_relation_object(ExportRun& run, const Euit_ParmList& stepKey, KXINT code,
                           KXBOOL contain = 1);
