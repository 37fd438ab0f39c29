/*
 * Builds the SQL condition that finds rows through the relationship table, and binds a read's
 * input parameters by position. The relation name is either spliced in as a quoted constant or
 * left as a marker that stands before the id's marker, so a caller's parameter list has to follow
 * that order.
 */
#include "metadata/framework/DIRObject.h"

#include <cassert>

namespace {

bool plainName(const KXSTRING& s) {
  if (s.empty()) return false;
  for (wchar_t c : s) {
    bool ok = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
              c == L'_';
    if (!ok) return false;
  }
  return true;
}

KXSTRING related(const KXSTRING& nameTerm, DIRRelEnd bound) {
  const bool bySource = bound == DIRRelBySource;
  return KXSTRING(L" zelid in (select ") + (bySource ? L"target_zelid" : L"source_zelid") +
         L" from " + dirTableName(L"relationship") + L" where relation_name = " + nameTerm +
         L" and " + (bySource ? L"source_zelid" : L"target_zelid") + L" = ?)";
}

}  // namespace

KXSTRING dirRelated(const KXSTRING& relation, DIRRelEnd bound) {
  // Only the classes' own constant names are spliced; anything else would be
  // a fault of the caller, so it is refused as a name no row carries.
  assert(plainName(relation));
  // Comparing with NULL is true for no row, so a refused name selects nothing, while the id's
  // marker stays and positional binding still fits.
  if (!plainName(relation)) return related(L"NULL", bound);
  return related(L"'" + relation + L"'", bound);
}

KXSTRING dirRelatedBound(DIRRelEnd bound) { return related(L"?", bound); }

void dirBindParms(DIRSelect& sel, DIRRecord& record, std::initializer_list<DIRParm> parms) {
  KXUINT ipar = 1;
  for (const DIRParm& p : parms) {
    if (p.kind == DIRParm::Id) {
      DIRId id;
      id.setValue(kx::toUtf8(p.value).c_str());
      record.idParm(sel, ipar++, id);
    } else {
      // Precision 0 means the UTF-8 length, at least 1: "abc" binds with width 3, an empty text
      // with width 1.
      KXUINT width = p.precision != 0 ? p.precision
                                       : static_cast<KXUINT>(std::max<size_t>(
                                             kx::utf8Length(p.value), 1));
      record.textParm(sel, ipar++, p.value, p.sqlType, width, width);
    }
  }
}
