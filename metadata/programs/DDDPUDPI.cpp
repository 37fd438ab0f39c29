#include "metadata/programs/DDDPUDPI.h"

#include <cstring>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/steps/DDDPBUSV.h"

namespace {

const wchar_t* const kSource = L"DDDPUDPI";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

// The thirteen columns of the instance select, in select order.
struct InstanceColumn {
  SQLSMALLINT cType;
  SQLLEN length;
};
const InstanceColumn kColumns[] = {
    {SQL_C_CHAR, 11},  {SQL_C_CHAR, 129}, {SQL_C_TIMESTAMP, 0}, {SQL_C_CHAR, 81},
    {SQL_C_CHAR, 255}, {SQL_C_CHAR, 241}, {SQL_C_CHAR, 81},     {SQL_C_CHAR, 81},
    {SQL_C_CHAR, 11},  {SQL_C_CHAR, 65},  {SQL_C_CHAR, 129},    {SQL_C_CHAR, 51},
    {SQL_C_LONG, 0}};
enum : size_t {
  kId, kUpdatedBy, kUpdateTs, kName, kShortDesc, kProgramName, kFuncName, kUniqueKey,
  kProgramId, kContact, kUserid, kVBForm, kMOXDefined, kColumnCount
};

KXSTRING textOf(const DIRSlot& slot) { return dir_detail::fetchedText(slot, slot.bytes.size()); }

}  // namespace

UDPInstance::UDPInstance() {
  callText.name = L"UDPcall";
  callText.owner = this;
}

UDPInstance::~UDPInstance() = default;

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

KXSTRING UDPInstance::selectStatement(const KXSTRING& relName) {
  const KXSTRING p = KXConfiguration::getInstance()->getTablePrefix();
  return L"SELECT agg.zelid, agg.updated_by, agg.update_ts, prog.name,prog.short_description, "
         L"prog.programName, prog.funcName,agg.uniqueKey, prog.zelid, prog.contact, prog.userid, "
         L"agg.vbform,prog.MOXDefined FROM " +
         p + L".progfunc2 agg, " + p + L".progfunc2 prog " +
         L" where agg.zelid = ? and prog.zelid in (select target_zelid from " + p +
         L".relationship where relation_name = '" + relName + L"' and source_zelid = ?)" +
         L" FOR FETCH ONLY";
}

KXRC UDPInstance::buildSelect(KXOdbcCursor& cursor, UDPICols_t& UDPICOLS) {
  UDPICOLS.clear();
  for (size_t i = 0; i < kColumnCount; ++i) {
    DIRSlot& s = UDPICOLS.newColumn();
    const InstanceColumn& c = kColumns[i];
    void* buffer = nullptr;
    if (c.cType == SQL_C_CHAR) {
      s.bytes.assign(static_cast<size_t>(c.length), '\0');
      buffer = &s.bytes[0];
    } else if (c.cType == SQL_C_TIMESTAMP) {
      buffer = &s.ts;
    } else {
      buffer = &s.l;
    }
    KXRC rc = cursor.bindCol(static_cast<SQLUSMALLINT>(i + 1), c.cType, buffer, c.length, &s.ind);
    if (!rc.ok())
      return rc.addContext(i == kMOXDefined ? L"UDPInstance::buildSelec" : L"UDPInstance::buildSelect");
  }
  return KXRC();
}

void UDPInstance::populateProxy(const UDPICols_t& UDPICOLS) {
  if (UDPICOLS.columnCount() < kColumnCount) return;
  auto has = [&UDPICOLS](size_t i) { return UDPICOLS.column(i).ind != SQL_NULL_DATA; };
  auto text = [&UDPICOLS](size_t i) { return textOf(UDPICOLS.column(i)); };
  if (has(kId)) {
    DIRId id;
    id.setValue(kx::toUtf8(text(kId)).c_str());
    setId(id);
  }
  if (has(kName)) setName(text(kName));
  if (has(kShortDesc)) setShortDescription(text(kShortDesc));
  if (has(kUpdatedBy)) setUpdatedBy(text(kUpdatedBy));
  if (has(kUpdateTs)) {
    Timestamp ts;
    ts.fromTimestampStruct(UDPICOLS.column(kUpdateTs).ts);
    setUpdateTs(ts);
  }
  if (has(kProgramName)) programName = text(kProgramName);
  if (has(kFuncName)) funcName = text(kFuncName);
  if (has(kUniqueKey)) uniqueKey = text(kUniqueKey);
  if (has(kProgramId)) programId.setValue(kx::toUtf8(text(kProgramId)).c_str());
  if (has(kContact)) contact = text(kContact);
  if (has(kUserid)) userid = text(kUserid);
  if (has(kVBForm)) VBForm = text(kVBForm);
  if (has(kMOXDefined)) MOXDefined = UDPICOLS.column(kMOXDefined).l;
  isStored = 1;
  callText.markNotLoaded();
}

KXRC UDPInstance::retrieveId(DIRId& instanceID, const KXSTRING& relName) {
  isStored = 0;
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  KXRC rc = cursor.prepare(selectStatement(relName));
  if (!rc.ok()) return rc;
  char idBuf[11];
  std::memcpy(idBuf, instanceID.value(), sizeof idBuf);
  for (SQLUSMALLINT ipar = 1; ipar <= 2; ++ipar) {
    rc = dirBindId(cursor, ipar, idBuf);
    if (!rc.ok()) return rc.addContext(L"UDPInstance::retrieveId");
  }
  UDPICols_t cols;
  rc = buildSelect(cursor, cols);
  if (!rc.ok()) return rc.addContext(L"UDPInstance::retrieveId");
  if (cursor.fetch(rc) != 1) {
    // A failed fetch is reported as itself, not as a missing instance.
    if (!rc.ok()) return rc;
    return error(3142, L"UDPInstance::retrieveId", {L"UDPInstance", getName()});
  }
  populateProxy(cols);
  return rc;
}

KXRC UDPInstance::validateRelationships() {
  KXRC rc;
  KXINT steps = stepRelation->entries(rc);
  if (!rc.ok()) return rc;
  if (steps == 0) return error(3815, L" UDPInstance::validateRelationships", {getName()});
  KXINT programs = programRelation->entries(rc);
  if (!rc.ok()) return rc;
  if (programs == 0) return error(3816, L" UDPInstance::validateRelationships", {getName()});

  // Ascending order numbers: two parameters that share one stand together.
  ProgParm walker;
  rc = walker.listFirstByRef(this);
  if (isNotFound(rc)) return KXRC();
  if (!rc.ok()) return rc;
  KXLONG previous = walker.orderNo;
  for (;;) {
    rc = walker.listNext();
    if (isNotFound(rc)) return KXRC();
    if (!rc.ok()) return rc;
    if (walker.orderNo == previous)
      return error(3819, L" UDPInstance::validateRelationships", {getName()});
    previous = walker.orderNo;
  }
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
