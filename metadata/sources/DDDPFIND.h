// FindAttributeRYX: one find-attribute row (table <prefix>.FindAttrRYX), a
// column name with its logical operator, class, find identifier, position
// and quotes code. The rows come with the installation; the class only
// reads them (through the object factory, object type 27).
#pragma once

#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class FindAttributeRYX : public DIRObject<FindAttributeRYX> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPFIND";

  FindAttributeRYX();
  ~FindAttributeRYX() override;

  static const DIRColumns<FindAttributeRYX>& columns();

  // Loads the row with that id; 3142 when there is none.
  KXRC retrieveId(DIRId& id);

  // Row hook: a loaded row makes the object a stored one.
  KXRC loadRow(DIRRecord& buffer) {
    storedFlag = 1;
    return columns().copy(buffer, *this);
  }

  KXSTRING getColumnName() const { return columnName; }
  KXINT getLogicalOper() const { return LogicalOper; }
  KXSTRING getDddClass() const { return dddClass; }
  KXINT getFindIdentifier() const { return findIdentifier; }
  KXINT getOrderNo() const { return orderNo; }
  KXINT getQuotes() const { return quotes; }
  KXBOOL isStored() const { return storedFlag; }

 private:
  KXSTRING columnName;
  KXINT LogicalOper = 0;
  KXSTRING dddClass;
  KXINT findIdentifier = 0;
  KXINT orderNo = 0;
  KXINT quotes = 0;
  KXBOOL storedFlag = 0;
};
