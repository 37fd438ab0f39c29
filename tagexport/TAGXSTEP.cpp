/*
 * Throws error 13120 from every function whatever the arguments, with the function's own name as
 * both method and token. Callers therefore meet the KXRC as an exception and never as a return
 * value.
 */
#include "tagexport/TAGXSTEP.h"

#include "tagexport/TAGXPROP.h"

KXRC export_BV(BusinessView&, KXINT, const ExportFlags&) {
  throw tagx::exportError(13120, L"export_BV", L"export_BV");
}
KXRC export_BVAlias(BVAlias&, const Euit_ParmList&) {
  throw tagx::exportError(13120, L"export_BVAlias", L"export_BVAlias");
}
KXRC export_StepCascades(const ExportFlags&) {
  throw tagx::exportError(13120, L"export_StepCascades", L"export_StepCascades");
}
KXRC export_BVCascades(BusinessView&, const ExportFlags&) {
  throw tagx::exportError(13120, L"export_BVCascades", L"export_BVCascades");
}
void write_relation_object(const Euit_ParmList&, KXINT) {
  throw tagx::exportError(13120, L"write_relation_object", L"write_relation_object");
}
