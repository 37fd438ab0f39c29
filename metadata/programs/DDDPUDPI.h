// Program instances: the copy of a user-defined program that one step uses,
// with its own parameters and call text. The base of the step's AggreFunc
// and TrigFunc (metadata/steps/DDDPAGRF.h); never constructed on its own.
#pragma once

#include "metadata/framework/DIRString.h"
#include "metadata/programs/DDDPBUDP.h"

class BusinessView;
class ProgFunc;

class UDPInstance : public UDPBaseFunc {
 public:
  // The records of the instance's own operations (the base raises under
  // DDDPBUDP).
  static constexpr const wchar_t* kModule = L"DDDPUDPI";

  ~UDPInstance() override;

  // The delimiter of the instance's program; empty on failure.
  KXSTRING getDelimiter(KXRC& rc) override;
  // The type number of the instance's program; 0 on this class's failures.
  KXINT getProgType(KXRC& rc);
  ProgFunc* getProgFunc(KXRC& rc);
  BusinessView* getBusinessView(KXRC& rc);

  KXRC setProgParmList(KXLIST<ProgParm*>* newList);
  KXRC create(ProgFunc* asscObject, DIRId& BVId, const KXBOOL isNew);
  // Loads the instance with the fields of the program that it reaches
  // through the relation `relName` (the subclass's program relation).
  KXRC retrieveId(DIRId& instanceID, const KXSTRING& relName);
  // The name under which the step runs the program; empty on failure.
  KXSTRING getProgramName();
  KXRC validateRelationships();

  // The columns of the instance select: the instance's and its program's.
  static const DIRColumns<UDPInstance>& selectColumns();

  static KXRC error(int32_t code, const KXSTRING& method,
                    std::initializer_list<KXSTRING> tokens = {}) {
    return errorOf(kModule, code, method, tokens);
  }

  DIRString callText;
  // Made by the subclass: the program copied and the step that owns it.
  RelationCollectionBase* programRelation = nullptr;
  RelationCollectionBase* stepRelation = nullptr;

 protected:
  UDPInstance();
};
