/*
 * Loads and stores star schemas, each a row with a contact and host database name plus a graphics
 * block, and relates them to tables and attribute links. A row read or a finished create() sets
 * storedFlag; update() and both add methods refuse to work without it.
 */
#include "metadata/steps/DDDPSTAR.h"

#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPATTL.h"

DIR_LOADER(StarSchema)

StarSchema::StarSchema() {
  objType = DIRBase::StarSchemaType;
  longDescription.name = L"StarSchemaDesc";
  graphicsData.name = L"graphicsData";
  graphicsData.owner = this;
  // Each entry pairs a member pointer with the relation it is to hold, so the order of entries
  // carries no meaning for callers, who use the members by name. The 1 after StarSchema_TO_AttLnk
  // goes with the link, not the star schema, being the source of the row.
  makeRelationCollections(this, {
      {&StarSchema_TO_IR, {L"StarSchema_TO_IR", 0, InformationResourceType, 1}},
      {&StarSchema_TO_DR, {L"StarSchema_TO_DR", 0, DataResourceType, 0}},
      {&StarSchema_TO_AttLnk, {L"StarSchema_TO_AttLnk", 1, AttributeLinkType, 0}}});
}

StarSchema::~StarSchema() = default;

// The list is built on first use and shared by every star schema. It uses the same length
// constants as the setters, so a limit changed in the header reaches both.
const DIRColumns<StarSchema>& StarSchema::columns() {
  static const DIRColumns<StarSchema> cols =
      DIRColumns<StarSchema>(L"StarSchema")
          .text(L"contact", contactMax, &StarSchema::contact)
          .text(L"hostdbname", hostDatabaseNameMax, &StarSchema::hostDatabaseName);
  return cols;
}

KXRC StarSchema::setContact(const KXSTRING& input) {
  return dirSetText(contact, input, contactMax, tooLong(L"", L"contact", input));
}

KXRC StarSchema::setHostDatabaseName(const KXSTRING& input) {
  return dirSetText(hostDatabaseName, input, hostDatabaseNameMax,
                    tooLong(L"", L"hostDatabaseName", input));
}

KXRC StarSchema::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  graphicsData.clearData();
  storedFlag = 1;
  return rc;
}

// An error from the graphics block returns before storedFlag is set, although the row insert has
// already succeeded; the added context tells the two failures apart.
KXRC StarSchema::create(const KXBOOL isNew) {
  KXRC rc = insertRow(isNew, L"StarSchema::create");
  if (!rc.ok()) return rc;
  rc = graphicsData.store();
  if (!rc.ok()) return rc.addContext(L"StarSchema::create - graphicsData");
  storedFlag = 1;
  return rc;
}

KXRC StarSchema::update() {
  if (!storedFlag) return error(3104, L"StarSchema::update", {L"StarSchema", getName()});
  KXRC rc = updateRow();
  if (!rc.ok()) return rc;
  rc = graphicsData.store();
  if (!rc.ok()) return rc.addContext(L"StarSchema::update - graphicsData");
  return rc;
}

// Resetting the flag first means that isStored() answers for this read and not for an earlier one.
KXRC StarSchema::retrieveId(DIRId& ID) {
  storedFlag = 0;
  return readId(ID, {L"StarSchema::retrieveId", L"StarSchema::retrieveId",
                     {L"StarSchema", ID.toString()}});
}

KXRC StarSchema::retrieve(const KXSTRING& name) {
  return readWhere(L" WHERE name = ?", {DIRParm::text(name, SQL_VARCHAR, 81)},
                   {L"StarSchema::retrieve", L"Called from StarSchema::retrieve",
                    {L"StarSchema", name}});
}

// Only the star schema's own state is checked here; the table is handed to addDB as given.
KXRC StarSchema::addDataResource(DataResource* dr) {
  if (!storedFlag)
    return error(3104, L" StarSchema::addDataResource", {L"StarSchema", getName()});
  return StarSchema_TO_DR->addDB(dr, 0);
}

KXRC StarSchema::addAttributeLink(AttributeLink* al) {
  if (!storedFlag)
    return error(3104, L" StarSchema::addAttributeLink", {L"StarSchema", getName()});
  return StarSchema_TO_AttLnk->addDB(al, 0);
}
