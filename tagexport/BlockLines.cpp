#include "tagexport/BlockLines.h"

#include <cwchar>
#include <fstream>

#include "metadata/framework/DDDPDIRO.h"
#include "runtime/KXSecrets.h"

namespace tagx {

// Each line goes to the writer in pieces: these run for every property of
// every object.
void prop(Tag_File& file, const wchar_t* keyword, const KXSTRING& value) {
  Tag_File::Line(file).bytes("    ").text(keyword).bytes("(").text(value).bytes(")").end();
}

void propQ(Tag_File& file, const wchar_t* keyword, const KXSTRING& value) {
  Tag_File::Line(file).bytes("    ").text(keyword).bytes("(").quoted(value).bytes(")").end();
}

void propIf(Tag_File& file, const wchar_t* keyword, const KXSTRING& value) {
  if (!value.empty()) propQ(file, keyword, value);
}

void propQIf(Tag_File& file, const wchar_t* keyword, const KXSTRING& value) {
  if (!value.empty()) propQ(file, keyword, value);
}

void propNum(Tag_File& file, const wchar_t* keyword, long long value) {
  Tag_File::Line(file).bytes("    ").text(keyword).bytes("(").number(value).bytes(")").end();
}

void propFlag(Tag_File& file, const wchar_t* keyword, bool yes) {
  Tag_File::Line(file).bytes("    ").text(keyword).bytes(yes ? "(Y)" : "(N)", 3).end();
}

void keyLines(Tag_File& file, const Euit_ParmList& key) {
  // NAME(value) and a blank (Euit_Parm::toString).
  for (size_t i = 0; i < key.count(); ++i) {
    const Euit_Parm& p = *key.at(i);
    Tag_File::Line(file).bytes("    ").text(p.nameRef()).bytes("(").text(p.valueRef()).bytes(") ")
        .end();
  }
}

void propDescriptions(Tag_File& file, DIRBase& obj) {
  propQIf(file, tagprop::kShortDescription, obj.getShortDescription());
  KXRC rc;
  const KXSTRING longText = obj.longDescription.getValue(rc);
  tagrc::check(rc);
  propQIf(file, tagprop::kLongDescription, longText);
}

KXSTRING withoutPasswords(const KXSTRING& text) { return kx::withoutConnectSecrets(text); }

KXINT writeSideFile(Tag_File& file, const void* bytes, KXLONG length, const wchar_t* method) {
  KXINT number = 0;
  KXRC rc = file.writeSideFile(bytes, static_cast<size_t>(length), number);
  if (!rc.ok()) throw rc.addContext(method);
  return number;
}

KXRC exportError(KXINT code, const KXSTRING& method, const KXSTRING& token) {
  KXRC rc;
  set_import_error(rc, code, L"TAGXOBJ", method);
  rc.tokens[0] = token;
  return rc;
}

}  // namespace tagx
