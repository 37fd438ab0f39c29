/*
 * Makes the objects that the step part tests export. Each maker fills a local object, creates it
 * in the control database, ties it to its owner and columns where it has them, and returns what
 * reread fetches by its id. The tests so export what was stored, not what was left in memory. A
 * call that fails is recorded as a test failure but does not stop the maker, so the first message
 * is the one to read.
 */
#include "export/StepPartsFixture.h"

namespace exptest {

std::unique_ptr<BusinessView> StepPartsTest::makeStep(const KXSTRING& name) {
  BusinessView step;
  EXPECT_TRUE(step.setName(name).ok());
  KXRC rc = step.create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return reread<BusinessView>(step);
}

std::unique_ptr<Process> StepPartsTest::makeProcess(const KXSTRING& name) {
  Process process;
  EXPECT_TRUE(process.setName(name).ok());
  KXRC rc = process.create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return reread<Process>(process);
}

std::unique_ptr<BVSchedule> StepPartsTest::makeSchedule(BusinessView* step, Process* process,
                                                        const ScheduleFields& f) {
  BVSchedule s;
  EXPECT_TRUE(s.setName(f.name).ok());
  // The kind is set before the other fields, because the setters check values against it.
  ZEL_EXPECT_OK(s.setSchedType(f.kind));
  ZEL_EXPECT_OK(s.setYear(f.year));
  ZEL_EXPECT_OK(s.setMonthOfYear(f.month));
  ZEL_EXPECT_OK(s.setDayOfMonth(f.day));
  ZEL_EXPECT_OK(s.setHour(f.hour));
  ZEL_EXPECT_OK(s.setMinute(f.minute));
  ZEL_EXPECT_OK(s.setSecond(f.second));
  ZEL_EXPECT_OK(s.setDayOfWeek(f.dayOfWeek));
  ZEL_EXPECT_OK(s.setFrequencyType(f.frequency));
  ZEL_EXPECT_OK(s.setDatesInMonth(f.datesInMonth));
  ZEL_EXPECT_OK(s.setEndDateDay(f.endDay));
  ZEL_EXPECT_OK(s.setEndDateMonth(f.endMonth));
  ZEL_EXPECT_OK(s.setEndDateYear(f.endYear));
  // With a null step the process must be given.
  KXRC rc = step != nullptr ? step->createBVSchedule(&s) : process->createBVSchedule(&s);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return reread<BVSchedule>(s);
}

std::unique_ptr<Map> StepPartsTest::makeMap(BusinessView& step, const KXSTRING& name, KXINT seq,
                                            Map::MAPTYPEN type, Attribute* in, Attribute* out,
                                            const KXSTRING& expression) {
  Map map;
  EXPECT_TRUE(map.setName(name).ok());
  map.setSeqNo(seq);
  map.setTypeOfMap(type);
  if (!expression.empty()) map.setExpression(expression);
  KXRC rc = step.createMap(&map);
  EXPECT_TRUE(rc.ok()) << show(rc);
  // The columns are tied to the map only once createMap has stored it. Leaving one out makes the
  // incomplete maps that the export reports.
  if (in != nullptr) ZEL_EXPECT_OK(map.setInputAttribute(in));
  if (out != nullptr) ZEL_EXPECT_OK(map.setOutputAttribute(out));
  return reread<Map>(map);
}

std::unique_ptr<AttributeLink> StepPartsTest::makeLink(BusinessView* step, StarSchema* star,
                                                       const KXSTRING& name, Attribute* first,
                                                       Attribute* second,
                                                       const KXSTRING& rowExpression) {
  AttributeLink link;
  EXPECT_TRUE(link.setName(name).ok());
  if (!rowExpression.empty()) link.setRowExpression(rowExpression);
  link.setLinkType(AttributeLink::Join);
  ZEL_EXPECT_OK(link.setOperatorExp(L"="));
  KXRC rc;
  // The step creates the link and ties it in one call. A star schema takes a link that already
  // exists, so it is created first, and added only if that worked; rc then keeps the first error.
  if (step != nullptr) {
    rc = step->createAttributeLink(&link);
  } else {
    rc = link.create(1);
    if (rc.ok()) rc = star->addAttributeLink(&link);
  }
  EXPECT_TRUE(rc.ok()) << show(rc);
  if (first != nullptr) ZEL_EXPECT_OK(link.setAttribute1(first));
  if (second != nullptr) ZEL_EXPECT_OK(link.setAttribute2(second));
  return reread<AttributeLink>(link);
}

std::unique_ptr<DRCorrelation> StepPartsTest::makeCorrelation(BusinessView& step,
                                                              DataResource* table,
                                                              const KXSTRING& name) {
  DRCorrelation c;
  EXPECT_TRUE(c.setName(name).ok());
  // One text serves as the object's name and as its correlation name.
  ZEL_EXPECT_OK(c.setCorrelationName(name));
  KXRC rc = c.create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  // The relations to step and table are set after create, when the correlation is stored.
  ZEL_EXPECT_OK(c.setBusinessViewRel(&step));
  if (table != nullptr) ZEL_EXPECT_OK(c.setDataResourceRel(table));
  return reread<DRCorrelation>(c);
}

std::unique_ptr<StarSchema> StepPartsTest::makeStar(const KXSTRING& name) {
  StarSchema star;
  EXPECT_TRUE(star.setName(name).ok());
  KXRC rc = star.create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return reread<StarSchema>(star);
}

}  // namespace exptest
