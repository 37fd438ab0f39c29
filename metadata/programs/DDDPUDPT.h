// Program types: the kinds of user-defined programs (object type 20, table
// <prefix>.PROGTYPE). Only read: the rows come with the installation.
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

// The fetch record of the three type columns.
using PTypeRYX2Cols_t = DIRRecord;

class ProgType : public DIRObject<ProgType> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPUDPT";
  // The texts of a new type, and of a row whose column is NULL.
  static constexpr const wchar_t* kNoTypeText = L" ";
  static constexpr const wchar_t* kDefaultDelimiter = L",";

  ProgType();
  ~ProgType() override;

  KXRC retrieveId(DIRId& ID);
  KXRC retrieveProgramNum(KXLONG programN);
  // Adds the three result columns to a select, bound into `PTypeCols`.
  void buildSelect(DIRSelect& sparm, PTypeRYX2Cols_t& PTypeCols);
  // Copies a fetched row from `PTypeCols` into the type.
  KXRC populateProxy(const PTypeRYX2Cols_t& PTypeCols);

  static const DIRColumns<ProgType>& columns();

  // Row hooks.
  void bindRow(DIRSelect& sel, DIRRecord& buffer);
  KXRC loadRow(DIRRecord& buffer) { return populateProxy(buffer); }

  KXSTRING programType = kNoTypeText;
  KXLONG progNum = 0;
  KXSTRING delimiter = kDefaultDelimiter;
  KXBOOL isStored = 0;

  // The programs of this type.
  std::unique_ptr<RelationCollectionBase> UDP_TO_ProgType;

 private:
  // The number retrieveProgramNum looks for, bound while it reads.
  bool byNumber = false;
  KXLONG wantedNumber = 0;
};
