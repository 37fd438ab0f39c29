// The import run: the tagsets of one tag file applied to the control
// database, committed at its checkpoints, with its log and feedback file.
#pragma once

#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXResolveMessage.h"
#include "tag/TAGPARMS.h"

class DIRBase;
class Euit_Tagset;

// Warnings of a tag file's wording, each naming what it passed over or how
// it read it and the line: a parameter its object's type does not take
// (tokens: type keyword, key, parameter, line), an ACTION value outside the
// vocabulary (kind, value, line, the value it was taken as), a RELTYPE kind
// neither CONTAIN nor LINK (kind, line), a parameter of an ACTION, OBJECT,
// RELTYPE or relation INSTANCE tag that the import does not read (tag,
// parameter, line).
inline constexpr KXINT kUnknownProperty = 13285;
inline constexpr KXINT kUnknownActionValue = 13286;
inline constexpr KXINT kUnknownRelationKind = 13287;
// A property given twice in one INSTANCE tag (tokens: type keyword, key,
// parameter, its line, the line of its first place).
inline constexpr KXINT kRepeatedProperty = 13298;
// A key parameter given twice (tokens: type keyword, parameter, the lines
// of its first and its second place).
inline constexpr KXINT kKeyParameterTwice = 13299;
// A relation's target whose key names another owner than its source
// (tokens: target keyword and key, source keyword and key, the key
// parameter and its value).
inline constexpr KXINT kKeyNamesOtherOwner = 13296;

// Warnings let the run go on: 13204, 13210, 13212, 13238, 13243, 13285 to
// 13287 and 13298.
bool is_import_warning(const KXRC& rc);

// One OBJINST tagset: one metadata object found, created or updated.
// Failures of the handlers are thrown.
KXRC objinst_store(const Euit_Tagset& tagset);
// One RELATION tagset: a link between two imported objects.
KXRC reltype_store(const Euit_Tagset& tagset);

// The log line of one INSTANCE parameter ("   parm: NAME(value)") with
// every password of the tagset left out: the value of a parameter whose
// name speaks of a password, the password parts of connect strings
// ("PWD=...;", "LOGINPWD=...", "PASSWORD={...}") and the value of a
// password program parameter; any of them that shows elsewhere is masked
// too (tagset_secrets registers them first).
KXSTRING logged_parm(const KXSTRING& name, const KXSTRING& value, bool passwordValue);
// Registers the passwords of an INSTANCE tag's parameters for masking and
// tells, per parameter, whether its whole value is one: the parameters
// whose name says so, and the one the type's builder names (secretParm; a
// program parameter's PRMDATA when it is of the password type). `known` is
// the object the imported-object list holds for the tagset's key already;
// `markedSecret`, when not null, the parameter that another tagset of the
// file marks as the object's password.
std::vector<bool> tagset_secrets(KXINT objType, const Euit_ParmList& parms,
                                 const DIRBase* known = nullptr,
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
// failure otherwise.
KXRC import_tagfile(const KXSTRING& tagFile, const KXSTRING& logDirectory,
                    const KXSTRING& feedbackFile, KXINT restartCheckpoint,
                    const KXSTRING& dataSource, KXResolveMessage& resolver,
                    const ImportTexts& texts);

// How many warnings the last run met (each has its " ***** " log line).
size_t import_warnings_met();
// False when the last run's feedback file could not be written at its end.
bool import_feedback_written();
