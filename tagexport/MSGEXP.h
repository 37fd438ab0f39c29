// Message numbers of the export area, texts in msg/export.po.
// The export of objects to a tag file.
#pragma once

#include "runtime/KXTypes.h"
#include "tag/MSGTAG.h"

// An object type without identifying key (internal error).
inline constexpr KXINT kNoIdentifyingKey = 99;
// A foreign key that refers to no primary key.
inline constexpr KXINT kForeignKeyWithoutPrimary = 13112;
// A relation names an object the file defines after it.
inline constexpr KXINT kRelationBeforeObject = 13290;
// An object would be written after a relation naming it.
inline constexpr KXINT kObjectAfterRelation = 13291;
// A stored number that no tag file carries back, written as a new object
// has it (warning).
inline constexpr KXINT kNumberNotCarried = 13340;
// The same where no line carries a new object's value either: the line is
// left out (warning).
inline constexpr KXINT kNumberLeftOut = 13341;
// A column map whose step name (MAPBVNAM) is not its step's: the step's
// name is written (warning).
inline constexpr KXINT kMapStepNotCarried = 13342;
// A parameter of no type with an enciphered value: written as a password
// (warning).
inline constexpr KXINT kPasswordTypeNotCarried = 13343;
// An object without a value the import needs and nothing stands for: not
// written (warning).
inline constexpr KXINT kObjectNotCarried = 13344;
// The same for an object the file cannot do without: the export ends.
inline constexpr KXINT kObjectCannotTravel = 13345;
// A database that is no warehouse, which a step writes to: written as a
// warehouse (warning).
inline constexpr KXINT kWarehouseOfSteps = 13347;
// A step that reads tables of several databases and that the file gives
// no program of a program step: not written (warning).
inline constexpr KXINT kStepWithoutItsProgram = 13348;
