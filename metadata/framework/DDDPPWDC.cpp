/*
 * Converts a password between its plain text and the bytes of its binary column, refusing text
 * that does not fit. read() remembers bytes and text of an older-form value. write() and
 * flagToWrite() both decide by keepsOlderForm(), so bytes and flag agree as long as both get the
 * same value with no read() or clear() between them.
 */
#include "metadata/framework/DDDPPWDC.h"

#include <cstdint>
#include <vector>

#include "dbaccess/KXDES.h"

namespace {

// The value itself is never shown.
KXRC passwordTooLong(const PasswordColumn& col, const KXSTRING& method,
                     const KXSTRING& objectName) {
  KXRC rc = kx::makeError(3110, KXRC::KindMetadata, col.source, method,
                          {col.column, col.className,
                           objectName.empty() ? KXSTRING(L"(no name yet)") : objectName,
                           kx::kHiddenValue});
  kx::setLengthTokens(rc, KXSTRING(), col.maxChars(), true, true);
  return rc;
}

}  // namespace

KXRC checkPasswordLength(const PasswordColumn& col, const KXSTRING& value, const KXSTRING& method,
                         const KXSTRING& objectName) {
  // Count UTF-16 units: a character outside the basic plane takes two.
  if (kx::toUtf16(value).size() <= col.maxChars()) return KXRC();
  return passwordTooLong(col, method, objectName);
}

KXRC StoredPassword::read(const std::string& fetched, KXINT flag, KXSTRING& value) {
  // Done before any return, so an empty or failed read leaves nothing of an earlier row to be
  // written back.
  clear();
  if (fetched.empty()) return KXRC();
  KXSTRING text;
  KXRC rc = kx::decipherPassword(reinterpret_cast<const uint8_t*>(fetched.data()), fetched.size(),
                                 text);
  if (!rc.ok()) return rc;
  if (flag == PasswordForm::older) {
    // The older form's layout is not known for certain; the text is read up
    // to the end of the bytes, and the bytes are kept to be written back.
    olderBytes = fetched;
    olderText = text;
    holdsOlder = true;
  }
  value = text;
  return KXRC();
}

bool StoredPassword::keepsOlderForm(const KXSTRING& value) const {
  // Compares text, not history: a password changed and then set back to the text read still counts
  // as unchanged.
  return holdsOlder && !value.empty() && value == olderText;
}

KXRC StoredPassword::write(const PasswordColumn& col, const KXSTRING& value, const KXSTRING& method,
                           std::string& bytes, const KXSTRING& objectName) const {
  bytes.clear();
  if (value.empty()) return KXRC();
  if (keepsOlderForm(value)) {
    // The kept bytes skip the character count, so their own size is checked against the column.
    if (olderBytes.size() > col.width)
      return passwordTooLong(col, method, objectName);
    bytes = olderBytes;
    return KXRC();
  }
  KXRC rc = checkPasswordLength(col, value, method, objectName);
  if (!rc.ok()) return rc;
  std::vector<uint8_t> enciphered;
  rc = kx::encipherPassword(value, enciphered);
  if (!rc.ok()) return rc;
  bytes.assign(enciphered.begin(), enciphered.end());
  return KXRC();
}

KXINT StoredPassword::flagToWrite(const KXSTRING& value, KXINT current) const {
  if (value.empty()) return current;
  return keepsOlderForm(value) ? PasswordForm::older : PasswordForm::current;
}

void StoredPassword::clear() {
  olderBytes.clear();
  olderText.clear();
  holdsOlder = false;
}
