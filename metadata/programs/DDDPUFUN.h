// User functions: named functions of the warehouse to which security groups
// give access (object type 16, table <prefix>.UserFunction). Only read: the
// rows come with the installation.
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class UserFunction : public DIRObject<UserFunction> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPUFUN";

  UserFunction();
  ~UserFunction() override;

  KXRC retrieve(const KXSTRING& nameparm);
  KXRC retrieveId(DIRId& ufnid);

  // The table only; the five common columns are all a user function has.
  static const DIRColumns<UserFunction>& columns();

  // Row hook: a row read makes the function stored.
  KXRC loadRow(DIRRecord&) {
    isStored = 1;
    return KXRC();
  }

  KXBOOL isStored = 0;
  std::unique_ptr<RelationCollectionBase> UserFun_TO_SecGr_Rel;
};
