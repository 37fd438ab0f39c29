// The imported-object list after a commit, on both engines: the key maps,
// keys, columns and tables of committed checkpoints are let go, their
// entries keep type, key, id and state, and what later tagsets read of them
// (the object, a key's key maps, an entry's associated object) is read again
// by its id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "support/db/ControlDb.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/ImportRun.h"
#include "tag/Vocabulary.h"

namespace {

Euit_ParmList keyOf(const wchar_t* name, const wchar_t* value) {
  Euit_ParmList key;
  key.append(name, value);
  return key;
}

class ImportListReleaseTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    run_ = std::make_unique<ImportRun>(*KXOdbc::getConnection(0));
  }
  void TearDown() override {
    run_.reset();
    DbTest::TearDown();
  }
  Euit_List& list() { return run_->objects(); }

  // A key map of the list, stored under `orderNo`.
  Euit_ListEntry& storedMap(const wchar_t* mapId, KXLONG orderNo) {
    const Euit_ParmList key = keyOf(L"MAPID", mapId);
    auto* map = static_cast<KeyMap*>(list().get(DIRBase::KeyMapType, key, 1));
    map->setOrderNo(orderNo);
    EXPECT_TRUE(map->create(1).ok());
    list().setCreatedFlag(DIRBase::KeyMapType, key);
    return *list().find(DIRBase::KeyMapType, key);
  }

  void commit() { run_->commit_checkpoint(); }

  std::unique_ptr<ImportRun> run_;
};

TEST_P(ImportListReleaseTest, CommittedObjectsAreLetGoAndReadAgainByTheirIds) {
  Euit_ListEntry& first = storedMap(L"1", 7);
  Euit_ListEntry& second = storedMap(L"2", 8);
  const DIRId firstId = first.dirObj->getId();
  // A key that is not stored keeps its object, its key maps and its
  // associated object across the commit.
  const Euit_ParmList keyKey = keyOf(L"KEYID", L"5");
  ASSERT_NE(list().get(DIRBase::PrimaryKeyType, keyKey, 1), nullptr);
  Euit_ListEntry& key = *list().find(DIRBase::PrimaryKeyType, keyKey);
  list().addKeyMap(key, first);
  list().addKeyMap(key, second);
  list().associate(key, first);
  DIRBase* const keyObject = key.dirObj;
  commit();

  EXPECT_FALSE(key.isReleased());
  EXPECT_EQ(key.dirObj, keyObject);
  // Still to be stored by its table's relation: the checkpoint changed
  // nothing of that.
  EXPECT_EQ(key.state, Euit_ListEntry::New);
  EXPECT_FALSE(key.isCommitted());
  for (Euit_ListEntry* map : {&first, &second}) {
    EXPECT_TRUE(map->isReleased());
    EXPECT_EQ(map->dirObj, nullptr);
    EXPECT_TRUE(map->keyParms.empty());
    EXPECT_EQ(map->state, Euit_ListEntry::Stored);
    EXPECT_TRUE(map->isCommitted());
  }
  // Found by its key as before, with its state.
  EXPECT_EQ(list().find(DIRBase::KeyMapType, keyOf(L"MAPID", L"1")), &first);
  EXPECT_EQ(list().state(DIRBase::KeyMapType, keyOf(L"MAPID", L"2")), Euit_ListEntry::Stored);

  // The key's maps and associated object come back as the rows hold them.
  KXLIST<KeyMap*>* maps = list().keyMapsOf(key);
  ASSERT_EQ(maps->size(), 2u);
  EXPECT_EQ((*maps)[0]->getId(), firstId);
  EXPECT_EQ((*maps)[0]->getOrderNo(), 7);
  EXPECT_EQ((*maps)[1]->getOrderNo(), 8);
  EXPECT_EQ(list().assocOf(key), (*maps)[0]);
  EXPECT_EQ(list().get(DIRBase::KeyMapType, keyOf(L"MAPID", L"1"), 0), (*maps)[0]);
  EXPECT_FALSE(first.isReleased());
  EXPECT_EQ(key.keyMapList, maps);

  // Let go again at the next commit, read again after it.
  commit();
  EXPECT_TRUE(first.isReleased());
  EXPECT_TRUE(second.isReleased());
  auto* again = static_cast<KeyMap*>(list().get(DIRBase::KeyMapType, keyOf(L"MAPID", L"2"), 1));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getOrderNo(), 8);
  EXPECT_EQ(list().state(DIRBase::KeyMapType, keyOf(L"MAPID", L"2")), Euit_ListEntry::Stored);
  EXPECT_EQ(list().keyMapsOf(key)->size(), 2u);
}

// An object whose row is gone when a later tagset needs it ends the run
// as one that another program removed (13270), not with a lookup failure
// that names the row by its id; the message names it by its keyword and
// key, as the tag file does.
TEST_P(ImportListReleaseTest, AReleasedObjectWhoseRowIsGoneIsAFailure) {
  Euit_ListEntry& map = storedMap(L"3", 1);
  const DIRId id = map.dirObj->getId();
  commit();
  ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"KeyMap") + L" WHERE zelid = '" + id.toString() + L"'"));
  try {
    (void)list().get(DIRBase::KeyMapType, keyOf(L"MAPID", L"3"), 0);
    ADD_FAILURE() << "no error";
  } catch (const KXRC& rc) {
    EXPECT_EQ(rc.code, 13270) << zeltest::describe(rc);
    EXPECT_EQ(rc.tokens[0], objtype_to_keyword(DIRBase::KeyMapType));
    EXPECT_EQ(rc.tokens[1], L"MAPID(3)");
  }
  EXPECT_TRUE(map.isReleased());
}

// Whether a stored object goes after a commit is its builder's word.
TEST_P(ImportListReleaseTest, TheBuilderSaysWhatIsLetGoAfterACommit) {
  struct Case {
    const char* name;
    KXBOOL releasedAtCommit;
  };
  const Case cases[] = {
      {"kept: no flag", 0},
      {"let go", 1},
  };
  const KX_TypeBuilder* keyMaps = run_->builders().type(DIRBase::KeyMapType);
  ASSERT_NE(keyMaps, nullptr);
  KXLONG orderNo = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list().reset();
    KX_TypeBuilder builder = *keyMaps;
    builder.releasedAtCommit = c.releasedAtCommit;
    run_->builders().put(builder);
    const KXSTRING mapId = std::to_wstring(++orderNo);
    Euit_ListEntry& map = storedMap(mapId.c_str(), orderNo);
    commit();
    EXPECT_EQ(map.isReleased(), c.releasedAtCommit != 0);
    EXPECT_EQ(map.dirObj == nullptr, c.releasedAtCommit != 0);
  }
}

ZEL_DB_TEST_SUITE(ImportListReleaseTest);

}  // namespace
