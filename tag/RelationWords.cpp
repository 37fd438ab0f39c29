#include "tag/RelationWords.h"

#include "tag/ProgramProperties.h"
#include "tag/Vocabulary.h"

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

}  // namespace

KXSTRING relationInTagWords(const RelationCollectionBase& coll) {
  for (const RelationWord& w : kRelationWords)
    if (coll.getName() == w.name && coll.isReverse() == w.reverse)
      return reltype_to_keyword(w.code);
  // A program's type travels as its number, not as an object of its own.
  if (coll.getPartnerType() == DIRBase::ProgTypeType) return tagprop::kProgramType;
  return objtype_to_keyword(coll.getPartnerType());
}


std::string staleRowKey(const RelationCollectionBase& coll, const DIRId& partner) {
  return kx::toUtf8(coll.getName()) + (coll.isReverse() ? "<" : ">") +
         coll.getOwner()->getId().value() + partner.value();
}
