// Message numbers of the import area, texts in msg/import.po.
// The import of a tag file.
#pragma once

#include "runtime/KXTypes.h"

// The tagset has no OBJECT tag.
inline constexpr KXINT kNoObjectTag = 13202;
// The OBJECT tag has no TYPE.
inline constexpr KXINT kObjectWithoutType = 13203;
// The tagset's object type is not known (warning).
inline constexpr KXINT kUnknownObjectType = 13204;
// An import object cannot be created.
inline constexpr KXINT kImportObjectNotMade = 13205;
// The tagset has no INSTANCE tag.
inline constexpr KXINT kNoInstanceTag = 13206;
// The relation tagset has no RELTYPE tag.
inline constexpr KXINT kNoRelTypeTag = 13207;
// The RELTYPE tag has no TYPE.
inline constexpr KXINT kRelTypeWithoutType = 13208;
// The RELTYPE tag has no SOURCETYPE.
inline constexpr KXINT kRelTypeWithoutSource = 13209;
// The relation's source type is not known (warning).
inline constexpr KXINT kUnknownSourceType = 13210;
// The RELTYPE tag has no TARGETYPE.
inline constexpr KXINT kRelTypeWithoutTarget = 13211;
// The relation's target type is not known (warning).
inline constexpr KXINT kUnknownTargetType = 13212;
// The relation tagset has no INSTANCE tag.
inline constexpr KXINT kRelationWithoutInstance = 13213;
// The relation's INSTANCE tag has no SOURCEKEY.
inline constexpr KXINT kRelationWithoutSourceKey = 13214;
// The relation's INSTANCE tag has no TARGETKEY.
inline constexpr KXINT kRelationWithoutTargetKey = 13215;
// No import handlers for the object type or relation.
inline constexpr KXINT kNoHandlers = 13220;
// An object cannot be stored in the control database.
inline constexpr KXINT kObjectNotStored = 13223;
// An object referred to is neither in the file nor stored.
inline constexpr KXINT kReferredNotFound = 13224;
// No object can be found or made for the tagset's key.
inline constexpr KXINT kKeyFindsNoObject = 13226;
// One type of object cannot be related to the other.
inline constexpr KXINT kCannotRelate = 13227;
// A handler was given an object of another class.
inline constexpr KXINT kWrongHandlerObject = 13228;
// A relation refers to an object defined after it.
inline constexpr KXINT kRelationBeforeDefinition = 13230;
// A relation names an object before the file defines it.
inline constexpr KXINT kNamedBeforeDefined = 13231;
// A relation names an object that the file defines only further on.
inline constexpr KXINT kDefinedLater = 13335;
// A restart whose passed-over part stored an object that the control database does not hold
// (tokens: the restart checkpoint, type keyword, key, the line of its definition).
inline constexpr KXINT kRestartNotHeld = 13346;
// The same found only after the restart committed checkpoints (a row removed from within the
// part: the tokens of 13346, then the last checkpoint committed).
inline constexpr KXINT kRestartRowRemoved = 13349;
// The object was stored already.
inline constexpr KXINT kAlreadyStored = 13232;
// A warning: an object stored before lost parts that its tagset replaces
// and the file did not give again.
inline constexpr KXINT kPartsNotGivenAgain = 13246;
// The step is in test or production.
inline constexpr KXINT kStepInProduction = 13237;
// An object defined twice in the file; the first stands (warning).
inline constexpr KXINT kDefinedBefore = 13238;
// An object the file defines that no relation of it stored, so nothing of it was imported
// (warning; tokens: type keyword, key, the relations that store such an object).
inline constexpr KXINT kDefinedNotStored = 13325;
// A relation's DATABASE key whose DBNAME is not that of the database its NAME finds (tokens:
// the key, the DBNAME given, the database's DBNAME).
inline constexpr KXINT kOtherDatabaseName = 13326;
// A value longer than its column; its start was stored (warning).
inline constexpr KXINT kValueCut = 13243;
// A column map names no output column.
inline constexpr KXINT kMapWithoutOutput = 13252;
// A column map takes a column's value but names none.
inline constexpr KXINT kMapWithoutInput = 13253;
// An object stored or found before the last commit is gone.
inline constexpr KXINT kNoLongerStored = 13270;
// A parameter its object's type does not take, or a tag's parameter the import does not read
// (warning; tokens: type keyword, key, parameter, line, or tag, parameter, line).
inline constexpr KXINT kUnknownProperty = 13285;
// An ACTION value the import does not know (warning; tokens: kind, value, line, the value it was
// taken as).
inline constexpr KXINT kUnknownActionValue = 13286;
// A RELTYPE kind neither CONTAIN nor LINK (warning; tokens: kind, line).
inline constexpr KXINT kUnknownRelationKind = 13287;
// A relation's target whose key names another owner than its source (tokens: target keyword and
// key, source keyword and key, the key parameter and its value).
inline constexpr KXINT kKeyNamesOtherOwner = 13296;
// A property given twice in one INSTANCE tag (warning; tokens: type keyword, key, parameter, its
// line, the line of its first place).
inline constexpr KXINT kRepeatedProperty = 13298;
// A key parameter given twice (tokens: type keyword, parameter, the lines of its first and its
// second place).
inline constexpr KXINT kKeyParameterTwice = 13299;
// A key parameter written in another case than its keyword, which the key then lacks (tokens:
// type keyword, the word as written, the keyword, its line).
inline constexpr KXINT kKeyWordInOtherCase = 13312;
