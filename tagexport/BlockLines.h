// The property and key lines of object blocks, and the side files of large
// values, shared by the exporters.
#pragma once

#include <algorithm>
#include <cassert>
#include <cwchar>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "tagexport/ExportRun.h"
#include "tagexport/TAGXOBJ.h"
#include "tag/TAGPARMS.h"
#include "tag/PropertyTable.h"

namespace tagx {

// KEYWORD(value) behind four blanks, written into `file`. prop writes the
// value as it stands: numbers, ids and values quoted already. Every other
// text goes through propQ or one of the ...If forms, which quote its
// parentheses (a value with a parenthesis of its own would end the line's
// value early) and write nothing for an empty value.
void prop(Tag_File& file, const wchar_t* keyword, const KXSTRING& value);
void propQ(Tag_File& file, const wchar_t* keyword, const KXSTRING& value);
void propIf(Tag_File& file, const wchar_t* keyword, const KXSTRING& value);
void propQIf(Tag_File& file, const wchar_t* keyword, const KXSTRING& value);
void propNum(Tag_File& file, const wchar_t* keyword, long long value);
// "Y" when `yes`, else "N".
void propFlag(Tag_File& file, const wchar_t* keyword, bool yes);
// One key line per parameter: NAME(value) and a blank, behind four blanks.
void keyLines(Tag_File& file, const Euit_ParmList& key);

// `object` by its keyword's key, as the file names it (its name where the
// run knows no key).
KXSTRING objectKey(const Tag_File& file, const DIRBase& object);

// The warning that `object` holds `value` for `keyword`, which no tag file
// carries back, and that `fresh`, a new object's, is written instead
// (`written`) or, where no line carries that either, no line.
KXRC numberNotCarried(const Tag_File& file, const DIRBase& object, const wchar_t* keyword,
                      long long value, bool written, long long fresh);

// The number a row writes into `value`: the object's, where the import
// takes it back to the same; else, told, what a new object of the class
// has (another program's NULL or a code this one never stores), or, where
// no line carries that either, no line (false): a new object keeps it.
template <class T>
bool numberToWrite(Tag_File& file, const tagprop::Property<T>& row, const T& object,
                   long long& value) {
  value = row.number(object);
  if (tagprop::takesBack(row, value)) return true;
  if constexpr (std::is_default_constructible<T>::value && std::is_base_of<DIRBase, T>::value) {
    const T fresh;
    const long long held = value;
    value = row.number(fresh);
    const bool written = tagprop::takesBack(row, value);
    if (file.warn) file.warn(numberNotCarried(file, object, row.keyword, held, written, value));
    return written;
  } else {
    return true;
  }
}

// The properties of an object type's table (tag/PropertyTable.h) that the
// export writes, rows `first` up to `last` in the table's order (a row with a
// condition only when it holds); `hand(row)` writes each row of form Hand at
// its place.
template <class T, class Hand>
void propRowRange(Tag_File& file,
                  typename std::vector<tagprop::Property<T>>::const_iterator first,
                  typename std::vector<tagprop::Property<T>>::const_iterator last, const T& object,
                  Hand hand) {
  for (auto row = first; row != last; ++row) {
    if (row->when != nullptr && !row->when(object)) continue;
    switch (row->out) {
      case tagprop::Out::Quoted:
        propQ(file, row->keyword, row->text(object));
        break;
      case tagprop::Out::QuotedIfSet:
        propQIf(file, row->keyword, row->text(object));
        break;
      case tagprop::Out::Number: {
        long long value = 0;
        if (numberToWrite(file, *row, object, value)) propNum(file, row->keyword, value);
        break;
      }
      case tagprop::Out::Plain:
        prop(file, row->keyword, row->text(object));
        break;
      case tagprop::Out::TwoDigits: {
        long long value = 0;
        if (numberToWrite(file, *row, object, value))
          prop(file, row->keyword, tagprop::twoDigits(value));
        break;
      }
      case tagprop::Out::Flag:
        propFlag(file, row->keyword, row->number(object) != 0);
        break;
      case tagprop::Out::Hand:
        hand(*row);
        break;
      case tagprop::Out::None:
        break;
    }
  }
}

// The whole table, `hand(row)` writing each row of form Hand at its place.
template <class T, class Hand>
void propRows(Tag_File& file, const std::vector<tagprop::Property<T>>& rows, const T& object,
              Hand hand) {
  propRowRange<T>(file, rows.begin(), rows.end(), object, hand);
}

// The same where the exporter writes the Hand rows elsewhere (or there are
// none).
template <class T>
void propRows(Tag_File& file, const std::vector<tagprop::Property<T>>& rows, const T& object) {
  propRows(file, rows, object, [](const tagprop::Property<T>&) {});
}

// The rows from the one named `from` up to the one named `to`, which is not
// written (null: from the first, to the end), so that an exporter writes
// lines of its own (a column's key lines) between two parts; the parts hold
// no Hand row.
template <class T>
void propRowsBetween(Tag_File& file, const std::vector<tagprop::Property<T>>& rows,
                     const T& object, const wchar_t* from, const wchar_t* to) {
  auto at = [&rows](const wchar_t* keyword) {
    auto row = rows.begin();
    if (keyword == nullptr) return rows.end();
    while (row != rows.end() && std::wcscmp(row->keyword, keyword) != 0) ++row;
    assert(row != rows.end() && "a keyword of the table");
    return row;
  };
  propRowRange<T>(file, from == nullptr ? rows.begin() : at(from), at(to), object,
                  [](const tagprop::Property<T>&) { assert(!"a Hand row in a part"); });
}

// SHRTDESC and LONGDESC of an object, each when set; a failed read of the
// long description is thrown.
void propDescriptions(Tag_File& file, DIRBase& obj);

// `text` without the values of its password parts, by the rule the import
// log masks them with (kx::withoutConnectSecrets): the key, its "=" and
// the rest stay.
KXSTRING withoutPasswords(const KXSTRING& text);

// Writes `length` bytes into `file`'s next side file and returns its number;
// 13001 (source TAGXOBJ, `method`, token 1 the side file's name) is thrown
// when the file cannot be written.
KXINT writeSideFile(Tag_File& file, const void* bytes, KXLONG length, const wchar_t* method);

// The exporters throw their failures (tagrc::check throws a failed result).
using tagrc::check;

// The key that the run's export list gives `obj`.
inline Euit_ParmList keyOf(ExportRun& run, DIRBase& obj) {
  Euit_ParmList key;
  run.list.keyOf(&obj, key);
  return key;
}

// The first partner of `coll` (a single-partner collection), or null. The
// run passes over rows naming objects that no longer exist (and tells
// them); any other failure is thrown.
template <class P>
P* firstPartner(ExportRun& /*run: its walks pass stale rows over*/, RelationCollectionBase* coll) {
  KXRC rc;
  DIRBase* p = coll->getFirstBase(rc);
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  return static_cast<P*>(p);
}

// Every partner of `coll`, as firstPartner.
template <class P, class F>
void forEachPartner(ExportRun& /*run*/, RelationCollectionBase* coll, F each) {
  KXRC rc;
  for (DIRBase* p = coll->getFirstBase(rc); p != nullptr; p = coll->getNextBase(rc))
    each(*static_cast<P*>(p));
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
}

// Every row of a list whose first row `rc` reports, fetched into `holder`;
// its end (3142) is success, any other failure is thrown. The rows listed.
template <class H, class F>
size_t forEachListed(H& holder, KXRC rc, F each) {
  size_t listed = 0;
  while (rc.ok()) {
    ++listed;
    each(holder);
    rc = holder.listNext();
  }
  if (!DIRBase::isNotFound(rc)) throw rc;
  return listed;
}

// A list of live partners reads past a relationship row whose partner row
// is gone. After one walked `owner`'s relation `name` (`reverse`: the owner
// is the rows' target) and brought `listed` partners, a relation of more
// rows is walked again, so that those rows are passed over and told as
// every walk of the run tells them.
void tellPassedOver(ExportRun& run, DIRBase& owner, const wchar_t* name, bool reverse,
                    size_t listed);

// The text by which the export orders the partners of one relation, so
// that the same rows give the same file whatever order a database returns
// them in: the values of the object's key in their order, a number by its
// value. An id in the key differs between two databases of the same rows:
// the object's name (a program parameter's order number first) comes
// before it.
std::wstring orderOf(ExportRun& run, DIRBase& obj);

namespace detail {
template <class T>
void byOrder(std::vector<std::pair<std::wstring, T>>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}
}  // namespace detail

// forEachPartner with the partners in their order (orderOf).
template <class P, class F>
void forEachPartnerByKey(ExportRun& run, RelationCollectionBase* coll, F each) {
  std::vector<std::pair<std::wstring, DIRId>> partners;
  forEachPartner<P>(run, coll,
                    [&](P& p) { partners.emplace_back(orderOf(run, p), p.getId()); });
  detail::byOrder(partners);
  // Found again by id: a walk of `each` may read the collection again.
  for (const auto& partner : partners) {
    RelationElement* e = coll->getElement(partner.second);
    if (e == nullptr) continue;
    KXRC rc;
    DIRBase* p = e->getValue(rc);
    if (p == nullptr) {
      if (DIRBase::isNotFound(rc)) continue;
      throw rc;
    }
    each(*static_cast<P*>(p));
  }
}

// forEachListed with the rows in their order (orderOf): the list is read
// for the ids, then each row again by its id into `holder`.
template <class H, class F>
size_t forEachListedByKey(ExportRun& run, H& holder, KXRC rc, F each) {
  std::vector<std::pair<std::wstring, DIRId>> rows;
  forEachListed(holder, rc, [&](H& h) { rows.emplace_back(orderOf(run, h), h.getId()); });
  detail::byOrder(rows);
  for (auto& row : rows) {
    check(holder.retrieveId(row.second));
    each(holder);
  }
  return rows.size();
}

// An error of the exporters (kind 11, source TAGXOBJ).
KXRC exportError(KXINT code, const KXSTRING& method, const KXSTRING& token = KXSTRING());

// An object that holds no value for `keyword` where the import needs one
// and no value stands for the one it had (another program's NULL): the
// file would stop the import there, so the export ends (13345).
[[noreturn]] void cannotTravel(ExportRun& run, DIRBase& object, const wchar_t* keyword);

}  // namespace tagx
