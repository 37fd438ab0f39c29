/*
 * Throws error 13120 from every function, giving the function's own name as method and token, so
 * none returns a KXRC.
 */
#include "tagexport/TAGXPRCS.h"

#include "tagexport/TAGXPROP.h"

KXRC export_Process(Process&, const ExportFlags&) {
  throw tagx::exportError(13120, L"export_Process", L"export_Process");
}
KXRC export_Subject(Subject&) {
  throw tagx::exportError(13120, L"export_Subject", L"export_Subject");
}
KXRC export_ProcessCascades(Process&, const ExportFlags&) {
  throw tagx::exportError(13120, L"export_ProcessCascades", L"export_ProcessCascades");
}
