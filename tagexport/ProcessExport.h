// Exporters of processes and subject areas: a process with its subject
// area, security groups, tables, steps, schedules and the steps it starts
// when it ends. Failures are thrown as KXRC; error records name the module
// TAGXOBJ.
#pragma once

#include "runtime/KXRC.h"
#include "tagexport/TAGXPORT.h"

class ExportRun;
class Process;
class Subject;

void export_Process(ExportRun& run, Process& process, const ExportFlags& f);
void export_Subject(ExportRun& run, Subject& subject);
// The steps the process starts on success and on failure, and the links.
void export_ProcessCascades(ExportRun& run, Process& process, const ExportFlags& f);
