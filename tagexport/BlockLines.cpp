#include "tagexport/BlockLines.h"

#include <algorithm>
#include <cwchar>
#include <fstream>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/steps/DDDPCORL.h"
#include "runtime/KXSecrets.h"
#include "tag/KeyTable.h"
#include "tag/ProgramProperties.h"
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

namespace {

// A value and its end mark; a number by its value (padded to twenty
// digits), so that 10 follows 9.
void appendOrderValue(std::wstring& text, const KXSTRING& value) {
  const bool number = !value.empty() && value.size() < 20 &&
                      std::all_of(value.begin(), value.end(),
                                  [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  if (number) text.append(20 - value.size(), L'0');
  text += value;
  text += L'\x01';
}

bool isIdKeyword(const KXSTRING& keyword) {
  for (const wchar_t* id : {tagkey::kKeyId, tagkey::kMapId, tagkey::kLinkId, tagkey::kParmId,
                            tagkey::kScheduleId, tagkey::kInstanceKey})
    if (keyword == id) return true;
  return false;
}

}  // namespace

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
    if (obj.getObjectType() == DIRBase::ProgParmType)
      appendOrderValue(text, kx::toWString(static_cast<ProgParm&>(obj).orderNo));
    appendOrderValue(text, obj.getObjectType() == DIRBase::DRCorrelationType
                               ? static_cast<DRCorrelation&>(obj).getCorrelationName()
                               : obj.getName());
    text += ids;
  }
  return text;
}

namespace {

struct RelationWord {
  const wchar_t* name;
  KXBOOL reverse;
  KXINT code;
};

// The stored relations that a tag file gives under a relation keyword of
// their own, seen from the end the export walks.
constexpr RelationWord kRelationWords[] = {
    {L"BV_TO_ChildBV", 0, tagcode::kStepChild},
    {L"BV_TO_Output_DR", 0, tagcode::kStepOutTable},
    {L"BV_TO_Input_DR", 0, tagcode::kStepInTable},
    {L"BV_TO_UDPManagedDR", 0, tagcode::kStepProgramTable},
    {L"BV_PRECASCADE_TO_BV", 0, tagcode::kStepPreCascade},
    {L"BV_POSTCASCADE_TO_BV", 0, tagcode::kStepSuccessCascade},
    {L"BV_POSTCAS_TO_BVFAIL", 0, tagcode::kStepFailureCascade},
    {L"BV_NOTIFY_GROUPS", 0, tagcode::kStepNotifiedGroup},
    {L"BV_TO_Hidden_DR", 0, tagcode::kStepHiddenTable},
    {L"BV_TO_SourceIR", 0, tagcode::kStepSourceDatabase},
    {L"BV_TO_TargetIR", 0, tagcode::kStepTargetDatabase},
    {L"Process_TO_BVPOSTCAS", 0, tagcode::kProcessSuccessCascade},
    {L"Process_TO_BVPOSTCAF", 0, tagcode::kProcessFailureCascade},
};

// The relation in the words of a tag file: its relation keyword, or for
// one that travels as the partner's block (a table's primary key) the
// keyword of the partner's type.
KXSTRING relationInTagWords(const RelationCollectionBase& coll) {
  for (const RelationWord& w : kRelationWords)
    if (coll.getName() == w.name && coll.isReverse() == w.reverse)
      return reltype_to_keyword(w.code);
  // A program's type travels as its number, not as an object of its own.
  if (coll.getPartnerType() == DIRBase::ProgTypeType) return tagprop::kProgramType;
  return objtype_to_keyword(coll.getPartnerType());
}

}  // namespace

DIRBase* livePartner(ExportRun& run, RelationCollectionBase& coll, RelationElement& e) {
  KXRC rc;
  DIRBase* p = e.getValue(rc);
  if (p != nullptr) return p;
  if (!DIRBase::isNotFound(rc)) throw rc;
  DIRBase& owner = *coll.getOwner();
  const std::string row = kx::toUtf8(coll.getName()) + (coll.isReverse() ? "<" : ">") +
                          owner.getId().value() + e.getId().value();
  if (run.staleRows.insert(row).second) {
    KXRC warning = exportError(kStaleRelationRow, L"livePartner", relationInTagWords(coll));
    warning.tokens[1] = objtype_to_keyword(owner.getObjectType());
    KXSTRING ownerKey = keyOf(run, owner).toString();
    while (!ownerKey.empty() && ownerKey.back() == L' ') ownerKey.pop_back();
    warning.tokens[2] = ownerKey;
    warning.tokens[3] = e.getId().toString();
    run.warn(warning);
  }
  return nullptr;
}

KXRC exportError(KXINT code, const KXSTRING& method, const KXSTRING& token) {
  KXRC rc;
  set_import_error(rc, code, L"TAGXOBJ", method);
  rc.tokens[0] = token;
  return rc;
}

}  // namespace tagx
