#include "metadata/sources/DDDPFKEY.h"

#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPKMAP.h"

DIR_LOADER(ForeignKey)

namespace {

const Key::Collections kCollections = {{
    {L"DR_TO_ForeignKey_Rel", 1, DIRBase::DataResourceType, 1},
    {L"KeyMap_TO_ForeignKey", 1, DIRBase::KeyMapType, 0},
    {L"PrimK_TO_ForeignK", 0, DIRBase::PrimaryKeyType, 1},
}};

}  // namespace

ForeignKey::ForeignKey() : Key(ForeignKeyType, L"FKEYDesc", kCollections) {}

KXRC ForeignKey::insertKeyMap(KeyMap* keymap) {
  return link(*collections[KeyMapToForeignKey], keymap,
              {kModule, L"ForeignKey::insertKeyMap", L"ForeignKey"}, L"insertKeyMap");
}

KXRC ForeignKey::setPrimaryKey(PrimaryKey* srcPKey) {
  return link(*collections[PrimKToForeignK], srcPKey,
              {kModule, L"ForeignKey::setPrimaryKey", L"ForeignKey"}, L"setPrimaryKey");
}

KXBOOL ForeignKey::compareKeyMaps(KXLIST<KeyMap*>* compList, KXRC& rc) {
  return compareKeyMapsOf(compList, rc, true,
                          {kModule, L"ForeignKey::compareKeyMaps", L"ForeignKey"});
}
