// Per object type, the key parameters by which the import finds an object
// again: their keywords in the order the export writes them, and how the
// export forms each value from the object. The import's key handlers and
// obtain functions and the export list's keys all read this one table.
#pragma once

#include <vector>

#include "runtime/KXTypes.h"
#include "tag/TAGPARMS.h"
#include "tag/Vocabulary.h"

class DIRBase;

namespace tagkey {

// The key keywords.
inline constexpr wchar_t kName[] = L"NAME";
inline constexpr wchar_t kDbName[] = L"DBNAME";
inline constexpr wchar_t kOwner[] = L"OWNER";
inline constexpr wchar_t kTables[] = L"TABLES";
inline constexpr wchar_t kColumns[] = L"COLUMNS";
inline constexpr wchar_t kUserId[] = L"USRID";
inline constexpr wchar_t kInstanceKey[] = L"PGMUNKEY";
inline constexpr wchar_t kLinkId[] = L"ATLDIRID";
inline constexpr wchar_t kParmId[] = L"PRMID";
inline constexpr wchar_t kKeyId[] = L"KEYID";
inline constexpr wchar_t kMapId[] = L"MAPID";
inline constexpr wchar_t kMapStep[] = L"MAPBVNAM";
inline constexpr wchar_t kMapSeqNo[] = L"MAPSEQNO";
inline constexpr wchar_t kScheduleType[] = L"SCHTYPE";
inline constexpr wchar_t kScheduleTime[] = L"SCHTIME";
inline constexpr wchar_t kScheduleId[] = L"SCHDIRID";

// The NAME that stands for the installation's default security group and
// agent site.
inline constexpr wchar_t kDefaultName[] = L"-99999";

// One key parameter: its keyword and the export's value, read from the
// object and its partner (null for a type without one). A failed read is
// thrown.
struct KeyParm {
  const wchar_t* keyword;
  KXSTRING (*value)(DIRBase& obj, DIRBase* partner);
};

// Another object a key is formed from (a table's database, a column's
// table).
struct Partner {
  // Reads it from the object: null when there is none; a failed read is
  // thrown.
  DIRBase* (*read)(DIRBase& obj);
  // The export's failure when there is none, and the name it shows.
  KXINT missing;
  KXSTRING (*shownName)(DIRBase& obj);
};

// The key of one object type.
struct TypeKey {
  KXINT type;
  Partner partner;  // all null for a key formed from the object alone
  // The partner's whole key comes first (a column's key is its table's and
  // COLUMNS): the partner is then of this type, 0 otherwise.
  KXINT partnerKeyFirst;
  std::vector<KeyParm> parms;
  // The export forms keys of this type (false: the import reads them only).
  bool written;

  // Whether `keyword` is one of the key's parameters, the partner's key's
  // included.
  bool names(const KXSTRING& keyword) const;
};

// Every type's row, in type order.
const std::vector<TypeKey>& typeKeys();
// The row of a type, or null.
const TypeKey* find(KXINT type);
// The key keywords of a type in the order the export writes them (the
// partner's first); empty for a type without a row.
std::vector<const wchar_t*> keywords(KXINT type);

// The import: whether a parameter is a key parameter of the type; a type
// without a row has none. The builders' key handlers are `keyParm<type>`.
bool isKeyParm(KXINT type, const KXSTRING& keyword);
template <KXINT Type>
KXBOOL keyParm(const Euit_Parm& parm) {
  static const TypeKey* const row = find(Type);
  return row != nullptr && row->names(parm.nameRef()) ? 1 : 0;
}

// The export: appends the key of `obj` by its row to `out`: `partnerKey`
// first when the row begins with its partner's key, then each parameter's
// value from the object and `partner` (the row's partner, read already).
void formKey(const TypeKey& row, DIRBase& obj, DIRBase* partner, const Euit_ParmList* partnerKey,
             Euit_ParmList& out);

// The object's own key parameters as a tag file gives them ("OWNER(S)
// TABLES(T)"), leaving out what its partner gives (a table's database):
// for a message about an object met while its relations are read.
KXSTRING ownKeyText(DIRBase& obj);
// The same with what the partner gives, as the object's own row names it
// (a table's database, a column's database and table): its whole key.
KXSTRING wholeKeyText(DIRBase& obj);

}  // namespace tagkey

// The keyword of the object type that a metadata class's name (as its
// messages give it: "InformationResource", "UDPBaseFunc") stands for; empty
// for a class that travels under no keyword.
KXSTRING keyword_of_class(const KXSTRING& className);

// A failure of the metadata classes in the words of a tag file: where its
// message names an object by its class (3103, 3104, 3105, 3106, 3119, 3120,
// 3142), the class becomes the type's keyword, and the object a 3106 needs,
// given as the operation that needs it, becomes the keyword of that
// object's type; an empty name shows as "". Other failures stay as they
// are.
void in_tag_words(KXRC& rc);
