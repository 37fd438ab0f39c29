// The parts that a tagset of an object stored before replaces (a step's
// tables, maps and links, a program's parameters, a star schema's own
// attribute links) go before the file's relations are applied. What the
// object held is noted as it goes, and the end of the file tells which of
// those parts the file did not give again: a hand-written file that only
// changes a description must not remove the rest without a word.
#pragma once

#include "runtime/KXTypes.h"

class BusinessView;
class DIRBase;
class ImportRun;
class ProgFunc;
class StarSchema;

namespace replaced {

// Notes what the object holds now, before its parts are removed; an object
// noted already in the run keeps its first note.
void noteStep(ImportRun& run, BusinessView& step);
void noteProgram(ImportRun& run, ProgFunc& program);
void noteStarSchema(ImportRun& run, StarSchema& schema);
// An object the run stored anew (keyword code `type`): it held nothing
// before. Noted in the log too, so that a restart that finds its row (one
// checkpoint behind) tells nothing of the parts the run before gave it.
void noteNew(ImportRun& run, KXINT type, DIRBase& object);

// A restart: takes the notes of the run that committed checkpoint
// `restart` of this tag file, as its log tells them (each note reaches the
// log as the run makes it), and tells them again under this run's name,
// for a restart of this restart.
void takeNotesOfRestart(ImportRun& run, long long restart);

// At the end of the file: the warning 13246 for each noted object that
// holds less than it did of a part (naming the object by its keyword and
// name, and per part its keyword and how many are gone), through
// ImportRun::warn.
void warnLost(ImportRun& run);

}  // namespace replaced
