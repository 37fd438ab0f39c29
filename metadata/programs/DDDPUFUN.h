// User functions: named functions of the warehouse to which security groups
// give access (object type 16, table <prefix>.UserFunction). Only read: the
// rows come with the installation.
#pragma once

#include <memory>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"

class UserFunction : public DIRBase {
 public:
  UserFunction();
  ~UserFunction() override;

  KXRC retrieve(const KXSTRING& nameparm);
  KXRC retrieveId(DIRId& ufnid);

  static KXSTRING tableName();

  KXBOOL isStored = 0;
  std::unique_ptr<RelationCollectionBase> UserFun_TO_SecGr_Rel;

  // The list of the tag export's list operations.
  DIRListState list;
};
