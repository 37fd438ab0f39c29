// Keys of the file taken as stored keys before the file linked all their
// key maps: by the file's end each stored key map of such a key must have
// been reached by a key map of the file, or the file gave another key
// again, and the run is refused as the table's relation would have been.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "metadata/sources/DDDPKMAP.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/ImportRun.h"

namespace keysreached {

struct Keys {
  struct Key {
    DIRBase::objectType type = DIRBase::NoType;
    std::unordered_set<std::string> reached;
    KXRC refusal;
    size_t line = 0;
  };
  std::unordered_map<std::string, Key> byId;
};

inline std::string idText(const DIRId& id) { return id.value(); }

// The stored key `key` taken with the stored key maps `reached` so far;
// `refusal` and the run's line in hand are told if the file leaves some.
inline void noteTaken(ImportRun& run, DIRBase& key, const std::unordered_set<std::string>& reached,
                      const KXRC& refusal) {
  Keys::Key& k = run.kept<Keys>().byId[idText(key.getId())];
  k.type = key.getObjectType();
  k.reached.insert(reached.begin(), reached.end());
  k.refusal = refusal;
  k.line = run.lineInHand;
}

// A later relation of the key reached its stored key map `map`.
inline void noteReached(ImportRun& run, const DIRBase& key, const DIRBase& map) {
  auto& byId = run.kept<Keys>().byId;
  auto it = byId.find(idText(key.getId()));
  if (it != byId.end()) it->second.reached.insert(idText(map.getId()));
}

// At the end of the file: of several keys that leave some, the one taken
// at the earliest line is told (then by id), whatever the map's order.
inline void refuseUnreached(ImportRun& run) {
  auto& byId = run.kept<Keys>().byId;
  std::vector<std::pair<const std::string*, Keys::Key*>> inOrder;
  inOrder.reserve(byId.size());
  for (auto& [id, k] : byId) inOrder.emplace_back(&id, &k);
  std::sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) {
    return a.second->line != b.second->line ? a.second->line < b.second->line
                                            : *a.first < *b.first;
  });
  for (const auto& [idp, kp] : inOrder) {
    const std::string& id = *idp;
    Keys::Key& k = *kp;
    KXRC rc;
    DIRId keyId;
    keyId.setValue(id.c_str());
    std::unique_ptr<DIRBase> key(DIRBase::retrieveIdBase(keyId, k.type, rc));
    tagrc::check(rc);
    KeyMap scan;
    KXRC listed = scan.listFirstByRef(key.get());
    for (; listed.ok(); listed = scan.listNext()) {
      if (k.reached.count(idText(scan.getId())) != 0) continue;
      run.lineInHand = k.line;
      throw k.refusal;
    }
    if (!DIRBase::isNotFound(listed)) tagrc::check(listed);
  }
  byId.clear();
}

}  // namespace keysreached
