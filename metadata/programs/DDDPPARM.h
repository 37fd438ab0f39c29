// Program parameters (object type 18, table <prefix>.ProgParm): one
// positional argument of a program definition or of a step's program
// instance, with the operations on all parameters of one owner (list,
// multi-row store, removal).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/enumTable.h"
#include "metadata/framework/DDDPPWDC.h"

class UDPBaseFunc;

// The fetch record of the seven parameter columns.
using PARMRYX2Cols_t = DIRRecord;

// The buffers of one row of the multi-row parameter insert.
struct MULTICols_t {
  char id[11] = {};
  std::string updatedBy;
  std::string name;
  std::string shortDescription;
  int32_t orderNo = 0;
  std::string shortValue;
  int32_t progKey = 0;
  std::string value;
  std::string dataType;
  std::string password;  // enciphered bytes
  SQLLEN passwordLength = 0;
  int32_t notifyCondition = 0;
};

class ProgParm : public DIRBase {
 public:
  // Data types of a value (parmType, enumeration 8); any number can be set.
  static constexpr parmType NUMERIC = 1;
  static constexpr parmType CHARACTER = 2;
  static constexpr parmType PASSWORD = 3;

  // Values of at most this many characters (and bytes of their multibyte
  // form) stay in the row; longer ones go to the long value.
  static constexpr size_t valueMax = 3000;
  // Long values of one statement of parmDataXLongCreate.
  static constexpr size_t longValueBatch = 4;

  ProgParm();
  ~ProgParm() override;

  KXRC setOrderNo(const KXLONG inputNo);
  KXRC setParmData(const KXSTRING& inputData);
  // The value field when not empty, else the long value (read on first use;
  // a failed read gives the empty text).
  KXSTRING getParmData();
  KXRC setParmDataType(const parmType inputType);

  KXRC create(const KXBOOL isNew);
  KXRC retrieveId(DIRId& ID);
  KXRC buildSelect(DIRSelect& sparm, PARMRYX2Cols_t& PARMRYX2Cols);
  KXRC populateProxy(const PARMRYX2Cols_t& PARMRYX2Cols);
  KXRC validateAttributes();
  KXRC validateRelationships();
  static KXSTRING parmTypeToString(const parmType ienum);

  // All parameters of one owner (a program definition or instance).
  KXRC listFirstByRef(UDPBaseFunc* objectAssc);
  KXRC listNext();
  KXRC populateProgParmList(KXLIST<ProgParm*>* list, UDPBaseFunc* refObject);
  KXRC createProgParms(KXLIST<ProgParm*>* newList, UDPBaseFunc* objectAssc);
  static KXRC parmDataXLongCreate(KXLIST<ProgParm*>* newList);
  KXRC BindParameter(KXOdbcCursor& cursor, KXSTRING& updateId, ProgParm* inputAttr, char* newid,
                     KXLONG bindNum, MULTICols_t* MultiColsp, KXLONG objNum,
                     TIMESTAMP_STRUCT& updateTsStruct);
  static KXRC removeProgParm(UDPBaseFunc* objAssc);

  // The relation through which an owner of this object type holds its
  // parameters; empty for a type that holds none.
  static KXSTRING relationNameOf(DIRBase::objectType ownerType);

  static const DIRColumns<ProgParm>& columns();
  static const PasswordColumn passwordColumn;

  KXLONG orderNo = 0;
  KXSTRING parmData;  // the short value, carried along
  KXLONG KXProgKey = 0;
  KXSTRING parmDataLong;  // the value when it fits the row
  KXBOOL isStored = 0;
  parmType parmDataType = CHARACTER;
  DIRString parmDataXLong;  // the value when it does not fit the row
  KXBOOL notify1 = 0;
  KXBOOL notify2 = 0;
  KXBOOL notify3 = 0;

  // The owner collections: program definition, trigger and aggregate function.
  std::unique_ptr<RelationCollectionBase> ProgParm_TO_ProgFunc;
  std::unique_ptr<RelationCollectionBase> ProgParm_TO_TrigFunc;
  std::unique_ptr<RelationCollectionBase> ProgParm_TOAggreFunc;

  // The list of listFirstByRef and listNext.
  DIRListState list;

 private:
  void makeCollections();
  KXINT notifyBits() const;

  // The enciphered password that the next insert writes.
  std::string passwordToWrite;
  // The notify flags as the column holds them (bits 0, 1, 2).
  KXINT notifyCondition = 0;
  // The enciphered bytes of the row being read.
  std::string fetchedPassword;
  bool passwordFetched = false;
};
