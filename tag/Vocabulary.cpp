/*
 * Translates between the keywords of tag files and the numeric codes of object and relation types,
 * using two constant tables searched from the top. Keyword lookups and code lookups go through one
 * pair of templates, so both tables follow the same first-match rule. A failed search comes back
 * as a null pointer, which each public function turns into its own fallback value or answer. The
 * tables are constant, so calls share no changing state and can come in any order.
 */
#include "tag/Vocabulary.h"
#include "tag/Words.h"

using namespace tagcode;

namespace {

// A code of 0 marks a keyword that is known but stands for no object type, which
// objtype_passed_over relies on.
struct Row {
  const wchar_t* keyword;
  KXINT code;
};

// Table order matters: a code maps to the first row that has it, so the
// later table spellings (PLODTABL, TYBTABLE, BLOBTABL) are read, never
// written.
constexpr Row kObjectTypes[] = {
    {L"ZELSAVU", kStep},
    {L"ZELBVALI", kAlias},
    {L"ZELSCHED", kSchedule},
    {L"DATABASE", kDatabase},
    {L"TABLES", kTable},
    {L"PLODTABL", kTable},
    {L"TYBTABLE", kTable},
    {L"BLOBTABL", kTable},
    {L"COLUMN", kColumn},
    {L"ZELATLNK", kAttributeLink},
    {L"ZELBVMAP", kMap},
    {L"ZELAGGRF", kProgramInstance},
    {L"ZELUFUNC", kUserFunction},
    {L"ZELSCGRP", kSecurityGroup},
    {L"ZELUSER", kUser},
    {L"ZELAGENT", kAgentSite},
    {L"ZELUDPGR", kProgramGroup},
    {L"ZELPROGF", kProgram},
    {L"ZELPARM", kProgramParm},
    {L"INFOGRPS", kSubject},
    {L"ZELPKEY", kPrimaryKey},
    {L"ZELFKEY", kForeignKey},
    {L"ZELKYMAP", kKeyMap},
    {L"PROCESS", kProcess},
    {L"STARSCHM", kStarSchema},
    {L"CORRELNM", kCorrelation},
    {L"OLAPCUBE", kOlapCube},
    {L"PROGRAMS", 0},
};

struct RelationRow {
  const wchar_t* keyword;
  KXINT code;
  KXINT owner;  // the object type of the relation's source
};

// Each relation code has exactly one row here, so unlike in kObjectTypes the row order does not
// affect which keyword is written.
constexpr RelationRow kRelationTypes[] = {
    {L"BVPARENT", kStepChild, kStep},
    {L"BVOUTTBL", kStepOutTable, kStep},
    {L"BVINPTBL", kStepInTable, kStep},
    {L"BVUDPOUT", kStepProgramTable, kStep},
    {L"MAPINCOL", kMapInColumn, kMap},
    {L"MAPOTCOL", kMapOutColumn, kMap},
    {L"BVPREBV", kStepPreCascade, kStep},
    {L"BVPOSTBV", kStepSuccessCascade, kStep},
    {L"BVFAILBV", kStepFailureCascade, kStep},
    {L"SCGSRCIR", kGroupSourceDatabase, kSecurityGroup},
    {L"SCGTARIR", kGroupTargetDatabase, kSecurityGroup},
    {L"ATLATTR1", kLinkColumn1, kAttributeLink},
    {L"ATLATTR2", kLinkColumn2, kAttributeLink},
    {L"MAPPCOL", kKeyMapPrimaryColumn, kKeyMap},
    {L"MAPFCOL", kKeyMapForeignColumn, kKeyMap},
    {L"BVSRCIR", kStepSourceDatabase, kStep},
    {L"BVTARIR", kStepTargetDatabase, kStep},
    {L"PRPOSTBV", kProcessSuccessCascade, kProcess},
    {L"PRFAILBV", kProcessFailureCascade, kProcess},
    {L"BVNTFYSG", kStepNotifiedGroup, kStep},
    {L"BVHIDTBL", kStepHiddenTable, kStep},
};

// The array is taken by reference so that its length is deduced, and a new row is searched without
// a count to update. The result points into the constant table and stays valid.
template <class R, size_t N>
const R* byKeyword(const R (&rows)[N], const KXSTRING& keyword) {
  for (const R& r : rows) {
    if (tagword::is(keyword, r.keyword)) return &r;
  }
  return nullptr;
}

// The whole system and an information resource in general: no object of
// the metadata stands for them.
constexpr const wchar_t* kSystemKeywords[] = {L"SYSTEM", L"INFORES"};

bool isSystemKeyword(const KXSTRING& keyword) {
  for (const wchar_t* k : kSystemKeywords) {
    if (tagword::is(keyword, k)) return true;
  }
  return false;
}

template <class R, size_t N>
const R* byCode(const R (&rows)[N], KXINT code) {
  for (const R& r : rows) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

}  // namespace

// Yields 0 both for an unknown keyword and for PROGRAMS; objtype_passed_over tells the two apart.
KXINT objtype_from_keyword(const KXSTRING& keyword) {
  const Row* r = byKeyword(kObjectTypes, keyword);
  return r ? r->code : 0;
}

// Spellings that share a code do not survive a round trip: PLODTABL reads as 5, and 5 is written
// as TABLES.
KXSTRING objtype_to_keyword(KXINT code) {
  const Row* r = byCode(kObjectTypes, code);
  return r ? r->keyword : L"None";
}

// The fallback is 0x80, not 0, so a caller must compare with kNoRelation to detect an unknown
// keyword.
KXINT reltype_from_keyword(const KXSTRING& keyword) {
  const RelationRow* r = byKeyword(kRelationTypes, keyword);
  return r ? r->code : kNoRelation;
}

KXSTRING reltype_to_keyword(KXINT code) {
  const RelationRow* r = byCode(kRelationTypes, code);
  return r ? r->keyword : L"None";
}

// For example, 0x8a finds the MAPINCOL row and gives kMap (8); kNoRelation has no row and gives 0.
KXINT reltype_owner_type(KXINT code) {
  const RelationRow* r = byCode(kRelationTypes, code);
  return r ? r->owner : 0;
}

// The system keywords have no row in kObjectTypes, so they need their own test. A keyword found in
// neither place gives false, which keeps an unknown word distinct from one skipped on purpose.
bool objtype_passed_over(const KXSTRING& keyword) {
  if (isSystemKeyword(keyword)) return true;
  const Row* r = byKeyword(kObjectTypes, keyword);
  return r != nullptr && r->code == 0;
}

// Narrower than objtype_passed_over: PROGRAMS gives false here.
bool relsource_passed_over(const KXSTRING& keyword) { return isSystemKeyword(keyword); }
