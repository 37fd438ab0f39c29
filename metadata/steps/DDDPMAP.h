// Map: how one column of a step's target table is filled - from an input
// column, a literal or a token, with an optional expression. One row of
// <prefix>.map, the expression as a long text, and four to-one relation
// collections in which the map is the source: its step, its input and
// output columns, and the correlation through which the input is read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/DIRString.h"

class Attribute;
class DRCorrelation;

class Map : public DIRObject<Map> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPMAP";

  // The map type; the row holds its text. None is the type of a new map,
  // which create refuses.
  enum MAPTYPEN : int32_t { Token = 0, Literal = 1, AttributeMap = 2, None = 3 };

  Map();
  ~Map() override;

  static const DIRColumns<Map>& columns();

  // "Token", "Literal", "Attribute"; "None" for any other value. The way
  // back compares exactly; an unknown text is None.
  static KXSTRING typeOfMapToString(const MAPTYPEN ienum);
  static MAPTYPEN typeOfMapFromString(const KXSTRING& enumString);

  // At most 128 bytes (3110 beyond, the name kept as it was).
  KXRC setIAttrCRELName(const KXSTRING& newname);
  void setBVName(const KXSTRING& newBVname) { BVName = newBVname; }
  // 3110 over 80 bytes; the name stays.
  KXRC setTransName(const KXSTRING& input);
  void setTypeOfMap(const MAPTYPEN& input_type) { typeOfMap = input_type; }
  void setExpression(const KXSTRING& input_exp) { expression.setValue(input_exp); }
  void setSeqNo(const KXINT input_seqno) { seqNo = input_seqno; }
  void setAttr1Flags(const KXULONG flags) { attr1Flags = flags; }
  void setAttr2Flags(const KXULONG flags) { attr2Flags = flags; }

  MAPTYPEN getTypeOfMap() const { return typeOfMap; }
  KXSTRING getBVName() const { return BVName; }
  KXSTRING getTransName() const { return transName; }
  KXSTRING getIAttrCRELName() const { return iAttrCRELName; }
  KXINT getSeqNo() const { return seqNo; }
  KXULONG getAttr1Flags() const { return attr1Flags; }
  KXULONG getAttr2Flags() const { return attr2Flags; }
  // The expression, read from the long texts on first use.
  KXSTRING getExpression(KXRC& rc) { return expression.getValue(rc); }
  // Whether the map has an expression, an empty one included.
  KXBOOL hasExpression(KXRC& rc) {
    expression.getValue(rc);
    return expression.hasText();
  }
  KXBOOL isStored() const { return storedFlag; }

  // 3117 for a map without a type.
  KXRC verify_attributes() const;

  // Takes the step's name, checks the type and inserts the row and the
  // expression.
  KXRC create(const KXSTRING& iBVName, const KXBOOL isNew);
  KXRC retrieveId(DIRId& ID);
  // Deletes a map's row; with destroyRel first its relationship rows and its
  // long texts.
  static KXRC destroyId(DIRId& ID, const KXBOOL destroyRel);

  // Relate the input column, the output column and the correlation (by
  // id); each replaces the one related before.
  KXRC setInputAttribute(Attribute* opattr);
  KXRC setOutputAttribute(Attribute* opattr);
  KXRC setCorrelationName(DIRId icorrelId);
  // The partners (owned by the map's collections); none without one, 3104
  // when the map is not stored.
  Attribute* getInputAttribute(KXRC& rc);
  Attribute* getOutputAttribute(KXRC& rc);
  DRCorrelation* getCorrelationObject(KXRC& rc);

  // Row hook: a loaded row makes the map stored and its texts read again.
  KXRC loadRow(DIRRecord& buffer);

  enum Collection : int { BVToMap = 0, AttrToMapIn, AttrToMapOut, MapToCorrelation, CollectionCount };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

 private:
  void makeCollections();
  KXRC relateColumn(Collection c, Attribute* opattr, const wchar_t* method, const wchar_t* word);
  DIRBase* partner(Collection c, KXRC& rc, const wchar_t* method);

  MAPTYPEN typeOfMap = None;
  KXBOOL storedFlag = 0;
  DIRString expression;  // "MAPexpression"
  KXINT seqNo = 0;
  KXULONG attr1Flags = 0;
  KXULONG attr2Flags = 0;
  KXSTRING BVName;
  KXSTRING transName;
  KXSTRING iAttrCRELName;
  std::array<LazyCollection, CollectionCount> collections;
};
