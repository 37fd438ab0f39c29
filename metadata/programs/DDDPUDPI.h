// Program instances: the copy of a user-defined program that one step uses,
// with its own parameters and call text. The base of the step's AggreFunc
// and TrigFunc (metadata/steps/DDDPAGRF.h); never constructed on its own.
#pragma once

#include "metadata/framework/DIRString.h"
#include "metadata/programs/DDDPBUDP.h"

class BusinessView;
class KXOdbcCursor;
class ProgFunc;

// The fetch record of the instance select: instance and program columns.
using UDPICols_t = DIRRecord;

class UDPInstance : public UDPBaseFunc {
 public:
  ~UDPInstance() override;

  // The delimiter of the instance's program; empty on failure.
  KXSTRING getDelimiter(KXRC& rc) override;
  // The type number of the instance's program; 0 on this class's failures.
  KXINT getProgType(KXRC& rc);
  ProgFunc* getProgFunc(KXRC& rc);
  BusinessView* getBusinessView(KXRC& rc);

  KXRC setProgParmList(KXLIST<ProgParm*>* newList);
  KXRC create(ProgFunc* asscObject, DIRId& BVId, const KXBOOL isNew);
  KXRC retrieveId(DIRId& instanceID, const KXSTRING& relName);
  KXRC buildSelect(KXOdbcCursor& cursor, UDPICols_t& UDPICOLS);
  void populateProxy(const UDPICols_t& UDPICOLS);
  // The name under which the step runs the program; empty on failure.
  KXSTRING getProgramName();
  KXRC validateRelationships();

  // The select of retrieveId for the program relation `relName`.
  static KXSTRING selectStatement(const KXSTRING& relName);

  DIRString callText;
  // Made by the subclass: the program copied and the step that owns it.
  RelationCollectionBase* programRelation = nullptr;
  RelationCollectionBase* stepRelation = nullptr;

 protected:
  UDPInstance();
};
