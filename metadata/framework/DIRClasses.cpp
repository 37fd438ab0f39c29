// The classes that the object factory knows, one line each. A class's
// source defines its loader with DIR_LOADER (metadata/framework/DIRFactory.h).
#include <map>

#include "metadata/framework/DIRFactory.h"

namespace {

// Built on the first call, so static entries find the map constructed whatever order the sources
// are initialized in.
std::map<DIRBase::objectType, DIRLoader>& table() {
  static std::map<DIRBase::objectType, DIRLoader> loaders;
  return loaders;
}

struct DIRClassEntry {
  // Runs during static initialization; a later entry for the same type replaces the earlier one.
  DIRClassEntry(DIRBase::objectType type, DIRLoader loader) { table()[type] = loader; }
};

}  // namespace

// A class whose object type is not named after it (Correlation: DRCorrelationType).
#define DIR_CLASS_AS(Class, Type)                  \
  class Class;                                     \
  template <>                                      \
  DIRBase* dirLoad<Class>(DIRId&, KXRC&);          \
  static const DIRClassEntry dirEntry##Class(DIRBase::Type, &dirLoad<Class>)
// DIR_CLASS(Subject) enters dirLoad<Subject> under DIRBase::SubjectType; without a
// DIR_LOADER(Subject) in some source the program does not link.
#define DIR_CLASS(Class) DIR_CLASS_AS(Class, Class##Type)

DIR_CLASS(InformationResource);
DIR_CLASS(FindAttributeRYX);
DIR_CLASS(AgentSite);
DIR_CLASS(UserFunction);
DIR_CLASS(ProgType);
DIR_CLASS(ProgParm);
DIR_CLASS(ProgFunc);
DIR_CLASS(UDPGrouping);
DIR_CLASS(KXUser);
DIR_CLASS(SecurityGroup);
DIR_CLASS(AggreFunc);
DIR_CLASS(TrigFunc);
DIR_CLASS(DataResource);
DIR_CLASS(Attribute);
DIR_CLASS(PrimaryKey);
DIR_CLASS(ForeignKey);
DIR_CLASS(KeyMap);
DIR_CLASS(BusinessView);
DIR_CLASS(BVAlias);
DIR_CLASS(BVSecurity);
DIR_CLASS(CustomCalender);
DIR_CLASS(CalenderDate);
DIR_CLASS(Process);
DIR_CLASS(Subject);
DIR_CLASS(StarSchema);
DIR_CLASS(OLAPCube);
DIR_CLASS(BVSchedule);
DIR_CLASS(DRCorrelation);
DIR_CLASS(Map);
DIR_CLASS(AttributeLink);

DIRLoader dirFactoryLoader(DIRBase::objectType type) {
  // Uses find, not operator[], so asking for an unknown type adds no empty entry.
  auto it = table().find(type);
  return it == table().end() ? nullptr : it->second;
}

DIRLoader dirFactoryReplace(DIRBase::objectType type, DIRLoader loader) {
  // Read before the table changes. Passing the result back restores the earlier state: a type that
  // had no loader yields null, and null erases its entry again.
  DIRLoader old = dirFactoryLoader(type);
  if (loader == nullptr) {
    table().erase(type);
  } else {
    table()[type] = loader;
  }
  return old;
}
