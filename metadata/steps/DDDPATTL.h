// AttributeLink: two columns connected by a join or an expression, on behalf
// of a step or a star schema. One row of <prefix>.attributelink, three long
// texts (row expression and two literals) and four to-one relation
// collections in which the link is the source: its step, its star schema,
// its first and its second column.
//
// A stored link is never changed in place: it is deleted and created anew.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/DIRString.h"

class Attribute;
class BusinessView;
class StarSchema;

class AttributeLink : public DIRObject<AttributeLink> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPATTL";

  // The link kinds; the row holds their text. NotSet is the kind of a new
  // link, which create refuses. Any value can be set; one without a text is
  // stored with an empty kind and reads back as -1.
  enum attLinkType : int32_t {
    Join = 0,
    FreeExpression = 1,
    FreeExpressionHaving = 2,
    NotSet = 3,
    Expression = 4,
    ExpressionHaving = 5,
  };

  AttributeLink();
  ~AttributeLink() override;

  static const DIRColumns<AttributeLink>& columns();

  void setRowExpression(const KXSTRING& iRowexp) { rowExpression.setValue(iRowexp); }
  void setLiteral1(const KXSTRING& input) { literal1.setValue(input); }
  void setLiteral2(const KXSTRING& input) { literal2.setValue(input); }
  // 3110 over 10 bytes; the expression stays.
  KXRC setOperatorExp(const KXSTRING& input);
  void setLinkType(const attLinkType& itype) { linkType = itype; }

  attLinkType getLinkType() const { return linkType; }
  KXSTRING getOperatorExp() const { return operatorExpression; }
  KXSTRING getOperatorExpValue() const { return operatorExpValue; }
  KXBOOL getUseANDSep() const { return useANDSep; }
  KXINT getOrderNo() const { return orderNo; }
  // The long texts, read on first use.
  KXSTRING getRowExpression(KXRC& rc) { return rowExpression.getValue(rc); }
  KXSTRING getLiteral1(KXRC& rc) { return literal1.getValue(rc); }
  KXSTRING getLiteral2(KXRC& rc) { return literal2.getValue(rc); }
  // Whether the link has the text, an empty one included.
  KXBOOL hasRowExpression(KXRC& rc) { return has(rowExpression, rc); }
  KXBOOL hasLiteral1(KXRC& rc) { return has(literal1, rc); }
  KXBOOL hasLiteral2(KXRC& rc) { return has(literal2, rc); }
  KXBOOL isStored() const { return storedFlag; }

  // 3113 for a link without a kind, and for a join without an operator
  // expression.
  KXRC verify_attributes() const;

  KXRC create(const KXBOOL isNew);
  KXRC retrieveId(DIRId& ID);
  // Deletes a link's row; with destroyRel first its relationship rows and
  // its long texts.
  static KXRC destroyId(DIRId& ID, const KXBOOL destroyRel);

  // The links of `star` by update time; 3104 without a star schema (no
  // list is opened), 3142 when there is none.
  KXRC listFirstStarSchema(StarSchema* star);
  // The links of one name, by id: those that belong to no step or star
  // schema and name no column (Bare), those that a step or star schema
  // holds (Owned), or those that name a column and have no owner
  // (ColumnsOnly); 3142 when there is none. With `only`, that one row if it
  // is such a link still.
  enum class Held { Bare, Owned, ColumnsOnly };
  KXRC listFirstByName(const KXSTRING& name, Held held, const DIRId* only = nullptr);
  KXRC listNext();

  // The step of the link, owned by the link's collection; none without one.
  BusinessView* getBusinessView(KXRC& rc);
  // The first and the second column (owned by the link's collections); none
  // without one, 3104 when the link is not stored.
  Attribute* getAttribute1(KXRC& rc);
  Attribute* getAttribute2(KXRC& rc);
  // Relate the first and the second column (each replaces the one before);
  // refused while the link's step is in production.
  KXRC setAttribute1(Attribute* isrcattr);
  KXRC setAttribute2(Attribute* isrcattr);

  // Row hooks: a loaded row makes the link stored and its texts read again;
  // a list forgets the row's partners before the next.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();

  enum Collection : int {
    BVToAttLink = 0,
    StarSchemaToAttLink,
    AttLink1ToAttr,
    AttLink2ToAttr,
    CollectionCount
  };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

 private:
  void makeCollections();
  KXRC setAttribute(Collection c, Attribute* isrcattr, const wchar_t* method, const wchar_t* word);
  Attribute* getAttribute(Collection c, KXRC& rc, const wchar_t* method);
  static KXSTRING typeText(const AttributeLink& l);
  static KXBOOL has(DIRString& text, KXRC& rc) {
    text.getValue(rc);
    return text.hasText();
  }
  static void setTypeText(AttributeLink& l, const KXSTRING& t);

  std::array<std::unique_ptr<RelationCollectionBase>, CollectionCount> collections;
  DIRString literal1;  // "ATTLLiteral1"
  DIRString literal2;  // "ATTLLiteral2"
  KXBOOL storedFlag = 0;
  attLinkType linkType = NotSet;
  DIRString rowExpression;  // "ATTLRowexpression"
  KXSTRING operatorExpValue;  // column OperatorExp (one byte)
  KXBOOL useANDSep = 1;
  KXINT orderNo = 0;
  KXSTRING operatorExpression;  // column OperExp2
};
