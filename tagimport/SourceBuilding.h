// Shared pieces of the builders of databases, tables, columns, keys and key
// maps: the value forms of their properties, and what a run knows about the
// databases and tables it is making, so that a lookup that cannot find
// anything is not sent to the control database.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "metadata/framework/DDDPDIRO.h"
#include "runtime/KXRC.h"
#include "tagimport/BuilderHelp.h"
#include "tag/TAGPARMS.h"

class Euit_Tagfile;
class ImportRun;

class KX_Obj;
class KeyMap;
struct Euit_ListEntry;

namespace euikx {

// The module the builders' error records name, a value with its quoted
// parentheses turned back, a value read as a number: those of every builder.
using impbld::kSource;
using impbld::number;
using impbld::text;

// True only for exactly "Y".
inline KXBOOL flag(const Euit_Parm& p) { return word_value(p) == L"Y" ? 1 : 0; }

using tagrc::check;

// The bytes of a numbered side file beside the tag file that `reader` reads:
// its name is the tag file's name up to the first "." of its own name and
// `number`, which must be decimal digits only, so the file stays in the tag
// file's folder.
// Only a regular file is read, never through a symbolic link, a device or
// a FIFO: anything else, or a file that cannot be opened, throws 13001
// (token: the side file's name; the reason as its cause) with `method`.
// Exactly `length` bytes are read; a file that holds fewer or more throws
// 13257 (tokens: the name, the bytes it holds, `length`), before any of it
// is read.
std::vector<char> readSideFile(const Euit_Tagfile& reader, const KXSTRING& number, KXINT length,
                               const wchar_t* method);

// One parameter of an OBJINST tagset's side-file reference, whose length
// (`lengthName`) and file number (`numberName`) may come in either order:
// false when `p` is neither. Once both are given the file is read into
// `bytes` and `ready` is set; a number whose length is not above 0 throws
// 13255, and a length beyond kSideFileLongest 13278 as soon as it is read. What stays unpaired at the end of the tagset KX_Obj::validate
// refuses (13254, 13256).
// The longest side file taken: no engine of the control database keeps a
// longer statement or value in one piece (SQLite's limit on a value and on
// a statement; PostgreSQL's is 1 GiB), and the import holds the bytes in
// memory while it stores them.
inline constexpr KXINT kSideFileLongest = 1000000000;

bool sideFileParm(KX_Obj& self, const Euit_Parm& p, const wchar_t* lengthName,
                  const wchar_t* numberName, const wchar_t* method, std::vector<char>& bytes,
                  bool& ready);

// A database name that this run's lookup did not find (so it has no tables
// in the control database yet), and a table key that this run's lookup did
// not find (so it has no columns there). Each lookup notes its answer. Once
// committed, another writer may add tables and columns: a table's note
// holds only in the transaction of its lookup.
void noteDatabase(ImportRun& run, const Euit_ParmList& key, const KXSTRING& name,
                  const DIRBase* object, bool found);
// True when a lookup of a table of database `database` can find nothing:
// the database is one this run did not find, and either its lookup was in
// this transaction or no table of it has any of the names the lookup would
// try: `owner` with the first of `spellings` (as retrieveParts), then each
// of the others whole (as retrieve); at most five spellings.
bool noTableNamed(ImportRun& run, const KXSTRING& database, const KXSTRING& owner,
                  const std::vector<KXSTRING>& spellings);
void noteTable(ImportRun& run, const Euit_ParmList& key, bool found);
bool tableIsNew(ImportRun& run, const Euit_ParmList& key);

// The columns that relations of a key map named in the part of the file a
// restart passes over, as id texts (empty for a side none named).
struct KeyMapColumns {
  std::string primary;
  std::string foreign;
  bool operator==(const KeyMapColumns& o) const {
    return primary == o.primary && foreign == o.foreign;
  }
};
KeyMapColumns keyMapColumnsPassedOver(ImportRun& run, const Euit_ListEntry& map);
// The same of a stored key map, read from its rows.
KeyMapColumns keyMapColumnsStored(KeyMap& map);

// Whether a key map of the file agrees with a stored one as far as the
// file gave its columns yet: on each side it names a column (the foreign
// one only with `foreignSide`), the stored key map holds that column.
bool columnsAgreeSoFar(KeyMap& given, KeyMap& stored, bool foreignSide);
// A key map of the file that goes as a copy, its key taking the stored
// one's: where the run stored it at its key's link, before its columns, a
// run of the file before may have left its row bare there. That row goes
// too, as one run leaves none.
void dropKeysLinkRowOf(ImportRun& run, KeyMap& copy);
// A stored key's own key map that a restart took at the key's link (one
// checkpoint behind, as the key that a run of the file before merged into
// holds it): the copy of it that the run before made there and gave the
// same columns, which no key holds, goes, as one run leaves none.
void dropCopyLeftBeside(ImportRun& run, KeyMap& own);

// The keys and key maps that a restart passed over, held empty to their
// first use (KX_TypeBuilder::findLeft): by entry, the table whose relation
// stored a key there, and the key that holds a key map.
struct KeysPassedOver {
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> tableOf;
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> keyOf;
};
// The key's entry takes the stored key of its table that it is, and its
// key maps' entries that key's key maps in their order; one whose table
// holds no such key keeps the empty object. The table's row is found now
// (13346 when the database lacks it). False for a key that no relation
// passed over stored: it is new to the rest of the file, as in one run.
bool findPassedOverKey(ImportRun& run, Euit_ListEntry& key);

// A column map that a restart passed over, held empty to its first use:
// its entry takes the map of its number of the step whose relation stored
// it there, whose row is found now (13346 when the database lacks it).
// False where that step holds no such map, or no relation there stored it.
bool findPassedOverMap(ImportRun& run, Euit_ListEntry& map);
// The same for a step's program instance: the instance of the step whose
// relation stored it there.
bool findPassedOverInstance(ImportRun& run, Euit_ListEntry& instance);

// The attribute links that step relations stored before a restart, held
// empty to their first use: by link entry, the step's. One that no step
// relation there named is left to its first column (found once the part
// passed over is read whole) or to nothing.
// By owner entry and link name, the links a restart passed over that are
// not found yet.
using LinksOfOwners =
    std::map<std::pair<const Euit_ListEntry*, KXSTRING>, std::vector<Euit_ListEntry*>>;
struct LinksPassedOver {
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> stepOf;
  LinksOfOwners linksOf;  // by step
};
// The links of `name` that relations before a restart gave `owner`, not
// used since, are found before the file gives it another: their rows are
// none that a later commit stored.
void findLinksGivenBefore(Euit_List& list, LinksOfOwners& linksOf, const Euit_ListEntry* owner,
                          const KXSTRING& name);
// The link's entry takes the step's stored link of its name; false where
// that step holds none. True, holding the empty object, for one that no step
// relation stored.
bool findPassedOverLink(ImportRun& run, Euit_ListEntry& link);

}  // namespace euikx
