#include "metadata/sources/DDDPFKEY.h"

#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPKMAP.h"

DIR_LOADER(ForeignKey)

namespace {

const wchar_t* const kSource = L"DDDPFKEY";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

const std::array<RelationSpec, ForeignKey::CollectionCount> kCollections = {{
    {L"DR_TO_ForeignKey_Rel", 1, DIRBase::DataResourceType, 1},
    {L"KeyMap_TO_ForeignKey", 1, DIRBase::KeyMapType, 0},
    {L"PrimK_TO_ForeignK", 0, DIRBase::PrimaryKeyType, 1},
}};

}  // namespace

ForeignKey::ForeignKey() {
  objType = DIRBase::ForeignKeyType;
  longDescription.name = L"FKEYDesc";
  makeRelationCollections(this, kCollections, collections);
}

ForeignKey::~ForeignKey() {
  for (auto& c : collections) c.reset();
}

KXRC ForeignKey::insertKeyMap(KeyMap* keymap) {
  const wchar_t* const method = L"ForeignKey::insertKeyMap";
  if (!inDatabase) return error(3104, method, {L"ForeignKey", getName()});
  if (keymap == nullptr) return error(3106, method, {L"ForeignKey", L"insertKeyMap"});
  return collections[KeyMapToForeignKey]->addDB(keymap, 0);
}

KXRC ForeignKey::setPrimaryKey(PrimaryKey* srcPKey) {
  const wchar_t* const method = L"ForeignKey::setPrimaryKey";
  if (!inDatabase) return error(3104, method, {L"ForeignKey", getName()});
  if (srcPKey == nullptr) return error(3106, method, {L"ForeignKey", L"setPrimaryKey"});
  return collections[PrimKToForeignK]->addDB(srcPKey, 0);
}

KXBOOL ForeignKey::compareKeyMaps(KXLIST<KeyMap*>* compList, KXRC& rc) {
  return compareKeyMapsOf(compList, rc, true, kSource, L"ForeignKey::compareKeyMaps",
                          L"ForeignKey");
}
