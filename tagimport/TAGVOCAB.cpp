/*
 * Translates between the tag language's keywords and the numeric codes of object and relation
 * types, and rewords metadata errors so that they speak in those keywords. Two constant tables
 * hold the vocabulary, and every lookup is a linear search that takes the first matching row. The
 * rewording goes from a class name to its type code and from there to the keyword, so it depends
 * on the same object table as the lookups.
 */
#include "tagimport/TAGVOCAB.h"

#include "metadata/framework/DDDPDIRO.h"

using namespace tagcode;

namespace {

// One spelling of an object type. Several rows may share a code, but a keyword should appear once,
// since a second row with it would never be reached.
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

// Each code should stand in one row: the lookup by code stops at the first, and both the keyword
// and the owner type are taken from it.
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

// Compares the whole keyword exactly, with case. The result points into the constant table, so it
// stays valid and must not be freed; null means no row matched.
template <class R, size_t N>
const R* byKeyword(const R (&rows)[N], const KXSTRING& keyword) {
  for (const R& r : rows) {
    if (keyword == r.keyword) return &r;
  }
  return nullptr;
}

// Row order decides here: for kTable the search stops at TABLES and never gets to PLODTABL.
template <class R, size_t N>
const R* byCode(const R (&rows)[N], KXINT code) {
  for (const R& r : rows) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

}  // namespace

// A result of 0 does not prove the keyword unknown, because PROGRAMS is a row whose code is 0.
KXINT objtype_from_keyword(const KXSTRING& keyword) {
  const Row* r = byKeyword(kObjectTypes, keyword);
  return r ? r->code : 0;
}

// Code 0 has a row of its own, so it does not come back as "None".
KXSTRING objtype_to_keyword(KXINT code) {
  const Row* r = byCode(kObjectTypes, code);
  return r ? r->keyword : L"None";
}

KXINT reltype_from_keyword(const KXSTRING& keyword) {
  const RelationRow* r = byKeyword(kRelationTypes, keyword);
  return r ? r->code : kNoRelation;
}

KXSTRING reltype_to_keyword(KXINT code) {
  const RelationRow* r = byCode(kRelationTypes, code);
  return r ? r->keyword : L"None";
}

KXINT reltype_owner_type(KXINT code) {
  const RelationRow* r = byCode(kRelationTypes, code);
  return r ? r->owner : 0;
}

// Gives the tag keyword for a metadata class name, or an empty string when the class or its
// keyword is not known. Empty rather than "None" lets classToKeyword keep the original word.
KXSTRING keyword_of_class(const KXSTRING& className) {
  // Base classes whose names the messages of their subclasses give.
  if (className == L"UDPBaseFunc") return objtype_to_keyword(kProgram);
  if (className == L"UDPInstance") return objtype_to_keyword(kProgramInstance);
  // Tries type codes 1 to 32 until one has this class name; a type numbered above 32 would need
  // the bound raised. Starting at 1 keeps the PROGRAMS row, with code 0, out of the search.
  for (KXINT t = 1; t <= 32; ++t) {
    if (DIRBase::objectTypeToString(static_cast<DIRBase::objectType>(t)) != className) continue;
    const Row* r = byCode(kObjectTypes, t);
    return r != nullptr ? KXSTRING(r->keyword) : KXSTRING();
  }
  return KXSTRING();
}

namespace {

// The objects a 3106 names by the operation that needs them.
struct Needed {
  const wchar_t* operation;
  KXINT type;
};
// An operation missing from this list keeps its method name in the message, unless that name is
// itself a class with a keyword.
constexpr Needed kNeeded[] = {
    {L"setPrimaryKeyAttribute", kColumn}, {L"setForeignKeyAttribute", kColumn},
    {L"setAttribute1", kColumn},          {L"setAttribute2", kColumn},
    {L"setInputAttribute", kColumn},      {L"setOutputAttribute", kColumn},
    {L"createMap", kMap},                 {L"createAttributeLink", kAttributeLink},
    {L"createBVAlias", kAlias},           {L"createBVAggreFunc", kProgram},
    {L"insertSourceResource", kTable},    {L"setTargetResource", kTable},
    {L"createMapsTar", kTable},
};

// Replaces the token in place, and leaves it alone when it is no class name with a keyword.
void classToKeyword(KXSTRING& token) {
  const KXSTRING keyword = keyword_of_class(token);
  if (!keyword.empty()) token = keyword;
}

// An empty name is shown as a pair of double quotes, so the message has no gap where the name
// belongs.
void shownName(KXSTRING& token) {
  if (token.empty()) token = L"\"\"";
}

}  // namespace

// Rewrites the tokens of a metadata error in place; other kinds of error and codes not listed pass
// through unchanged. Placeholders count from 1 and tokens from 0, so {2} in a message is
// tokens[1].
void in_tag_words(KXRC& rc) {
  if (rc.nativeKind != KXRC::KindMetadata) return;
  switch (rc.code) {
    case 3103:  // the {2} object {3}
      classToKeyword(rc.tokens[1]);
      shownName(rc.tokens[2]);
      break;
    case 3104:  // the {1} object {2}
    case 3105:
    case 3119:
    case 3120:
    case 3142:
      classToKeyword(rc.tokens[0]);
      shownName(rc.tokens[1]);
      break;
    // The second token may be an operation or a class name. With "createBVAggreFunc" the loop
    // turns it into ZELPROGF; a class name matches no operation and is translated by the
    // classToKeyword call after the loop.
    case 3106: {  // the {1} object needs a {2} object
      classToKeyword(rc.tokens[0]);
      for (const Needed& n : kNeeded)
        if (rc.tokens[1] == n.operation) rc.tokens[1] = objtype_to_keyword(n.type);
      classToKeyword(rc.tokens[1]);
      break;
    }
    default:
      break;
  }
}
