/*
 * Keeps attribute links: a row with a type, an operator and an order, three long texts, an owning
 * step or star schema, and two columns. create checks the link, inserts the row, stores the texts
 * and only then marks it stored; loading a row marks it too. Methods that follow or add a relation
 * refuse a link that is not stored. The list starters select by star schema or by name, and
 * listNext moves this same object from row to row.
 */
#include "metadata/steps/DDDPATTL.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/framework/enumTable.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPSTAR.h"

DIR_LOADER(AttributeLink)

namespace {

// The link is the source of every row and has one partner in each.
const std::array<RelationSpec, AttributeLink::CollectionCount> kCollections = {{
    {L"BV_TO_AttLink_Rel", 0, DIRBase::BusinessViewType, 1},
    {L"StarSchema_TO_AttLnk", 0, DIRBase::StarSchemaType, 1},
    {L"AttLink1_TO_Attr_Rel", 0, DIRBase::AttributeType, 1},
    {L"AttLink2_TO_Attr_Rel", 0, DIRBase::AttributeType, 1},
}};

}  // namespace

// The Type column holds the link type as text. This and setTypeText are the two directions of that
// conversion, so both must use the same enum table.
KXSTRING AttributeLink::typeText(const AttributeLink& l) {
  return enumTable::enumToString(KXENUM_ATTLINKTYPE, l.linkType, 0);
}

void AttributeLink::setTypeText(AttributeLink& l, const KXSTRING& t) {
  l.linkType = static_cast<attLinkType>(enumTable::enumFromString(KXENUM_ATTLINKTYPE, t, 0));
}

const DIRColumns<AttributeLink>& AttributeLink::columns() {
  // Two operator columns exist side by side: OperatorExp holds the one-character operatorExpValue,
  // while OperExp2 holds operatorExpression, the member that setOperatorExp fills and
  // verify_attributes tests.
  static const DIRColumns<AttributeLink> cols =
      DIRColumns<AttributeLink>(L"attributelink")
          .textOf(L"Type", 40, &AttributeLink::typeText, &AttributeLink::setTypeText)
          .text(L"OperatorExp", 1, &AttributeLink::operatorExpValue)
          .smallint(L"useANDSep", &AttributeLink::useANDSep)
          .integer(L"orderNo", &AttributeLink::orderNo)
          .text(L"OperExp2", 10, &AttributeLink::operatorExpression);
  return cols;
}

AttributeLink::AttributeLink() {
  objType = DIRBase::AttributeLinkType;
  longDescription.name = L"ALLDesc";
  makeCollections();
  // Each text gets its own name and this link as its owner here, before create stores it or
  // loadRow marks it.
  literal1.name = L"ATTLLiteral1";
  literal1.owner = this;
  literal2.name = L"ATTLLiteral2";
  literal2.owner = this;
  rowExpression.name = L"ATTLRowexpression";
  rowExpression.owner = this;
}

AttributeLink::~AttributeLink() {
  for (auto& c : collections) c.reset();
}

void AttributeLink::makeCollections() { makeRelationCollections(this, kCollections, collections); }

KXRC AttributeLink::setOperatorExp(const KXSTRING& input) {
  // The limit of 10 is the width of the OperExp2 column, so the two have to change together.
  return dirSetText(operatorExpression, input, 10,
                    tooLong(L"AttributeLink::setOperatorExp", L"OperatorExp", input));
}

KXRC AttributeLink::verify_attributes() const {
  // Only a join needs an operator: a Join with "=" passes, a Join with an empty operator answers
  // 3113, and another type passes without one, unless it is NotSet.
  if (linkType == NotSet || (linkType == Join && operatorExpression.empty()))
    return error(3113, L"AttributeLink::verify_attributes");
  return KXRC();
}

// ---------------------------------------------------------------------------
// Rows

KXRC AttributeLink::create(const KXBOOL isNew) {
  const wchar_t* const method = L"AttributeLink::create";
  // The flag stays 0 on every early return below, so a stored link is one whose row and three
  // texts all went in.
  storedFlag = 0;
  // Checked before the insert, so an incomplete link writes nothing.
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(method);
  rc = insertRow(isNew, method);
  if (!rc.ok()) return rc;
  // Pairs each text with its context, so that a failure names the text that was not stored.
  struct Text {
    const DIRString* text;
    const wchar_t* context;
  };
  for (const Text& t : {Text{&rowExpression, L"AttributeLink::create - RowExpression"},
                        Text{&literal1, L"AttributeLink::create - literal1"},
                        Text{&literal2, L"AttributeLink::create - literal2"}}) {
    rc = t.text->store();
    if (!rc.ok()) return rc.addContext(t.context);
  }
  storedFlag = 1;
  return rc;
}

KXRC AttributeLink::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  // Without this, a text read for the previous row would be taken for this row's.
  for (DIRString* t : {&longDescription, &rowExpression, &literal1, &literal2}) t->markNotLoaded();
  storedFlag = 1;
  return rc;
}

KXRC AttributeLink::retrieveId(DIRId& ID) {
  storedFlag = 0;
  // The class word of this record is spelled as the link's callers know it.
  return readId(ID, {L"AttributeLink::retrieveId", L"AttributeLink::retrieveId",
                     {L"AttrubuteLink", ID.toString()}});
}

KXRC AttributeLink::destroyId(DIRId& ID, const KXBOOL destroyRel) {
  // A link that is not there is a failure, also without its relations.
  return dirDestroyRow<AttributeLink>(
      ID, destroyRel,
      {L"AttributeLink::destroyId", columns().tableName(), &AttributeLink::storedFlag,
       DIRReadBeforeRemoval::Always,
       {&AttributeLink::rowExpression, &AttributeLink::literal1, &AttributeLink::literal2}});
}

void AttributeLink::nextRow() {
  // loadRow marks the texts of the new row; the partners go here.
  makeCollections();
}

// The star schema is the target of the relation, so its id is bound and the links are the sources.
// Rows come by update_TS, not by orderNo.
KXRC AttributeLink::listFirstStarSchema(StarSchema* star) {
  const wchar_t* const method = L"AttributeLink::listFirstStarSchema";
  if (star == nullptr) return error(3104, method);
  return listOpen(L" where" + dirRelated(L"StarSchema_TO_AttLnk", DIRRelByTarget) +
                      L" ORDER BY update_TS",
                  {DIRParm::id(star->getId())}, {method, method, {L"AttributeLink", getName()}});
}

KXRC AttributeLink::listFirstByName(const KXSTRING& name, Held held, const DIRId* only) {
  const wchar_t* const method = L"AttributeLink::listFirstByName";
  // The link is the source of each of its relationship rows: the owners'
  // relations come first among them. The name is compared as it stands, so
  // that the name's index serves it.
  const auto related = [](size_t from, size_t to) {
    // Quotes the relation names in the range from..to, with to left out: the owners' range gives
    // 'BV_TO_AttLink_Rel', 'StarSchema_TO_AttLnk'. This relies on kCollections listing the owners
    // before the columns, in the order of the Collection values.
    KXSTRING names;
    for (size_t i = from; i < to; ++i)
      names += KXSTRING(i == from ? L"'" : L", '") + kCollections[i].name + L"'";
    return L" exists (select 1 from " + dirTableName(L"relationship") +
           L" where source_zelid = zelid and relation_name in (" + names + L"))";
  };
  const KXSTRING owners = related(0, AttLink1ToAttr);
  KXSTRING which;
  // The three cases divide the links without overlap. Bare has none of the four relations, Owned
  // has a step or star schema with or without columns, and ColumnsOnly has at least one column but
  // no owner.
  switch (held) {
    case Held::Bare: which = L" and not" + related(0, kCollections.size()); break;
    case Held::Owned: which = L" and" + owners; break;
    case Held::ColumnsOnly:
      which = L" and not" + owners + L" and" + related(AttLink1ToAttr, kCollections.size());
      break;
  }
  // This marker follows the one for the name, so the parameters below must be given as name, then
  // id. With an empty name there is no marker for it, and the id is the first parameter.
  which += KXSTRING(only != nullptr ? L" and zelid = ?" : L"") + L" order by zelid";
  const DIRReadSpec spec{method, method, {L"AttributeLink", name}};
  // A null name does not equal '', so both forms of an unnamed link are asked for.
  if (name.empty()) {
    const KXSTRING where = L" where (name is null or name = '')" + which;
    return only != nullptr ? listOpen(where, {DIRParm::id(*only)}, spec) : listOpen(where, {}, spec);
  }
  const KXSTRING where = L" where name = ?" + which;
  return only != nullptr ? listOpen(where, {DIRParm::text(name), DIRParm::id(*only)}, spec)
                         : listOpen(where, {DIRParm::text(name)}, spec);
}

KXRC AttributeLink::listNext() { return listStep(L"AttributeLink::listNext"); }

// ---------------------------------------------------------------------------
// Relations

BusinessView* AttributeLink::getBusinessView(KXRC& rc) {
  rc = KXRC();
  if (!storedFlag) {
    rc = error(3104, L"AttributeLink::getBusinessView", {L"AttributeLink", getName()});
    return nullptr;
  }
  DIRBase* step = collections[BVToAttLink]->getFirstBase(rc);
  if (!rc.ok()) return nullptr;
  return static_cast<BusinessView*>(step);
}

KXRC AttributeLink::setAttribute(Collection c, Attribute* isrcattr, const wchar_t* method,
                                 const wchar_t* word) {
  if (!storedFlag) return error(3104, method, {L"AttributeLink", getName()});
  if (isrcattr == nullptr) return error(3106, method, {L"AttributeLink", word});
  KXRC rc;
  // The step is read to learn its status, and a failure there stops the change. A link without a
  // step, such as one owned by a star schema, passes the production test.
  BusinessView* step = getBusinessView(rc);
  if (!rc.ok()) return rc.addContext(method);
  // The links of a step in production stay as they are.
  if (step != nullptr && step->getStatus() == BusinessView::Production) return error(3705, method);
  return collections[c]->addDB(isrcattr, 0);
}

KXRC AttributeLink::setAttribute1(Attribute* isrcattr) {
  return setAttribute(AttLink1ToAttr, isrcattr, L"AttributeLink::setAttribute1", L"setAttribute1");
}

KXRC AttributeLink::setAttribute2(Attribute* isrcattr) {
  return setAttribute(AttLink2ToAttr, isrcattr, L"AttributeLink::setAttribute2", L"setAttribute2");
}

Attribute* AttributeLink::getAttribute(Collection c, KXRC& rc, const wchar_t* method) {
  rc = KXRC();
  if (!storedFlag) {
    rc = error(3104, method, {L"AttributeLink", getName()});
    return nullptr;
  }
  DIRBase* column = collections[c]->getFirstBase(rc);
  // A partner that is not an Attribute comes back as null with a good rc, so callers have to test
  // the pointer as well as rc.
  return rc.ok() ? dynamic_cast<Attribute*>(column) : nullptr;
}

Attribute* AttributeLink::getAttribute1(KXRC& rc) {
  return getAttribute(AttLink1ToAttr, rc, L"AttributeLink::getAttribute1");
}

Attribute* AttributeLink::getAttribute2(KXRC& rc) {
  return getAttribute(AttLink2ToAttr, rc, L"AttributeLink::getAttribute2");
}
