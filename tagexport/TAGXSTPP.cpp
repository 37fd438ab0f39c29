/*
 * Throws error 13140 from every exporter, through one helper that builds the KXRC with the
 * exporter's name as method. The arguments are not looked at and no line is written.
 */
#include "tagexport/TAGXSTPP.h"

#include "tagexport/TAGXPROP.h"

using namespace tagx;

namespace {

KXRC notBuilt(const wchar_t* method) { return exportError(13140, method); }

}  // namespace

KXRC export_Schedule(BVSchedule&, const Euit_ParmList&) { throw notBuilt(L"export_Schedule"); }
KXRC export_Map(Map&, const Euit_ParmList&) { throw notBuilt(L"export_Map"); }
KXRC export_AttributeLink(AttributeLink&, const Euit_ParmList&, KXINT) {
  throw notBuilt(L"export_AttributeLink");
}
KXRC export_StarSchema(StarSchema&, const ExportFlags&) { throw notBuilt(L"export_StarSchema"); }
KXRC export_Correlation(DRCorrelation&, const Euit_ParmList&) {
  throw notBuilt(L"export_Correlation");
}
