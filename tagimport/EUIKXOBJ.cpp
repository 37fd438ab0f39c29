#include "tagimport/EUIKXOBJ.h"

#include <cxxabi.h>

#include <cassert>
#include <cstdlib>

#include "metadata/framework/DIRString.h"
#include "metadata/framework/MSGFRAME.h"
#include "metadata/steps/MSGSTEPS.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/ImportRun.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/MSGIMP.h"
#include "tagimport/MSGISRC.h"
#include "tag/KeyTable.h"
#include "tag/PropertyTable.h"
#include "tag/Vocabulary.h"
#include "tag/Words.h"

namespace {

using impbld::kSource;

// A class's name as the source spells it.
KXSTRING className(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  const KXSTRING text = kx::fromUtf8(status == 0 && name != nullptr ? name : type.name());
  std::free(name);
  return text;
}

}  // namespace

void KX_Builders::put(const KX_TypeBuilder& builder) {
  assert(builder.obtain != nullptr);
  types.insert_or_assign(builder.type, builder);
}

void KX_Builders::put(const KX_RelationBuilder& builder) {
  assert(builder.relCode > tagcode::kNoRelation &&
         builder.relCode <= tagcode::kProcessFailureCascade && builder.addRel != nullptr);
  relations.insert_or_assign(builder.relCode, builder);
}

const KX_TypeBuilder* KX_Builders::type(KXINT type) const {
  auto it = types.find(type);
  return it == types.end() ? nullptr : &it->second;
}

bool KX_Builders::takenByAnyType(const KXSTRING& name) const {
  for (const auto& entry : types) {
    const KX_TypeBuilder& b = entry.second;
    if (kx_describes(b.described, name) || (b.property != nullptr && b.property(name))) return true;
  }
  return false;
}

const KX_RelationBuilder* KX_Builders::relation(KXINT relCode) const {
  auto it = relations.find(relCode);
  return it == relations.end() ? nullptr : &it->second;
}

KXRC kx_import_error(KXINT code, const KXSTRING& source, const KXSTRING& method,
                     std::initializer_list<KXSTRING> tokens) {
  KXRC rc;
  set_import_error(rc, code, source, method);
  size_t i = 0;
  for (const KXSTRING& t : tokens) {
    if (i < rc.tokens.size()) rc.tokens[i++] = t;
  }
  return rc;
}

KXRC kx_wrong_target(const KX_Obj& source, const KX_Obj& target, const KXSTRING& method) {
  return kx_import_error(kCannotRelate, kSource, method,
                         {source.tagKeyword(), target.tagKeyword()});
}

void kx_require_defined(const KX_Obj& child, const KXSTRING& method) {
  if (child.importState != Euit_ListEntry::Undefined) return;
  throw kx_import_error(kNamedBeforeDefined, kSource, method,
                        {child.tagKeyword(), child.keys().toString()});
}

KXRC kx_not_of_class(const DIRBase* object, const std::type_info& wanted) {
  return kx_import_error(kWrongHandlerObject, kSource, L"impbld::typed",
                         {object != nullptr ? className(typeid(*object)) : KXSTRING(L"no object"),
                          className(wanted)});
}

KXRC kx_store_failed(const KX_Obj& object, const KXRC& cause) {
  // The store's cause (the driver's SQLSTATE and text) goes with it; its
  // own record stays readable in the context trail.
  KXRC failed = kx_import_error(kObjectNotStored, kSource, L"KX_Obj::store_obj");
  failed.tokens[0] = object.tagKeyword();
  failed.tokens[1] = object.keyText();
  failed.sqlState = cause.sqlState;
  failed.nativeText = cause.nativeText;
  if (cause.nativeText.empty() && cause.sqlState.empty()) {
    KXSTRING inner, primary;
    (void)KXResolveMessage().ResolveMsgs(cause, inner, primary, KXSTRING(), 0);
    failed.nativeText = primary;
  }
  failed.addContext(L"store of " + object.typeText() + L": message " + kx::toWString(cause.code) +
                    L"/" + kx::toWString(cause.nativeCode) + L" in " + cause.getMethod());
  return failed;
}

// ---------------------------------------------------------------------------

bool kx_describes(KX_Described described, const KXSTRING& name) {
  if (tagword::is(name, tagkey::kName)) return described != KX_Described::None;
  if (tagword::is(name, tagprop::kShortDescription))
    return described == KX_Described::NameShort || described == KX_Described::All;
  if (tagword::is(name, tagprop::kLongDescription)) return described == KX_Described::All;
  return false;
}

KX_Obj::KX_Obj(ImportRun& run, DIRBase::objectType dddobj) : objType(dddobj), run_(run) {
  const KX_TypeBuilder* b = run.builders().type(dddobj);
  if (b == nullptr) throw kx_import_error(kNoHandlers, kSource, L"KX_Obj::KX_Obj(dddobj)");
  assert(b->type == dddobj);
  setHandler = b->set;
  keyHandler = b->key;
  storeHandler = b->store;
  addRelHandler = b->addRel;
  passedOverHook = b->passedOver;
  storedByValidate = b->storedByValidate;
  resolveTargetHook = b->resolveTarget;
  afterLinkHook = b->afterLink;
  storesChildren = b->storesChildren;
  foundByKey = b->foundByKey;
  described = b->described;
}

std::unique_ptr<KX_Obj> KX_Obj::forRelation(ImportRun& run, KXINT relobj) {
  const KX_RelationBuilder* rb = run.builders().relation(relobj);
  const KX_TypeBuilder* owner = rb ? run.builders().type(rb->handlersOf) : nullptr;
  if (owner == nullptr) throw kx_import_error(kNoHandlers, kSource, L"KX_Obj::KX_Obj(relobj)");
  assert(rb->relCode == relobj && owner->type == rb->handlersOf);
  std::unique_ptr<KX_Obj> obj(new KX_Obj(run));
  obj->isRelation = 1;
  obj->relType = relobj;
  obj->objType = rb->objType;
  obj->setHandler = owner->set;
  obj->keyHandler = owner->key;
  obj->storeHandler = rb->withStore ? owner->store : nullptr;
  obj->addRelHandler = rb->addRel;
  // It links as its owner type does; the children of a relation object's
  // source are stored here, not by its handler.
  obj->resolveTargetHook = owner->resolveTarget;
  obj->afterLinkHook = owner->afterLink;
  obj->passedOverHook = owner->passedOver;
  obj->foundByKey = owner->foundByKey;
  obj->described = owner->described;
  obj->assocSide = rb->assocSide;
  return obj;
}

KX_Obj::~KX_Obj() { dirObj = nullptr; }

DIRBase::objectType KX_Obj::listType() const {
  if (!isRelation) return objType;
  return static_cast<DIRBase::objectType>(reltype_owner_type(relType));
}

KXSTRING KX_Obj::keyText() const {
  KXSTRING text = keyParms.toString();
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

KXSTRING KX_Obj::tagKeyword() const {
  const KXSTRING keyword =
      isRelation ? reltype_to_keyword(relType) : objtype_to_keyword(objType);
  return keyword.empty() ? typeText() : keyword;
}

KXRC KX_Obj::notFound(const KXSTRING& method) const {
  KXRC rc = kx_import_error(kReferredNotFound, kSource, method);
  rc.tokens[0] = tagKeyword();
  rc.tokens[1] = keyText();
  return rc;
}

void KX_Obj::inTagWords(KXRC& rc, const KX_Obj* partner) const {
  if (rc.nativeKind != KXRC::KindMetadata) return;
  size_t classAt = 0;
  switch (rc.code) {
    case kTableNotInProcess:
      // A step's relation object (BVINPTBL, ...) and its table.
      if (partner != nullptr) rc.setTokens(partner->tagKeyword(), partner->keyText(), keyText());
      return;
    case kNotStoredToRelate:
      // The relation as the tag file gives it: this object is its source.
      if (partner != nullptr && rc.tokens[0].find(L" -> ") == KXSTRING::npos)
        rc.tokens[0] = tagKeyword() + L" -> " + partner->tagKeyword();
      classAt = 1;
      break;
    case kAlreadyRelated: {
      // Both objects, each by its key where the run knows it.
      in_tag_words(rc);
      auto keyOf = [&](const KXSTRING& keyword) -> const KX_Obj* {
        if (keyword == objtype_to_keyword(listType())) return this;
        if (partner != nullptr && keyword == objtype_to_keyword(partner->listType())) return partner;
        return nullptr;
      };
      for (size_t at : {size_t{1}, size_t{3}})
        if (const KX_Obj* o = keyOf(rc.tokens[at])) rc.tokens[at + 1] = o->keyText();
      return;
    }
    case kObjectExists:
      // The name is what clashes: a type keyed otherwise (a user by USRID)
      // is told by its NAME.
      if (keyParms.find(tagkey::kName) == nullptr &&
          keyword_of_class(rc.tokens[0]) == objtype_to_keyword(listType())) {
        rc.tokens[1] = KXSTRING(tagkey::kName) + L"(" + rc.tokens[1] + L")";
        in_tag_words(rc);
        return;
      }
      break;
    case kNotStoredYet:
    case kChangedSinceRead:
    case kNoFreeId:
    case kObjectNotFound:
      break;
    case kValueTooLong:
      // A folded name told in tag words names this object by its key.
      in_tag_words(rc);
      if (rc.tokens[1] == objtype_to_keyword(listType())) rc.tokens[2] = keyText();
      return;
    default:
      in_tag_words(rc);
      return;
  }
  // The object the message names, by the keyword of its class: this one or
  // the partner; its key stands for its name.
  const KXSTRING named = keyword_of_class(rc.tokens[classAt]);
  auto keywordOf = [](const KX_Obj& o) { return objtype_to_keyword(o.listType()); };
  if (!named.empty() && named == keywordOf(*this))
    rc.tokens[classAt + 1] = keyText();
  else if (partner != nullptr && !named.empty() && named == keywordOf(*partner))
    rc.tokens[classAt + 1] = partner->keyText();
  in_tag_words(rc);
}

KXSTRING KX_Obj::typeText() const {
  if (isRelation) return reltype_to_keyword(relType);
  return DIRBase::objectTypeToString(objType);
}

void KX_Obj::add_key_parm(const Euit_Parm& parm) {
  if (keyHandler != nullptr && keyHandler(parm)) append_key_parm(parm);
}

void KX_Obj::append_key_parm(const Euit_Parm& parm) {
  if (firstKeyLine == 0) firstKeyLine = parm.line();
  keyParms.add(new Euit_Parm(parm));
}

void KX_Obj::set_attribute(const Euit_Parm& parm, bool secretValue) {
  Euit_List& list = run_.objects();
  if (dirObj == nullptr) {
    Euit_ListEntry* entry = nullptr;
    dirObj = list.get(listType(), keyParms, 1, entry);
    importState = entry != nullptr ? entry->state : -1;
    if (dirObj == nullptr) throw kx_import_error(kKeyFindsNoObject, kSource, L"KX_Obj::set_attribute");
  }
  if (setHandler == nullptr) return;
  try {
    settingSecret_ = secretValue;
    setHandler(*this, dirObj, parm);
    settingSecret_ = false;
  } catch (KXRC& refused) {
    settingSecret_ = false;
    // A value that does not fit is named in the tag file's words: the
    // parameter, the object's keyword and key, and the value as written
    // (never a password).
    inTagWords(refused, nullptr);
    // A schedule's refused value names the schedule by its key.
    if (objType == DIRBase::BVScheduleType && refused.nativeKind == KXRC::KindMetadata &&
        !refused.tokens[1].empty())
      refused.tokens[1] = keyText();
    // A builder that refuses a value the object holds already, for the
    // parameter that would change how it is stored, names it itself.
    if (refused.code == kValueTooLong && refused.source != kSource) {
      KXSTRING shown = parm.getValue();
      unquote_parens(shown);
      refused.tokens[0] = parm.nameRef();
      refused.tokens[1] = tagKeyword();
      refused.tokens[2] = keyText();
      refused.tokens[3] =
          secretValue ? KXSTRING(kx::kHiddenValue) : kx::shownStart(kx::withoutConnectSecrets(shown));
      // The length is the value's as written; a password's is not told.
      if (secretValue) {
        refused.tokens[4] = L"length not shown";
      } else if (parm.droppedChars() != 0) {
        // Read only in part: its whole length in characters, the kept part's
        // quoted parentheses as one each, as those passed over were counted.
        refused.tokens[4] =
            kx::toWString(static_cast<long long>(shown.size() + parm.droppedChars())) +
            L" characters";
      }
    }
    throw;
  }
  // No column holds more than a long text: a longer value that was taken
  // was cut to it. Unquoting only shortens a value: one that fits as
  // written fits unquoted, and is not copied to tell.
  if (parm.valueRef().size() + parm.droppedChars() <= DIRString::maxChars) return;
  KXSTRING value = parm.getValue();
  unquote_parens(value);
  if (value.size() + parm.droppedChars() > DIRString::maxChars) {
    KXRC cut = kx_import_error(kValueCut, kSource, L"KX_Obj::set_attribute");
    cut.setTokens(parm.nameRef(), tagKeyword(), keyText(),
                  kx::toWString(static_cast<long long>(value.size() + parm.droppedChars())),
                  kx::toWString(static_cast<long long>(DIRString::maxChars)));
    run_.warn(cut);
  }
}

KXRC KX_Obj::store_obj() {
  Euit_ListEntry* entry = nullptr;
  return store_obj(entry);
}

KXRC KX_Obj::store_obj(Euit_ListEntry*& entry) {
  Euit_List& list = run_.objects();
  const DIRBase::objectType type = listType();
  dirObj = list.get(type, keyParms, 0, entry);
  importState = entry != nullptr ? entry->state : -1;
  switch (importState) {
    case Euit_ListEntry::New:
    case Euit_ListEntry::ToUpdate:
      if (storeHandler == nullptr) return KXRC();
      // A restart passes over what the interrupted run stored: its row is
      // committed, found by its key or by the relation that holds it.
      if (run_.passingOver) {
        passOverStore(*entry, foundByKey);
        list.setCreatedFlag(*entry);
        return KXRC();
      }
      try {
        storeHandler(*this, dirObj, importState == Euit_ListEntry::New ? 1 : 0);
      } catch (KXRC& refused) {
        inTagWords(refused, nullptr);
        throw;
      }
      // Entries stay where they are: the store handler's own cannot come
      // before this one.
      list.setCreatedFlag(*entry);
      return KXRC();
    case Euit_ListEntry::Stored:
      return KXRC();
    default:  // undefined, or no entry at all
      return notFound(L"KX_Obj::store_obj");
  }
}

KXRC KX_Obj::validate() {
  // Half a side-file reference would be dropped without a word.
  if (sideFile.numberGiven != sideFile.lengthGiven) {
    if (sideFile.numberGiven)
      throw kx_import_error(kSideFileNoLength, kSource, L"KX_Obj::validate",
                            {sideFile.numberName, sideFile.number, sideFile.lengthName});
    throw kx_import_error(kSideFileNotNamed, kSource, L"KX_Obj::validate",
                          {sideFile.lengthName, sideFile.lengthValue, sideFile.numberName});
  }
  run_.tagfile().write_log(L"   validating object: " + typeText());
  if (storedByValidate) return store_obj();
  return KXRC();
}

void KX_Link::resolve(KXBOOL defining) {
  const DIRBase::objectType type = target.listType();
  target.dirObj = list.get(type, target.keys(), defining, targetEntry);
}

void kx_refuse_restart(ImportRun& run, const Euit_ListEntry& missing) {
  const Euit_ListEntry* earlier = run.objects().firstMissingLeftToUse(&missing);
  const Euit_ListEntry& entry = earlier != nullptr ? *earlier : missing;
  // Each kind is checked where its rows stop, not row by row: a row removed
  // from within the part shows only at its first use, perhaps after this
  // run committed checkpoints; the message then tells the one to restart at.
  const KXINT committed = run.tagfile().last_chkpid();
  const bool wrote = committed != run.passingOverTo;
  KXRC rc = kx_import_error(wrote ? kRestartRowRemoved : kRestartNotHeld, kSource,
                            L"kx_refuse_restart");
  const size_t line = entry.definedAt != 0 ? entry.definedAt : run.lineInHand;
  KXSTRING key = entry.keyParms.toString();
  while (!key.empty() && key.back() == L' ') key.pop_back();
  rc.setTokens(kx::toWString(run.passingOverTo), objtype_to_keyword(entry.objType), key,
               kx::toWString(static_cast<long long>(line)),
               wrote ? kx::toWString(committed) : KXSTRING());
  throw rc;
}

void KX_Obj::passOverStore(const Euit_ListEntry& entry, KXBOOL byKey) const {
  // Found by its key it is ToUpdate; New is a row the database lacks.
  if (byKey && entry.state == Euit_ListEntry::New) kx_refuse_restart(run_, entry);
}

void KX_Obj::passOver(KX_Link& link) {
  KX_Obj& target = link.target;
  Euit_List& list = run_.objects();
  const DIRBase::objectType tType = target.listType();
  // What the source's handler stores itself is stored: the entry says so,
  // and the builder finds its row.
  if (storesChildren && (target.importState == Euit_ListEntry::New ||
                         target.importState == Euit_ListEntry::ToUpdate)) {
    if (const Euit_ListEntry* stored = list.find(tType, target.keyParms))
      passOverStore(*stored, target.foundByKey);
    list.setCreatedFlag(tType, target.keyParms);
  }
  if (passedOverHook != nullptr) passedOverHook(link);
  if (afterLinkHook != nullptr) {
    link.sourceEntry = list.find(listType(), keyParms);
    link.targetEntry = list.find(tType, target.keyParms);
    afterLinkHook(link);
  }
}

void KX_Obj::add_relation(KX_Obj& target) {
  run_.tagfile().write_log(L"   SourceKeys: " + keyParms.toString());
  run_.tagfile().write_log(L"   TargetKeys: " + target.keyParms.toString());
  // A type that is no relation source has nothing to call: refused before
  // anything is stored.
  if (addRelHandler == nullptr) throw kx_wrong_target(*this, target, L"KX_Obj::add_relation");

  Euit_ListEntry* sourceEntry = nullptr;
  if (firstKeyLine != 0) run_.lineInHand = firstKeyLine;
  tagrc::check(store_obj(sourceEntry));
  // From here on the link is about its target.
  if (target.firstKeyLine != 0) run_.lineInHand = target.firstKeyLine;

  Euit_List& list = run_.objects();
  const DIRBase::objectType tType = target.listType();
  // The source's builder resolves the target; left to the usual way, it is
  // a reference and takes its own entry's associated object.
  KX_Link link{*this, target, list, sourceEntry, nullptr};
  if (resolveTargetHook == nullptr || !resolveTargetHook(link)) {
    link.resolve(0);
    link.targetAssoc = link.targetEntry ? list.assocOf(*link.targetEntry, target.assocSide) : nullptr;
  }
  // A target type that the list cannot make is none the handler takes.
  if (target.dirObj == nullptr) throw kx_wrong_target(*this, target, L"KX_Obj::add_relation");
  target.importState = list.state(tType, target.keyParms);

  if (!storesChildren && (target.importState == Euit_ListEntry::New ||
                          target.importState == Euit_ListEntry::ToUpdate)) {
    tagrc::check(target.store_obj());
  }
  if (run_.passingOver) {
    passOver(link);
    return;
  }

  try {
    addRelHandler(link);
  } catch (KXRC& refused) {
    // A target only referred to, and not in the control database, is the
    // object missing; the metadata's own refusal knows it by class and name,
    // or as a partner not stored (3106).
    if ((refused.code == kNotStoredToRelate || refused.code == kNotStoredYet ||
         refused.code == kPartnerMissing) &&
        target.importState == Euit_ListEntry::Undefined)
      throw target.notFound(L"KX_Obj::add_relation");
    inTagWords(refused, &target);
    throw;
  }

  // What a checkpoint checks of the source holds again once it has changed.
  if (sourceEntry != nullptr) {
    list.noteChanged(*sourceEntry, tType);
    if (run_.lineInHand != 0) sourceEntry->linkedAt = run_.lineInHand;
  }
  if (afterLinkHook != nullptr) {
    link.sourceEntry = list.find(listType(), keyParms);
    link.targetEntry = list.find(tType, target.keyParms);
    afterLinkHook(link);
  }
  run_.tagfile().write_log(L"   add_relation done.");
}
