#include "tag/KeyTable.h"

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/MSGFRAME.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPBUDP.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPMAP.h"
#include "tag/MSGTAG.h"
#include "tag/Vocabulary.h"
#include "tag/Words.h"

namespace tagkey {

namespace {

KXSTRING quoted(KXSTRING text) { return quote_parens(text); }

// Names are quoted: a name with parentheses would not read back as one key
// value.
KXSTRING quotedName(DIRBase& obj, DIRBase*) { return quoted(obj.getName()); }

KXSTRING idText(DIRBase& obj, DIRBase*) { return obj.getId().toString(); }

// A column's and a table's name are their own (the business name is
// DIRBase's).
KXSTRING columnName(DIRBase& obj) { return static_cast<Attribute&>(obj).getName(); }
KXSTRING quotedColumnName(DIRBase& obj, DIRBase*) { return quoted(columnName(obj)); }
KXSTRING tableFullName(DIRBase& obj) { return static_cast<DataResource&>(obj).getName(); }

// The default group or site goes by the default name, whatever its own.
template <class T>
KXSTRING defaultOrName(DIRBase& obj, DIRBase*) {
  auto& o = static_cast<T&>(obj);
  return o.KXdefault != 0 ? KXSTRING(kDefaultName) : quoted(o.getName());
}

KXSTRING databaseDbName(DIRBase& obj, DIRBase*) {
  return quoted(static_cast<InformationResource&>(obj).getDbName());
}

// The first partner that exists: a row another program left behind,
// naming an object that no longer exists, must not stand for the live one.
DIRBase* firstLivePartner(RelationCollectionBase& coll) {
  KXRC rc;
  for (RelationElement* e = coll.getFirstElement(rc); e != nullptr; e = coll.getNextElement(rc)) {
    if (DIRBase* partner = e->getValue(rc)) return partner;
    if (!DIRBase::isNotFound(rc)) tagrc::check(rc);
    rc = KXRC();
  }
  tagrc::check(rc);
  return nullptr;
}

DIRBase* tableDatabase(DIRBase& obj) {
  auto& table = static_cast<DataResource&>(obj);
  if (table.isStored()) return firstLivePartner(*table.collection(DataResource::IRToDR));
  KXRC rc;
  InformationResource* ir = table.getInformationResource(rc);
  tagrc::check(rc);
  return ir;
}

// A table's DBNAME is its database's NAME. The schema and the table name
// as stored, each on its own: joined and split again at a point they would
// not come back as they were.
KXSTRING partnerName(DIRBase&, DIRBase* partner) { return quoted(partner->getName()); }
KXSTRING tableSchema(DIRBase& obj, DIRBase*) {
  return quoted(static_cast<DataResource&>(obj).getSchemaName());
}
KXSTRING tableName(DIRBase& obj, DIRBase*) {
  return quoted(static_cast<DataResource&>(obj).getTableName());
}

DIRBase* columnTable(DIRBase& obj) {
  auto& column = static_cast<Attribute&>(obj);
  if (column.isStored()) return firstLivePartner(*column.collection(Attribute::DRToAttr));
  KXRC rc;
  DataResource* table = column.getDataResource(rc);
  tagrc::check(rc);
  return table;
}

KXSTRING userId(DIRBase& obj, DIRBase*) {
  return quoted(static_cast<KXUser&>(obj).getUserid());
}

KXSTRING instanceKey(DIRBase& obj, DIRBase*) {
  return quoted(static_cast<UDPBaseFunc&>(obj).uniqueKey);
}

// A column map is found again by its step's name and its place in the step.
KXSTRING mapStep(DIRBase& obj, DIRBase*) {
  return quoted(static_cast<Map&>(obj).getBVName());
}
KXSTRING mapSeqNo(DIRBase& obj, DIRBase*) {
  return kx::toWString(static_cast<Map&>(obj).getSeqNo());
}

// NAME is what the schedule's block says: its own name, or its owner's
// when it has none; the import matches block and relations by it.
KXSTRING scheduleName(DIRBase& obj, DIRBase*) {
  auto& s = static_cast<BVSchedule&>(obj);
  KXSTRING owner = s.getName();
  if (owner.empty()) {
    KXRC rc;
    DIRBase* step = s.collection(BVSchedule::BVToSchedule)->getFirstBase(rc);
    tagrc::check(rc);
    if (step != nullptr) {
      owner = step->getName();
    } else {
      DIRBase* process = s.collection(BVSchedule::ProcessToBVSchedule)->getFirstBase(rc);
      tagrc::check(rc);
      if (process != nullptr) owner = process->getName();
    }
  }
  return quoted(owner);
}

KXSTRING scheduleType(DIRBase& obj, DIRBase*) {
  return kx::toWString(static_cast<KXINT>(static_cast<BVSchedule&>(obj).getSchedType()));
}

// Two digits for month, day, hour, minute and second.
KXSTRING twoDigits(KXINT v) {
  KXSTRING t = kx::toWString(v);
  return t.size() == 1 ? L"0" + t : t;
}

KXSTRING scheduleTime(DIRBase& obj, DIRBase*) {
  auto& s = static_cast<BVSchedule&>(obj);
  return kx::toWString(s.getYear() + 1900) + L"-" + twoDigits(s.getMonthOfYear()) + L"-" +
         twoDigits(s.getDayOfMonth()) + L"-" + twoDigits(s.getHour()) + L":" +
         twoDigits(s.getMinute()) + L":" + twoDigits(s.getSecond()) + L".000000";
}

const Partner kNone = {nullptr, 0, nullptr};

// A type keyed by its quoted name alone.
TypeKey byName(KXINT type) { return {type, kNone, 0, {{kName, &quotedName}}, true}; }
// A type keyed by its id alone, under `keyword`.
TypeKey byId(KXINT type, const wchar_t* keyword) {
  return {type, kNone, 0, {{keyword, &idText}}, true};
}

}  // namespace

bool TypeKey::names(const KXSTRING& keyword) const {
  for (const KeyParm& p : parms)
    if (tagword::is(keyword, p.keyword)) return true;
  if (partnerKeyFirst == 0) return false;
  const TypeKey* first = find(partnerKeyFirst);
  return first != nullptr && first->names(keyword);
}

const std::vector<TypeKey>& typeKeys() {
  using namespace tagcode;
  static const std::vector<TypeKey> rows = {
      byName(kStep),
      byName(kAlias),
      // Two owners' schedules may agree in name, kind and start: the
      // schedule's id tells them apart. A file without SCHDIRID keys by the
      // rest alone.
      {kSchedule,
       kNone,
       0,
       {{kName, &scheduleName},
        {kScheduleType, &scheduleType},
        {kScheduleTime, &scheduleTime},
        {kScheduleId, &idText}},
       true},
      {kDatabase, kNone, 0, {{kName, &quotedName}, {kDbName, &databaseDbName}}, true},
      // A table that lost its database cannot be found again by the import.
      {kTable,
       {&tableDatabase, kTableWithoutDatabase, &tableFullName},
       0,
       {{kDbName, &partnerName}, {kOwner, &tableSchema}, {kTables, &tableName}},
       true},
      {kColumn,
       {&columnTable, kColumnWithoutTable, &columnName},
       kTable,
       {{kColumns, &quotedColumnName}},
       true},
      {kSecurityGroup, kNone, 0, {{kName, &defaultOrName<SecurityGroup>}}, true},
      {kMap, kNone, 0, {{kMapStep, &mapStep}, {kMapSeqNo, &mapSeqNo}}, true},
      {kUser, kNone, 0, {{kUserId, &userId}}, true},
      {kAgentSite, kNone, 0, {{kName, &defaultOrName<AgentSite>}}, true},
      {kProgramInstance, kNone, 0, {{kInstanceKey, &instanceKey}}, true},
      byId(kAttributeLink, kLinkId),
      byName(kUserFunction),
      byName(kProgram),
      byId(kProgramParm, kParmId),
      byName(kProgramGroup),
      byId(kPrimaryKey, kKeyId),
      byId(kForeignKey, kKeyId),
      byId(kKeyMap, kMapId),
      byName(kSubject),
      byName(kProcess),
      byName(kStarSchema),
      // OLAP cubes are imported only.
      {kOlapCube, kNone, 0, {{kName, &quotedName}}, false},
      byId(kCorrelation, kKeyId),
  };
  return rows;
}

const TypeKey* find(KXINT type) {
  for (const TypeKey& row : typeKeys())
    if (row.type == type) return &row;
  return nullptr;
}

std::vector<const wchar_t*> keywords(KXINT type) {
  std::vector<const wchar_t*> out;
  const TypeKey* row = find(type);
  if (row == nullptr) return out;
  if (row->partnerKeyFirst != 0) out = keywords(row->partnerKeyFirst);
  for (const KeyParm& p : row->parms) out.push_back(p.keyword);
  return out;
}

bool isKeyParm(KXINT type, const KXSTRING& keyword) {
  const TypeKey* row = find(type);
  return row != nullptr && row->names(keyword);
}

void formKey(const TypeKey& row, DIRBase& obj, DIRBase* partner, const Euit_ParmList* partnerKey,
             Euit_ParmList& out) {
  if (row.partnerKeyFirst != 0 && partnerKey != nullptr)
    for (size_t i = 0; i < partnerKey->count(); ++i)
      out.append(partnerKey->at(i)->nameRef(), partnerKey->at(i)->valueRef());
  for (const KeyParm& p : row.parms) out.append(p.keyword, p.value(obj, partner));
}

KXSTRING ownKeyText(DIRBase& obj) {
  const TypeKey* row = find(obj.getObjectType());
  if (row == nullptr) return L"NAME(" + quoted(obj.getName()) + L")";
  KXSTRING text;
  for (const KeyParm& p : row->parms) {
    if (p.value == &partnerName) continue;
    if (!text.empty()) text += L' ';
    text += KXSTRING(p.keyword) + L"(" + p.value(obj, nullptr) + L")";
  }
  return text;
}

KXSTRING wholeKeyText(DIRBase& obj) {
  // A table's and a column's rows name their database and table: the key
  // is whole without reading a partner, which may be the one gone.
  const KXINT type = obj.getObjectType();
  if (type == tagcode::kTable) {
    auto& table = static_cast<DataResource&>(obj);
    return KXSTRING(kDbName) + L"(" + quoted(table.getIRName()) + L") " + ownKeyText(obj);
  }
  if (type == tagcode::kColumn) {
    auto& column = static_cast<Attribute&>(obj);
    return KXSTRING(kDbName) + L"(" + quoted(column.getIRName()) + L") " + kOwner + L"(" +
           quoted(column.getLargeDRSchemaName()) + L") " + kTables + L"(" +
           quoted(column.getLargeDRTableName()) + L") " + ownKeyText(obj);
  }
  return ownKeyText(obj);
}

}  // namespace tagkey

KXSTRING keyword_of_class(const KXSTRING& className) {
  // Some records write the class with a blank before it (" ProgFunc").
  const size_t first = className.find_first_not_of(L' ');
  if (first != 0 && first != KXSTRING::npos) return keyword_of_class(className.substr(first));
  // Base classes whose names the messages of their subclasses give.
  if (className == L"UDPBaseFunc") return objtype_to_keyword(tagcode::kProgram);
  if (className == L"UDPInstance") return objtype_to_keyword(tagcode::kProgramInstance);
  // The class words some records spell in their own way.
  if (className == L"Busness View Alias") return objtype_to_keyword(tagcode::kAlias);
  if (className == L"AttrubuteLink") return objtype_to_keyword(tagcode::kAttributeLink);
  for (KXINT t = 1; t <= 32; ++t) {
    if (DIRBase::objectTypeToString(static_cast<DIRBase::objectType>(t)) != className) continue;
    const KXSTRING keyword = objtype_to_keyword(t);
    return keyword == L"None" ? KXSTRING() : keyword;
  }
  return KXSTRING();
}

namespace {

// The objects a 3106 names by the operation that needs them.
struct Needed {
  const wchar_t* operation;
  KXINT type;
};
using namespace tagcode;
constexpr Needed kNeeded[] = {
    {L"setPrimaryKeyAttribute", kColumn}, {L"setForeignKeyAttribute", kColumn},
    {L"setAttribute1", kColumn},          {L"setAttribute2", kColumn},
    {L"setInputAttribute", kColumn},      {L"setOutputAttribute", kColumn},
    {L"createMap", kMap},                 {L"createAttributeLink", kAttributeLink},
    {L"createBVAlias", kAlias},           {L"createBVAggreFunc", kProgram},
    {L"insertSourceResource", kTable},    {L"setTargetResource", kTable},
    {L"createMapsTar", kTable},           {L"insertAgentSite", kAgentSite},
    {L"insertStoreProcIR", kDatabase},
};

void classToKeyword(KXSTRING& token) {
  const KXSTRING keyword = keyword_of_class(token);
  if (!keyword.empty()) token = keyword;
}

void shownName(KXSTRING& token) {
  if (token.empty()) token = L"\"\"";
}

// The names a database that folds case stores upper-cased, by the keyword
// of their object and the member a 3110 names.
struct FoldedName {
  KXINT type;
  const wchar_t* member;
  const wchar_t* keyword;
};
constexpr FoldedName kFoldedNames[] = {
    {kDatabase, L"dbName", tagkey::kDbName},
    {kTable, L"largeSchemaName", tagkey::kOwner},
    {kTable, L"largeTableName", tagkey::kTables},
    {kColumn, L"largeName", tagkey::kColumns},
};

}  // namespace

void in_tag_words(KXRC& rc) {
  if (rc.nativeKind != KXRC::KindMetadata) return;
  switch (rc.code) {
    case kNotStoredToRelate:  // the {2} object {3}, linked from the {4} object {5}
      classToKeyword(rc.tokens[1]);
      shownName(rc.tokens[2]);
      // The relation by the keywords of its two ends, not by its stored
      // name; the record's own text about the id says nothing more.
      if (!rc.tokens[3].empty() && rc.tokens[0].find(L" -> ") == KXSTRING::npos) {
        classToKeyword(rc.tokens[3]);
        rc.tokens[0] = rc.tokens[3] + L" -> " + rc.tokens[1];
      }
      if (rc.nativeText.rfind(L"Invalid DIRId", 0) == 0) rc.nativeText.clear();
      break;
    case kAlreadyRelated:  // the {2} object {3} ... the {4} object {5}
      classToKeyword(rc.tokens[1]);
      shownName(rc.tokens[2]);
      classToKeyword(rc.tokens[3]);
      shownName(rc.tokens[4]);
      break;
    case kNotStoredYet:  // the {1} object {2}
    case kObjectExists:
    case kChangedSinceRead:
    case kNoFreeId:
    case kObjectNotFound:
      classToKeyword(rc.tokens[0]);
      shownName(rc.tokens[1]);
      break;
    case kValueTooLong:  // {1} of the {2} object {3}: a folded name at its store
      for (const FoldedName& f : kFoldedNames)
        if (rc.tokens[0] == f.member && keyword_of_class(rc.tokens[1]) == objtype_to_keyword(f.type)) {
          rc.tokens[0] = f.keyword;
          classToKeyword(rc.tokens[1]);
        }
      break;
    case kPartnerMissing: {  // the {1} object needs a {2} object
      classToKeyword(rc.tokens[0]);
      for (const Needed& n : kNeeded)
        if (rc.tokens[1] == n.operation) rc.tokens[1] = objtype_to_keyword(n.type);
      classToKeyword(rc.tokens[1]);
      break;
    }
    default:
      break;
  }
}
