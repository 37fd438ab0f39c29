// The import run: the tagsets of one tag file applied to the control
// database, committed at its checkpoints, with its log and feedback file.
#pragma once

#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXResolveMessage.h"
#include "tag/TAGPARMS.h"
#include "tagimport/MSGIMP.h"

class DIRBase;
class Euit_Tagset;
class ImportRun;
class KX_Builders;

// Warnings let the run go on: 13204, 13210, 13212, 13238, 13243, 13285 to
// 13287, 13298 and 13325.
bool is_import_warning(const KXRC& rc);

// Warns (ImportRun::warn) of each object that a tagset defined and no
// relation from its owner stored since (13325), at the line of its key.
void warn_unstored(ImportRun& run);

// One OBJINST tagset: one metadata object found, created or updated.
// Failures of the handlers are thrown.
KXRC objinst_store(ImportRun& run, const Euit_Tagset& tagset);
// One RELATION tagset: a link between two imported objects.
KXRC reltype_store(ImportRun& run, const Euit_Tagset& tagset);

// The log line of one INSTANCE parameter ("   parm: NAME(value)") with
// every password of the tagset left out: the value of a parameter whose
// name speaks of a password, the password parts of connect strings
// ("PWD=...;", "LOGINPWD=...", "PASSWORD={...}") and the value of a
// password program parameter; any of them that shows elsewhere is masked
// too (tagset_secrets registers them first).
KXSTRING logged_parm(const KXSTRING& name, const KXSTRING& value, bool passwordValue);
// Registers the passwords of an INSTANCE tag's parameters for masking and
// tells, per parameter, whether its whole value is one: the parameters
// whose name says so, and the one the type's builder in `builders` names (secretParm; a
// program parameter's PRMDATA when it is of the password type). `known` is
// the object the imported-object list holds for the tagset's key already;
// `markedSecret`, when not null, the parameter that another tagset of the
// file marks as the object's password.
std::vector<bool> tagset_secrets(const KX_Builders& builders, KXINT objType,
                                 const Euit_ParmList& parms, const DIRBase* known = nullptr,
                                 const wchar_t* markedSecret = nullptr);

// The text of the message file that the run uses: shown ahead of a
// failure's text on the console.
struct ImportTexts {
  KXSTRING failed;
};

// The log directory a run uses: the one given, or for "x" the value of
// KXS_LOGGING (empty when it is not set).
KXSTRING import_log_directory(const KXSTRING& logDirectory);

// The whole run. Returns success when the run ended with success or only
// warnings (the footer and feedback file show the last warning), the
// failure otherwise; `run` tells how many warnings it met and whether the
// feedback file got everything.
KXRC import_tagfile(ImportRun& run, const KXSTRING& tagFile, const KXSTRING& logDirectory,
                    const KXSTRING& feedbackFile, KXINT restartCheckpoint,
                    const KXSTRING& dataSource, KXResolveMessage& resolver,
                    const ImportTexts& texts);

