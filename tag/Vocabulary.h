// The vocabulary of the tag language: the codes of the object types and
// relation types, their keywords, and the lookups between keywords and
// codes. Shared by both programs, so that a code is named and spelled in one
// place.
#pragma once

#include "runtime/KXTypes.h"

namespace tagcode {

// Object types by what they are in a tag file; the metadata classes carry
// the same codes (checked where the import's builders are registered).
constexpr KXINT kStep = 1;
constexpr KXINT kAlias = 2;
constexpr KXINT kSchedule = 3;
constexpr KXINT kDatabase = 4;
constexpr KXINT kTable = 5;
constexpr KXINT kColumn = 6;
constexpr KXINT kSecurityGroup = 7;
constexpr KXINT kMap = 8;
constexpr KXINT kUser = 9;
constexpr KXINT kAgentSite = 12;
constexpr KXINT kProgramInstance = 13;
constexpr KXINT kAttributeLink = 15;
constexpr KXINT kUserFunction = 16;
constexpr KXINT kProgram = 17;
constexpr KXINT kProgramParm = 18;
constexpr KXINT kProgramGroup = 19;
constexpr KXINT kPrimaryKey = 23;
constexpr KXINT kForeignKey = 24;
constexpr KXINT kKeyMap = 25;
constexpr KXINT kSubject = 26;
constexpr KXINT kProcess = 29;
constexpr KXINT kStarSchema = 30;
constexpr KXINT kOlapCube = 31;
constexpr KXINT kCorrelation = 32;

// Relation codes (keyword in the comment). A relation code also names the
// relation object that carries the link's own key in a tag file.
constexpr KXINT kNoRelation = 0x80;             // no relation
constexpr KXINT kStepChild = 0x81;            // BVPARENT: step → its child steps
constexpr KXINT kStepOutTable = 0x82;         // BVOUTTBL: step → its target table
constexpr KXINT kStepInTable = 0x83;          // BVINPTBL: step → its source tables
constexpr KXINT kStepProgramTable = 0x84;     // BVUDPOUT: step → tables its program manages
constexpr KXINT kStepPreCascade = 0x85;       // BVPREBV: step → steps before it
constexpr KXINT kStepSuccessCascade = 0x86;   // BVPOSTBV: step → steps started on its success
constexpr KXINT kStepFailureCascade = 0x87;   // BVFAILBV: step → steps started on its failure
constexpr KXINT kStepNotifiedGroup = 0x88;    // BVNTFYSG: step → security groups told of it
constexpr KXINT kStepHiddenTable = 0x89;      // BVHIDTBL: step → its hidden tables
constexpr KXINT kMapInColumn = 0x8a;          // MAPINCOL: column map → source column
constexpr KXINT kMapOutColumn = 0x8b;         // MAPOTCOL: column map → target column
constexpr KXINT kGroupSourceDatabase = 0x8c;  // SCGSRCIR: security group → source database
constexpr KXINT kGroupTargetDatabase = 0x8d;  // SCGTARIR: security group → target database
constexpr KXINT kLinkColumn1 = 0x8e;          // ATLATTR1: attribute link → first column
constexpr KXINT kLinkColumn2 = 0x8f;          // ATLATTR2: attribute link → second column
constexpr KXINT kKeyMapPrimaryColumn = 0x90;  // MAPPCOL: key map → primary key's column
constexpr KXINT kKeyMapForeignColumn = 0x91;  // MAPFCOL: key map → foreign key's column
constexpr KXINT kStepSourceDatabase = 0x92;   // BVSRCIR: step → source database
constexpr KXINT kStepTargetDatabase = 0x93;   // BVTARIR: step → target database
constexpr KXINT kProcessSuccessCascade = 0x94;  // PRPOSTBV: process → steps started on its success
constexpr KXINT kProcessFailureCascade = 0x95;  // PRFAILBV: process → steps started on its failure

}  // namespace tagcode

// Object type code of the first row with that keyword; 0 when none.
KXINT objtype_from_keyword(const KXSTRING& keyword);
// Keyword of the first row with that code; "None" when none.
KXSTRING objtype_to_keyword(KXINT code);
// Relation code of the keyword; 0x80 when none.
KXINT reltype_from_keyword(const KXSTRING& keyword);
// Keyword of the first row with that relation code; "None" when none.
KXSTRING reltype_to_keyword(KXINT code);
// Object type of the relation's source; 0 for no relation.
KXINT reltype_owner_type(KXINT code);

// The keywords the import passes over, taking nothing of the tagset: as an
// object type SYSTEM, INFORES and a keyword of the table that names no
// type (PROGRAMS); as a relation's source type SYSTEM and INFORES.
bool objtype_passed_over(const KXSTRING& keyword);
bool relsource_passed_over(const KXSTRING& keyword);
