#include "metadata/programs/DDDPUDPI.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/steps/DDDPBUSV.h"

namespace {

// The instance select: the instance's row (agg) and the row of the program
// that it reaches through the bound relation (prog). It reads two rows of
// one table, which the framework's select does not, so the class prepares
// it and binds selectColumns() in its order.
KXSTRING instanceSelect() {
  const KXSTRING p = dirTableName(L"progfunc2");
  return L"SELECT agg.zelid, agg.updated_by, agg.update_ts, prog.name,prog.short_description, "
         L"prog.programName, prog.funcName,agg.uniqueKey, prog.zelid, prog.contact, prog.userid, "
         L"agg.vbform,prog.MOXDefined FROM " +
         p + L" agg, " + p + L" prog " +
         L" where agg.zelid = ? and prog.zelid in (select target_zelid from " +
         dirTableName(L"relationship") + L" where relation_name = ? and source_zelid = ?)" +
         L" FOR FETCH ONLY";
}

DIRId idOf(const KXSTRING& text) {
  DIRId id;
  id.setValue(kx::toUtf8(text).c_str());
  return id;
}

}  // namespace

UDPInstance::UDPInstance() {
  callText.name = L"UDPcall";
  callText.owner = this;
}

UDPInstance::~UDPInstance() = default;

const DIRColumns<UDPInstance>& UDPInstance::selectColumns() {
  using I = UDPInstance;
  static const DIRColumns<UDPInstance> cols =
      DIRColumns<UDPInstance>(L"progfunc2")
          .textOf(
              L"agg.zelid", 10, [](const I& o) { return o.getId().toString(); },
              [](I& o, const KXSTRING& v) { o.setId(idOf(v)); })
          .textOf(
              L"agg.updated_by", 128, [](const I& o) { return o.getUpdatedBy(); },
              [](I& o, const KXSTRING& v) { o.setUpdatedBy(v); })
          // As text: an update finds the row by exactly what was read.
          .textOf(
              L"agg.update_ts", 40, [](const I&) { return KXSTRING(); },
              [](I& o, const KXSTRING& v) { o.setStoredUpdateTs(kx::toUtf8(v)); })
          // A fetched name and description fit the limits of their setters.
          .textOf(
              L"prog.name", 80, [](const I& o) { return o.getName(); },
              [](I& o, const KXSTRING& v) { static_cast<void>(o.setName(v)); })
          .textOf(
              L"prog.short_description", 254, [](const I& o) { return o.getShortDescription(); },
              [](I& o, const KXSTRING& v) { static_cast<void>(o.setShortDescription(v)); })
          .text(L"prog.programName", 240, &I::programName)
          .text(L"prog.funcName", 80, &I::funcName)
          .text(L"agg.uniqueKey", 80, &I::uniqueKey)
          .textOf(
              L"prog.zelid", 10, [](const I& o) { return o.programId.toString(); },
              [](I& o, const KXSTRING& v) { o.programId = idOf(v); })
          .text(L"prog.contact", 64, &I::contact)
          .text(L"prog.userid", 128, &I::userid)
          .text(L"agg.vbform", 50, &I::VBForm)
          .integer<KXINT>(L"prog.MOXDefined", &I::MOXDefined);
  return cols;
}

ProgFunc* UDPInstance::getProgFunc(KXRC& rc) {
  return dynamic_cast<ProgFunc*>(programRelation->getFirstBase(rc));
}

KXSTRING UDPInstance::getDelimiter(KXRC& rc) {
  if (!isStored) {
    rc = error(3104, L" UDPInstance::getDelimiter", {L" UDPInstance", getName()});
    return KXSTRING();
  }
  ProgFunc* program = getProgFunc(rc);
  if (program == nullptr) {
    rc = error(3783, L" UDPInstance::getDelimiter");
    return KXSTRING();
  }
  if (!rc.ok()) return KXSTRING();
  return program->getDelimiter(rc);
}

KXINT UDPInstance::getProgType(KXRC& rc) {
  if (!isStored) {
    rc = error(3104, L" UDPInstance::getProgType", {L" UDPInstance", getName()});
    return 0;
  }
  ProgFunc* program = getProgFunc(rc);
  if (program == nullptr) {
    rc = error(3783, L" UDPInstance::getProgType");
    return 0;
  }
  if (!rc.ok()) return 0;
  return program->getProgType(rc);
}

KXRC UDPInstance::setProgParmList(KXLIST<ProgParm*>* newList) {
  if (!isStored)
    return error(3104, L" UDPInstance::setProgParmList", {L" UDPInstance", getName()});
  KXRC rc;
  KXINT stored = parmRelation->entries(rc);
  if (!rc.ok()) return rc;
  // The list may hold this instance's own parameters: their long values are
  // read now, before their rows go.
  if (stored > 0 && newList != nullptr) {
    for (ProgParm* p : *newList) {
      if (p == nullptr || !p->parmDataLong.empty() || p->parmDataXLong.isLoaded()) continue;
      p->parmDataXLong.getValue(rc);
      if (!rc.ok()) return rc.addContext(L" UDPInstance::setProgParmList");
    }
  }
  if (stored > 0) {
    rc = ProgParm::removeProgParm(this);
    if (!rc.ok()) return rc;
  }
  if (newList == nullptr || newList->empty()) return KXRC();
  ProgParm writer;
  return writer.createProgParms(newList, this);
}

KXRC UDPInstance::create(ProgFunc* asscObject, DIRId& BVId, const KXBOOL /*isNew*/) {
  if (asscObject == nullptr || !asscObject->isStored)
    return error(3106, L"UDPInstance::create", {L"UDPInstance", L"create"});
  uniqueKey = BVId.toString() + (objType == TrigFuncType ? L"TrigFunc" : L"AggreFunc");
  KXRC rc = setName(asscObject->getName());
  if (!rc.ok()) return rc.addContext(L"UDPInstance::create");
  funcName = asscObject->getFuncName();
  contact = asscObject->getContact();
  programName = asscObject->getProgramName();
  userid = asscObject->getUserid();
  VBForm = asscObject->getVBForm();
  MOXDefined = asscObject->MOXDefined;

  // An instance always gets a newly drawn id.
  rc = createBase(1);
  if (!rc.ok()) return rc.addContext(L"UDPInstance::create");
  programId = asscObject->getId();
  rc = programRelation->addDB(asscObject, 0);
  if (!rc.ok()) return rc.addContext(L"UDPInstance::create");

  KXLIST<ProgParm*>* parms = asscObject->getProgParmList(rc);
  if (!rc.ok()) return rc.addContext(L"UDPInstance::create");
  if (!parms->empty()) {
    ProgParm writer;
    rc = writer.createProgParms(parms, this);
    if (!rc.ok()) return rc.addContext(L"UDPInstance::create");
  }
  rc = callText.store();
  if (!rc.ok()) return rc.addContext(L"UDPInstance::create");
  return rc;
}

KXRC UDPInstance::retrieveId(DIRId& instanceID, const KXSTRING& relName) {
  isStored = 0;
  // One row, read before anything else can ask for the same statement.
  const KXSTRING sql = instanceSelect();
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  if (!rc.ok()) return rc;
  DIRId id = instanceID;
  std::string relation = kx::toUtf8(relName);
  rc = dirBindId(cursor, 1, id.value());
  if (rc.ok()) rc = dirBindText(cursor, 2, relation);
  if (rc.ok()) rc = dirBindId(cursor, 3, id.value());
  // The result columns as the framework's select binds them, in the
  // statement's order.
  DIRSelect columnsOnly(selectColumns().tableName());
  DIRRecord buffer;
  selectColumns().bindSelect(*this, columnsOnly, buffer);
  SQLUSMALLINT icol = 1;
  for (const DIRSelectCol& c : columnsOnly.getColumns()) {
    if (!rc.ok()) break;
    rc = cursor.bindCol(icol++, static_cast<SQLSMALLINT>(c.fCType), c.rgbValue, c.cbValueMax,
                        c.pcbValue);
  }
  if (!rc.ok()) return rc.addContext(L"UDPInstance::retrieveId");
  if (cursor.fetch(rc) == 0) {
    // A failed fetch is reported as itself, not as a missing instance.
    if (!rc.ok()) return rc;
    return error(3142, L"UDPInstance::retrieveId", {L"UDPInstance", getName()});
  }
  // A row that came with a warning is loaded; the warning stays the result.
  KXRC loaded = selectColumns().copy(buffer, *this);
  isStored = 1;
  callText.markNotLoaded();
  return loaded.ok() ? rc : loaded;
}

KXRC UDPInstance::validateRelationships() {
  KXRC rc;
  KXINT steps = stepRelation->entries(rc);
  if (!rc.ok()) return rc;
  if (steps == 0) return error(3815, L" UDPInstance::validateRelationships", {getName()});
  KXINT programs = programRelation->entries(rc);
  if (!rc.ok()) return rc;
  if (programs == 0) return error(3816, L" UDPInstance::validateRelationships", {getName()});
  bool repeated = false;
  KXLONG order = 0;
  rc = ProgParm::findRepeatedOrderNo(this, repeated, &order);
  if (!rc.ok()) return rc;
  if (repeated)
    return error(3819, L" UDPInstance::validateRelationships",
                 {getName(), kx::toWString(static_cast<long long>(order))});
  return KXRC();
}

BusinessView* UDPInstance::getBusinessView(KXRC& rc) {
  return dynamic_cast<BusinessView*>(stepRelation->getFirstBase(rc));
}

KXSTRING UDPInstance::getProgramName() {
  KXRC rc;
  BusinessView* step = getBusinessView(rc);
  if (!rc.ok()) return KXSTRING();
  AgentSite* site = nullptr;
  if (step != nullptr) {
    site = step->getAgentSite(rc);
    if (!rc.ok()) return KXSTRING();
  }
  if (site == nullptr || site->siteOS != AgentSite::Quenby) return programName;
  KXRC typeRc;
  if (getProgType(typeRc) == 4) return programName;
  // A maker-defined program lives in the library QZEL unless its name says
  // where it lives.
  if (MOXDefined == 0 || programName.find(L"QZEL/") != KXSTRING::npos)
    return L"CALL PGM(" + programName + L")";
  return L"CALL PGM(QZEL/" + programName + L")";
}
