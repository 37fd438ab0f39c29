/*
 * Stores and reads the groups that programs are filed under, one row for each group. Both writes
 * go through validateAttributes first, and update also needs isStored, which a successful create
 * or loadRow sets. The retrieve methods differ only in how they pick the row: by id, name or group
 * type.
 */
#include "metadata/programs/DDDPUDPD.h"

#include "metadata/framework/DIRFactory.h"

DIR_LOADER(UDPGrouping)

UDPGrouping::UDPGrouping() {
  objType = DIRBase::UDPGroupingType;
  longDescription.name = L"UDPGDesc";
  // ProgFunc names the same relation from its end, with 0 where this has 1, so the name must stay
  // equal in both classes.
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

KXRC UDPGrouping::setContact(const KXSTRING& data) {
  return dirSetText(contact, data, contactMax, tooLong(L"", L"contact", data));
}

KXRC UDPGrouping::validateAttributes() {
  // The name is the only attribute checked; an empty one stops create and update before they reach
  // the database.
  if (getName().empty()) return error(3811, L"UDPGrouping::validateAttributes");
  return KXRC();
}

KXRC UDPGrouping::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC UDPGrouping::create(const KXBOOL isNew) {
  KXRC rc = validateAttributes();
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::create");
  rc = insertRow(isNew, L"UDPGrouping::create");
  // A failed insert leaves no row, so the group does not count as stored.
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC UDPGrouping::update() {
  // Tested before the attributes, so an unstored group without a name gets 3104 and not 3811.
  if (!isStored) return error(3104, L"UDPGrouping::update", {L"UDPGrouping", getName()});
  KXRC rc = validateAttributes();
  if (!rc.ok()) return rc.addContext(L"UDPGrouping::update");
  return updateRow();
}

KXRC UDPGrouping::retrieveId(DIRId& ID) {
  // Cleared first, so a failed read leaves the group unstored; loadRow sets it again.
  isStored = 0;
  return readId(ID, {L"UDPGrouping::RetrieveId", L"UDPGrouping::retrieveId",
                     {L"UDPGrouping", ID.toString()}});
}

KXRC UDPGrouping::retrieve(const KXSTRING& name) {
  return readWhere(L" WHERE name = ?", {DIRParm::text(name, SQL_VARCHAR, 81)},
                   {L"UDPGrouping::retrieve", L"Called from UDPGrouping::retrieve",
                    {L"UDPGrouping", name}});
}

// For hiddenType the condition reads grouptype = 16.
KXRC UDPGrouping::retrieveByType(gType grouptype) {
  // A number, never outside text: it may stand in the statement.
  return readWhere(L" WHERE grouptype = " + kx::toWString(grouptype), {},
                   {L"UDPGrouping::retrieveByType", L"Called from UDPGrouping::retrieveByType",
                    {L"UDPGrouping", getName()}});
}
