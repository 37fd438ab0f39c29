// Tag parameters: NAME(value) or NAME(SUB(value) SUB(value)), and ordered
// lists of them. Shared by the import and the export.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"

// No parameter takes more than a long text (128,000 characters), and a
// quoted parenthesis is written as three: the tag parser keeps a value (and
// a name) only to this many characters, never the whole of a longer one.
inline constexpr size_t kValueKept = 512 * 1024;

class Euit_Parm {
 public:
  // The name is the piece with its surrounding blanks removed.
  Euit_Parm(const wchar_t* text, size_t count);
  explicit Euit_Parm(const KXSTRING& name);
  // Copies name, value and line only: the copy is not nested and has no
  // sub-parameters.
  Euit_Parm(const Euit_Parm& other);
  Euit_Parm& operator=(const Euit_Parm&) = delete;
  ~Euit_Parm();

  KXSTRING getName() const { return name; }
  KXSTRING getValue() const { return value; }
  const KXSTRING& nameRef() const { return name; }
  const KXSTRING& valueRef() const { return value; }

  void setName(const KXSTRING& text);
  void setValue(const KXSTRING& text) { value = text; }
  void appendValue(const wchar_t* text, size_t count) { value.append(text, count); }
  // The characters of the value as written that were passed over: a value
  // longer than kValueKept keeps only its beginning.
  size_t droppedChars() const { return dropped; }
  void setDropped(size_t count) { dropped = count; }
  // The length of the value as read, the characters passed over included.
  size_t readLength() const { return value.size() + dropped; }
  void setNested(KXBOOL flag) { nested = flag ? 1 : 0; }
  KXBOOL isNested() const { return nested; }

  // Takes ownership.
  void addSubParm(Euit_Parm* sub);
  Euit_Parm* getSubParm(size_t index) const { return subParms[index].get(); }
  size_t subParmCount() const { return subParms.size(); }

  // NAME(value) and a blank: the form of a key line (export only).
  KXSTRING toString() const;

  // The tag file line where the parameter's name stands (0: not read from
  // a file): a message about the parameter names it.
  size_t line() const { return lineNumber; }
  void setLine(size_t number) { lineNumber = number; }

  // The name stands right after the ")" of a value that may be a password
  // (value_may_hold_secret), with nothing between or, when it is not
  // written as a keyword is (capitals and digits), nothing but blanks: it
  // may be that password's rest, cut off by a ")" in it (PRMDATA(ab)cd(e),
  // PRMDATA(ab) cd(e)), and is not shown.
  bool mayBeSecretRest() const { return secretRest; }
  void setMayBeSecretRest() { secretRest = true; }
  // The name stands after nothing but blanks behind such a value, whatever
  // its case: where no object takes it as a property, it is no keyword
  // written after the password and may be that password's rest
  // (PRMDATA(ab) CD(e)).
  bool followsSecret() const { return afterSecretValue; }
  void setFollowsSecret() { afterSecretValue = true; }

 private:
  KXSTRING name;
  size_t lineNumber = 0;
  bool secretRest = false;
  bool afterSecretValue = false;
  KXBOOL nested = 0;
  KXSTRING value;
  size_t dropped = 0;
  std::vector<std::unique_ptr<Euit_Parm>> subParms;
};

class Euit_ParmList {
 public:
  Euit_ParmList() = default;
  Euit_ParmList(const Euit_ParmList& other);
  Euit_ParmList& operator=(const Euit_ParmList& other);
  Euit_ParmList(Euit_ParmList&&) noexcept = default;
  Euit_ParmList& operator=(Euit_ParmList&&) noexcept = default;
  ~Euit_ParmList();

  // Replaces the content by flat copies (name and value) of other's
  // parameters.
  void copyFrom(const Euit_ParmList& other);

  // First parameter of exactly that name, or null.
  Euit_Parm* find(std::wstring_view name) const;
  // Value of the first parameter of that name; throws 13233 naming it when
  // missing.
  KXSTRING getValue(std::wstring_view name) const;

  // Same count, and each of this list's parameters finds a namesake with an
  // equal value in the other list (order ignored).
  bool operator==(const Euit_ParmList& other) const;
  bool operator!=(const Euit_ParmList& other) const { return !(*this == other); }

  // NAME(value) and a blank for each parameter; "NAME() " for a nested one.
  KXSTRING toString() const;

  // Takes ownership.
  void add(Euit_Parm* parm);
  // New flat parameter at the end (export only).
  void append(const KXSTRING& name, const KXSTRING& value);

  size_t count() const { return parms.size(); }
  bool empty() const { return parms.empty(); }
  Euit_Parm* at(size_t index) const { return parms[index].get(); }
  void clear() { parms.clear(); }
  void reserve(size_t n) { parms.reserve(n); }

 private:
  std::vector<std::unique_ptr<Euit_Parm>> parms;
};

// Fills rc as an error of the tag code: message number, kind 11, source
// module and method; the other fields stay as they are.
void set_import_error(KXRC& rc, KXINT msgNumber, const KXSTRING& sourceFile,
                      const KXSTRING& method);

namespace tagrc {
// The tag code has one failure channel: a failure is thrown as its KXRC.
// A call that reports a failure by its result goes through here.
inline void check(const KXRC& rc) {
  if (!rc.ok()) throw rc;
}
}  // namespace tagrc

// "'('" back to "(" and "')'" back to ")", all opening forms first.
KXSTRING& unquote_parens(KXSTRING& text);

// Whether the value of parameter `name` may be a password, as far as the
// tag itself tells before its object is known: a name that names one
// (kx::namesPassword), a program parameter's value (PRMDATA, a password
// when its type says so) or a value with a connect-string password part.
// Text that follows such a value where it was broken off is never quoted.
bool value_may_hold_secret(const KXSTRING& name, const KXSTRING& value);

// The one reader of numbers in tag values, as the C library's atol reads
// them: leading white space, an optional sign, the decimal digits up to the
// first other character; no digits give 0. False, with `number` left as it
// was, when the number does not fit in 32 bits.
bool leading_number(const KXSTRING& text, KXLONG& number);
// The parameter's value read so; a number beyond 32 bits throws 13241
// (source `sourceFile`, tokens: the parameter's name and its value), and so
// does, unless `leading` (a checkpoint number, read as atol reads it), a
// value that is not a number as a whole (12abc, abc; blanks around it and
// an empty value, 0, are taken).
KXLONG parm_number(const Euit_Parm& parm, const KXSTRING& sourceFile, bool leading = false);
// "(" to "'('" and ")" to "')'" (export only); unquote_parens undoes it.
KXSTRING& quote_parens(KXSTRING& text);
// A value that names a keyword or a flag (TYPE(DATABASE), ISWH(Y)) without
// the blanks before it, which are no part of a word; a text value keeps
// them.
inline std::wstring_view word_value(const Euit_Parm& parm) {
  std::wstring_view v(parm.valueRef());
  const size_t first = v.find_first_not_of(L' ');
  return first == std::wstring_view::npos ? std::wstring_view() : v.substr(first);
}

// Local date and time as tag files and the import log show them:
// MM/DD/YY HH:MM:SS.
KXSTRING tag_time_text();

// A line break inside a value is written as the end of the physical line,
// the next one beginning with "\n" (a line feed) or "\r" (a carriage
// return). A tag file says so by this header line; a file without it is
// read so only when the export wrote it (its header names its output
// file), and otherwise every continuation line stands as written.
inline constexpr char kTagLineBreaksLine[] = ":COMMENT.LINEBREAKS(\\n \\r)";
inline constexpr char kTagOutputFileLine[] = ":COMMENT. Output File name: ";
