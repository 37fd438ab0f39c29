#include "tagimport/DDLIMPRT.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/MSGFRAME.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/sources/DDDPIR.h"
#include "runtime/KXSecrets.h"
#include "runtime/KXStop.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/ImportRun.h"
#include "tagimport/KeysReached.h"
#include "tagimport/MSGIMP.h"
#include "tagimport/ReplacedParts.h"
#include "tag/MSGTAG.h"
#include "tag/RUNFILES.h"
#include "tag/PropertyTable.h"
#include "tag/GroupProperties.h"
#include "tag/ProgramProperties.h"
#include "tag/SourceProperties.h"
#include "tag/StepProperties.h"
#include "tag/KeyTable.h"
#include "tag/Vocabulary.h"

namespace {

const KXSTRING kSource = L"DDLIMPRT";

KXRC importError(KXINT code, const KXSTRING& method) {
  return kx_import_error(code, kSource, method);
}

// Every line the run writes passes the secret mask.
void logLine(ImportRun& run, const KXSTRING& text) {
  run.tagfile().write_log(kx::maskText(text));
}

std::unique_ptr<KX_Obj> makeObject(ImportRun& run, KXINT type, KXINT relCode) {
  try {
    if (type != 0) return std::make_unique<KX_Obj>(run, static_cast<DIRBase::objectType>(type));
    return KX_Obj::forRelation(run, relCode);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Whether the builder of `type` applies a parameter of this name (its key
// parameters aside): a description its type keeps or a row of its property
// table, as its set handler reads them. Anything else would be passed over
// without a word.
bool takesProperty(const ImportRun& run, KXINT type, const KXSTRING& name) {
  const KX_TypeBuilder* b = run.builders().type(type);
  if (b == nullptr) return false;
  return kx_describes(b->described, name) || (b->property != nullptr && b->property(name));
}

KXSTRING lineText(size_t line) { return kx::toWString(static_cast<long long>(line)); }

// A key names each of its parameters once: of NAME(A) NAME(B) the object
// would be looked for under both and found under neither.
void checkKeyOnce(const KX_Obj& obj, const Euit_Parm& p, const KXSTRING& method) {
  const Euit_Parm* first = obj.keys().find(p.nameRef());
  if (first == nullptr) return;
  KXRC rc = importError(kKeyParameterTwice, method);
  rc.setTokens(obj.tagKeyword(), p.nameRef(), lineText(first->line()), lineText(p.line()));
  obj.run().lineInHand = p.line();
  throw rc;
}

// An ACTION tag's kind with a value outside the vocabulary (OBJINST(MERGER))
// is carried out as the one the vocabulary has for it, with a warning.
void checkActionValue(ImportRun& run, const Euit_Tagset& tagset, const wchar_t* kind, const wchar_t* value,
                      const KXSTRING& method) {
  Euit_Tag* action = nullptr;
  Euit_Parm* parm = nullptr;
  if (!tagset.find_tag(Euit_Tag::ACTION, action) || !action->find_parm(kind, parm)) return;
  if (parm->valueRef() == value) return;
  KXRC warning = importError(kUnknownActionValue, method);
  warning.setTokens(kind, parm->getValue(), lineText(parm->line()), value);
  run.warn(warning, parm->line());
}

// The builder and INSTANCE parameters of an OBJINST tagset's object, read
// as objinst_store reads them; null for a tagset that defines no object.
const KX_TypeBuilder* objectOf(const KX_Builders& builders, const Euit_Tagset& tagset,
                               const Euit_ParmList*& parms) {
  Euit_Tag* object = nullptr;
  Euit_Tag* instance = nullptr;
  Euit_Parm* typeParm = nullptr;
  try {
    if (tagset.get_tagset_type() != Euit_Tagset::OBJINST) return nullptr;
  } catch (const KXRC&) {
    return nullptr;
  }
  if (!tagset.find_tag(Euit_Tag::OBJECT, object) || !object->find_parm(L"TYPE", typeParm) ||
      !tagset.find_tag(Euit_Tag::INSTANCE, instance))
    return nullptr;
  const KXINT type = objtype_from_keyword(typeParm->valueRef());
  const KX_TypeBuilder* builder = type != 0 ? builders.type(type) : nullptr;
  if (builder == nullptr || builder->key == nullptr) return nullptr;
  parms = &instance->getParms();
  return builder;
}

// The object's key as the list indexes it.
std::string indexKeyOf(const KX_TypeBuilder& builder, const Euit_ParmList& parms) {
  Euit_ParmList key;
  for (size_t i = 0; i < parms.count(); ++i)
    if (builder.key(*parms.at(i))) key.add(new Euit_Parm(*parms.at(i)));
  return euit_index_key(builder.type, key);
}

// What the run knows of the file beyond the tagset in hand: the part a
// restart passes over, read into the list as a run that got there holds it
// (nothing written), and the objects whose password parameter some tagset
// of the file marks as one.
struct Definitions : Euit_TagsetObserver {
  ImportRun* run = nullptr;
  // (type, key) to the name of the parameter that holds its password.
  std::unordered_map<std::string, const wchar_t*> secretOf;

  void skipped(const Euit_Tagset& tagset) override;
  void passedCheckpoint() override { run->objects().committed(); }
  // Only a program parameter's type makes another of its parameters a
  // password: a file without that keyword is not read ahead.
  const char* aheadMark() const override { return "PRMTYPE"; }
  void ahead(const Euit_Tagset& tagset) override {
    const Euit_ParmList* parms = nullptr;
    const KX_TypeBuilder* builder = objectOf(run->builders(), tagset, parms);
    if (builder == nullptr || builder->secretParm == nullptr) return;
    if (const wchar_t* name = builder->secretParm(*parms, nullptr))
      secretOf.emplace(indexKeyOf(*builder, *parms), name);
  }
};

// The object a relation named that is neither in the list nor stored. The
// run ends there; before it reports, it looks on through the rest of the
// file for the object's definition, to say that it comes too late.
struct NamedMissing {
  KXINT type = 0;
  std::string indexKey;
  // The failure's number and the keyword and key it names.
  KXINT code = 0;
  KXSTRING keyword;
  KXSTRING key;
};

bool namesMissing(const KXRC& rc) {
  return rc.code == kReferredNotFound || rc.code == kRelationBeforeDefinition ||
         rc.code == kNamedBeforeDefined;
}

// A key as a message names it, without the blanks some add at its end.
KXSTRING trimmedKey(KXSTRING key) {
  while (!key.empty() && key.back() == L' ') key.pop_back();
  return key;
}

// Notes which side of the relation the failure names.
void noteMissing(ImportRun& run, const KXRC& rc, const KX_Obj& source, const KX_Obj& target) {
  if (!namesMissing(rc)) return;
  for (const KX_Obj* side : {&target, &source}) {
    if (side->isRelation || rc.tokens[0] != side->tagKeyword() ||
        trimmedKey(rc.tokens[1]) != side->keyText())
      continue;
    NamedMissing& note = run.kept<NamedMissing>();
    note.type = side->objType;
    note.indexKey = euit_index_key(side->objType, side->keys());
    note.code = rc.code;
    note.keyword = rc.tokens[0];
    note.key = side->keyText();
    return;
  }
}

// The line of each property's first place in the tagset in hand; kept
// over the run so that its buckets are made once.
struct PropertyLines {
  std::unordered_map<KXSTRING, size_t> firstLineOf;
};

// Parameters that `obj`'s type does not take, but whose names in upper
// case are its key parameters (tables(T1) for TABLES): where the key is
// still without that parameter, the run ends naming the word as written,
// not the keyword that it lacks.
void refuseKeyWordsInOtherCase(const KX_Obj& obj, const std::vector<const Euit_Parm*>& passed,
                               const KXSTRING& method) {
  for (const Euit_Parm* p : passed) {
    const KXSTRING keyword = kx::upperCased(p->nameRef());
    if (keyword == p->nameRef() || obj.keyHandler == nullptr ||
        obj.keys().find(keyword) != nullptr || !obj.keyHandler(Euit_Parm(keyword)))
      continue;
    KXRC rc = importError(kKeyWordInOtherCase, method);
    rc.setTokens(obj.tagKeyword(), p->nameRef(), keyword, lineText(p->line()));
    obj.run().lineInHand = p->line();
    throw rc;
  }
}

// The key of a relation's side from the sub-parameters of SOURCEKEY or
// TARGETKEY; one that is no key parameter of the side's type is passed
// over with a warning. A database's DBNAME, which the export writes in its
// keys, is left in `dbName` for checkDatabaseName.
void takeKey(KX_Obj& obj, const Euit_Parm& keyParm, const KXSTRING& method,
             const Euit_Parm*& dbName) {
  ImportRun& run = obj.run();
  std::vector<const Euit_Parm*> passed;
  dbName = nullptr;
  for (size_t i = 0; i < keyParm.subParmCount(); ++i) {
    const Euit_Parm& p = *keyParm.getSubParm(i);
    if (obj.keyHandler != nullptr && obj.keyHandler(p)) {
      checkKeyOnce(obj, p, method);
      obj.append_key_parm(p);
      continue;
    }
    if (!obj.isRelation && obj.objType == tagcode::kDatabase && p.nameRef() == tagkey::kDbName) {
      if (dbName != nullptr) {
        KXRC rc = importError(kKeyParameterTwice, method);
        rc.setTokens(obj.tagKeyword(), p.nameRef(), lineText(dbName->line()), lineText(p.line()));
        run.lineInHand = p.line();
        throw rc;
      }
      dbName = &p;
      continue;
    }
    KXRC warning = importError(kUnknownProperty, method);
    warning.tokens[0] = obj.tagKeyword();
    warning.tokens[2] = p.nameRef();
    warning.tokens[3] = lineText(p.line());
    run.warn(warning, p.line());
    passed.push_back(&p);
  }
  refuseKeyWordsInOtherCase(obj, passed, method);
  // The key is complete only now.
  auto& warnings = run.warnings();
  for (size_t i = warnings.size() - passed.size(); i < warnings.size(); ++i)
    warnings[i].rc.tokens[1] = obj.keyText();
}

// A key parameter as the file writes it, an empty value too (an empty
// insert would read as "?").
KXSTRING asWritten(const Euit_Parm& p) { return p.nameRef() + L"(" + p.valueRef() + L")"; }

// A target whose key begins with its owner's (a table's DBNAME is its
// database's NAME, a column's key begins with its table's, a column map's
// MAPBVNAM is its step's NAME) is stored in the owner that links to it: a
// key that names another owner would not find it there again.
struct OwnerPart {
  KXINT owner;
  KXINT target;
  const wchar_t* ownerKeyword;
  const wchar_t* targetKeyword;
  bool foldsCase;  // a table's schema and name, which a database may fold
};
constexpr OwnerPart kOwnerParts[] = {
    {tagcode::kDatabase, tagcode::kTable, tagkey::kName, tagkey::kDbName, false},
    {tagcode::kTable, tagcode::kColumn, tagkey::kDbName, tagkey::kDbName, false},
    {tagcode::kTable, tagcode::kColumn, tagkey::kOwner, tagkey::kOwner, true},
    {tagcode::kTable, tagcode::kColumn, tagkey::kTables, tagkey::kTables, true},
    {tagcode::kStep, tagcode::kMap, tagkey::kName, tagkey::kMapStep, false},
};

void checkOwnerKey(KXINT ownerType, const KX_Obj& owner, KXINT targetType, const KX_Obj& target,
                   const KXSTRING& method) {
  for (const OwnerPart& part : kOwnerParts) {
    if (part.owner != ownerType || part.target != targetType) continue;
    const Euit_Parm* ours = owner.keys().find(part.ownerKeyword);
    const Euit_Parm* named = target.keys().find(part.targetKeyword);
    if (ours == nullptr || named == nullptr || ours->valueRef() == named->valueRef()) continue;
    if (part.foldsCase && kx::upperCased(ours->valueRef()) == kx::upperCased(named->valueRef()) &&
        owner.run().objects().foldsNames(targetType, target.keys()))
      continue;
    KXRC rc = importError(kKeyNamesOtherOwner, method);
    rc.setTokens(target.tagKeyword(), target.keyText(), owner.tagKeyword(), owner.keyText(),
                 asWritten(*named));
    owner.run().lineInHand = named->line();
    throw rc;
  }
}

// A database is found by its NAME: a relation's key that gives another
// DBNAME than the database of that name has (the file's or the control
// database's) names some other database, and linking the one found would
// put what the file says about it in the wrong place.
void checkDatabaseName(const KX_Obj& side, const Euit_Parm* dbName, const KXSTRING& method) {
  if (dbName == nullptr) return;
  ImportRun& run = side.run();
  Euit_ListEntry* entry = nullptr;
  DIRBase* found = run.objects().get(tagcode::kDatabase, side.keys(), 0, entry);
  const auto* database = dynamic_cast<const InformationResource*>(found);
  // Neither in the file nor stored: the link says so itself (13224).
  if (database == nullptr || entry == nullptr || entry->state == Euit_ListEntry::Undefined) return;
  // Only named in the part a restart passes over, where the run before
  // checked it: its row is read at its first use after it.
  if (entry->isLeftToUse() && entry->isOnlyNamedThere()) return;
  KXSTRING named = dbName->getValue();
  unquote_parens(named);
  const KXSTRING has = database->getDbName();
  if (named == has || kx::upperCased(named) == kx::upperCased(has)) return;
  KXRC rc = importError(kOtherDatabaseName, method);
  rc.setTokens(side.keyText(), named, has);
  run.lineInHand = dbName->line();
  throw rc;
}

// An owner's link to one of its relation objects (ZELSAVU to BVINPTBL):
// the object is keyed by its owner's key, so both keys name the same owner,
// which the file or the control database holds.
void checkOwnLink(KXINT sourceType, KX_Obj& source, KXINT targetRel, const KX_Obj& target,
                  const KXSTRING& method) {
  if (sourceType != reltype_owner_type(targetRel))
    throw kx_wrong_target(source, target, method);
  const Euit_ParmList& ours = source.keys();
  const Euit_ParmList& named = target.keys();
  for (size_t i = 0; i < named.count(); ++i) {
    const Euit_Parm& p = *named.at(i);
    const Euit_Parm* own = ours.find(p.nameRef());
    if (own != nullptr && own->valueRef() == p.valueRef()) continue;
    KXRC rc = importError(kKeyNamesOtherOwner, method);
    rc.setTokens(target.tagKeyword(), target.keyText(), source.tagKeyword(), source.keyText(),
                 asWritten(p));
    source.run().lineInHand = p.line();
    throw rc;
  }
  if (source.keyLine() != 0) source.run().lineInHand = source.keyLine();
  tagrc::check(source.store_obj());
}

// The types that a relation from their owner stores, with the owners'
// types: a definition of one is imported only with that relation.
struct StoredBy {
  KXINT type;
  KXINT owners[2];  // 0: none
};
constexpr StoredBy kStoredBy[] = {
    {tagcode::kTable, {tagcode::kDatabase, 0}},
    {tagcode::kColumn, {tagcode::kTable, 0}},
    {tagcode::kPrimaryKey, {tagcode::kTable, 0}},
    {tagcode::kForeignKey, {tagcode::kTable, 0}},
    {tagcode::kKeyMap, {tagcode::kPrimaryKey, tagcode::kForeignKey}},
    {tagcode::kProgramParm, {tagcode::kProgram, tagcode::kProgramInstance}},
    {tagcode::kProgramInstance, {tagcode::kStep, 0}},
    {tagcode::kAlias, {tagcode::kStep, 0}},
    {tagcode::kSchedule, {tagcode::kStep, tagcode::kProcess}},
    {tagcode::kMap, {tagcode::kStep, 0}},
};

const StoredBy* storedBy(KXINT type) {
  for (const StoredBy& s : kStoredBy)
    if (s.type == type) return &s;
  return nullptr;
}

// The objects that tagsets defined and no relation has stored yet, by
// their entries: told at the end of the file, as nothing of them reaches
// the control database.
struct Unstored {
  struct Defined {
    KXINT type;
    size_t line;
    KXSTRING keyword;
    KXSTRING key;
  };
  std::unordered_map<const Euit_ListEntry*, Defined> byEntry;
};

// The definitions a restart passed over of objects held empty to their
// first use (Euit_ListEntry::isLeftToUse) that no relation stored there:
// the rest of the file stores them, with what the file gives them on the
// row found then.
struct LeftUnstored {
  struct Given {
    KXINT type;
    Euit_ParmList parms;
    std::vector<bool> secret;
  };
  std::unordered_map<Euit_ListEntry*, Given> byEntry;
};

bool waitsForRelation(const Euit_ListEntry& entry) {
  return entry.state == Euit_ListEntry::New || entry.state == Euit_ListEntry::ToUpdate;
}

}  // namespace

void warn_unstored(ImportRun& run) {
  auto& byEntry = run.keptWithObjects<Unstored>().byEntry;
  std::vector<const Unstored::Defined*> left;
  left.reserve(byEntry.size());
  for (const auto& [entry, defined] : byEntry) left.push_back(&defined);
  std::sort(left.begin(), left.end(),
            [](const Unstored::Defined* a, const Unstored::Defined* b) { return a->line < b->line; });
  for (const Unstored::Defined* defined : left) {
    const StoredBy* by = storedBy(defined->type);
    KXSTRING relations;
    for (KXINT owner : by->owners) {
      if (owner == 0) continue;
      if (!relations.empty()) relations += L" or ";
      relations += objtype_to_keyword(owner) + L" -> " + defined->keyword;
    }
    KXRC warning = importError(kDefinedNotStored, L"warn_unstored");
    warning.setTokens(defined->keyword, defined->key, relations);
    run.warn(warning, defined->line);
  }
  byEntry.clear();
}

bool is_import_warning(const KXRC& rc) {
  return rc == kUnknownObjectType || rc == kUnknownSourceType || rc == kUnknownTargetType ||
         rc == kDefinedBefore || rc == kValueCut || rc == kUnknownProperty ||
         rc == kUnknownActionValue || rc == kUnknownRelationKind || rc == kRepeatedProperty ||
         rc == kDefinedNotStored;
}

namespace {

// A value that the log and the messages quote is masked where it stands
// (logged_parm and the reader's refusals). Free text (a description that
// repeats a password) is masked by the registry only for secrets long
// enough not to stand for other words: a password "a" would mask every
// "a" of every message.
void registerTagSecret(const KXSTRING& secret) {
  if (secret.size() >= kx::kMaskAnywhereLength) kx::registerSecret(secret);
}

}  // namespace

std::vector<bool> tagset_secrets(const KX_Builders& builders, KXINT objType,
                                 const Euit_ParmList& parms, const DIRBase* known,
                                 const wchar_t* markedSecret) {
  std::vector<bool> whole(parms.count(), false);
  const KX_TypeBuilder* builder = builders.type(objType);
  const wchar_t* secretParm =
      markedSecret != nullptr ? markedSecret
      : builder != nullptr && builder->secretParm != nullptr ? builder->secretParm(parms, known)
                                                             : nullptr;
  KXSTRING unquoted;
  for (size_t i = 0; i < parms.count(); ++i) {
    const Euit_Parm& p = *parms.at(i);
    const KXSTRING& raw = p.valueRef();
    // The value as stored, when unquoting changes it; a registered secret
    // stays registered, so an unchanged value is looked at once.
    unquoted = raw;
    const bool changed = unquote_parens(unquoted) != raw;
    if (kx::namesPassword(p.nameRef()) || (secretParm != nullptr && p.nameRef() == secretParm)) {
      whole[i] = true;
      registerTagSecret(raw);
      if (changed) registerTagSecret(unquoted);
      continue;
    }
    for (const auto& span : kx::connectStringSecrets(raw))
      registerTagSecret(raw.substr(span.first, span.second - span.first));
    if (!changed) continue;
    for (const auto& span : kx::connectStringSecrets(unquoted))
      registerTagSecret(unquoted.substr(span.first, span.second - span.first));
  }
  return whole;
}

KXSTRING logged_parm(const KXSTRING& name, const KXSTRING& value, bool passwordValue) {
  static const KXSTRING lead = L"   parm: ";
  KXSTRING line;
  line.reserve(lead.size() + name.size() + value.size() + 2);
  line += lead;
  line += name;
  line += L'(';
  // The value without its connect-string secrets (kx::withoutConnectSecrets),
  // written straight into the line.
  if (!passwordValue) {
    size_t copied = 0;
    for (const auto& span : kx::connectStringSecrets(value)) {
      line.append(value, copied, span.first - copied);
      copied = span.second;
    }
    line.append(value, copied, KXSTRING::npos);
  }
  line += L')';
  return kx::maskText(std::move(line));
}

KXRC objinst_store(ImportRun& run, const Euit_Tagset& tagset) {
  static const KXSTRING method = L"objinst_store";
  static const KXSTRING typeName = L"TYPE";
  Euit_Tag* object = nullptr;
  if (!tagset.find_tag(Euit_Tag::OBJECT, object)) return importError(kNoObjectTag, method);
  Euit_Parm* typeParm = nullptr;
  if (!object->find_parm(typeName, typeParm)) return importError(kObjectWithoutType, method);
  const KXSTRING keyword(word_value(*typeParm));
  logLine(run, L"Importing tag object: " + keyword);
  if (objtype_passed_over(keyword)) return KXRC();

  const KXINT type = objtype_from_keyword(keyword);
  if (type == 0) {
    if (reltype_from_keyword(keyword) != tagcode::kNoRelation) return KXRC();
    run.lineInHand = typeParm->line();
    KXRC unknown = importError(kUnknownObjectType, method);
    unknown.tokens[0] = keyword;
    return unknown;
  }
  std::unique_ptr<KX_Obj> obj = makeObject(run, type, 0);
  if (!obj) return importError(kImportObjectNotMade, method);

  Euit_Tag* instance = nullptr;
  if (!tagset.find_tag(Euit_Tag::INSTANCE, instance)) return importError(kNoInstanceTag, method);
  checkActionValue(run, tagset, L"OBJINST", L"MERGE", method);
  const Euit_ParmList& parms = instance->getParms();
  std::unordered_map<KXSTRING, size_t>& firstLineOf = run.kept<PropertyLines>().firstLineOf;
  firstLineOf.clear();
  // A parameter the object does not take may be a misspelt password
  // (PRMDTA): its value is passed over, and never logged. One that may be
  // the rest of a password cut off by a ")" in it (Euit_Parm::
  // mayBeSecretRest, followsSecret) is not named either.
  std::vector<bool> notTaken(parms.count(), false);
  std::vector<bool> nameHidden(parms.count(), false);
  std::vector<const Euit_Parm*> passed;
  for (size_t i = 0; i < parms.count(); ++i) {
    const Euit_Parm& p = *parms.at(i);
    if (obj->keyHandler != nullptr && obj->keyHandler(p)) {
      checkKeyOnce(*obj, p, method);
      obj->append_key_parm(p);
    } else if (!takesProperty(run, type, p.nameRef())) {
      notTaken[i] = true;
      // After blanks behind a password a word of the tag language stays
      // named (PASSWORD after ODBCSTR); any other word may be its rest.
      nameHidden[i] = p.mayBeSecretRest() ||
                      (p.followsSecret() && !kx::namesPassword(p.nameRef()) &&
                       !run.builders().takenByAnyType(p.nameRef()));
      KXRC warning = importError(kUnknownProperty, method);
      warning.tokens[0] = keyword;
      warning.tokens[2] = nameHidden[i] ? KXSTRING(kx::kHiddenValue) : p.nameRef();
      warning.tokens[3] = lineText(p.line());
      run.warn(warning, p.line());
      passed.push_back(&p);
    } else if (!firstLineOf.emplace(p.nameRef(), p.line()).second) {
      // A property given twice: the later value replaces the earlier one,
      // which would otherwise be lost without a word.
      KXRC warning = importError(kRepeatedProperty, method);
      warning.setTokens(keyword, KXSTRING(), p.nameRef(), lineText(p.line()),
                        lineText(firstLineOf[p.nameRef()]));
      run.warn(warning, p.line());
    }
  }
  refuseKeyWordsInOtherCase(*obj, passed, method);
  // Repeats beyond the first few were read without a warning each: the
  // log counts them.
  if (const size_t untold = instance->repeats_untold(); untold != 0)
    run.tagfile().write_log(L"   " + kx::toWString(static_cast<KXINT>(untold)) +
                            L" more repeated parameters were passed over; each name's last "
                            L"value was taken");
  // The key is complete only now.
  for (ImportRun::Warning& met : run.warnings()) {
    KXRC& warning = met.rc;
    if ((warning == kUnknownProperty || warning == kRepeatedProperty) && warning.tokens[1].empty())
      warning.tokens[1] = obj->keyText();
  }

  Euit_List& list = run.objects();
  run.lineInHand = obj->keyLine();
  const Euit_ParmList& keys = obj->keys();
  Euit_ListEntry* known = list.find(type, keys);
  const Definitions& defs = run.kept<Definitions>();
  // Built only where a look-up needs it: most files need none.
  std::string indexKey;
  auto keyText = [&]() -> const std::string& {
    if (indexKey.empty()) indexKey = euit_index_key(type, keys);
    return indexKey;
  };
  const size_t firstAt = known != nullptr ? known->definedAt : 0;
  const wchar_t* markedSecret = nullptr;
  if (!defs.secretOf.empty()) {
    auto it = defs.secretOf.find(keyText());
    if (it != defs.secretOf.end()) markedSecret = it->second;
  }

  const std::vector<bool> secret = tagset_secrets(
      run.builders(), type, parms, known != nullptr ? known->dirObj : nullptr, markedSecret);
  // An object is defined once in a file: its first definition stands, a
  // later one is passed over, whether a restart lies between them or not.
  if (firstAt != 0) {
    for (size_t i = 0; i < parms.count(); ++i) {
      const Euit_Parm& p = *parms.at(i);
      run.tagfile().write_log(logged_parm(nameHidden[i] ? kx::kHiddenValue : p.nameRef(),
                                          p.valueRef(), secret[i] || notTaken[i]));
    }
    KXRC again = importError(kDefinedBefore, method);
    again.tokens[0] = keyword;
    again.tokens[1] = keys.toString();
    again.tokens[2] = lineText(firstAt);
    return again;
  }

  // An object that a relation named before its definition takes the
  // definition as if it came first: as a restart between the two would
  // have it.
  if (known != nullptr && obj->storedByValidate && !known->isReleased() &&
      known->state != Euit_ListEntry::New && known->state != Euit_ListEntry::ToUpdate)
    list.redefine(*known);
  obj->tagsetParms = &parms;
  for (size_t i = 0; i < parms.count(); ++i) {
    const Euit_Parm& p = *parms.at(i);
    run.tagfile().write_log(logged_parm(nameHidden[i] ? kx::kHiddenValue : p.nameRef(),
                                        p.valueRef(), secret[i] || notTaken[i]));
    run.lineInHand = p.line();
    obj->set_attribute(p, secret[i]);
  }
  // A program parameter that the file marks as a password anywhere is
  // stored as one, never in clear.
  if (markedSecret != nullptr && type == tagcode::kProgramParm) {
    Euit_Parm passwordType{KXSTRING(tagprop::kParameterType)};
    passwordType.setValue(kx::toWString(static_cast<KXINT>(ProgParm::PASSWORD)));
    obj->set_attribute(passwordType);
  }
  // Storing is about the object as its key names it. A restart that finds
  // no row for it names its definition.
  run.lineInHand = obj->keyLine();
  if (run.passingOver)
    if (Euit_ListEntry* defined = known != nullptr ? known : list.find(type, keys))
      defined->definedAt = std::max<size_t>(tagset.line(), 1);
  KXRC rc = obj->validate();
  Euit_ListEntry* entry = known != nullptr ? known : list.find(type, keys);
  if (entry != nullptr) entry->definedAt = std::max<size_t>(tagset.line(), 1);
  if (run.passingOver && entry != nullptr && entry->isLeftToUse() && waitsForRelation(*entry)) {
    LeftUnstored::Given& given = run.keptWithObjects<LeftUnstored>().byEntry[entry];
    given.type = type;
    given.parms.copyFrom(parms);
    given.secret = secret;
  }
  // An object first met here waits for the relation that stores it; one a
  // relation named before is left to that relation's rules.
  if (entry != nullptr && known == nullptr && rc.ok() && storedBy(type) != nullptr)
    run.keptWithObjects<Unstored>().byEntry.emplace(
        entry, Unstored::Defined{type, obj->keyLine() != 0 ? obj->keyLine() : tagset.line(),
                                 obj->tagKeyword(), obj->keyText()});
  return rc;
}

KXRC reltype_store(ImportRun& run, const Euit_Tagset& tagset) {
  static const KXSTRING method = L"reltype_store";
  static const KXSTRING typeName = L"TYPE", sourceTypeName = L"SOURCETYPE",
                        targetTypeName = L"TARGETYPE", sourceKeyName = L"SOURCEKEY",
                        targetKeyName = L"TARGETKEY";
  Euit_Tag* reltype = nullptr;
  if (!tagset.find_tag(Euit_Tag::RELTYPE, reltype)) return importError(kNoRelTypeTag, method);
  Euit_Parm* parm = nullptr;
  if (!reltype->find_parm(typeName, parm)) return importError(kRelTypeWithoutType, method);
  checkActionValue(run, tagset, L"RELATION", L"ADD", method);
  if (parm->valueRef() != L"CONTAIN" && parm->valueRef() != L"LINK") {
    KXRC warning = importError(kUnknownRelationKind, method);
    warning.setTokens(parm->getValue(), lineText(parm->line()));
    run.warn(warning, parm->line());
  }

  if (!reltype->find_parm(sourceTypeName, parm)) return importError(kRelTypeWithoutSource, method);
  const KXSTRING sourceKeyword(word_value(*parm));
  logLine(run, L"Relation source class: " + sourceKeyword);
  if (relsource_passed_over(sourceKeyword)) return KXRC();
  const KXINT sourceType = objtype_from_keyword(sourceKeyword);
  KXINT sourceRel = 0;
  if (sourceType == 0) {
    sourceRel = reltype_from_keyword(sourceKeyword);
    if (sourceRel == tagcode::kNoRelation) {
      run.lineInHand = parm->line();
      KXRC unknown = importError(kUnknownSourceType, method);
      unknown.tokens[0] = sourceKeyword;
      return unknown;
    }
  }

  if (!reltype->find_parm(targetTypeName, parm)) return importError(kRelTypeWithoutTarget, method);
  const KXSTRING targetKeyword(word_value(*parm));
  logLine(run, L"Relation target class: " + targetKeyword);
  const KXINT targetType = objtype_from_keyword(targetKeyword);
  KXINT targetRel = 0;
  if (targetType == 0) {
    targetRel = reltype_from_keyword(targetKeyword);
    if (targetRel == tagcode::kNoRelation) {
      run.lineInHand = parm->line();
      KXRC unknown = importError(kUnknownTargetType, method);
      unknown.tokens[0] = targetKeyword;
      return unknown;
    }
  }

  std::unique_ptr<KX_Obj> source = makeObject(run, sourceType, sourceRel);
  std::unique_ptr<KX_Obj> target = source ? makeObject(run, targetType, targetRel) : nullptr;
  if (!source || !target) return importError(kImportObjectNotMade, method);

  Euit_Tag* instance = nullptr;
  if (!tagset.find_tag(Euit_Tag::INSTANCE, instance))
    return importError(kRelationWithoutInstance, method);
  Euit_Parm* sourceKey = nullptr;
  if (!instance->find_parm(sourceKeyName, sourceKey))
    return importError(kRelationWithoutSourceKey, method);
  const Euit_Parm* sourceDbName = nullptr;
  takeKey(*source, *sourceKey, method, sourceDbName);
  Euit_Parm* targetKey = nullptr;
  if (!instance->find_parm(targetKeyName, targetKey))
    return importError(kRelationWithoutTargetKey, method);
  const Euit_Parm* targetDbName = nullptr;
  takeKey(*target, *targetKey, method, targetDbName);
  checkOwnerKey(sourceType, *source, targetType, *target, method);
  checkDatabaseName(*source, sourceDbName, method);
  checkDatabaseName(*target, targetDbName, method);

  // Only some relation objects stand as targets (the key-map columns); the
  // link of an owner to its other relation objects makes nothing, but it
  // must name one owner on both sides, and one that is somewhere.
  if (targetRel != 0) {
    const KX_RelationBuilder* asTarget = run.builders().relation(targetRel);
    if (asTarget == nullptr || !asTarget->asTarget) {
      checkOwnLink(sourceType, *source, targetRel, *target, method);
      return KXRC();
    }
  }

  try {
    source->add_relation(*target);
  } catch (const KXRC& rc) {
    noteMissing(run, rc, *source, *target);
    throw;
  }
  if (run.passingOver && targetType != 0) {
    auto& left = run.keptWithObjects<LeftUnstored>().byEntry;
    if (!left.empty())
      if (Euit_ListEntry* entry = run.objects().find(targetType, target->keys()))
        if (!waitsForRelation(*entry)) left.erase(entry);
  }
  // A relation from its owner stores a defined object.
  auto& unstored = run.keptWithObjects<Unstored>().byEntry;
  if (!unstored.empty() && targetType != 0) {
    const StoredBy* by = storedBy(targetType);
    if (by != nullptr && (by->owners[0] == sourceType || by->owners[1] == sourceType))
      if (const Euit_ListEntry* entry = run.objects().find(targetType, target->keys()))
        unstored.erase(entry);
  }
  return KXRC();
}

namespace {

// The run's state while it reads the part a restart passes over.
class PassingOver {
 public:
  explicit PassingOver(ImportRun& run) : run(run) {
    run.passingOver = true;
    run.tagfile().quiet_log(true);
  }
  ~PassingOver() {
    run.passingOver = false;
    run.tagfile().quiet_log(false);
    run.warnings().clear();
  }
  PassingOver(const PassingOver&) = delete;
  PassingOver& operator=(const PassingOver&) = delete;

 private:
  ImportRun& run;
};

}  // namespace

// A tagset the run that wrote the checkpoint imported: read as any, with
// nothing written. What it warned of was told then.
void Definitions::skipped(const Euit_Tagset& tagset) {
  PassingOver passing(*run);
  KXRC rc;
  switch (tagset.get_tagset_type()) {
    case Euit_Tagset::OBJINST:
      rc = objinst_store(*run, tagset);
      break;
    case Euit_Tagset::RELATION:
      rc = reltype_store(*run, tagset);
      break;
    default:
      break;
  }
  if (!rc.ok() && !is_import_warning(rc)) throw rc;
  run->lineInHand = 0;
}

// ---------------------------------------------------------------------------
// The run

namespace {

// The objects that the part a restart passed over defined, held empty to
// their first use, and left for the rest of the file to store: their rows
// are found now and take what the file gave them, as one run's would.
void settleLeftUnstored(ImportRun& run) {
  auto& left = run.keptWithObjects<LeftUnstored>().byEntry;
  Euit_List& list = run.objects();
  for (auto& [entry, given] : left) {
    if (!entry->isLeftToUse() || !waitsForRelation(*entry)) continue;
    DIRBase* row = list.heldNow(*entry);
    // Not found: the empty object holds what the file gave it.
    if (entry->state != Euit_ListEntry::ToUpdate) continue;
    std::unique_ptr<KX_Obj> obj = makeObject(run, given.type, 0);
    for (size_t i = 0; i < entry->keyParms.count(); ++i) obj->append_key_parm(*entry->keyParms.at(i));
    obj->dirObj = row;
    obj->importState = entry->state;
    obj->tagsetParms = &given.parms;
    for (size_t i = 0; i < given.parms.count(); ++i) {
      const Euit_Parm& p = *given.parms.at(i);
      if ((obj->keyHandler != nullptr && obj->keyHandler(p)) ||
          !takesProperty(run, given.type, p.nameRef()))
        continue;
      obj->set_attribute(p, i < given.secret.size() && given.secret[i]);
    }
  }
  left.clear();
  // What applying them warned of was told by the run before.
  run.warnings().clear();
}

// How often a run reads the part of its file after one checkpoint again
// after another run wrote there first.
constexpr int kReadAgainLimit = 3;

// Another run wrote first what this one read: the name of a new object was
// taken meanwhile (3105, or the engine's duplicate key), or a row this run
// read was changed since (3119).
bool otherRunFirst(const KXRC& rc) {
  return rc.code == kObjectExists || rc.code == kChangedSinceRead || DIRBase::isDuplicate(rc);
}

// A stop asked for by a signal, or a log that can no longer be written,
// ends the run here: between two tagsets.
void stopIfAsked(ImportRun& run) {
  // Nearly always neither: nothing to make a record of.
  if (kx::stopSignal() == 0 && !run.tagfile().log_failed()) return;
  KXRC rc = stop_requested(kSource, L"import_tagfile");
  if (rc.ok()) rc = run.tagfile().log_failure();
  tagrc::check(rc);
}

// How a run ended, as its report tells it.
struct Outcome {
  // The failure; after a run that succeeded its last warning (success when
  // it met none).
  KXRC result;
  // The tag file line it is about; 0: none.
  size_t line = 0;
  // The result is a failure: nothing after the last committed checkpoint
  // stays, and the feedback file names that checkpoint.
  bool failed = false;
  // The whole file was committed.
  bool committed = false;
  // The log was opened: it gets the footer.
  bool logOpen = false;
};

// The warnings met so far: each has its " ***** " log line and is counted
// (ImportRun::warningsMet); the report names the last one.
struct WarningsMet {
  size_t count = 0;
  KXRC last;
  size_t lastLine = 0;
};

// One run through the tag file, up to how it ended: the log opened, the
// tagsets applied from after the restart checkpoint, the end committed,
// and the part after the last checkpoint read again where another run
// wrote first. Whatever ends it, returned or thrown, becomes its Outcome.
class TagfileReading {
 public:
  TagfileReading(ImportRun& run, KXResolveMessage& resolver) : run(run), resolver(resolver) {}

  Outcome importFile(const KXSTRING& tagFile, const KXSTRING& logDirectory, KXINT restart,
                     const KXSTRING& dataSource);

 private:
  void open(const KXSTRING& tagFile, const KXSTRING& logDirectory, const KXSTRING& dataSource);
  // From after checkpoint `from` to the end of the file, committed.
  void pass(KXINT from);
  void apply(std::unique_ptr<Euit_Tagset>& tagset);
  void warned(const KXRC& warning, size_t line);
  // The warnings met since the last call, each told at its line (`where`
  // for one that names none).
  void takeWarnings();
  // The warnings as they stood at the last commit, taken again when the
  // part after it is read again.
  void noteCommit();
  bool mayReadAgain(const KXRC& met) const;
  void readAgain(const KXRC& met);
  // Where a failure is: the parameter or key the tagset in hand was busy
  // with, else the tagset, else the tag the reader was at while reading.
  size_t failureLine(const KXRC& met) const;
  void definedLater(KXRC& met);
  Outcome failure(const KXRC& met);

  ImportRun& run;
  KXResolveMessage& resolver;
  bool logOpen = false;
  // Reading tagsets: a failure without a line of its own is at the tag the
  // reader is at.
  bool reading = false;
  // The line of the tagset in hand; 0 between tagsets.
  size_t where = 0;
  WarningsMet warnings;
  struct {
    KXINT checkpoint = 0;
    WarningsMet warnings;
  } atCommit;
  KXINT startAt = 0;
  // Reads again of the part after startAt; a run that got past a
  // checkpoint since starts counting anew.
  int readsAgain = 0;
};

void TagfileReading::open(const KXSTRING& tagFile, const KXSTRING& logDirectory,
                          const KXSTRING& dataSource) {
  const KXSTRING logDir = import_log_directory(logDirectory);
  if (logDir.empty()) {
    KXRC rc = importError(kLogNotOpened, L"import_tagfile");
    rc.tokens[0] = L"x";
    rc.nativeText = L"the log directory x stands for KXS_LOGGING, which is not set";
    throw rc;
  }
  tagrc::check(run.tagfile().init(tagFile, logDir, run));
  logOpen = true;
  run.tagfile().write_header(dataSource);
  stopIfAsked(run);

  // The configuration was read in a transaction of its own; the import's
  // first one starts with the write lock.
  KXRC rc = run.connection().rollback();
  if (!rc.ok()) throw rc.addContext(L"import_tagfile");
  rc = run.begin_write();
  if (!rc.ok()) throw rc.addContext(L"import_tagfile");
}

void TagfileReading::warned(const KXRC& warning, size_t line) {
  run.tell_warning(warning, line, resolver);
  warnings.count = run.warningsMet;
  warnings.last = warning;
  warnings.lastLine = line;
}

void TagfileReading::takeWarnings() {
  for (const ImportRun::Warning& pending : run.warnings())
    warned(pending.rc, pending.line != 0 ? pending.line : where);
  run.warnings().clear();
}

void TagfileReading::apply(std::unique_ptr<Euit_Tagset>& tagset) {
  where = tagset->line();
  run.lineInHand = 0;
  KXRC result;
  switch (tagset->get_tagset_type()) {
    case Euit_Tagset::OBJTYPE:
      logLine(run, L"Next tagset: OBJTYPE");
      break;
    case Euit_Tagset::OBJINST:
      logLine(run, L"Next tagset: OBJINST");
      result = objinst_store(run, *tagset);
      break;
    case Euit_Tagset::RELATION:
      logLine(run, L"Next tagset: RELATION");
      result = reltype_store(run, *tagset);
      break;
    default:
      break;
  }
  tagset.reset();
  // What the tagset was busy with names the line: the parameter or key it
  // is about rather than the tagset's ACTION tag.
  if (run.lineInHand != 0) where = run.lineInHand;
  takeWarnings();
  if (is_import_warning(result)) {
    warned(result, where);
    return;
  }
  // A returned failure leaves as a thrown one does: one way to the report.
  if (!result.ok()) throw result;
}

void TagfileReading::noteCommit() {
  const KXINT committed = run.tagfile().last_chkpid();
  if (committed != atCommit.checkpoint) atCommit = {committed, warnings};
}

void TagfileReading::pass(KXINT from) {
  reading = true;
  where = 0;
  Definitions& definitions = run.kept<Definitions>();
  definitions.run = &run;
  definitions.secretOf.clear();
  run.passingOverTo = from;
  run.tagfile().readFirst(from, &definitions);
  // A restart of a database that lacks what the part before its checkpoint
  // stored ends here, before anything is written.
  if (const Euit_ListEntry* missing = run.objects().firstMissingLeftToUse())
    kx_refuse_restart(run, *missing);
  settleLeftUnstored(run);
  // What the passed-over part left to be found as that part stands
  // committed.
  auto& settle = run.keptWithObjects<KX_AtRestart>().settle;
  for (size_t i = 0; i < settle.size(); ++i) settle[i](run);
  settle.clear();
  stopIfAsked(run);
  std::unique_ptr<Euit_Tagset> tagset;
  for (;;) {
    // A checkpoint that the reader commits on the way names its own line
    // (the definition of what it refuses), a reader's failure the tag it
    // reads.
    run.lineInHand = 0;
    const KXRC rc = run.tagfile().get_next_tagset(tagset);
    noteCommit();
    if (rc == kEndOfTagFile) break;
    if (!rc.ok()) throw rc;
    apply(tagset);
    stopIfAsked(run);
    where = 0;
  }
  // What the reader told after the last tagset (a checkpoint at the end of
  // the file).
  takeWarnings();
  reading = false;
  // What the file defined and none of its relations stored, and parts
  // replaced that the whole file did not give again.
  where = 0;
  keysreached::refuseUnreached(run);
  warn_unstored(run);
  replaced::warnLost(run);
  takeWarnings();
  stopIfAsked(run);
  // The end of the file is committed as a checkpoint is; no transaction
  // follows it.
  run.commit_checkpoint();
}

bool TagfileReading::mayReadAgain(const KXRC& met) const {
  return otherRunFirst(met) &&
         (readsAgain < kReadAgainLimit || run.tagfile().last_chkpid() != startAt);
}

// A name another run took since this run looked (both runs making the
// same new object): the transaction is rolled back and its part of the
// file read again, finding that run's rows. A bounded number of times, so
// that a file whose own objects collide still ends.
void TagfileReading::readAgain(const KXRC& met) {
  noteCommit();
  const size_t line = failureLine(met);
  KXRC rc = run.connection().rollback();
  if (!rc.ok()) throw rc.addContext(L"import_tagfile: read again");
  run.objects().reset();
  run.warnings().clear();
  run.lineInHand = 0;
  warnings = atCommit.warnings;
  run.warningsMet = warnings.count;
  if (run.tagfile().last_chkpid() != startAt) readsAgain = 0;
  ++readsAgain;
  startAt = run.tagfile().last_chkpid();
  logLine(run, L" " + run.tagfile().shown_text(met, resolver, line));
  logLine(run, L"Another run stored that object first: rolled back to commit checkpoint " +
                   kx::toWString(startAt) + L" (run " + run.tagfile().run_name() +
                   L"), reading on from there again.");
  where = 0;
  rc = run.begin_write();
  if (!rc.ok()) throw rc.addContext(L"import_tagfile: read again");
}

// A relation that named an object the rest of the file defines: the
// failure says where (13335). One pass over the rest of the file, and the
// run's end.
void TagfileReading::definedLater(KXRC& met) {
  NamedMissing& note = run.kept<NamedMissing>();
  if (note.type == 0 || met.code != note.code || met.tokens[0] != note.keyword ||
      trimmedKey(met.tokens[1]) != note.key)
    return;
  size_t line = 0;
  run.tagfile().read_on([&](const Euit_Tagset& tagset) {
    const Euit_ParmList* parms = nullptr;
    const KX_TypeBuilder* builder = objectOf(run.builders(), tagset, parms);
    if (builder == nullptr || builder->type != note.type ||
        indexKeyOf(*builder, *parms) != note.indexKey)
      return true;
    line = tagset.line();
    return false;
  });
  if (line == 0) return;
  KXRC later = importError(kDefinedLater, met.method);
  later.setTokens(met.tokens[0], note.key, lineText(line));
  met = later;
}

size_t TagfileReading::failureLine(const KXRC& met) const {
  // Names the line of the object it misses itself.
  if (met == kRestartNotHeld || met == kRestartRowRemoved) return 0;
  // A failure within a tagset is at the parameter or key it was busy with,
  // one at a checkpoint at the definition of the object it refuses.
  size_t line = run.lineInHand != 0 ? run.lineInHand : where;
  // A file without ACTION tag or checkpoint fails as a whole; 13240, 13250
  // and 13251 name their line themselves. A restart number that names no
  // checkpoint, or one whose part before it the database does not hold, is
  // about the command line.
  const bool restartRefused =
      (met.code >= kRestartTwice && met.code <= kRestartNoCheckpoint) || met == kRestartNotHeld;
  if (reading && line == 0 && met != kFileNoActionTag && met != kEndOfTagFile &&
      met != kNotUtf8 && met != kNulByte && met != kExportNotComplete && !restartRefused)
    line = run.tagfile().tag_line();
  return line;
}

Outcome TagfileReading::failure(const KXRC& met) {
  Outcome outcome;
  outcome.result = met;
  // A stop signal that came while the run waited on the server cancelled
  // the statement: the run ends as stopped, the driver's failure logged.
  if (met.code != kRunStopped && kx::stopSignal() != 0) {
    if (logOpen) logLine(run, L" " + run.tagfile().shown_text(met, resolver, 0));
    outcome.result = stop_requested(kSource, L"import_tagfile");
  }
  outcome.line = failureLine(met);
  outcome.failed = true;
  outcome.logOpen = logOpen;
  run.lineInHand = 0;
  // Refused before it wrote: the run started after no checkpoint.
  if (met == kRestartNotHeld) run.tagfile().restart_refused();
  if (reading) definedLater(outcome.result);
  // Nothing since the last checkpoint stays.
  const KXRC rolledBack = run.connection().rollback();
  if (!rolledBack.ok() && logOpen)
    logLine(run, L" " + run.tagfile().shown_text(rolledBack, resolver, 0));
  return outcome;
}

Outcome TagfileReading::importFile(const KXSTRING& tagFile, const KXSTRING& logDirectory,
                                   KXINT restart, const KXSTRING& dataSource) {
  try {
    open(tagFile, logDirectory, dataSource);
    // What the run before this restart noted of the objects it replaced
    // before the checkpoint: the end of the file tells what they lost.
    if (restart != 0) replaced::takeNotesOfRestart(run, restart);
    startAt = restart;
    atCommit.checkpoint = restart;
    for (;;) {
      try {
        pass(startAt);
        break;
      } catch (const KXRC& met) {
        if (!mayReadAgain(met)) throw;
        readAgain(met);
      }
    }
  } catch (const KXRC& thrown) {
    return failure(thrown);
  } catch (const std::bad_alloc&) {
    return failure(importError(kImportObjectNotMade, L"import_tagfile"));
  } catch (const std::exception& e) {
    KXRC rc = importError(kImportObjectNotMade, L"import_tagfile");
    rc.addContext(kx::fromUtf8(e.what()));
    return failure(rc);
  }
  run.objects().empty();
  Outcome done;
  done.result = warnings.last;
  done.line = warnings.lastLine;
  done.committed = true;
  done.logOpen = logOpen;
  return done;
}

// 13263: the run's log or feedback file was not written completely after
// its rows were committed.
KXRC reportNotWritten(const KXSTRING& what, const KXRC& failure) {
  KXRC rc = importError(kReportNotWritten, L"import_tagfile");
  rc.tokens[0] = what;
  rc.tokens[1] = failure.tokens[0];
  rc.tokens[2] = failure.tokens[1];
  rc.nativeCode = failure.nativeCode;
  return rc;
}

// The feedback file of the run's outcome, shown as `text`: after a failure
// it names the last committed checkpoint. It must not be the tag file or
// the log. One that cannot be written is said on standard output, the only
// place left. Returns its failure.
KXRC writeFeedback(ImportRun& run, const KXSTRING& name, const KXSTRING& tagFile,
                   const Outcome& outcome, const KXSTRING& text, KXResolveMessage& resolver,
                   const ImportTexts& texts) {
  const KXINT checkpoint = run.tagfile().last_chkpid();
  const std::string tag = kx::toUtf8(tagFile);
  const std::string log = kx::toUtf8(run.tagfile().log_file_name());
  const KXRC written = write_feedback_file(
      name,
      feedback_lines(tag, log, outcome.result, resolver, outcome.failed,
                     outcome.failed ? &checkpoint : nullptr, &text),
      {{tag, L"tag"}, {log, L"log"}});
  run.feedbackWritten = written.ok();
  if (!written.ok()) {
    std::cout << kx::toUtf8(texts.failed + run_message_text(resolver, written)) << '\n';
    std::cout.flush();
  }
  return written;
}

// The one place that tells how a run ended: the feedback file, the log's
// footer and the console; returns the run's result (success after a run
// that met only warnings). After the final commit a log or feedback file
// that did not get everything fails the run all the same (13263): what it
// reports is incomplete. The rows stay committed, and the message says so.
KXRC report(ImportRun& run, Outcome outcome, const KXSTRING& feedbackFile,
            const KXSTRING& tagFile, KXResolveMessage& resolver, const ImportTexts& texts) {
  in_tag_words(outcome.result);
  KXSTRING shown = run.tagfile().shown_text(outcome.result, resolver, outcome.line);
  auto notWritten = [&](const wchar_t* what, const KXRC& failure) {
    outcome.result = reportNotWritten(what, failure);
    outcome.line = 0;
    outcome.failed = true;
    shown = run_message_text(resolver, outcome.result);
  };
  // The feedback file is written before the log's footer, so that the
  // footer tells its outcome too.
  run.tagfile().flush_log();
  const KXRC logRc = run.tagfile().log_failure();
  if (outcome.committed && !logRc.ok()) notWritten(L"log", logRc);
  const KXRC feedbackRc =
      writeFeedback(run, feedbackFile, tagFile, outcome, shown, resolver, texts);
  if (outcome.committed && !outcome.failed && !feedbackRc.ok())
    notWritten(L"feedback", feedbackRc);
  if (outcome.logOpen) run.tagfile().write_footer(outcome.result, resolver, outcome.line);
  run.tagfile().close();
  // A log that failed only at its footer: the feedback file says it too.
  const bool logFailedLate = logRc.ok() && !run.tagfile().log_failure().ok();
  if (outcome.committed && !outcome.failed && feedbackRc.ok() && logFailedLate) {
    notWritten(L"log", run.tagfile().log_failure());
    (void)writeFeedback(run, feedbackFile, tagFile, outcome, shown, resolver, texts);
  }
  if (!outcome.failed) return KXRC();
  // A failed run says so on the console, whether its log is open or not.
  std::cout << kx::toUtf8(texts.failed) << kx::toUtf8(shown) << '\n';
  std::cout.flush();
  return outcome.result;
}

}  // namespace

KXSTRING import_log_directory(const KXSTRING& logDirectory) {
  if (logDirectory != L"x") return logDirectory;
  const char* env = std::getenv("KXS_LOGGING");
  return env == nullptr ? KXSTRING() : kx::fromUtf8(env);
}

KXRC import_tagfile(ImportRun& run, const KXSTRING& tagFile, const KXSTRING& logDirectory,
                    const KXSTRING& feedbackFile, KXINT restartCheckpoint,
                    const KXSTRING& dataSource, KXResolveMessage& resolver,
                    const ImportTexts& texts) {
  TagfileReading reading(run, resolver);
  const Outcome outcome = reading.importFile(tagFile, logDirectory, restartCheckpoint, dataSource);
  const KXRC result = report(run, outcome, feedbackFile, tagFile, resolver, texts);
  if (outcome.failed) run.objects().reset();
  return result;
}
