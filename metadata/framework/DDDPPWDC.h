// Enciphered password columns: the one stored form of every password of the
// control database (agent sites, users, sources and targets, program
// parameters of the data type PASSWORD).
//
// A value is stored as its UTF-16LE code units and one zero unit, enciphered
// in place with the installation's password key (dbaccess/KXDES.h); an empty
// value is stored as a binary value of length 0, never NULL. Where the table
// has a flag column, the flag names the form: 2 is the form written here, 1
// an older form that is read but never written.
//
// How a class uses it (DIRColumns, metadata/framework/DIRColumns.h):
//
//   // one description per column, kept with the class
//   static const PasswordColumn sitePwd{L"DDDPAGST", L"AgentSite", L"BinarySitePassword", 512};
//
//   // a member of the class beside the plain text, e.g.
//   KXSTRING sitePassword;  StoredPassword sitePasswordStored;  KXINT encrypted;
//
//   // the binary column, fetched into width + 1 bytes:
//   .binaryOf(L"BinarySitePassword", 512, SQL_BINARY,
//       [](const AgentSite& o, std::string& b) {
//         return o.sitePasswordStored.write(sitePwd, o.sitePassword, L"AgentSite::create", b); },
//       [](AgentSite& o, const std::string& b) {
//         return o.sitePasswordStored.read(b, o.encrypted, o.sitePassword); })
//   .selectBuffer(513)
//   .integer(L"encrypted", &AgentSite::encrypted)   // the flag after the binary column
//
//   // before binding an insert or update, the flag member gets what is written:
//   encrypted = sitePasswordStored.flagToWrite(sitePassword, encrypted);
//
//   // a setter that takes a password may refuse what cannot be stored:
//   KXRC rc = checkPasswordLength(sitePwd, value, L"AgentSite::setSitePassword");
//
// Notes:
// - The binary column's select must see the flag column first when the flag
//   decides the form (select the flag before the binary column, as the
//   class tables do), or pass PasswordForm::current where there is no flag.
// - A value longer than the column holds is refused with 3110 (tokens: the
//   column, the class, the object's name and, in place of the value, a text
//   saying that a password is not shown) instead of being cut or written
//   past the buffer.
// - The plain companion column (password, sitePassword, parmDataLong ...) is
//   always written as the empty text; that is the class's text column.
// - Reading or writing a non-empty value without the installation's key
//   fails with the key's message (9171, dbaccess).
#pragma once

#include <cstddef>
#include <string>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"

// The forms a flag column names.
namespace PasswordForm {
constexpr KXINT older = 1;    // read, never written
constexpr KXINT current = 2;  // the form written here
}  // namespace PasswordForm

// One enciphered column of a class table.
struct PasswordColumn {
  const wchar_t* source;     // module of the class, source of its refusals ("DDDPIR")
  const wchar_t* className;  // token 2 of a refusal ("InformationResource")
  const wchar_t* column;     // token 1 of a refusal ("BinaryPassword")
  size_t width;              // bytes of the binary column: 512, or 150 for a parameter

  // The longest value: the most characters n for which 2 * n + 2 bytes fit.
  size_t maxChars() const { return width < 2 ? 0 : (width - 2) / 2; }
};

// 3110 (kind 2, the column's source, `method`, tokens column, class, the
// name of the object and the hidden value) when `value` holds more UTF-16
// code units than the column can store; else success.
KXRC checkPasswordLength(const PasswordColumn& col, const KXSTRING& value, const KXSTRING& method,
                         const KXSTRING& objectName);

// What one value of an object was when it was last read, so that a value
// read in the older form (flag 1) and not changed since goes back to the
// database byte for byte instead of being rewritten in another form.
class StoredPassword {
 public:
  // Reads a fetched binary value (as many bytes as the column delivered)
  // with the flag read from the row (PasswordForm::current where the table
  // has no flag column). A value of length 0 leaves `value` as it is;
  // anything else is deciphered and becomes `value`: its UTF-16 units up to
  // the first zero unit, never beyond the fetched bytes. Fails only when the
  // installation's key cannot be read.
  KXRC read(const std::string& fetched, KXINT flag, KXSTRING& value);

  // The bytes to write for `value` into the column `col`: none for an empty
  // value; the bytes last read when they were of the older form and `value`
  // is still the text read from them; else `value` enciphered afresh.
  // Refuses a value that does not fit (3110, method `method`); passes up a
  // failure of the password hook or of the key.
  KXRC write(const PasswordColumn& col, const KXSTRING& value, const KXSTRING& method,
             std::string& bytes, const KXSTRING& objectName) const;

  // The flag to write with `value`: `current` unchanged for an empty value,
  // 1 when the older form goes back unchanged, else 2.
  KXINT flagToWrite(const KXSTRING& value, KXINT current) const;

  // Forgets what was read (a new object, or a value read without bytes).
  void clear();

 private:
  bool keepsOlderForm(const KXSTRING& value) const;

  std::string olderBytes;  // the fetched bytes of a value of form 1
  KXSTRING olderText;      // the text read from them
  bool holdsOlder = false;
};
