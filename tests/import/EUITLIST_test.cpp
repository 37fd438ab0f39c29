// The imported-object list and the import object with builders of the
// test's own (no database): keys, states, the hash index against a plain
// scan, and the dispatch errors.
#include <gtest/gtest.h>

#include <random>

#include "tagimport/DDLIMPRT.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/ImportRun.h"
#include "tag/Vocabulary.h"

namespace {

constexpr DIRBase::objectType kLookedUp = DIRBase::InformationResourceType;  // looked up
constexpr DIRBase::objectType kAlwaysNew = DIRBase::BVAliasType;             // defined first

int stores = 0;
KXRC storeResult;

// A name beginning with "found" counts as found in the control database.
DIRBase* obtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto object = std::make_unique<DIRBase>();
  Euit_Parm* name = key.find(L"NAME");
  found = name != nullptr && name->valueRef().rfind(L"found", 0) == 0;
  EXPECT_TRUE(name == nullptr || object->setName(name->valueRef()).ok());
  return object.release();
}
DIRBase* obtainNew(ImportRun&, const Euit_ParmList&, KXBOOL, KXBOOL& found) {
  found = 0;
  return new DIRBase();
}
KXBOOL nameKey(const Euit_Parm& p) { return p.nameRef() == L"NAME" || p.nameRef() == L"DBNAME"; }
void store(KX_Obj& self, DIRBase*&, KXBOOL) {
  ++stores;
  if (!storeResult.ok()) throw kx_store_failed(self, storeResult);
}
void addRel(KX_Link&) {}

// The code of the KXRC that `call` throws, 0 when it throws none.
template <class F>
KXINT thrownCode(F call) {
  try {
    call();
  } catch (const KXRC& rc) {
    return rc.code;
  }
  return 0;
}

Euit_ParmList keyOf(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> parms) {
  Euit_ParmList key;
  for (const auto& [name, value] : parms) key.append(name, value);
  return key;
}

class ImportListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KX_TypeBuilder lookedUp(kLookedUp, &obtain);
    lookedUp.key = &nameKey;
    lookedUp.store = &store;
    lookedUp.storedByValidate = 1;
    run_.builders().put(lookedUp);
    KX_TypeBuilder alwaysNew(kAlwaysNew, &obtainNew);
    alwaysNew.referenceNeedsDefinition = 1;
    alwaysNew.key = &nameKey;
    alwaysNew.store = &store;
    alwaysNew.addRel = &addRel;
    run_.builders().put(alwaysNew);
    stores = 0;
    storeResult = KXRC();
  }
  void TearDown() override { run_.objects().reset(); }
  Euit_List& list() { return run_.objects(); }

  KXOdbcConnect offline_;
  ImportRun run_{offline_};
};

TEST_F(ImportListTest, KeysCompareAsSetsOfExactValues) {
  DIRBase* a = list().get(kLookedUp, keyOf({{L"NAME", L"A"}, {L"DBNAME", L"B"}}), 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(list().get(kLookedUp, keyOf({{L"DBNAME", L"B"}, {L"NAME", L"A"}}), 0), a);
  const std::vector<Euit_ParmList> others = {
      keyOf({{L"NAME", L"a"}, {L"DBNAME", L"B"}}),          // case counts
      keyOf({{L"NAME", L"A"}}),                              // fewer parameters
      keyOf({{L"NAME", L"A"}, {L"DBNAME", L"B "}}),          // a blank counts
      keyOf({{L"NAME", L"A'('1')'"}, {L"DBNAME", L"B"}}),   // quoted parentheses as written
      keyOf({{L"NAME", L"A(1)"}, {L"DBNAME", L"B"}}),
  };
  for (const Euit_ParmList& key : others) {
    EXPECT_EQ(list().find(kLookedUp, key), nullptr) << kx::toUtf8(key.toString());
    EXPECT_NE(list().get(kLookedUp, key, 1), a);
  }
  EXPECT_EQ(list().find(kAlwaysNew, keyOf({{L"NAME", L"A"}, {L"DBNAME", L"B"}})), nullptr);
  EXPECT_EQ(list().size(), 1u + others.size());
}

TEST_F(ImportListTest, StatesOfNewEntriesAndLaterGets) {
  struct Case {
    const wchar_t* name;
    KXBOOL defining;
    KXINT state;
  };
  const Case cases[] = {{L"x", 0, 0}, {L"y", 1, 1}, {L"found1", 0, 2}, {L"found2", 1, 3}};
  for (const Case& c : cases) {
    const Euit_ParmList key = keyOf({{L"NAME", c.name}});
    EXPECT_EQ(list().state(kLookedUp, key), -1);
    DIRBase* object = list().get(kLookedUp, key, c.defining);
    EXPECT_EQ(list().state(kLookedUp, key), c.state) << kx::toUtf8(c.name);
    // A later get, defining or not, returns the object and keeps the state.
    EXPECT_EQ(list().get(kLookedUp, key, !c.defining), object);
    EXPECT_EQ(list().state(kLookedUp, key), c.state);
  }
}

#ifndef NDEBUG
// What only the import's own code can break is asserted (the sanitizer
// build keeps asserts): a key's key-map list takes key maps only.
TEST_F(ImportListTest, KeyMapListTakesKeyMapsOnly) {
  const Euit_ParmList keyA = keyOf({{L"NAME", L"a"}});
  const Euit_ParmList keyB = keyOf({{L"NAME", L"b"}});
  (void)list().get(kLookedUp, keyA, 1);
  (void)list().get(kLookedUp, keyB, 1);
  Euit_ListEntry* a = list().find(kLookedUp, keyA);
  Euit_ListEntry* b = list().find(kLookedUp, keyB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_DEATH(list().addKeyMap(*a, *b), "KeyMapType");
}
#endif

TEST_F(ImportListTest, ReferenceToAnUndefinedObjectIsRefused) {
  const Euit_ParmList key = keyOf({{L"NAME", L"alias"}});
  try {
    (void)list().get(kAlwaysNew, key, 0);
    FAIL() << "no error";
  } catch (const KXRC& rc) {
    EXPECT_EQ(rc.code, 13230);
    EXPECT_EQ(rc.nativeKind, KXRC::KindTagImport);
    EXPECT_EQ(rc.source, L"EUITLIST");
    EXPECT_EQ(rc.method, L"Euit_List::error1");
    // The object is named by its keyword and key.
    EXPECT_EQ(rc.tokens[0], L"ZELBVALI");
    EXPECT_EQ(rc.tokens[1], L"NAME(alias)");
  }
  EXPECT_EQ(list().size(), 0u);
  EXPECT_NE(list().get(kAlwaysNew, key, 1), nullptr);
  EXPECT_EQ(list().state(kAlwaysNew, key), 1);
  EXPECT_EQ(list().get(DIRBase::PINType, key, 1), nullptr);  // a type without a builder
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(ImportListTest, CreatedFlagOnlyFromNewOrToUpdate) {
  struct Case {
    const wchar_t* name;
    KXBOOL defining;
    bool refused;
  };
  const Case cases[] = {{L"x", 0, true}, {L"y", 1, false}, {L"found1", 0, true},
                        {L"found2", 1, false}};
  for (const Case& c : cases) {
    const Euit_ParmList key = keyOf({{L"NAME", c.name}});
    (void)list().get(kLookedUp, key, c.defining);
    if (c.refused) {
      try {
        list().setCreatedFlag(kLookedUp, key);
        ADD_FAILURE() << "no error for " << kx::toUtf8(c.name);
      } catch (const KXRC& rc) {
        EXPECT_EQ(rc.code, 13232);
        EXPECT_EQ(rc.tokens[0], c.name);
      }
    } else {
      list().setCreatedFlag(kLookedUp, key);
      EXPECT_EQ(list().state(kLookedUp, key), 2);
    }
  }
  list().setCreatedFlag(kLookedUp, keyOf({{L"NAME", L"never"}}));  // no entry: nothing
  EXPECT_EQ(list().state(kLookedUp, keyOf({{L"NAME", L"never"}})), -1);
}

// The index finds what a scan in creation order with the list's key
// comparison finds, keys that name a parameter twice included.
TEST_F(ImportListTest, IndexAgreesWithAScanInCreationOrder) {
  std::mt19937 random(7);
  const wchar_t* names[] = {L"NAME", L"DBNAME", L"OWNER"};
  const wchar_t* values[] = {L"1", L"2", L""};
  auto randomKey = [&] {
    Euit_ParmList key;
    const size_t n = random() % 4;
    for (size_t i = 0; i < n; ++i) key.append(names[random() % 3], values[random() % 3]);
    return key;
  };
  std::vector<std::pair<KXINT, Euit_ParmList>> made;
  for (int i = 0; i < 400; ++i) {
    const KXINT type = random() % 2 ? kLookedUp : kAlwaysNew;
    const Euit_ParmList key = randomKey();
    const Euit_ListEntry* expected = nullptr;
    for (size_t e = 0; e < made.size() && expected == nullptr; ++e)
      if (made[e].first == type && list().entryAt(e)->keyParms == key) expected = list().entryAt(e);
    ASSERT_EQ(list().find(type, key), expected) << i << " " << kx::toUtf8(key.toString());
    if (expected == nullptr && random() % 2) {
      (void)list().get(type, key, 1);
      made.emplace_back(type, key);
    }
  }
  EXPECT_GT(made.size(), 20u);
}

TEST_F(ImportListTest, ManyEntriesEachFoundByItsKey) {
  for (int i = 0; i < 20000; ++i)
    (void)list().get(kLookedUp, keyOf({{L"NAME", kx::toWString(i).c_str()}, {L"DBNAME", L"D"}}), 1);
  for (int i = 0; i < 20000; i += 997) {
    const Euit_ListEntry* e =
        list().find(kLookedUp, keyOf({{L"DBNAME", L"D"}, {L"NAME", kx::toWString(i).c_str()}}));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, list().entryAt(static_cast<size_t>(i)));
  }
}

TEST_F(ImportListTest, ImportObjectDispatch) {
  // No builder: 13220 in both forms.
  for (KXINT code : {0, 10, 33}) {
    try {
      KX_Obj obj(run_, static_cast<DIRBase::objectType>(code));
      ADD_FAILURE() << code;
    } catch (const KXRC& rc) {
      EXPECT_EQ(rc.code, 13220);
    }
  }
  EXPECT_THROW(KX_Obj::forRelation(run_, 0x96), KXRC);

  // Only key parameters are kept.
  KX_Obj source(run_, kLookedUp);
  Euit_Parm name(L"NAME"), descr(L"SHRTDESC");
  name.setValue(L"x");
  source.add_key_parm(name);
  source.add_key_parm(descr);
  EXPECT_EQ(source.keys().toString(), L"NAME(x) ");

  // Referred to only and not in the control database: 13224, nothing stored.
  KXRC rc = source.store_obj();
  EXPECT_EQ(rc.code, 13224);
  EXPECT_EQ(stores, 0);

  // A relation from a type without a relation handler: 13227, nothing stored.
  KX_Obj target(run_, kAlwaysNew);
  target.add_key_parm(name);
  try {
    source.add_relation(target);
    ADD_FAILURE() << "no error";
  } catch (const KXRC& thrown) {
    EXPECT_EQ(thrown.code, 13227);
    // Both named by their tag keywords.
    EXPECT_EQ(thrown.tokens[0], L"DATABASE");
    EXPECT_EQ(thrown.tokens[1], L"ZELBVALI");
  }
  EXPECT_EQ(stores, 0);

  // A defined object: the store's failure told as the object not stored is
  // thrown as 13223; a success marks it stored once.
  KX_Obj defined(run_, kLookedUp);
  Euit_Parm y(L"NAME");
  y.setValue(L"y");
  defined.add_key_parm(y);
  defined.set_attribute(y);
  storeResult = KXRC(3105);
  EXPECT_EQ(thrownCode([&] { (void)defined.validate(); }), 13223);
  storeResult = KXRC();
  EXPECT_TRUE(defined.validate().ok());
  EXPECT_TRUE(defined.validate().ok());
  EXPECT_EQ(stores, 2);
  EXPECT_EQ(list().state(kLookedUp, defined.keys()), 2);
}

// The link hooks of a source's builder, called by add_relation without it
// knowing any type: the source is a process (by its keyword and by its
// success-cascade relation), the target an alias, which may only be named
// once defined.
constexpr DIRBase::objectType kLinkSource = DIRBase::ProcessType;
constexpr KXINT kLinkRelation = tagcode::kProcessSuccessCascade;

struct HookLog {
  int resolves = 0;
  int addRels = 0;
  int storesAtLink = -1;
  int afterLinks = 0;
  int addRelsBeforeAfterLink = -1;
  bool sawSourceEntry = false;
  bool sawTargetEntry = false;
} hooks;

KXBOOL resolveAsDefining(KX_Link& link) {
  ++hooks.resolves;
  hooks.sawSourceEntry = link.sourceEntry != nullptr;
  link.resolve(1);
  return 1;
}
KXBOOL leaveToUsualWay(KX_Link&) {
  ++hooks.resolves;
  return 0;
}
void noteAfterLink(KX_Link& link) {
  ++hooks.afterLinks;
  hooks.addRelsBeforeAfterLink = hooks.addRels;
  hooks.sawTargetEntry =
      link.targetEntry != nullptr && link.targetEntry->dirObj == link.target.dirObj;
}
void noteAddRel(KX_Link&) {
  ++hooks.addRels;
  hooks.storesAtLink = stores;
}

TEST_F(ImportListTest, LinkHooksOfTheSourcesBuilder) {
  struct Case {
    const char* name;
    bool relationForm;
    KX_ResolveTargetFn resolve;
    KX_AfterLinkFn after;
    KXBOOL storesChildren;
    KXINT code;           // thrown by add_relation, 0 for none
    int storesAtLink;     // stores of the new target before the handler
  };
  const Case cases[] = {
      {"no hooks: the target is a reference", false, nullptr, nullptr, 0, 13230, -1},
      {"the hook leaves it to the usual way", false, &leaveToUsualWay, nullptr, 0, 13230, -1},
      {"resolved as defining, stored here", false, &resolveAsDefining, &noteAfterLink, 0, 0, 1},
      {"the source stores its children", false, &resolveAsDefining, &noteAfterLink, 1, 0, 0},
      // A relation object takes the hooks, but its children are stored here.
      {"relation form", true, &resolveAsDefining, &noteAfterLink, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list().reset();
    stores = 0;
    hooks = HookLog();
    KX_TypeBuilder sourceBuilder(kLinkSource, &obtain);
    sourceBuilder.key = &nameKey;
    sourceBuilder.store = &store;
    sourceBuilder.addRel = &noteAddRel;
    sourceBuilder.resolveTarget = c.resolve;
    sourceBuilder.afterLink = c.after;
    sourceBuilder.storesChildren = c.storesChildren;
    run_.builders().put(sourceBuilder);
    run_.builders().put(KX_RelationBuilder(kLinkRelation, kLinkSource, &noteAddRel));
    std::unique_ptr<KX_Obj> source =
        c.relationForm ? KX_Obj::forRelation(run_, kLinkRelation)
                       : std::make_unique<KX_Obj>(run_, kLinkSource);
    KX_Obj target(run_, kAlwaysNew);
    Euit_Parm found(L"NAME"), alias(L"NAME");
    found.setValue(L"found");  // in the control database: nothing to store
    alias.setValue(L"alias");
    source->add_key_parm(found);
    target.add_key_parm(alias);
    KXINT code = 0;
    try {
      source->add_relation(target);
    } catch (const KXRC& rc) {
      code = rc.code;
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(hooks.resolves, c.resolve != nullptr ? 1 : 0);
    EXPECT_EQ(hooks.storesAtLink, c.storesAtLink);
    if (c.code == 0) {
      EXPECT_TRUE(hooks.sawSourceEntry);
      EXPECT_EQ(hooks.addRels, 1);
      EXPECT_EQ(hooks.afterLinks, 1);
      EXPECT_EQ(hooks.addRelsBeforeAfterLink, 1);
      EXPECT_TRUE(hooks.sawTargetEntry);
    } else {
      EXPECT_EQ(hooks.addRels, 0);
    }
  }
}

// A relation keyword as a relation's TARGETYPE goes on to the INSTANCE
// tag, missing here (13213): one whose builder does not stand as a target
// makes nothing, but its keys are checked all the same.
TEST_F(ImportListTest, RelationKeywordsAsTargets) {
  struct Case {
    const wchar_t* target;
    KXINT code;
  };
  const Case cases[] = {{L"BVPARENT", 13213}, {L"PRPOSTBV", 13213}, {L"MAPPCOL", 13213},
                        {L"MAPFCOL", 13213}, {L"NOSUCHKW", 13212}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.target));
    auto action = std::make_unique<Euit_Tag>(L":ACTION.RELATION(ADD)");
    action->build_parm_list();
    auto reltype = std::make_unique<Euit_Tag>(
        KXSTRING(L":RELTYPE.TYPE(LINK) SOURCETYPE(DATABASE) TARGETYPE(") + c.target + L")");
    reltype->build_parm_list();
    Euit_Tagset tagset(std::move(action));
    tagset.add_tag(std::move(reltype));
    EXPECT_EQ(reltype_store(run_, tagset).code, c.code);
    EXPECT_EQ(list().size(), 0u);
  }
}

}  // namespace

// A metadata failure about an import object or its partner names it by its
// keyword and its key as the tag file wrote it, so an empty name is never
// a lone placeholder; a class the message names that is neither stays a
// keyword.
TEST(ImportObjectWords, FailuresNameTheObjectByKeywordAndKey) {
  KXOdbcConnect offline;
  ImportRun run(offline);
  KX_Obj table(run, DIRBase::DataResourceType);
  KX_Obj column(run, DIRBase::AttributeType);
  for (const auto& [name, value] :
       {std::pair<const wchar_t*, const wchar_t*>{L"DBNAME", L"Shop"}, {L"OWNER", L"S"},
        {L"TABLES", L"T"}}) {
    Euit_Parm p(name);
    p.setValue(value);
    table.add_key_parm(p);
    column.add_key_parm(p);
  }
  Euit_Parm columns(L"COLUMNS");
  column.add_key_parm(columns);

  KXRC exists(3105, 0, KXRC::KindMetadata);
  exists.setTokens(L"Attribute", L"");
  table.inTagWords(exists, &column);
  EXPECT_EQ(exists.tokens[0], L"COLUMN");
  EXPECT_EQ(exists.tokens[1], L"DBNAME(Shop) OWNER(S) TABLES(T) COLUMNS()");

  KXRC notStored(3104, 0, KXRC::KindMetadata);
  notStored.setTokens(L"DataResource", L"S.T");
  table.inTagWords(notStored, &column);
  EXPECT_EQ(notStored.tokens[0], L"TABLES");
  EXPECT_EQ(notStored.tokens[1], L"DBNAME(Shop) OWNER(S) TABLES(T)");

  KXRC other(3142, 0, KXRC::KindMetadata);
  other.setTokens(L"Process", L"");
  table.inTagWords(other, &column);
  EXPECT_EQ(other.tokens[0], L"PROCESS");
  EXPECT_EQ(other.tokens[1], L"\"\"");
}
