// Shared pieces of the builders of databases, tables, columns, keys and key
// maps: the value forms of their properties, and what a run knows about the
// databases and tables it is making, so that a lookup that cannot find
// anything is not sent to the control database.
#pragma once

#include "metadata/framework/DDDPDIRO.h"
#include "runtime/KXRC.h"
#include "tagimport/TAGPARMS.h"

namespace euikx {

// The source module that the builders' error records name.
extern const wchar_t* const kSource;

// The value as written ("'('" stays).
inline KXSTRING text(const Euit_Parm& p) { return p.getValue(); }
// "'('" and "')'" back to "(" and ")".
KXSTRING unquoted(const Euit_Parm& p);
// Read as the C library's atol reads the multibyte text: leading white
// space, an optional sign, the digits up to the first other character; no
// digit gives 0.
KXLONG number(const Euit_Parm& p);
// True only for exactly "Y".
inline KXBOOL flag(const Euit_Parm& p) { return p.valueRef() == L"Y" ? 1 : 0; }

// Throws a failed setter result as it is.
inline void check(const KXRC& rc) {
  if (!rc.ok()) throw rc;
}

// A database name that this run's lookup did not find (so it has no tables
// in the control database yet), and a table object that this run's lookup
// did not find (so it has no columns there). Each lookup notes its answer;
// a later run's lookup of the same key notes it again.
void noteDatabase(const Euit_ParmList& key, const KXSTRING& name, const DIRBase* object,
                  bool found);
bool databaseIsNew(const KXSTRING& name);
void noteTable(const DIRBase* table, bool found);
bool tableIsNew(const DIRBase* table);

}  // namespace euikx
