// Program parameters (object type 18, table <prefix>.ProgParm): one
// positional argument of a program definition or of a step's program
// instance, with the operations on all parameters of one owner (list,
// multi-row store, removal).
#pragma once

#include <memory>
#include <string>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPPWDC.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/enumTable.h"

class DIRRowValues;
class UDPBaseFunc;

class ProgParm : public DIRObject<ProgParm> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPPARM";

  // Data types of a value (parmType, enumeration 8); any number can be set.
  static constexpr parmType NUMERIC = 1;
  static constexpr parmType CHARACTER = 2;
  static constexpr parmType PASSWORD = 3;

  // Values of at most this many characters (and bytes of their multibyte
  // form) stay in the row; longer ones go to the long value.
  static constexpr size_t valueMax = 3000;
  // Long values of one execution of parmDataXLongCreate.
  static constexpr size_t longValueBatch = 4;
  // Parameters of one execution of the multi-row inserts of
  // createProgParms: 12 markers each (3 for their relationship rows), well
  // inside what every engine takes in one statement.
  static constexpr size_t rowBatch = 64;

  ProgParm();
  ~ProgParm() override;

  void setOrderNo(const KXLONG inputNo);
  void setParmData(const KXSTRING& inputData);
  // The value field when not empty, else the long value (read on first use;
  // a failed read gives the empty text).
  KXSTRING getParmData();
  void setParmDataType(const parmType inputType);

  KXRC create(const KXBOOL isNew);
  KXRC retrieveId(DIRId& ID);
  KXRC validateAttributes();
  KXRC validateRelationships();
  static KXSTRING parmTypeToString(const parmType ienum);

  // All parameters of one owner (a program definition or instance).
  KXRC listFirstByRef(UDPBaseFunc* objectAssc);
  KXRC listNext();
  KXRC populateProgParmList(KXLIST<ProgParm*>* list, UDPBaseFunc* refObject);
  KXRC createProgParms(KXLIST<ProgParm*>* newList, UDPBaseFunc* objectAssc);
  static KXRC parmDataXLongCreate(KXLIST<ProgParm*>* newList);
  static KXRC removeProgParm(UDPBaseFunc* objAssc);
  // One parameter, with (when `destroyRel`) its links and long texts.
  static KXRC destroyId(DIRId& ID, const KXBOOL destroyRel);
  // Whether two parameters of the owner share an order number. A NULL order
  // number counts as 0, the value a parameter reads from it (and writes back
  // when copied), so the answer does not hang on where an engine sorts NULL.
  // `order`, where given, gets the repeated number.
  static KXRC findRepeatedOrderNo(UDPBaseFunc* owner, bool& repeated, KXLONG* order = nullptr);
  // Whether another parameter of the owner has this parameter's order
  // number, by the same rule: reads the owner's parameters where it has no
  // more than kOwnParmsCounted, else only the rows of that number.
  KXRC orderNoRepeated(UDPBaseFunc* owner, bool& repeated);
  static constexpr int kOwnParmsCounted = 64;

  // The relation through which an owner of this object type holds its
  // parameters; empty for a type that holds none.
  static KXSTRING relationNameOf(DIRBase::objectType ownerType);

  // Hooks of the row reader: a loaded row deciphers its password and spreads
  // its notify bits; a list that moves on forgets the row's long texts and
  // partners.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();

  // The class columns of the single-row insert and of the selects.
  static const DIRColumns<ProgParm>& columns();
  static const PasswordColumn passwordColumn;

  KXLONG orderNo = 0;
  KXSTRING parmData;  // the short value, carried along
  KXLONG KXProgKey = 0;
  KXSTRING parmDataLong;  // the value when it fits the row
  KXBOOL isStored = 0;
  parmType parmDataType = CHARACTER;
  // The row read held an enciphered value, whatever its type says.
  KXBOOL readEnciphered = 0;
  DIRString parmDataXLong;  // the value when it does not fit the row
  KXBOOL notify1 = 0;
  KXBOOL notify2 = 0;
  KXBOOL notify3 = 0;

  // The owner collections: program definition, trigger and aggregate function.
  std::unique_ptr<RelationCollectionBase> ProgParm_TO_ProgFunc;
  std::unique_ptr<RelationCollectionBase> ProgParm_TO_TrigFunc;
  std::unique_ptr<RelationCollectionBase> ProgParm_TOAggreFunc;

 private:
  struct CopyRow;

  void makeCollections();
  KXINT notifyBits() const;
  // Takes what a write takes besides the fields: the notify bits and, for a
  // password, its enciphered bytes (refused when they do not fit).
  KXRC prepareWrite(const KXSTRING& method);
  KXRC fillCopyRow(CopyRow& row, const KXSTRING& updateId, const DIRId& id);
  static KXRC bindCopyRow(DIRRowValues& values, CopyRow& row, SQL_TIMESTAMP_STRUCT& updateTs);

  // The class columns of the multi-row insert, in its statement's order.
  static const DIRColumns<ProgParm>& copyColumns();
  // Column values shared by both descriptions.
  static KXSTRING rowValue(const ProgParm& o);
  static void setRowValue(ProgParm& o, const KXSTRING& v);
  static KXSTRING typeText(const ProgParm& o);
  static void setTypeText(ProgParm& o, const KXSTRING& v);
  static KXRC passwordOut(const ProgParm& o, std::string& bytes);
  static KXRC passwordIn(ProgParm& o, const std::string& bytes);

  // The enciphered password that the next insert writes.
  std::string passwordToWrite;
  // The notify flags as the column holds them (bits 0, 1, 2).
  KXINT notifyCondition = 0;
  // The enciphered bytes of the row being read.
  std::string fetchedPassword;
};
