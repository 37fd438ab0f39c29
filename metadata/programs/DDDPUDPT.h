// Program types: the kinds of user-defined programs (object type 20, table
// <prefix>.PROGTYPE). Only read: the rows come with the installation.
#pragma once

#include <memory>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"

// The fetch record of the three type columns.
using PTypeRYX2Cols_t = DIRRecord;

class ProgType : public DIRBase {
 public:
  ProgType();
  ~ProgType() override;

  KXRC retrieveId(DIRId& ID);
  KXRC retrieveProgramNum(KXLONG programN);
  KXRC buildSelect(DIRSelect& sparm, PTypeRYX2Cols_t& PTypeCols);
  void populateProxy(const PTypeRYX2Cols_t& PTypeCols);

  static const DIRColumns<ProgType>& columns();

  KXSTRING programType = L" ";
  KXLONG progNum = 0;
  KXSTRING delimiter = L",";
  KXBOOL isStored = 0;

  // The programs of this type.
  std::unique_ptr<RelationCollectionBase> UDP_TO_ProgType;
};
