// A restart may follow a run whose log stayed one checkpoint behind the
// control database (a kill right after a commit): the rows that the file
// gives after the restart checkpoint, up to the next one, may be stored
// already. An owner that the part before the checkpoint defined kept its
// parts there (the run before cleared them when it met the owner's
// tagset), so a part that the rest of the file gives it again takes the
// place of the stored part of its key that no relation before the
// checkpoint found: as one run replaces the parts of an object it defines
// again, and never two rows for one part of the file.
#pragma once

#include <functional>
#include <vector>

#include "dbaccess/DIRId.h"
#include "runtime/KXTypes.h"

class DIRBase;
class ImportRun;

namespace later {

// The part of the file that a restart passes over defines `owner`.
void definedBefore(ImportRun& run, const DIRBase& owner);
// Whether that part defines `owner`.
bool isDefinedBefore(ImportRun& run, const DIRBase& owner);
// A relation there found stored row `id` of type `kind` as the part it
// gives.
void foundBefore(ImportRun& run, int kind, const DIRId& id);
bool isFoundBefore(ImportRun& run, int kind, const DIRId& id);

// Lists an owner's stored parts of one kind: `add(key, id)` for each.
using PartReader = std::function<void(const std::function<void(const KXSTRING&, const DIRId&)>& add)>;

// The stored parts of `owner` of kind `kind` and key `key` that the file's
// part `self` takes the place of: none unless the owner was defined before
// the restart checkpoint; never one that a relation before it found, nor
// `self`. The owner's parts of the kind are read (by `read`) once in each
// transaction where the file gives it a part after the checkpoint; the parts
// of a key are handed out once a run.
std::vector<DIRId> replacedParts(ImportRun& run, const DIRBase& owner, int kind, const KXSTRING& key,
                                 const DIRId& self, const PartReader& read);

}  // namespace later
