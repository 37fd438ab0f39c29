// Per object type, the properties a tag file carries beyond the key and the
// descriptions: keyword, how each program writes or reads the value, and
// how the value is read from and written to the metadata object. The
// import's set handler and the exporter both go through the table, so a
// property is spelled once, and a row says which way it travels.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/KXTypes.h"
#include "tag/TAGPARMS.h"

class DIRBase;

namespace tagprop {

// The descriptions that every type carries besides its table's rows.
inline constexpr wchar_t kShortDescription[] = L"SHRTDESC";
inline constexpr wchar_t kLongDescription[] = L"LONGDESC";

// How the export writes the value (None: the property is read only).
enum class Out {
  None,
  Quoted,       // always, parentheses quoted
  QuotedIfSet,  // parentheses quoted, nothing for an empty value
  Number,       // decimal
  Plain,        // as it stands: a value formed already (a key value, by the key table)
  TwoDigits,    // decimal, a single character led by a 0 (date and time fields)
  Flag,         // Y when the number form is nonzero, else N
  Hand,         // written by the exporter itself under the row's keyword (a
                // value the row cannot read, or one written out of the rows'
                // run); propRows leaves it to the exporter's own writer
};

// How the import reads the value (None: the property is written only).
enum class In {
  None,
  Text,       // quoted parentheses turned back; an empty value too
  Number,     // decimal within 32 bits (13241 beyond)
  Flag,       // exactly Y sets 1, any other value 0
  YesNo,      // Y sets 1, N sets 0, any other value leaves the object as it is
  TextIfSet,  // as Text, but an empty value leaves the object as it is
  Hand,       // read by the builder itself (it sets more than the object)
};

// The numbers a number's column holds (a SMALLINT 16 bits, an INTEGER
// 32); the import refuses any other before a statement would cut it.
struct Range {
  KXLONG low;
  KXLONG high;
};
inline constexpr Range kInteger{INT32_MIN, INT32_MAX};
inline constexpr Range kSmallint{INT16_MIN, INT16_MAX};

template <class T>
struct Property {
  const wchar_t* keyword;
  Out out;
  In in;
  KXSTRING (*text)(const T&);            // the value of a text form
  long long (*number)(const T&);         // the value of a number form
  void (*setText)(T&, const KXSTRING&);  // a failure is thrown
  void (*setNumber)(T&, KXLONG);
  // The export writes the row only when this holds (null: always).
  bool (*when)(const T&) = nullptr;
  // A number stored as the text of this enumeration (kxenum; -1: none):
  // the import refuses a code the enumeration has no text for.
  int codes = -1;
  // A number stored under a code list of the class's own (null: none): the
  // codes the list holds. The import refuses any other, which would be
  // stored as another code's text and read back as that code.
  const std::vector<KXLONG>* listed = nullptr;
  // What the number's column holds.
  Range range = kInteger;
  // The bytes of UTF-8 that a text's column holds, where the setter does
  // not check them itself (0: it does, or a long text without a limit).
  size_t bytes = 0;
  // The UTF-16 units that the enciphered column holds when the object keeps
  // the value as a password (0: no such limit).
  size_t secretUnits = 0;
};

// `row` with the UTF-16 units of its enciphered column.
template <class T>
Property<T> enciphered(Property<T> row, size_t units) {
  row.secretUnits = units;
  return row;
}

// `row` with the bytes of its column.
template <class T>
Property<T> sized(Property<T> row, size_t bytes) {
  row.bytes = bytes;
  return row;
}

// `row` with the range of its column.
template <class T>
Property<T> within(Property<T> row, Range range) {
  row.range = range;
  return row;
}

// Refuses (13248: the parameter, its value and the codes it takes) a code
// that the enumeration `kind` has no text for, which its column would store
// as the empty text and read back as another code. The database types take
// 0 too: no type.
void checkCode(const Euit_Parm& parm, KXLONG code, int kind, const KXSTRING& source);
// The same for a code list of the class's own.
void checkListedCode(const Euit_Parm& parm, KXLONG code, const std::vector<KXLONG>& listed,
                     const KXSTRING& source);

// Whether the import takes `code` for a row of the enumeration `kind`, or
// of the code list `listed`.
bool knownCode(KXLONG code, int kind);
bool listedCode(KXLONG code, const std::vector<KXLONG>& listed);

// Whether the import reads `value`, written by the row's number form, back
// to the same number: one within 32 bits and the row's range, and a code
// the row takes.
template <class T>
bool takesBack(const Property<T>& row, long long value) {
  if (value < row.range.low || value > row.range.high) return false;
  const auto code = static_cast<KXLONG>(value);
  if (row.codes >= 0 && !knownCode(code, row.codes)) return false;
  return row.listed == nullptr || listedCode(code, *row.listed);
}

// Refuses (13248: the parameter, its value and the numbers it takes) a
// number outside `range`.
void checkRange(const Euit_Parm& parm, KXLONG value, Range range, const KXSTRING& source);

// Refuses (3110: the parameter, the object and its type in tag-file words,
// the value, its length and the limit) a text longer than its column.
[[noreturn]] void refuseLength(const DIRBase& object, const wchar_t* keyword,
                               const KXSTRING& value, size_t bytes);

// Refuses (3110, the value and its length not shown) a password longer
// than the `units` UTF-16 units its enciphered column holds.
[[noreturn]] void refuseSecretLength(const DIRBase& object, const wchar_t* keyword, size_t units);

// A text for a row's setter, refused where its column cannot hold it; a
// `secret` value (a password) by the units of its enciphered column.
template <class T>
void setText(const Property<T>& row, T& object, const KXSTRING& value, bool secret = false) {
  if (row.bytes != 0 && kx::utf8Length(value) > row.bytes)
    refuseLength(object, row.keyword, value, row.bytes);
  if (secret && row.secretUnits != 0 && kx::toUtf16(value).size() > row.secretUnits)
    refuseSecretLength(object, row.keyword, row.secretUnits);
  row.setText(object, value);
}

// Refuses (13248: the parameter, its value and "Y, N") a flag that is
// neither Y nor N nor empty: yes, y or 1 would be read as no, or leave the
// object as it was, without a word.
void checkFlag(const Euit_Parm& parm, const KXSTRING& source);

// `value` in decimal, a single character led by a 0.
KXSTRING twoDigits(long long value);

// The row of `keyword`, or null.
template <class T>
const Property<T>* find(const std::vector<Property<T>>& rows, const KXSTRING& keyword) {
  for (const Property<T>& row : rows)
    if (keyword == row.keyword) return &row;
  return nullptr;
}

// Applies a tag parameter by its row's import form; `source` is the module
// a refused number names; `secret`: the tagset gives the value as a password.
template <class T>
void apply(const Property<T>& row, T& object, const Euit_Parm& parm, const KXSTRING& source,
           bool secret = false) {
  switch (row.in) {
    case In::Text: {
      KXSTRING value = parm.getValue();
      setText(row, object, unquote_parens(value), secret);
      break;
    }
    case In::TextIfSet: {
      if (parm.valueRef().empty()) break;
      KXSTRING value = parm.getValue();
      setText(row, object, unquote_parens(value), secret);
      break;
    }
    case In::Number: {
      const KXLONG code = parm_number(parm, source);
      checkRange(parm, code, row.range, source);
      if (row.codes >= 0) checkCode(parm, code, row.codes, source);
      if (row.listed != nullptr) checkListedCode(parm, code, *row.listed, source);
      row.setNumber(object, code);
      break;
    }
    case In::Flag:
      checkFlag(parm, source);
      row.setNumber(object, word_value(parm) == L"Y" ? 1 : 0);
      break;
    case In::YesNo:
      checkFlag(parm, source);
      if (word_value(parm) == L"Y") row.setNumber(object, 1);
      if (word_value(parm) == L"N") row.setNumber(object, 0);
      break;
    case In::None:
    case In::Hand:
      break;
  }
}

}  // namespace tagprop
