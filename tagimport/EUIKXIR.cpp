// Builder of the DATABASE objects of a tag file: an InformationResource
// found by its name or made new, stored on its own; its relations store its
// tables and link it to agent sites and security groups.
#include <map>

#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUIKXSRC.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/IMPBLDHP.h"
#include "tagimport/TAGKEYS.h"

using namespace euikx;

namespace {

// The key's name is unquoted for the read, since the tag file writes parentheses quoted. The
// caller receives an owning raw pointer, and found tells it whether the database exists already or
// has to be created.
DIRBase* obtain(const Euit_ParmList& key, KXBOOL /*defining*/, KXBOOL& found) {
  KXSTRING name = key.getValue(tagkey::kName);
  unquote_parens(name);
  auto ir = std::make_unique<InformationResource>();
  KXRC rc = ir->retrieve(name);
  // Not found means a new database; any other failure is thrown, so that a broken read does not
  // lead to a second create.
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  found = rc.ok() ? 1 : 0;
  if (!rc.ok()) ir = std::make_unique<InformationResource>();
  // This has to follow the replacement above, which deletes the first object: noted earlier, the
  // pointer would dangle for a new database. It gets the key as written as well as the unquoted
  // name.
  noteDatabase(key, name, ir.get(), found != 0);
  return ir.release();
}

using Setter = void (*)(InformationResource&, const Euit_Parm&);

// An empty optional value leaves the field as it is.
template <typename F>
void optional(const Euit_Parm& p, F apply) {
  // Emptiness is judged on the value as written, before it is unquoted.
  if (!p.valueRef().empty()) apply(unquoted(p));
}

// Several keywords lie close together but fill different fields: DBTYPE sets the type and DBETYPE
// the subtype, while SERVER sets the host name and DBMSSERV the DBMS server name.
const std::map<KXSTRING, Setter>& setters() {
  static const std::map<KXSTRING, Setter> m = {
      {L"NAME", [](InformationResource& o, const Euit_Parm& p) { check(o.setName(unquoted(p))); }},
      {L"DBNAME", [](InformationResource& o, const Euit_Parm& p) { check(o.setDbName(text(p))); }},
      {L"DBTYPE", [](InformationResource& o, const Euit_Parm& p) { check(o.setDbType(number(p))); }},
      {L"DBETYPE",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setSubdbType(number(p))); }},
      {L"SHRTDESC",
       [](InformationResource& o, const Euit_Parm& p) {
         optional(p, [&](const KXSTRING& v) { check(o.setShortDescription(v)); });
       }},
      {L"LONGDESC",
       [](InformationResource& o, const Euit_Parm& p) {
         optional(p, [&](const KXSTRING& v) { o.longDescription.setValue(v); });
       }},
      {L"ISWH", [](InformationResource& o, const Euit_Parm& p) { check(o.setisWarehouse(flag(p))); }},
      {L"CODEPAGE",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setCodePage(number(p))); }},
      {L"SERVER", [](InformationResource& o, const Euit_Parm& p) { check(o.setHostName(text(p))); }},
      {L"USEODBC",
       [](InformationResource& o, const Euit_Parm& p) {
         check(o.setUseODBCConnectString(flag(p)));
       }},
      {L"ODBCSTR",
       [](InformationResource& o, const Euit_Parm& p) {
         check(o.setODBCConnectString(unquoted(p)));
       }},
      {L"USERID", [](InformationResource& o, const Euit_Parm& p) { check(o.setUserId(text(p))); }},
      {L"CONTACT",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setContact(unquoted(p))); }},
      {L"PREACCMD",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setPreAccCmd(unquoted(p))); }},
      {L"POSTACMD",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setPostAccCmd(unquoted(p))); }},
      {L"VERSION",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setDBVersion(text(p))); }},
      {L"DBMSSERV",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setDBMSServerName(text(p))); }},
      {L"DFLTDEL",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setDefaultDelimiter(text(p))); }},
      {L"SAPLOGON",
       [](InformationResource& o, const Euit_Parm& p) {
         optional(p, [&](const KXSTRING& v) { o.SAPLogonParm.setValue(v); });
       }},
      {L"HLEVQUAL",
       [](InformationResource& o, const Euit_Parm& p) {
         // An empty qualifier keeps the one already held, unlike an empty WEBURL or CONTACT, whose
         // setter is called even then.
         optional(p, [&](const KXSTRING& v) { check(o.setHighLevelQualifier(v)); });
       }},
      {L"WEBURL", [](InformationResource& o, const Euit_Parm& p) { check(o.setWebURL(text(p))); }},
      {L"WEBHOST",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setWebHostName(text(p))); }},
      {L"WEBUSER",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setWebUserid(text(p))); }},
      {L"WEBPORT", [](InformationResource& o, const Euit_Parm& p) { check(o.setWebPort(text(p))); }},
      {L"WEBDBTYP",
       [](InformationResource& o, const Euit_Parm& p) { check(o.setRealDBType(number(p))); }},
  };
  return m;
}

// Parameters the table does not know are ignored. The values set here matter beyond their own
// fields: ISWH decides in addRel which way a security group is linked, so it has to be set before
// the relations are processed.
void set(KX_Obj&, DIRBase*& dirObj, const Euit_Parm& p) {
  const auto& m = setters();
  auto it = m.find(p.nameRef());
  if (it != m.end()) it->second(*static_cast<InformationResource*>(dirObj), p);
}

// KX_Obj::store_obj passes isNew as 1 for an entry in state New and 0 for ToUpdate. It does not
// look at the code returned, so a failure has to leave through check; that also keeps the entry
// from being flagged as created.
KXRC store(KX_Obj&, DIRBase*& dirObj, KXBOOL isNew) {
  auto* ir = static_cast<InformationResource*>(dirObj);
  KXRC rc = isNew ? ir->create(1) : ir->update();
  check(rc);
  return rc;
}

// KX_Obj::add_relation has stored the database before this runs, but because of storesChildren it
// has not stored the target. A table is therefore created or updated here, according to its
// importState.
void addRel(KX_Obj& source, DIRBase*& dirObj, KX_Obj& target) {
  auto* ir = static_cast<InformationResource*>(dirObj);
  const KXSTRING method = L"InformationResource_addRel";
  switch (target.objType) {
    case DIRBase::DataResourceType: {
      // A table that was only named, never defined, is in state Undefined and would match neither
      // branch below, so the relation would be dropped silently. This throws kNamedBeforeDefined
      // instead.
      kx_require_defined(target, method);
      auto* table = static_cast<DataResource*>(target.dirObj);
      // The table is created through its database, which ties the two together in one step. A
      // table already in state Stored takes neither branch, as there is nothing left to write.
      if (target.importState == Euit_ListEntry::New) {
        check(ir->createDataResource(table));
      } else if (target.importState == Euit_ListEntry::ToUpdate) {
        check(table->update(0));
        KXRC rc;
        // The call reports through rc, so that is checked before the pointer is used; a null list
        // with a good code simply has nothing to unload.
        RelationCollectionBase* steps = table->getBusinessViewInputList(rc);
        check(rc);
        if (steps != nullptr) steps->unload();
      }
      break;
    }
    case DIRBase::AgentSiteType:
      // An agent site may be a mere reference, so it is not required to be defined in the tag
      // file. If the metadata refuses it as not stored, KX_Obj::add_relation reports the site
      // itself as not found.
      impbld::checkLink(ir->addAgentSite(static_cast<AgentSite*>(target.dirObj)));
      break;
    case DIRBase::SecurityGroupType: {
      auto* group = static_cast<SecurityGroup*>(target.dirObj);
      // The link is made from the group's side: a warehouse becomes one of the group's targets,
      // any other database one of its sources. With ISWH on, for example, addTargetIR is called.
      impbld::checkLink(ir->getisWarehouse() ? group->addTargetIR(ir, 0)
                                             : group->addSourceIR(ir));
      break;
    }
    default:
      // The error names both objects by their tag keywords, and throwing here skips the flag
      // below.
      throw kx_wrong_target(source, target, method);
  }
  // Reached only if nothing above threw, so a table whose create failed stays New. Once flagged, a
  // table named again by a later relation is not created twice.
  if (target.importState == Euit_ListEntry::New)
    Euit_List::getInstance().setCreatedFlag(target.listType(), target.keys());
}

// The checkpoint validates a fresh copy read by name.
void checkpoint(Euit_ListEntry& entry) {
  // The copy is separate from entry.dirObj, so the check works on what the control database holds
  // and leaves the run's own object alone. The database must be stored by then: unlike in obtain,
  // a name that is not found counts as a failure here.
  InformationResource fresh;
  check(fresh.retrieve(entry.dirObj->getName()));
  check(fresh.validateRelationships());
}

}  // namespace

// With storedByValidate set, KX_Obj::validate stores the database even if no relation follows.
// With storesChildren set, KX_Obj::add_relation leaves tables to addRel, and on a restart
// KX_Obj::passOver flags them as created in its place. The null resolveTarget means that targets
// are looked up in the usual way, as references.
const KX_TypeBuilder& database_builder() {
  static const KX_TypeBuilder b = {DIRBase::InformationResourceType,
                                   &obtain,
                                   /*referenceNeedsDefinition*/ 0,
                                   &checkpoint,
                                   &set,
                                   &tagkey::keyParm<tagcode::kDatabase>,
                                   &store,
                                   &addRel,
                                   /*storedByValidate*/ 1,
                                   /*resolveTarget*/ nullptr,
                                   /*afterLink*/ nullptr,
                                   /*storesChildren*/ 1};
  return b;
}
