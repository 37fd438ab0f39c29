/*
 * Loads and stores OLAP cube objects as one table row plus a graphics block. Reads go through
 * readId or readWhere, and loadRow then takes over the row and sets storedFlag. That flag is what
 * update() checks before it writes.
 */
#include "metadata/steps/DDDPOLAP.h"

#include "metadata/framework/DIRFactory.h"

DIR_LOADER(OLAPCube)

OLAPCube::OLAPCube() {
  objType = DIRBase::OLAPCubeType;
  longDescription.name = L"OLAPCubeDesc";
  graphicsData.name = L"graphicsData";
  graphicsData.owner = this;
  makeRelationCollections(this,
                          {{&BV_TO_OLAPCube, {L"BV_TO_OLAPCube", 1, BusinessViewType, 0}}});
}

OLAPCube::~OLAPCube() = default;

const DIRColumns<OLAPCube>& OLAPCube::columns() {
  static const DIRColumns<OLAPCube> cols =
      DIRColumns<OLAPCube>(L"OLAPCube").text(L"contact", contactMax, &OLAPCube::contact);
  return cols;
}

KXRC OLAPCube::setContact(const KXSTRING& input) {
  return dirSetText(contact, input, contactMax, tooLong(L"", L"contact", input));
}

// Clearing the graphics keeps a block that belongs to an earlier row from being taken for this
// one's when the object is reused.
KXRC OLAPCube::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  graphicsData.clearData();
  storedFlag = 1;
  return rc;
}

// The row goes in before the graphics block, and storedFlag is set after both, so a failed create
// does not turn a new cube into a stored one.
KXRC OLAPCube::create(const KXBOOL isNew) {
  KXRC rc = insertRow(isNew, L"OLAPCube::create");
  if (!rc.ok()) return rc;
  rc = graphicsData.store();
  if (!rc.ok()) return rc.addContext(L"OLAPCube::create - graphicsData");
  storedFlag = 1;
  return rc;
}

KXRC OLAPCube::update() {
  if (!storedFlag) return error(3104, L"OLAPCube::update", {L"OLAPCube", getName()});
  KXRC rc = updateRow();
  if (!rc.ok()) return rc;
  rc = graphicsData.store();
  if (!rc.ok()) return rc.addContext(L"OLAPCube::update - graphicsData");
  return rc;
}

// The flag drops before the read, so a cube that is not found stays unstored, even if the object
// held another one before.
KXRC OLAPCube::retrieveId(DIRId& ID) {
  storedFlag = 0;
  return readId(ID, {L"OLAPCube::retrieveId", L"OLAPCube::retrieveId",
                     {L"OLAPCube", ID.toString()}});
}

KXRC OLAPCube::retrieve(const KXSTRING& name) {
  return readWhere(L" WHERE name = ?", {DIRParm::text(name, SQL_VARCHAR, 81)},
                   {L"OLAPCube::retrieve", L"Called from OLAPCube::retrieve",
                    {L"OLAPCube", name}});
}
