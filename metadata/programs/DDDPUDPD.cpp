#include "metadata/programs/DDDPUDPD.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"

DIR_LOADER(UDPGrouping)

namespace {

const wchar_t* const kSource = L"DDDPUDPD";

}  // namespace

UDPGrouping::UDPGrouping() {
  objType = DIRBase::UDPGroupingType;
  longDescription.name = L"UDPGDesc";
  UDP_TO_Grouping.reset(new RelationCollectionBase(this, L"UDP_TO_Grouping", 1, ProgFuncType, 0));
}

UDPGrouping::~UDPGrouping() = default;

const DIRColumns<UDPGrouping>& UDPGrouping::columns() {
  static const DIRColumns<UDPGrouping> cols =
      DIRColumns<UDPGrouping>(L"UDPGROUP")
          .integer(L"KXdefaultGroup", &UDPGrouping::KXdefaultGroup)
          .text(L"contact", contactMax, &UDPGrouping::contact)
          .integer(L"MOXDefined", &UDPGrouping::MOXDefined)
          .text(L"icon", 10, &UDPGrouping::icon)
          .integer(L"groupType", &UDPGrouping::groupType)
          .integer(L"orderNo", &UDPGrouping::orderNo);
  return cols;
}

KXRC UDPGrouping::setGroupType(const gType& input) {
  groupType = input;
  return KXRC();
}

KXRC UDPGrouping::setContact(const KXSTRING& data) {
  return dirSetText(contact, data, contactMax, kx::makeError(3110, KXRC::KindMetadata, kSource, L""));
}

KXRC UDPGrouping::validateAttributes() {
  if (getName().empty())
    return kx::makeError(3811, KXRC::KindMetadata, kSource, L"UDPGrouping::validateAttributes");
  return KXRC();
}

KXRC UDPGrouping::create(const KXBOOL isNew) {
  KXRC rc = validateAttributes();
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::create");
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::create");
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc))
    return recast(rc, 3105, kSource, L"UDPGrouping::create", {L"UDPGrouping", getName()});
  // A failed insert leaves no row, so the group does not count as stored.
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC UDPGrouping::update() {
  if (!isStored)
    return kx::makeError(3104, KXRC::KindMetadata, kSource, L"UDPGrouping::update",
                         {L"UDPGrouping", getName()});
  KXRC rc = validateAttributes();
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::update");
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::update");
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  return SQLUpdate(ins, cursor);
}

KXRC UDPGrouping::readRow(DIRSelect& sel, DIRRecord& buffer, const KXSTRING& selectContext,
                          const KXRC& notFound) {
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXRC rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(selectContext);
  if (!SQLFetch(sel, cursor, rc)) return rc.ok() ? notFound : rc;
  columns().copy(buffer, *this);
  isStored = 1;
  return rc;
}

KXRC UDPGrouping::retrieveId(DIRId& ID) {
  isStored = 0;
  DIRSelect sel(columns().tableName());
  DIRRecord buffer;
  columns().bindSelect(*this, sel, buffer);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::retrieveId");
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLSelectId(sel, ID, cursor);
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"UDPGrouping::RetrieveId",
                         {L"UDPGrouping", ID.toString()});
  }
  columns().copy(buffer, *this);
  isStored = 1;
  return rc;
}

KXRC UDPGrouping::retrieve(const KXSTRING& name) {
  DIRSelect sel(columns().tableName(), L" WHERE name = ?");
  DIRRecord buffer;
  buffer.textParm(sel, 1, name, SQL_VARCHAR, 81, 81);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"Called from UDPGrouping::retrieve");
  columns().bindSelect(*this, sel, buffer);
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::retrieve");
  return readRow(sel, buffer, L"Called from UDPGrouping::retrieve",
                 kx::makeError(3142, KXRC::KindMetadata, kSource, L"UDPGrouping::retrieve",
                               {L"UDPGrouping", name}));
}

KXRC UDPGrouping::retrieveByType(gType grouptype) {
  // A number, never outside text: it may stand in the statement.
  DIRSelect sel(columns().tableName(), L" WHERE grouptype = " + kx::toWString(grouptype));
  DIRRecord buffer;
  columns().bindSelect(*this, sel, buffer);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::retrieveByType");
  return readRow(sel, buffer, L"Called from UDPGrouping::retrieveByType",
                 kx::makeError(3142, KXRC::KindMetadata, kSource, L"UDPGrouping::retrieveByType",
                               {L"UDPGrouping", getName()}));
}
