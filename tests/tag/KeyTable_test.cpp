// The key table that both programs read: for every object type, the key
// the export forms from an object is taken, parameter by parameter, as the
// key by the import's builder of that type (and by the relation objects
// that take its handlers), and nothing else of a block is.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/programs/DDDPUFUN.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPALIA.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPOLAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tag/tag_test_util.h"
#include "tagexport/tagxlist.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/ImportRun.h"
#include "tag/KeyTable.h"
#include "tag/Vocabulary.h"

namespace {

using Maker = std::function<std::unique_ptr<DIRBase>()>;

template <class T>
Maker named(const KXSTRING& name) {
  return [name] {
    auto o = std::make_unique<T>();
    EXPECT_TRUE(o->setName(name).ok());
    return std::unique_ptr<DIRBase>(std::move(o));
  };
}

template <class T>
Maker withId(const char* id) {
  return [id] {
    auto o = std::make_unique<T>();
    DIRId i;
    i.setValue(id);
    o->setId(i);
    return std::unique_ptr<DIRBase>(std::move(o));
  };
}

template <class T>
Maker theDefault(const KXSTRING& name) {
  return [name] {
    auto o = std::make_unique<T>();
    EXPECT_TRUE(o->setName(name).ok());
    o->KXdefault = 1;
    return std::unique_ptr<DIRBase>(std::move(o));
  };
}

std::unique_ptr<DIRBase> database() {
  auto ir = std::make_unique<InformationResource>();
  EXPECT_TRUE(ir->setName(L"WH(1)").ok());
  EXPECT_TRUE(ir->setDbName(L"DB(2)").ok());
  return ir;
}

std::unique_ptr<DIRBase> table() {
  auto t = std::make_unique<DataResource>();
  EXPECT_TRUE(t->setSchemaName(L"S(1)").ok());
  EXPECT_TRUE(t->setTableName(L"T(2)").ok());
  return t;
}

std::unique_ptr<DIRBase> column() {
  auto c = std::make_unique<Attribute>();
  EXPECT_TRUE(c->setName(L"C(3)").ok());
  return c;
}

std::unique_ptr<DIRBase> schedule() {
  auto s = std::make_unique<BVSchedule>();
  EXPECT_TRUE(s->setName(L"NIGHT(1)").ok());
  EXPECT_TRUE(s->setSchedType(BVSchedule::selectDates).ok());
  EXPECT_TRUE(s->setYear(99).ok());
  EXPECT_TRUE(s->setMonthOfYear(3).ok());
  EXPECT_TRUE(s->setDayOfMonth(5).ok());
  EXPECT_TRUE(s->setHour(7).ok());
  EXPECT_TRUE(s->setMinute(5).ok());
  EXPECT_TRUE(s->setSecond(0).ok());
  DIRId id;
  id.setValue("0000000031");
  s->setId(id);
  return s;
}

std::unique_ptr<DIRBase> map() {
  auto m = std::make_unique<Map>();
  m->setBVName(L"STEP(1)");
  m->setSeqNo(4);
  return m;
}

std::unique_ptr<DIRBase> user() {
  auto u = std::make_unique<KXUser>();
  EXPECT_TRUE(u->setName(L"Name Not Key").ok());
  EXPECT_TRUE(u->setUserid(L"U(1)").ok());
  return u;
}

std::unique_ptr<DIRBase> instance() {
  auto a = std::make_unique<AggreFunc>();
  a->uniqueKey = L"K(1)";
  return a;
}

// The table's key as the export hands it to its columns.
Euit_ParmList tableKey() {
  Euit_ParmList k;
  k.append(L"DBNAME", L"WH'('1')'");
  k.append(L"OWNER", L"S'('1')'");
  k.append(L"TABLES", L"T'('2')'");
  return k;
}

struct KeyCase {
  KXINT type;
  Maker make;
  Maker partner;  // the partner the key reads (the table's database)
  bool afterTable;  // formed after its table's key (a column)
  const char* expected;  // the key as the export writes it
};

std::vector<KeyCase> cases() {
  using namespace tagcode;
  return {
      {kStep, named<BusinessView>(L"A(1)"), nullptr, false, "NAME(A'('1')') "},
      {kAlias, named<BVAlias>(L"AL"), nullptr, false, "NAME(AL) "},
      {kSchedule, &schedule, nullptr, false,
       "NAME(NIGHT'('1')') SCHTYPE(1) SCHTIME(1999-03-05-07:05:00.000000) SCHDIRID(0000000031) "},
      {kDatabase, &database, nullptr, false, "NAME(WH'('1')') DBNAME(DB'('2')') "},
      {kTable, &table, &database, false, "DBNAME(WH'('1')') OWNER(S'('1')') TABLES(T'('2')') "},
      {kColumn, &column, nullptr, true,
       "DBNAME(WH'('1')') OWNER(S'('1')') TABLES(T'('2')') COLUMNS(C'('3')') "},
      {kSecurityGroup, named<SecurityGroup>(L"G(1)"), nullptr, false, "NAME(G'('1')') "},
      {kSecurityGroup, theDefault<SecurityGroup>(L"G(1)"), nullptr, false, "NAME(-99999) "},
      {kMap, &map, nullptr, false, "MAPBVNAM(STEP'('1')') MAPSEQNO(4) "},
      {kUser, &user, nullptr, false, "USRID(U'('1')') "},
      {kAgentSite, named<AgentSite>(L"SITE(1)"), nullptr, false, "NAME(SITE'('1')') "},
      {kAgentSite, theDefault<AgentSite>(L"SITE"), nullptr, false, "NAME(-99999) "},
      {kProgramInstance, &instance, nullptr, false, "PGMUNKEY(K'('1')') "},
      {kAttributeLink, withId<AttributeLink>("0000000015"), nullptr, false,
       "ATLDIRID(0000000015) "},
      {kUserFunction, named<UserFunction>(L"F(1)"), nullptr, false, "NAME(F'('1')') "},
      {kProgram, named<ProgFunc>(L"P(1)"), nullptr, false, "NAME(P'('1')') "},
      {kProgramParm, withId<ProgParm>("0000000018"), nullptr, false, "PRMID(0000000018) "},
      {kProgramGroup, named<UDPGrouping>(L"PG(1)"), nullptr, false, "NAME(PG'('1')') "},
      {kPrimaryKey, withId<PrimaryKey>("0000000023"), nullptr, false, "KEYID(0000000023) "},
      {kForeignKey, withId<ForeignKey>("0000000024"), nullptr, false, "KEYID(0000000024) "},
      {kKeyMap, withId<KeyMap>("0000000025"), nullptr, false, "MAPID(0000000025) "},
      {kSubject, named<Subject>(L"SU(1)"), nullptr, false, "NAME(SU'('1')') "},
      {kProcess, named<Process>(L"PR(1)"), nullptr, false, "NAME(PR'('1')') "},
      {kStarSchema, named<StarSchema>(L"ST(1)"), nullptr, false, "NAME(ST'('1')') "},
      {kOlapCube, named<OLAPCube>(L"CU(1)"), nullptr, false, "NAME(CU'('1')') "},
      {kCorrelation, withId<DRCorrelation>("0000000032"), nullptr, false, "KEYID(0000000032) "},
  };
}

// Every keyword some type's key has: a block of one type may carry the
// others' as properties (a column's NAME, a key map's MAPSEQNO).
std::set<std::wstring> allKeyKeywords() {
  std::set<std::wstring> all;
  for (const tagkey::TypeKey& row : tagkey::typeKeys())
    for (const tagkey::KeyParm& p : row.parms) all.insert(p.keyword);
  return all;
}

// Offers the export's key to an import object parameter by parameter, each
// after the other types' key keywords and a description; returns the key
// the object kept.
std::string keptKey(KX_Obj& obj, const Euit_ParmList& key, const std::set<std::wstring>& others) {
  for (const std::wstring& k : others) {
    Euit_Parm p{KXSTRING(k)};
    p.setValue(L"X");
    obj.add_key_parm(p);
  }
  for (size_t i = 0; i < key.count(); ++i) {
    Euit_Parm description{KXSTRING(L"SHRTDESC")};
    description.setValue(L"D");
    obj.add_key_parm(description);
    obj.add_key_parm(*key.at(i));
  }
  return tagtest::narrow(obj.keyText() + L" ");
}

TEST(TagKeys, ExportKeyIsTheImportKeyForEveryType) {
  const std::set<std::wstring> all = allKeyKeywords();
  std::set<KXINT> covered;
  KXOdbcConnect offline;
  ImportRun run(offline);
  for (const KeyCase& c : cases()) {
    SCOPED_TRACE(tagtest::narrow(objtype_to_keyword(c.type)) + " " + c.expected);
    covered.insert(c.type);
    const tagkey::TypeKey* row = tagkey::find(c.type);
    ASSERT_NE(row, nullptr);
    std::unique_ptr<DIRBase> obj = c.make();
    ASSERT_EQ(obj->getObjectType(), c.type);

    // The export's key: through the export list where it reads the object
    // alone, else through the row with the partner given.
    Euit_ParmList key;
    if (c.partner != nullptr) {
      std::unique_ptr<DIRBase> partner = c.partner();
      tagkey::formKey(*row, *obj, partner.get(), nullptr, key);
    } else if (!row->written) {
      tagkey::formKey(*row, *obj, nullptr, nullptr, key);
    } else {
      const Euit_ParmList table = tableKey();
      TagX_Obj entry(obj.get(), c.afterTable ? &table : nullptr);
      key.copyFrom(entry.keyRef());
    }
    EXPECT_EQ(tagtest::narrow(key.toString()), c.expected);

    // Its keywords are the row's, in the row's order.
    std::vector<std::wstring> written;
    for (size_t i = 0; i < key.count(); ++i) written.push_back(key.at(i)->getName());
    const std::vector<const wchar_t*> listed = tagkey::keywords(c.type);
    EXPECT_EQ(written, std::vector<std::wstring>(listed.begin(), listed.end()));

    // The import's builder takes each of them as key parameter, and of the
    // others none; but a database is found by its NAME alone, and the DBNAME
    // written beside it is checked against the database found, not kept.
    const KX_TypeBuilder* builder = run.builders().type(c.type);
    ASSERT_NE(builder, nullptr);
    ASSERT_NE(builder->key, nullptr);
    Euit_ParmList keptParms;
    for (size_t i = 0; i < key.count(); ++i) {
      const bool checkedOnly = c.type == tagcode::kDatabase && key.at(i)->getName() == L"DBNAME";
      EXPECT_EQ(builder->key(*key.at(i)) != 0, !checkedOnly)
          << tagtest::narrow(key.at(i)->getName());
      if (!checkedOnly) keptParms.add(new Euit_Parm(*key.at(i)));
    }
    std::set<std::wstring> others = all;
    for (const std::wstring& w : written) others.erase(w);
    KX_Obj imported(run, static_cast<DIRBase::objectType>(c.type));
    EXPECT_EQ(keptKey(imported, key, others), tagtest::narrow(keptParms.toString()));

    // So do the relation objects that take the type's handlers.
    for (KXINT code = tagcode::kStepChild; code <= tagcode::kProcessFailureCascade; ++code) {
      const KX_RelationBuilder* rb = run.builders().relation(code);
      if (rb == nullptr || rb->handlersOf != c.type) continue;
      SCOPED_TRACE(tagtest::narrow(reltype_to_keyword(code)));
      std::unique_ptr<KX_Obj> relation = KX_Obj::forRelation(run, code);
      EXPECT_EQ(keptKey(*relation, key, others), tagtest::narrow(keptParms.toString()));
    }
  }
  // Every row of the table has its case.
  for (const tagkey::TypeKey& row : tagkey::typeKeys())
    EXPECT_EQ(covered.count(row.type), 1u) << row.type;
}

// Each type with a tag keyword has its row and its builder, and the rows'
// keywords are spelled once within a key.
TEST(TagKeys, EveryTypeWithAKeywordHasARow) {
  for (KXINT code = 1; code <= 32; ++code) {
    if (objtype_to_keyword(code) == L"None") {
      EXPECT_EQ(tagkey::find(code), nullptr) << code;
      continue;
    }
    SCOPED_TRACE(code);
    const tagkey::TypeKey* row = tagkey::find(code);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(KX_Builders::defaults().type(code), nullptr);
    const std::vector<const wchar_t*> k = tagkey::keywords(code);
    EXPECT_FALSE(k.empty());
    EXPECT_EQ(std::set<std::wstring>(k.begin(), k.end()).size(), k.size());
    for (const wchar_t* keyword : k) EXPECT_TRUE(tagkey::isKeyParm(code, keyword));
    EXPECT_FALSE(tagkey::isKeyParm(code, L"SHRTDESC"));
  }
  EXPECT_TRUE(tagkey::keywords(0).empty());
  EXPECT_FALSE(tagkey::isKeyParm(0, L"NAME"));
}

// A type the export forms no key of is refused, as one without a row.
TEST(TagKeys, ExportRefusesATypeItDoesNotWrite) {
  for (const Maker& make : {named<OLAPCube>(L"CU"), Maker([] {
                              return std::unique_ptr<DIRBase>(std::make_unique<ProgType>());
                            })}) {
    std::unique_ptr<DIRBase> obj = make();
    SCOPED_TRACE(obj->getObjectType());
    try {
      TagX_Obj entry(obj.get());
      ADD_FAILURE() << "no failure";
    } catch (const KXRC& rc) {
      EXPECT_EQ(rc.code, 99);
    }
  }
}

}  // namespace
