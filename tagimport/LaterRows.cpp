/*
 * Works out which stored parts of an owner give way to a part the file gives after a restart.
 * definedBefore and foundBefore fill sets held by the run, and replacedParts filters by them, so
 * both must be filled before it is asked. It removes no rows itself, only returns their ids.
 */
#include "tagimport/LaterRows.h"

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "metadata/framework/DDDPDIRO.h"
#include "runtime/KXTypes.h"
#include "tagimport/ImportRun.h"

namespace later {
namespace {

struct Restart {
  std::unordered_set<std::string> owners;   // type:id
  std::unordered_set<std::string> found;    // kind:id
};

// By kind:type:id, the parts not handed out yet; read anew in each
// transaction that asks.
struct Parts {
  std::unordered_map<std::string, std::multimap<KXSTRING, DIRId>> byOwner;
};

// The keys handed out, by kind:type:id then a line feed and the key.
struct Handed {
  std::unordered_set<std::string> keys;
};

std::string ownerKey(const DIRBase& owner) {
  return std::to_string(owner.getObjectType()) + ":" + owner.getId().value();
}

}  // namespace

void definedBefore(ImportRun& run, const DIRBase& owner) {
  run.kept<Restart>().owners.insert(ownerKey(owner));
}

bool isDefinedBefore(ImportRun& run, const DIRBase& owner) {
  return run.kept<Restart>().owners.count(ownerKey(owner)) != 0;
}

void foundBefore(ImportRun& run, int kind, const DIRId& id) {
  run.kept<Restart>().found.insert(std::to_string(kind) + ":" + id.value());
}

bool isFoundBefore(ImportRun& run, int kind, const DIRId& id) {
  return run.kept<Restart>().found.count(std::to_string(kind) + ":" + id.value()) != 0;
}

std::vector<DIRId> replacedParts(ImportRun& run, const DIRBase& owner, int kind, const KXSTRING& key,
                                 const DIRId& self, const PartReader& read) {
  Restart& restart = run.kept<Restart>();
  if (run.passingOver || restart.owners.empty()) return {};
  const std::string owned = ownerKey(owner);
  if (restart.owners.count(owned) == 0) return {};
  // Kind 5 and owner 3:ab give 5:3:ab, so each kind of an owner's parts is listed apart.
  const std::string ofOwner = std::to_string(kind) + ":" + owned;
  auto& handed = run.keptWithObjects<Handed>().keys;
  // An owner without parts keeps its empty entry, so asking again in the transaction does not read
  // again.
  const auto emplaced = run.keptInTransaction<Parts>().byOwner.try_emplace(ofOwner);
  const auto held = emplaced.first;
  if (emplaced.second) {
    read([&](const KXSTRING& partKey, const DIRId& id) {
      // A later transaction lists the rows anew; without the handed check, a key given twice could
      // return the row stored for its first giving.
      if (restart.found.count(std::to_string(kind) + ":" + id.value()) == 0 &&
          handed.count(ofOwner + '\n' + kx::toUtf8(partKey)) == 0)
        held->second.emplace(partKey, id);
    });
  }
  std::vector<DIRId> gone;
  auto same = held->second.equal_range(key);
  for (auto it = same.first; it != same.second; ++it)
    if (!(it->second == self)) gone.push_back(it->second);
  // Drops self's entry too; the ids are copied first, since erasing ends the iterators.
  held->second.erase(same.first, same.second);
  // Noted even when gone is empty.
  handed.insert(ofOwner + '\n' + kx::toUtf8(key));
  return gone;
}

}  // namespace later
