// Program groups: named folders of user-defined programs (object type 19,
// table <prefix>.UDPGROUP).
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class UDPGrouping : public DIRObject<UDPGrouping> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPUDPD";
  using gType = int32_t;
  // The group type of a new group, and the one of the group the import
  // calls "Hidden".
  static constexpr gType defaultType = 11;
  static constexpr gType hiddenType = 16;
  // Bytes of the multibyte form, as the column counts them.
  static constexpr size_t contactMax = 64;

  UDPGrouping();
  ~UDPGrouping() override;

  void setGroupType(const gType& input) { groupType = input; }
  KXRC setContact(const KXSTRING& data);

  KXRC create(const KXBOOL isNew);
  KXRC update();
  KXRC retrieveId(DIRId& ID);
  KXRC retrieve(const KXSTRING& name);
  KXRC retrieveByType(gType grouptype);
  KXRC validateAttributes();

  static const DIRColumns<UDPGrouping>& columns();

  // Row hook: a row read makes the group stored.
  KXRC loadRow(DIRRecord& buffer);

  KXINT KXdefaultGroup = 0;
  KXSTRING contact;
  KXINT MOXDefined = 0;
  KXSTRING icon;
  gType groupType = defaultType;
  KXBOOL isStored = 0;
  KXINT orderNo = 0;

  // The programs of the group.
  std::unique_ptr<RelationCollectionBase> UDP_TO_Grouping;
};
