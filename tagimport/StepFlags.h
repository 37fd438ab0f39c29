// A step's multi-table flag as the file gives it. Its correlations keep the
// flag as they are related; a MULTDRFL the file gives stands over that,
// whether the step's tagset comes before its correlations or after them.
#pragma once

#include "dbaccess/DIRId.h"

class BusinessView;
class ImportRun;

// After the step's tagset, which gave the flag, stored it: notes the flag.
void kx_note_given_multi_table_flag(ImportRun& run, BusinessView& step);
// After a correlation of the step with id `stepId` was related: writes the
// noted flag back, into `held` too when the step object is at hand.
void kx_keep_given_multi_table_flag(ImportRun& run, const DIRId& stepId, BusinessView* held);
