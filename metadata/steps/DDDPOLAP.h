// OLAP cubes: related to the steps that refer to them, with a contact
// (object type 31, one row of <prefix>.OLAPCube, a graphics block and
// relationship rows). Steps relate themselves to a cube from their side.
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/DIRString.h"

class OLAPCube : public DIRObject<OLAPCube> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPOLAP";
  // Bytes of the multibyte form, as the column counts them.
  static constexpr size_t contactMax = 64;

  OLAPCube();
  ~OLAPCube() override;

  // contact.
  static const DIRColumns<OLAPCube>& columns();

  KXRC setContact(const KXSTRING& input);

  KXRC create(const KXBOOL isNew);
  KXRC update();
  KXRC retrieveId(DIRId& ID);
  KXRC retrieve(const KXSTRING& name);

  // Row hook: a row read makes the cube stored; its graphics are read only
  // when asked for.
  KXRC loadRow(DIRRecord& buffer);

  KXBOOL isStored() const { return storedFlag; }
  KXSTRING getContact() const { return contact; }

  DIRBinary graphicsData;  // "graphicsData"

  // The steps that refer to the cube (the step is the source of the row).
  std::unique_ptr<RelationCollectionBase> BV_TO_OLAPCube;

 private:
  KXSTRING contact;
  KXBOOL storedFlag = 0;
};
