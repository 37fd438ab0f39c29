// Schedules of steps and processes as the import stores them.
//
// A schedule is keyed by NAME (its own name, or its owner's when it has
// none), SCHTYPE, SCHTIME and, in files that carry it, SCHDIRID (the id
// the schedule had where it was exported), the same in its block and in
// the relation that names it; a relation to a schedule that no block of the file
// defined ends the import (13230), no empty schedule is stored for it.
//
// The first schedule that a run relates to a step or a process replaces
// the owner's stored schedules: they are deleted, then the file's are
// stored, so a file imported again does not add a second copy of each.
#pragma once

#include "tagimport/EUIKXOBJ.h"

// The relation from a step or process (`owner`, the relation's source) to
// the schedule `target`: replaces the owner's stored schedules on the
// first call of the run for that owner, then stores the schedule and
// links it (BusinessView::createBVSchedule, Process::createBVSchedule).
// A schedule stored already (named by a second relation) is left alone.
// Failures are thrown; any other owner type is refused (13227, `method`).
void kx_schedule_relation(KX_Obj& owner, KX_Obj& target, const wchar_t* method);

// The same relation in the part of the file a restart passes over: the
// interrupted run replaced the owner's schedules and stored this one, so
// the owner's stored schedules stay and a second naming of it by the same
// owner is left alone.
void kx_schedule_passed_over(KX_Obj& owner, KX_Obj& target);
