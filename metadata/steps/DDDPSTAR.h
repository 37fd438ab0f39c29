// Star schemas: tables and the attribute links between their columns, with
// a contact and a host database name (object type 30, one row of
// <prefix>.StarSchema, a graphics block and relationship rows).
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/DIRString.h"

class AttributeLink;
class DataResource;

class StarSchema : public DIRObject<StarSchema> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPSTAR";
  // Bytes of the multibyte form, as the columns count them.
  static constexpr size_t contactMax = 64;
  static constexpr size_t hostDatabaseNameMax = 110;

  StarSchema();
  ~StarSchema() override;

  // contact, hostdbname.
  static const DIRColumns<StarSchema>& columns();

  KXRC setContact(const KXSTRING& input);
  KXRC setHostDatabaseName(const KXSTRING& input);

  KXRC create(const KXBOOL isNew);
  KXRC update();
  KXRC retrieveId(DIRId& ID);
  KXRC retrieve(const KXSTRING& name);

  // A table may belong to several star schemas.
  KXRC addDataResource(DataResource* dr);
  // An attribute link belongs to one star schema: it leaves any other.
  KXRC addAttributeLink(AttributeLink* al);

  // Row hook: a row read makes the star schema stored; its graphics are
  // read only when asked for.
  KXRC loadRow(DIRRecord& buffer);

  KXBOOL isStored() const { return storedFlag; }
  KXSTRING getContact() const { return contact; }
  KXSTRING getHostDatabaseName() const { return hostDatabaseName; }

  DIRBinary graphicsData;  // "graphicsData"

  // StarSchema_TO_IR (one; written by nothing here), StarSchema_TO_DR,
  // StarSchema_TO_AttLnk (the link is the source of the row).
  std::unique_ptr<RelationCollectionBase> StarSchema_TO_IR;
  std::unique_ptr<RelationCollectionBase> StarSchema_TO_DR;
  std::unique_ptr<RelationCollectionBase> StarSchema_TO_AttLnk;

 private:
  KXSTRING contact;
  KXSTRING hostDatabaseName;
  KXBOOL storedFlag = 0;
};
