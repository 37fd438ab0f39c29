// The common base of user-defined program definitions (ProgFunc) and of the
// program instances of steps (UDPInstance): one row of <prefix>.ProgFunc2,
// told apart by the column uniqueKey, with the object's parameters.
#pragma once

#include <memory>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class ProgParm;

class UDPBaseFunc : public DIRObject<UDPBaseFunc> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPBUDP";
  // Limits of the setters: bytes of the multibyte form, as the columns hold.
  static constexpr size_t userIdMax = 128;
  static constexpr size_t beanClassNameMax = 254;

  UDPBaseFunc();
  ~UDPBaseFunc() override;

  // The program's delimiter; the base answers "BASE" and leaves rc alone.
  virtual KXSTRING getDelimiter(KXRC& rc);

  KXSTRING getFuncName() const { return funcName; }
  KXSTRING getContact() const { return contact; }
  KXSTRING getProgramName() const { return programName; }
  KXSTRING getUserid() const { return userid; }
  KXSTRING getVBForm() const { return VBForm; }
  KXSTRING getBeanClassName() const { return beanClassName; }

  KXRC setUserid(const KXSTRING& input);
  void setMOXDefined(const KXINT& input);
  KXRC setBeanClassName(const KXSTRING& input);

  // Re-reads the object's parameters into parmList (the objects stay the
  // list's until the next call or the object's end).
  KXLIST<ProgParm*>* getProgParmList(KXRC& rc);

  KXRC createBase(const KXBOOL isNew);
  KXRC update();
  KXRC retrieveId(DIRId& id);
  KXRC insertProgParm(ProgParm* parm);
  KXRC verify_attributes();

  // Hooks of the row reader: a loaded row makes the object stored; a list
  // that moves on forgets the row (a program also its partners).
  KXRC loadRow(DIRRecord& buffer);
  virtual void nextRow();

  // The class columns as the update and the select name them, and as the
  // insert names them ("beanclassname").
  static const DIRColumns<UDPBaseFunc>& columns();
  static const DIRColumns<UDPBaseFunc>& insertColumns();
  static KXSTRING tableName();

  // The object's parameters; the list owns them.
  std::unique_ptr<KXLIST<ProgParm*>> parmList;
  KXSTRING programName;
  KXSTRING funcName;
  KXSTRING uniqueKey;
  KXSTRING contact;
  KXSTRING userid;
  KXSTRING VBForm;
  KXINT MOXDefined = 0;
  KXSTRING beanClassName;
  DIRId programId;  // the program an instance copies (instances only)
  KXBOOL isStored = 0;
  // The collection of the object's parameters, made by the derived class.
  RelationCollectionBase* parmRelation = nullptr;

 protected:
  // Deletes the parameters of parmList and empties it.
  void clearParmList();
  // A record of `module` (the derived classes raise under their own names).
  static KXRC errorOf(const wchar_t* module, int32_t code, const KXSTRING& method,
                      std::initializer_list<KXSTRING> tokens = {}) {
    return kx::makeError(code, KXRC::KindMetadata, module, method, tokens);
  }
};
