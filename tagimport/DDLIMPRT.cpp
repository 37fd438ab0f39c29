#include "tagimport/DDLIMPRT.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <new>

#include "dbaccess/KXOdbc.h"
#include "runtime/KXSecrets.h"
#include "runtime/KXStop.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/RUNFILES.h"
#include "tagimport/TAGVOCAB.h"

namespace {

const KXSTRING kSource = L"DDLIMPRT";

KXRC importError(KXINT code, const KXSTRING& method) {
  KXRC rc;
  set_import_error(rc, code, kSource, method);
  return rc;
}

// Every line the run writes passes the secret mask.
void logLine(const KXSTRING& text) { Euit_Tagfile::write_log(kx::maskText(text)); }

bool isOneOf(const KXSTRING& value, std::initializer_list<const wchar_t*> words) {
  for (const wchar_t* w : words)
    if (value == w) return true;
  return false;
}

std::unique_ptr<KX_Obj> makeObject(KXINT type, KXINT relCode) {
  try {
    if (type != 0) return std::make_unique<KX_Obj>(static_cast<DIRBase::objectType>(type));
    return KX_Obj::forRelation(relCode);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool is_import_warning(const KXRC& rc) {
  return rc == 13204 || rc == 13210 || rc == 13212 || rc == 13238 || rc == 13243;
}

std::vector<bool> tagset_secrets(KXINT objType, const Euit_ParmList& parms,
                                  const DIRBase* known) {
  std::vector<bool> whole(parms.count(), false);
  const KX_TypeBuilder* builder = kx_type_builder(objType);
  const wchar_t* secretParm =
      builder != nullptr && builder->secretParm != nullptr ? builder->secretParm(parms, known)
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
      kx::registerSecret(raw);
      if (changed) kx::registerSecret(unquoted);
      continue;
    }
    for (const auto& span : kx::connectStringSecrets(raw))
      kx::registerSecret(raw.substr(span.first, span.second - span.first));
    if (!changed) continue;
    for (const auto& span : kx::connectStringSecrets(unquoted))
      kx::registerSecret(unquoted.substr(span.first, span.second - span.first));
  }
  return whole;
}

KXSTRING logged_parm(const KXSTRING& name, const KXSTRING& value, bool passwordValue) {
  const KXSTRING shown = passwordValue ? KXSTRING() : kx::withoutConnectSecrets(value);
  static const KXSTRING lead = L"   parm: ";
  KXSTRING line;
  line.reserve(lead.size() + name.size() + shown.size() + 2);
  line += lead;
  line += name;
  line += L'(';
  line += shown;
  line += L')';
  return kx::maskText(line);
}

KXRC objinst_store(const Euit_Tagset& tagset) {
  static const KXSTRING method = L"objinst_store";
  static const KXSTRING typeName = L"TYPE";
  Euit_Tag* object = nullptr;
  if (!tagset.find_tag(Euit_Tag::OBJECT, object)) return importError(13202, method);
  Euit_Parm* typeParm = nullptr;
  if (!object->find_parm(typeName, typeParm)) return importError(13203, method);
  const KXSTRING keyword = typeParm->getValue();
  logLine(L"Importing tag object: " + keyword);
  if (isOneOf(keyword, {L"SYSTEM", L"INFORES", L"PROGRAMS"})) return KXRC();

  const KXINT type = objtype_from_keyword(keyword);
  if (type == 0) {
    if (reltype_from_keyword(keyword) != tagcode::kNoRelation) return KXRC();
    return importError(13204, method);
  }
  std::unique_ptr<KX_Obj> obj = makeObject(type, 0);
  if (!obj) return importError(13205, method);

  Euit_Tag* instance = nullptr;
  if (!tagset.find_tag(Euit_Tag::INSTANCE, instance)) return importError(13206, method);
  const Euit_ParmList& parms = instance->getParms();
  for (size_t i = 0; i < parms.count(); ++i) obj->add_key_parm(*parms.at(i));

  KXRC again;
  const Euit_ParmList& keys = obj->keys();
  const Euit_ListEntry* known = Euit_List::getInstance().find(type, keys);
  if (known != nullptr) {
    again = importError(13238, method);
    again.tokens[0] = keyword;
    again.tokens[1] = keys.toString();
  }

  // An object of this file given again keeps what it has (a parameter its
  // password type).
  const std::vector<bool> secret =
      tagset_secrets(type, parms, known != nullptr ? known->dirObj : nullptr);
  for (size_t i = 0; i < parms.count(); ++i) {
    const Euit_Parm& p = *parms.at(i);
    Euit_Tagfile::write_log(logged_parm(p.nameRef(), p.valueRef(), secret[i]));
    obj->set_attribute(p, secret[i]);
  }
  KXRC rc = obj->validate();
  if (rc.ok() && again.code != 0) rc = again;
  return rc;
}

KXRC reltype_store(const Euit_Tagset& tagset) {
  static const KXSTRING method = L"reltype_store";
  static const KXSTRING typeName = L"TYPE", sourceTypeName = L"SOURCETYPE",
                        targetTypeName = L"TARGETYPE", sourceKeyName = L"SOURCEKEY",
                        targetKeyName = L"TARGETKEY";
  Euit_Tag* reltype = nullptr;
  if (!tagset.find_tag(Euit_Tag::RELTYPE, reltype)) return importError(13207, method);
  Euit_Parm* parm = nullptr;
  if (!reltype->find_parm(typeName, parm)) return importError(13208, method);

  if (!reltype->find_parm(sourceTypeName, parm)) return importError(13209, method);
  const KXSTRING sourceKeyword = parm->getValue();
  logLine(L"Relation source class: " + sourceKeyword);
  if (isOneOf(sourceKeyword, {L"SYSTEM", L"INFORES"})) return KXRC();
  const KXINT sourceType = objtype_from_keyword(sourceKeyword);
  KXINT sourceRel = 0;
  if (sourceType == 0) {
    sourceRel = reltype_from_keyword(sourceKeyword);
    if (sourceRel == tagcode::kNoRelation) return importError(13210, method);
  }

  if (!reltype->find_parm(targetTypeName, parm)) return importError(13211, method);
  const KXSTRING targetKeyword = parm->getValue();
  logLine(L"Relation target class: " + targetKeyword);
  const KXINT targetType = objtype_from_keyword(targetKeyword);
  KXINT targetRel = 0;
  if (targetType == 0) {
    targetRel = reltype_from_keyword(targetKeyword);
    if (targetRel == tagcode::kNoRelation) return importError(13212, method);
    // Only some relation objects stand as targets (the key-map columns).
    const KX_RelationBuilder* asTarget = kx_relation_builder(targetRel);
    if (asTarget == nullptr || !asTarget->asTarget) return KXRC();
  }

  std::unique_ptr<KX_Obj> source = makeObject(sourceType, sourceRel);
  std::unique_ptr<KX_Obj> target = source ? makeObject(targetType, targetRel) : nullptr;
  if (!source || !target) return importError(13205, method);

  Euit_Tag* instance = nullptr;
  if (!tagset.find_tag(Euit_Tag::INSTANCE, instance)) return importError(13213, method);
  Euit_Parm* sourceKey = nullptr;
  if (!instance->find_parm(sourceKeyName, sourceKey)) return importError(13214, method);
  for (size_t i = 0; i < sourceKey->subParmCount(); ++i)
    source->add_key_parm(*sourceKey->getSubParm(i));
  Euit_Parm* targetKey = nullptr;
  if (!instance->find_parm(targetKeyName, targetKey)) return importError(13215, method);
  for (size_t i = 0; i < targetKey->subParmCount(); ++i)
    target->add_key_parm(*targetKey->getSubParm(i));

  source->add_relation(*target);
  return KXRC();
}

// ---------------------------------------------------------------------------
// The run

namespace {

KXSTRING primaryText(KXResolveMessage& resolver, const KXRC& rc) {
  return run_message_text(resolver, rc);
}

// The feedback file at the end of the run; one that cannot be written is
// said on standard output, the only place left. Returns its failure.
KXRC writeFeedback(const KXSTRING& name, const KXSTRING& tagFile, const KXRC& result,
                   KXResolveMessage& resolver, bool failureCaught, const ImportTexts& texts,
                   const KXSTRING& text) {
  const KXINT checkpoint = Euit_Tagfile::last_chkpid();
  const KXRC written = write_feedback_file(
      name, feedback_lines(kx::toUtf8(tagFile), kx::toUtf8(Euit_Tagfile::log_file_name()), result,
                           resolver, failureCaught, failureCaught ? &checkpoint : nullptr, &text));
  if (!written.ok()) {
    std::cout << kx::toUtf8(texts[2] + primaryText(resolver, written)) << '\n';
    std::cout.flush();
  }
  return written;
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

// A stop asked for by a signal, or a log that can no longer be written,
// ends the run here: between two tagsets.
void stopIfAsked() {
  // Nearly always neither: nothing to make a record of.
  if (kx::stopSignal() == 0 && !Euit_Tagfile::log_failed()) return;
  KXRC rc = stop_requested(kSource, L"import_tagfile");
  if (rc.ok()) rc = Euit_Tagfile::log_failure();
  tagrc::check(rc);
}

size_t& warningsMet() {
  static size_t count = 0;
  return count;
}

// A failed run says so on the console, whether its log is open or not.
void printFailure(const ImportTexts& texts, const KXSTRING& text) {
  std::cout << kx::toUtf8(texts[2]) << kx::toUtf8(text) << '\n';
  std::cout.flush();
}

}  // namespace

KXSTRING import_log_directory(const KXSTRING& logDirectory) {
  if (logDirectory != L"x") return logDirectory;
  const char* env = std::getenv("KXS_LOGGING");
  return env == nullptr ? KXSTRING() : kx::fromUtf8(env);
}

size_t import_warnings_met() { return warningsMet(); }

KXRC import_tagfile(const KXSTRING& tagFile, const KXSTRING& logDirectory,
                    const KXSTRING& feedbackFile, KXINT restartCheckpoint,
                    const KXSTRING& dataSource, KXResolveMessage& resolver,
                    const ImportTexts& texts) {
  Euit_List& list = Euit_List::getInstance();
  KXOdbcConnect* connection = KXOdbc::getConnection(0);
  warningsMet() = 0;
  KX_Obj::pendingWarnings().clear();
  bool logOpen = false;
  KXRC result;
  KXRC lastWarning;
  // Where in the tag file a failure or warning is: the line of the tagset
  // in hand, or of the tag the reader was at; none before reading and after
  // the end.
  bool reading = false;
  size_t where = 0;
  size_t lastWarningLine = 0;
  try {
    const KXSTRING logDir = import_log_directory(logDirectory);
    if (logDir.empty()) {
      KXRC rc = importError(13201, L"import_tagfile");
      rc.tokens[0] = L"x";
      rc.nativeText = L"the log directory x stands for KXS_LOGGING, which is not set";
      throw rc;
    }
    result = Euit_Tagfile::init(tagFile, logDir, list);
    tagrc::check(result);
    logOpen = true;
    Euit_Tagfile::write_header(dataSource);
    stopIfAsked();

    // The configuration was read in a transaction of its own; the import's
    // first one starts with the write lock.
    KXRC rc = connection->rollback();
    if (!rc.ok()) throw rc.addContext(L"import_tagfile");
    rc = euit_begin_write();
    if (!rc.ok()) throw rc.addContext(L"import_tagfile");

    reading = true;
    Euit_Tagfile::readFirst(restartCheckpoint);

    std::unique_ptr<Euit_Tagset> tagset;
    stopIfAsked();
    result = Euit_Tagfile::get_next_tagset(tagset);
    if (!result.ok() && result != 13004) throw result;
    while (result.ok()) {
      where = tagset->line();
      switch (tagset->get_tagset_type()) {
        case Euit_Tagset::OBJTYPE:
          logLine(L"Next tagset: OBJTYPE");
          break;
        case Euit_Tagset::OBJINST:
          logLine(L"Next tagset: OBJINST");
          result = objinst_store(*tagset);
          break;
        case Euit_Tagset::RELATION:
          logLine(L"Next tagset: RELATION");
          result = reltype_store(*tagset);
          break;
        default:
          break;
      }
      tagset.reset();
      for (const KXRC& met : KX_Obj::pendingWarnings()) {
        logLine(L" ***** " + Euit_Tagfile::shown_text(met, resolver, where));
        ++warningsMet();
        lastWarning = met;
        lastWarningLine = where;
      }
      KX_Obj::pendingWarnings().clear();
      if (is_import_warning(result)) {
        logLine(L" ***** " + Euit_Tagfile::shown_text(result, resolver, where));
        ++warningsMet();
        lastWarning = result;
        lastWarningLine = where;
        result = KXRC();
      }
      if (result.ok()) {
        stopIfAsked();
        where = 0;
        result = Euit_Tagfile::get_next_tagset(tagset);
        if (!result.ok() && result != 13004) where = Euit_Tagfile::tag_line();
      }
    }

    if (result == 13004) result = KXRC();
    reading = false;
    if (result.ok()) {
      stopIfAsked();
      list.commit_checkpoint();
    }
    list.empty();
    bool committed = false;
    if (!result.ok()) {
      KXRC rolledBack = connection->rollback();
      if (!rolledBack.ok()) Euit_Tagfile::write_footer(rolledBack, resolver);
    } else {
      result = connection->commit();
      committed = result.ok();
    }
    if (result.ok()) {
      result = lastWarning;
      where = lastWarningLine;
    }
    const KXSTRING text = Euit_Tagfile::shown_text(result, resolver, where);
    Euit_Tagfile::write_footer(result, resolver, where);
    Euit_Tagfile::close();
    // After the commit a log or feedback file that did not get everything
    // fails the run all the same: what it reports is incomplete. The rows
    // stay committed, and the message says so.
    const KXRC logRc = Euit_Tagfile::log_failure();
    if (committed && !logRc.ok()) result = reportNotWritten(L"log", logRc);
    const KXSTRING shown = committed && !logRc.ok() ? primaryText(resolver, result) : text;
    const KXRC feedbackRc =
        writeFeedback(feedbackFile, tagFile, result, resolver, false, texts, shown);
    if (committed && !feedbackRc.ok() && (result.ok() || result.code == lastWarning.code)) {
      result = reportNotWritten(L"feedback", feedbackRc);
      printFailure(texts, primaryText(resolver, result));
      return result;
    }
    if (result.code == lastWarning.code) return KXRC();
    printFailure(texts, shown);
    return result;
  } catch (const KXRC& thrown) {
    result = thrown;
  } catch (const std::bad_alloc&) {
    result = importError(13205, L"import_tagfile");
  } catch (const std::exception& e) {
    result = importError(13205, L"import_tagfile");
    result.addContext(kx::fromUtf8(e.what()));
  }
  // A failure from anywhere in the run: nothing since the last checkpoint
  // stays.
  (void)connection->rollback();
  // A file without ACTION tag or checkpoint fails as a whole; 13240, 13250
  // and 13251 name their line themselves.
  if (reading && where == 0 && result != 13239 && result != 13004 && result != 13240 &&
      result != 13250 && result != 13251)
    where = Euit_Tagfile::tag_line();
  const KXSTRING text = Euit_Tagfile::shown_text(result, resolver, where);
  if (logOpen) Euit_Tagfile::write_footer(result, resolver, where);
  Euit_Tagfile::close();
  printFailure(texts, text);
  (void)writeFeedback(feedbackFile, tagFile, result, resolver, true, texts, text);
  list.reset();
  return result;
}
