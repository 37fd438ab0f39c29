// Stored relations in the words of a tag file, for messages about them.
#pragma once

#include <string>

#include "metadata/framework/DDDPREL.h"

// Where a partner no longer exists, a relationship row is passed over
// with this warning, by the export and the import alike.
inline constexpr KXINT kStaleRelationRow = 13114;

// The relation in the words of a tag file: its relation keyword, or for
// one that travels as the partner's block (a table's primary key) or is
// seen from the other end the keyword of the partner's type.
KXSTRING relationInTagWords(const RelationCollectionBase& coll);

// One relationship row as seen from `coll`'s owner: a run tells of a stale
// row once.
std::string staleRowKey(const RelationCollectionBase& coll, const DIRId& partner);
