#include "tagexport/ExportRun.h"

ExportRun::ExportRun(KXOdbcConnect& connection)
    : connection(connection),
      blocks([this](KXINT sourceType, const Euit_ParmList& sourceKey, KXINT targetType,
                    const Euit_ParmList& targetKey) {
        list.checkRelation(sourceType, sourceKey, targetType, targetKey);
      }) {}
