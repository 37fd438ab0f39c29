// The keywords of the tag language for object types and relation types,
// and the lookups between keywords and codes. Shared by both programs.
#pragma once

#include "runtime/KXTypes.h"

// Relation code that stands for no relation.
constexpr KXINT kNoRelation = 0x80;

// Object type code of the first row with that keyword; 0 when none.
KXINT objtype_from_keyword(const KXSTRING& keyword);
// Keyword of the first row with that code; "None" when none.
KXSTRING objtype_to_keyword(KXINT code);
// Relation code of the keyword; 0x80 when none.
KXINT reltype_from_keyword(const KXSTRING& keyword);
// Keyword of the first row with that relation code; "None" when none.
KXSTRING reltype_to_keyword(KXINT code);
// Object type of the relation's source; 0 for no relation.
KXINT reltype_owner_type(KXINT code);
