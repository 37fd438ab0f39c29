// Builder of the DATABASE objects of a tag file: an InformationResource
// found by its name or made new, stored on its own; its relations store its
// tables and link it to agent sites and security groups.
#include <cwchar>
#include <memory>

#include "metadata/framework/DIRColumns.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/SourceBuilding.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tag/KeyTable.h"
#include "tag/SourceProperties.h"

using namespace euikx;

namespace {

DIRBase* obtain(ImportRun& run, const Euit_ParmList& key, KXBOOL /*defining*/, KXBOOL& found) {
  const KXSTRING name = impbld::keyText(key, tagkey::kName);
  auto ir = std::make_unique<InformationResource>();
  KXRC rc = ir->retrieve(name);
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  found = rc.ok() ? 1 : 0;
  if (!rc.ok()) ir = std::make_unique<InformationResource>();
  noteDatabase(run, key, name, ir.get(), found != 0);
  return ir.release();
}

// Whether the database stores its name upper-cased: by the type its tagset
// gives (the last one, as that is taken), else by the one it has.
bool foldsItsName(const KX_Obj& self, const InformationResource& o) {
  dbaseType type = o.getDbType();
  if (self.tagsetParms != nullptr) {
    for (size_t i = 0; i < self.tagsetParms->count(); ++i) {
      const Euit_Parm& p = *self.tagsetParms->at(i);
      if (p.nameRef() != L"DBTYPE") continue;
      const KXSTRING value = p.getValue();
      wchar_t* end = nullptr;
      const long given = std::wcstol(value.c_str(), &end, 10);
      if (end != value.c_str()) type = static_cast<dbaseType>(given);
    }
  }
  return !InformationResource::isCaseSensitive(type);
}

// A type that folds names, given to a database that keeps its DBNAME,
// stores that name upper-cased: refused at the DBTYPE line when it is then
// over its column, naming DBNAME and its value. A DBNAME of the tagset is
// checked where it stands.
void checkKeptDbName(const KX_Obj& self, InformationResource& o) {
  if (InformationResource::isCaseSensitive(o.getDbType())) return;
  if (self.tagsetParms != nullptr)
    for (size_t i = 0; i < self.tagsetParms->count(); ++i)
      if (self.tagsetParms->at(i)->nameRef() == tagkey::kDbName) return;
  const KXSTRING kept = o.getDbName();
  KXRC rc = dirNameFits(kept, true, 40, KXRC(kValueTooLong, 0, KXRC::KindMetadata));
  if (rc.ok()) return;
  rc.source = kSource;
  rc.method = L"DatabaseBuilder::set";
  rc.tokens[0] = tagkey::kDbName;
  rc.tokens[1] = self.tagKeyword();
  rc.tokens[2] = self.keyText();
  rc.tokens[3] = kx::shownStart(kept);
  throw rc;
}

// The key and the descriptions by hand, as for every type; the other
// properties through the database table.
void set(KX_Obj& self, DIRBase*& dirObj, const Euit_Parm& p) {
  auto& o = *impbld::typed<InformationResource>(dirObj);
  const KXSTRING& name = p.nameRef();
  if (impbld::setDescribed(self, o, p)) return;
  if (name == tagkey::kDbName) {
    check(o.setDbNameAsStored(text(p), foldsItsName(self, o)));
  } else if (const auto* row = tagprop::databaseProperties().find(name)) {
    tagprop::apply(*row, o, p, kSource);
    if (name == L"DBTYPE") checkKeptDbName(self, o);
  }
}

void addRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* ir = impbld::typed<InformationResource>(source.dirObj);
  const KXSTRING method = L"InformationResource_addRel";
  switch (target.objType) {
    case DIRBase::DataResourceType: {
      kx_require_defined(target, method);
      auto* table = impbld::typed<DataResource>(target.dirObj);
      if (target.importState == Euit_ListEntry::New) {
        check(ir->createDataResource(table));
      } else if (target.importState == Euit_ListEntry::ToUpdate) {
        // A table that another tool wrote into the database without the
        // row that links them is linked now: an update needs its database.
        KXRC rc;
        if (table->getInformationResource(rc) == nullptr) {
          if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
          check(ir->getCollection(L"IR_TO_DR_Rel", 0)->addDB(table, 0));
        }
        check(table->update(0));
        RelationCollectionBase* steps = table->getBusinessViewInputList(rc);
        check(rc);
        if (steps != nullptr) steps->unload();
      }
      break;
    }
    case DIRBase::AgentSiteType:
      impbld::checkLink(ir->addAgentSite(impbld::typed<AgentSite>(target.dirObj)));
      break;
    case DIRBase::SecurityGroupType: {
      auto* group = impbld::typed<SecurityGroup>(target.dirObj);
      impbld::checkLink(ir->getisWarehouse() ? group->addTargetIR(ir, 0)
                                             : group->addSourceIR(ir));
      break;
    }
    default:
      throw kx_wrong_target(source, target, method);
  }
  // A table it created or updated is stored: a later relation naming it
  // does not write it again.
  if (target.importState == Euit_ListEntry::New ||
      (target.importState == Euit_ListEntry::ToUpdate &&
       target.objType == DIRBase::DataResourceType))
    source.run().objects().setCreatedFlag(target.listType(), target.keys());
}

// A database is one row per NAME: its DBNAME, which the export writes
// beside the NAME, is a property of the definition and a check in a
// relation's key, never a second object under the same name.
KXBOOL key(const Euit_Parm& p) { return p.nameRef() == tagkey::kName ? 1 : 0; }

// The checkpoint validates a fresh copy read by name.
void checkpoint(ImportRun&, Euit_ListEntry& entry) {
  InformationResource fresh;
  check(fresh.retrieve(entry.dirObj->getName()));
  check(fresh.validateRelationships());
}

}  // namespace

KX_TypeBuilder database_builder() {
  KX_TypeBuilder b(DIRBase::InformationResourceType, &obtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) {
    return n == tagkey::kDbName || tagprop::databaseProperties().find(n) != nullptr;
  };
  b.checkpoint = &checkpoint;
  b.set = &set;
  b.key = &key;
  b.store = &impbld::storeObject<InformationResource>;
  b.addRel = &addRel;
  b.storedByValidate = 1;
  b.storesChildren = 1;
  // Its check looks at its security groups and programs, not its tables: a
  // database gets one more table at every checkpoint of a large file.
  b.uncheckedLinks = DIRBase::DataResourceType;
  // A restart finds a database it passed over at its first use.
  b.blank = []() -> DIRBase* { return new InformationResource(); };
  return b;
}
