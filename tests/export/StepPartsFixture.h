// The parts of steps and star schemas, made through the classes and read
// back from the control database as an export finds them: steps, processes,
// schedules, column maps, attribute links, correlations and star schemas.
#pragma once

#include <memory>
#include <string>

#include "export/ExportFixture.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"

namespace exptest {

// The fields of a schedule; the year as stored (calendar year less 1900).
struct ScheduleFields {
  const wchar_t* name;
  BVSchedule::schedtype kind;
  KXINT year, month, day, hour, minute, second;
  KXINT frequency = 0;
  KXINT endDay = 0, endMonth = 0, endYear = 0;
  KXINT dayOfWeek = 0, datesInMonth = 0;
};

class StepPartsTest : public ExportTest {
 protected:
  std::unique_ptr<BusinessView> makeStep(const KXSTRING& name);
  std::unique_ptr<Process> makeProcess(const KXSTRING& name);
  // A schedule of the step, or of the process when `step` is null.
  std::unique_ptr<BVSchedule> makeSchedule(BusinessView* step, Process* process,
                                           const ScheduleFields& f);
  // A map of the step; a null column is left out.
  std::unique_ptr<Map> makeMap(BusinessView& step, const KXSTRING& name, KXINT seq,
                               Map::MAPTYPEN type, Attribute* in, Attribute* out,
                               const KXSTRING& expression = KXSTRING());
  // A join link (operator "=") of the step, or of the star schema when
  // `step` is null; a null column is left out.
  std::unique_ptr<AttributeLink> makeLink(BusinessView* step, StarSchema* star,
                                          const KXSTRING& name, Attribute* first,
                                          Attribute* second,
                                          const KXSTRING& rowExpression = KXSTRING());
  std::unique_ptr<DRCorrelation> makeCorrelation(BusinessView& step, DataResource* table,
                                                 const KXSTRING& name);
  std::unique_ptr<StarSchema> makeStar(const KXSTRING& name);

  // The object read again by its id, with nothing of it in memory.
  template <class T>
  std::unique_ptr<T> reread(const DIRBase& obj) {
    auto again = std::make_unique<T>();
    DIRId id = obj.getId();
    KXRC rc = again->retrieveId(id);
    EXPECT_TRUE(rc.ok()) << show(rc);
    return again;
  }
};

}  // namespace exptest
