/*
 * Turns an object's values into the KEYWORD(value) lines of its tag file block, and builds the
 * errors, warnings and sort texts the exporters share. The line writers differ in whether they
 * quote the value and whether an empty one gives a line. The ordering code reduces an object's key
 * to one string that plain comparison sorts. Relation rows whose partner is gone are met during
 * walks and reported through the run, once per row, while failures are thrown as KXRC.
 */
#include "tagexport/BlockLines.h"

#include <algorithm>
#include <cassert>
#include <cwchar>
#include <fstream>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/steps/DDDPCORL.h"
#include "runtime/KXSecrets.h"
#include "tag/KeyTable.h"
#include "tag/ProgramProperties.h"
#include "tag/RelationWords.h"
#include "tag/Vocabulary.h"
#include "tagexport/MSGEXP.h"
#include "tagexport/tagxlist.h"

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
  // The 3 is the byte length of either literal, so both must stay equally long.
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

// The long description is fetched by a read of its own that can fail; by then the short
// description's line has already been written.
void propDescriptions(Tag_File& file, DIRBase& obj) {
  propQIf(file, tagprop::kShortDescription, obj.getShortDescription());
  KXRC rc;
  const KXSTRING longText = obj.longDescription.getValue(rc);
  tagrc::check(rc);
  propQIf(file, tagprop::kLongDescription, longText);
}

// The key text ends each parameter with a blank, so NAME(A) plus a blank is trimmed to NAME(A) for
// use inside a message.
KXSTRING objectKey(const Tag_File& file, const DIRBase& object) {
  KXSTRING key = file.keyText ? file.keyText(object) : KXSTRING();
  while (!key.empty() && key.back() == L' ') key.pop_back();
  return key.empty() ? object.getName() : key;
}

KXRC numberNotCarried(const Tag_File& file, const DIRBase& object, const wchar_t* keyword,
                      long long value, bool written, long long fresh) {
  KXRC rc;
  set_import_error(rc, written ? kNumberNotCarried : kNumberLeftOut, L"TAGXOBJ",
                   L"tagx::numberToWrite");
  rc.tokens[0] = objtype_to_keyword(object.getObjectType());
  rc.tokens[1] = objectKey(file, object);
  rc.tokens[2] = keyword;
  rc.tokens[3] = kx::toWString(value);
  rc.tokens[4] = kx::toWString(fresh);
  return rc;
}

KXSTRING withoutPasswords(const KXSTRING& text) { return kx::withoutConnectSecrets(text); }

KXINT writeSideFile(Tag_File& file, const void* bytes, KXLONG length, const wchar_t* method) {
  KXINT number = 0;
  KXRC rc = file.writeSideFile(bytes, static_cast<size_t>(length), number);
  if (!rc.ok()) throw rc.addContext(method);
  return number;
}

namespace {

// A value and its end mark; a number by its value (padded to twenty
// digits), so that 10 follows 9.
void appendOrderValue(std::wstring& text, const KXSTRING& value) {
  // With 20 places, 9 becomes nineteen zeros and 9, and 10 becomes eighteen zeros and 10, so they
  // compare as numbers. An empty value, one with a sign, or one of 20 or more characters stays as
  // it is.
  const bool number = !value.empty() && value.size() < 20 &&
                      std::all_of(value.begin(), value.end(),
                                  [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  if (number) text.append(20 - value.size(), L'0');
  text += value;
  // The mark keeps neighbouring values apart: without it, the pairs A, BC and AB, C would give the
  // same text.
  text += L'\x01';
}

bool isIdKeyword(const KXSTRING& keyword) {
  for (const wchar_t* id : {tagkey::kKeyId, tagkey::kMapId, tagkey::kLinkId, tagkey::kParmId,
                            tagkey::kScheduleId, tagkey::kInstanceKey})
    if (keyword == id) return true;
  return false;
}

}  // namespace

// Key values that are ids are collected apart and appended last, behind the name, so they decide
// only between objects that are otherwise equal.
std::wstring orderOf(ExportRun& run, DIRBase& obj) {
  Euit_ParmList key;
  run.list.keyOf(&obj, key);
  std::wstring text;
  std::wstring ids;
  for (size_t i = 0; i < key.count(); ++i) {
    const Euit_Parm& p = *key.at(i);
    if (isIdKeyword(p.nameRef()))
      appendOrderValue(ids, p.valueRef());
    else
      appendOrderValue(text, p.valueRef());
  }
  if (!ids.empty()) {
    // Several parameters sort by order number before name; the padding puts number 2 ahead of
    // number 10.
    if (obj.getObjectType() == DIRBase::ProgParmType)
      appendOrderValue(text, kx::toWString(static_cast<ProgParm&>(obj).orderNo));
    appendOrderValue(text, obj.getObjectType() == DIRBase::DRCorrelationType
                               ? static_cast<DRCorrelation&>(obj).getCorrelationName()
                               : obj.getName());
    text += ids;
  }
  return text;
}

void tellPassedOver(ExportRun& run, DIRBase& owner, const wchar_t* name, bool reverse,
                    size_t listed) {
  RelationCollectionBase* coll = owner.getCollection(name, reverse ? 1 : 0);
  assert(coll != nullptr && "a relation of the owner's class");
  if (coll == nullptr) return;
  KXRC rc;
  const KXINT rows = coll->entries(rc);
  if (!rc.ok()) throw rc;
  // The sign is tested before the cast, since a negative count would turn into a huge size_t. With
  // 5 rows and 4 listed the walk below runs; with 5 and 5 it is spared.
  if (rows <= 0 || static_cast<size_t>(rows) <= listed) return;
  // The callback is empty because the walk itself makes the run notice and tell the stale rows.
  forEachPartner<DIRBase>(run, coll, [](DIRBase&) {});
}

// Fills only the first token; callers with more inserts add them to the result.
KXRC exportError(KXINT code, const KXSTRING& method, const KXSTRING& token) {
  KXRC rc;
  set_import_error(rc, code, L"TAGXOBJ", method);
  rc.tokens[0] = token;
  return rc;
}

void cannotTravel(ExportRun& run, DIRBase& object, const wchar_t* keyword) {
  KXRC rc = exportError(kObjectCannotTravel, L"cannotTravel",
                        objtype_to_keyword(object.getObjectType()));
  rc.tokens[1] = objectKey(run.tagFile, object);
  rc.tokens[2] = keyword;
  throw rc;
}

}  // namespace tagx

void ExportRun::StaleRowTeller::passedOver(const RelationCollectionBase& coll,
                                           const DIRId& partner) {
  // Counts every call, repeats included, whereas the set below lets each row be warned of only
  // once.
  ++passes;
  if (!told.insert(staleRowKey(coll, partner)).second) return;
  DIRBase& owner = *coll.getOwner();
  KXRC warning = tagx::exportError(kStaleRelationRow, L"ExportRun::passedOver", relationInTagWords(coll));
  warning.tokens[1] = objtype_to_keyword(owner.getObjectType());
  // From the owner's own row: the partner its key would read may be the
  // one gone (a column's table).
  warning.tokens[2] = tagkey::wholeKeyText(owner);
  warning.tokens[3] = partner.toString();
  run.warn(warning);
}
