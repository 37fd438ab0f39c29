#include <gtest/gtest.h>

#include <set>

#include "tag/KeyTable.h"
#include "tag/Vocabulary.h"
#include "tag/tag_test_util.h"

namespace {

struct Row {
  const wchar_t* keyword;
  KXINT code;
};

// The object-type keywords in table order.
const Row kObjectRows[] = {
    {L"ZELSAVU", 1},   {L"ZELBVALI", 2},  {L"ZELSCHED", 3},  {L"DATABASE", 4},
    {L"TABLES", 5},    {L"PLODTABL", 5},  {L"TYBTABLE", 5},  {L"BLOBTABL", 5},
    {L"COLUMN", 6},    {L"ZELATLNK", 15}, {L"ZELBVMAP", 8},  {L"ZELAGGRF", 13},
    {L"ZELUFUNC", 16}, {L"ZELSCGRP", 7},  {L"ZELUSER", 9},   {L"ZELAGENT", 12},
    {L"ZELUDPGR", 19}, {L"ZELPROGF", 17}, {L"ZELPARM", 18},  {L"INFOGRPS", 26},
    {L"ZELPKEY", 23},  {L"ZELFKEY", 24},  {L"ZELKYMAP", 25}, {L"PROCESS", 29},
    {L"STARSCHM", 30}, {L"CORRELNM", 32}, {L"OLAPCUBE", 31}, {L"PROGRAMS", 0},
};

// The relation keywords with their owner types.
const struct {
  const wchar_t* keyword;
  KXINT code;
  KXINT owner;
} kRelationRows[] = {
    {L"BVPARENT", 0x81, 1}, {L"BVOUTTBL", 0x82, 1},  {L"BVINPTBL", 0x83, 1},
    {L"BVUDPOUT", 0x84, 1}, {L"MAPINCOL", 0x8a, 8},  {L"MAPOTCOL", 0x8b, 8},
    {L"BVPREBV", 0x85, 1},  {L"BVPOSTBV", 0x86, 1},  {L"BVFAILBV", 0x87, 1},
    {L"SCGSRCIR", 0x8c, 7}, {L"SCGTARIR", 0x8d, 7},  {L"ATLATTR1", 0x8e, 15},
    {L"ATLATTR2", 0x8f, 15}, {L"MAPPCOL", 0x90, 25}, {L"MAPFCOL", 0x91, 25},
    {L"BVSRCIR", 0x92, 1},  {L"BVTARIR", 0x93, 1},   {L"PRPOSTBV", 0x94, 29},
    {L"PRFAILBV", 0x95, 29}, {L"BVNTFYSG", 0x88, 1}, {L"BVHIDTBL", 0x89, 1},
};

TEST(TagVocabulary, ObjectTypeKeywordsBothWays) {
  std::set<KXINT> seen;
  for (const Row& r : kObjectRows) {
    EXPECT_EQ(objtype_from_keyword(r.keyword), r.code) << tagtest::narrow(r.keyword);
    // A code gives the first keyword that has it.
    if (seen.insert(r.code).second) {
      EXPECT_EQ(objtype_to_keyword(r.code), r.keyword) << r.code;
    }
    EXPECT_EQ(reltype_from_keyword(r.keyword), 0x80) << tagtest::narrow(r.keyword);
  }
  EXPECT_EQ(objtype_to_keyword(5), L"TABLES");
  EXPECT_EQ(objtype_to_keyword(0), L"PROGRAMS");
  for (KXINT code : {10, 11, 14, 20, 21, 22, 27, 28, 33, -1, 0x81}) {
    EXPECT_EQ(objtype_to_keyword(code), L"None") << code;
  }
  for (const wchar_t* k : {L"zelsavu", L"ZELSAVU ", L" ZELSAVU", L"", L"ZELSAV",
                           L"ZELSAVUZELSAVUZELSAVUZELSAVU12", L"BVPARENT", L"None"}) {
    EXPECT_EQ(objtype_from_keyword(k), 0) << tagtest::narrow(k);
  }
}

TEST(TagVocabulary, RelationKeywordsBothWaysAndOwners) {
  for (const auto& r : kRelationRows) {
    EXPECT_EQ(reltype_from_keyword(r.keyword), r.code) << tagtest::narrow(r.keyword);
    EXPECT_EQ(reltype_to_keyword(r.code), r.keyword) << r.code;
    EXPECT_EQ(reltype_owner_type(r.code), r.owner) << r.code;
    EXPECT_EQ(objtype_from_keyword(r.keyword), 0) << tagtest::narrow(r.keyword);
  }
  for (KXINT code : {0x80, 0x96, 0, 1, -1, 0x100}) {
    EXPECT_EQ(reltype_to_keyword(code), L"None") << code;
    EXPECT_EQ(reltype_owner_type(code), 0) << code;
  }
  for (const wchar_t* k : {L"bvparent", L"BVPARENT ", L"ZELSAVU", L"", L"None"}) {
    EXPECT_EQ(reltype_from_keyword(k), 0x80) << tagtest::narrow(k);
  }
}

// The named codes the two programs use stand for the keywords they mean;
// the success and failure cascades of steps and of processes are distinct
// relations.
TEST(TagVocabulary, NamedCodesSpellTheirKeywords) {
  using namespace tagcode;
  const struct {
    KXINT code;
    const wchar_t* keyword;
  } objects[] = {
      {kStep, L"ZELSAVU"},
      {kAlias, L"ZELBVALI"},
      {kSchedule, L"ZELSCHED"},
      {kDatabase, L"DATABASE"},
      {kTable, L"TABLES"},
      {kColumn, L"COLUMN"},
      {kSecurityGroup, L"ZELSCGRP"},
      {kMap, L"ZELBVMAP"},
      {kUser, L"ZELUSER"},
      {kAgentSite, L"ZELAGENT"},
      {kProgramInstance, L"ZELAGGRF"},
      {kAttributeLink, L"ZELATLNK"},
      {kUserFunction, L"ZELUFUNC"},
      {kProgram, L"ZELPROGF"},
      {kProgramParm, L"ZELPARM"},
      {kProgramGroup, L"ZELUDPGR"},
      {kPrimaryKey, L"ZELPKEY"},
      {kForeignKey, L"ZELFKEY"},
      {kKeyMap, L"ZELKYMAP"},
      {kSubject, L"INFOGRPS"},
      {kProcess, L"PROCESS"},
      {kStarSchema, L"STARSCHM"},
      {kOlapCube, L"OLAPCUBE"},
      {kCorrelation, L"CORRELNM"},
  };
  for (const auto& r : objects) EXPECT_EQ(objtype_to_keyword(r.code), r.keyword) << r.code;

  const struct {
    KXINT code;
    const wchar_t* keyword;
    KXINT owner;
  } relations[] = {
      {kStepChild, L"BVPARENT", kStep},
      {kStepOutTable, L"BVOUTTBL", kStep},
      {kStepInTable, L"BVINPTBL", kStep},
      {kStepProgramTable, L"BVUDPOUT", kStep},
      {kStepPreCascade, L"BVPREBV", kStep},
      {kStepSuccessCascade, L"BVPOSTBV", kStep},
      {kStepFailureCascade, L"BVFAILBV", kStep},
      {kStepNotifiedGroup, L"BVNTFYSG", kStep},
      {kStepHiddenTable, L"BVHIDTBL", kStep},
      {kMapInColumn, L"MAPINCOL", kMap},
      {kMapOutColumn, L"MAPOTCOL", kMap},
      {kGroupSourceDatabase, L"SCGSRCIR", kSecurityGroup},
      {kGroupTargetDatabase, L"SCGTARIR", kSecurityGroup},
      {kLinkColumn1, L"ATLATTR1", kAttributeLink},
      {kLinkColumn2, L"ATLATTR2", kAttributeLink},
      {kKeyMapPrimaryColumn, L"MAPPCOL", kKeyMap},
      {kKeyMapForeignColumn, L"MAPFCOL", kKeyMap},
      {kStepSourceDatabase, L"BVSRCIR", kStep},
      {kStepTargetDatabase, L"BVTARIR", kStep},
      {kProcessSuccessCascade, L"PRPOSTBV", kProcess},
      {kProcessFailureCascade, L"PRFAILBV", kProcess},
  };
  for (const auto& r : relations) {
    EXPECT_EQ(reltype_to_keyword(r.code), r.keyword) << r.code;
    EXPECT_EQ(reltype_owner_type(r.code), r.owner) << r.code;
  }
  EXPECT_EQ(reltype_to_keyword(kNoRelation), L"None");
}

}  // namespace

// The keywords the import passes over are known to the vocabulary alone:
// PROGRAMS only as an object type, SYSTEM and INFORES also as a relation's
// source; an object type, a relation or an unknown keyword is not passed over.
TEST(TagVocabulary, KeywordsPassedOver) {
  const struct {
    const wchar_t* keyword;
    bool asObjectType;
    bool asRelationSource;
  } cases[] = {
      {L"SYSTEM", true, true},     {L"INFORES", true, true},    {L"PROGRAMS", true, false},
      {L"ZELSAVU", false, false},  {L"TABLES", false, false},   {L"BVPARENT", false, false},
      {L"programs", false, false}, {L"SYSTEM ", false, false},  {L"", false, false},
      {L"None", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(objtype_passed_over(c.keyword), c.asObjectType) << tagtest::narrow(c.keyword);
    EXPECT_EQ(relsource_passed_over(c.keyword), c.asRelationSource) << tagtest::narrow(c.keyword);
  }
}

// A metadata failure told in the words of a tag file: class names become
// keywords, the object a 3106 needs by its keyword, an empty name "";
// other records and other kinds stay as they are.
TEST(TagVocabulary, MetadataFailuresInTagWords) {
  struct Case {
    int32_t code;
    KXINT kind;
    std::vector<KXSTRING> tokens;
    std::vector<KXSTRING> told;
  };
  const std::vector<Case> cases = {
      {3105, KXRC::KindMetadata, {L"Attribute", L""}, {L"COLUMN", L"\"\""}},
      {3142, KXRC::KindMetadata, {L"InformationResource", L"NOSUCH"}, {L"DATABASE", L"NOSUCH"}},
      {3104, KXRC::KindMetadata, {L"UDPBaseFunc", L"P"}, {L"ZELPROGF", L"P"}},
      {3103, KXRC::KindMetadata, {L"R", L"DataResource", L"T"}, {L"R", L"TABLES", L"T"}},
      // The relation by the keywords of its ends, not by its stored name.
      {3103, KXRC::KindMetadata, {L"ProgParm_TO_ProgFunc", L"ProgParm", L"P1", L"ProgFunc", L"F"},
       {L"ZELPROGF -> ZELPARM", L"ZELPARM", L"P1", L"ZELPROGF", L"F"}},
      {3103, KXRC::KindMetadata, {L"MAPPCOL -> COLUMN", L"Attribute", L"C", L"KeyMap", L"K"},
       {L"MAPPCOL -> COLUMN", L"COLUMN", L"C"}},
      // Class words that records spell in their own way.
      {3105, KXRC::KindMetadata, {L"Busness View Alias", L"A1"}, {L"ZELBVALI", L"A1"}},
      {3142, KXRC::KindMetadata, {L"AttrubuteLink", L"L1"}, {L"ZELATLNK", L"L1"}},
      {3104, KXRC::KindMetadata, {L" ProgFunc", L"P"}, {L"ZELPROGF", L"P"}},
      {3106, KXRC::KindMetadata, {L"KeyMap", L"setPrimaryKeyAttribute"}, {L"ZELKYMAP", L"COLUMN"}},
      {3106, KXRC::KindMetadata, {L"BusinessView", L"createBVAggreFunc"}, {L"ZELSAVU", L"ZELPROGF"}},
      {3106, KXRC::KindMetadata, {L"BVSchedule", L"Process"}, {L"ZELSCHED", L"PROCESS"}},
      {3106, KXRC::KindMetadata, {L"ProgFunc", L"insertAgentSite"}, {L"ZELPROGF", L"ZELAGENT"}},
      {3106, KXRC::KindMetadata, {L"ProgFunc", L"insertStoreProcIR"}, {L"ZELPROGF", L"DATABASE"}},
      // A class without a keyword, an operation not known: as they were.
      {3106, KXRC::KindMetadata, {L"ProgType", L"listFirst"}, {L"ProgType", L"listFirst"}},
      {3110, KXRC::KindMetadata, {L"name", L"Attribute", L""}, {L"name", L"Attribute", L""}},
      // A name upper-cased as it is stored, by the keyword that gives it.
      {3110, KXRC::KindMetadata, {L"dbName", L"InformationResource", L"D"}, {L"DBNAME", L"DATABASE", L"D"}},
      {3110, KXRC::KindMetadata, {L"largeName", L"Attribute", L"C"}, {L"COLUMNS", L"COLUMN", L"C"}},
      {3105, 11, {L"Attribute", L""}, {L"Attribute", L""}},
  };
  for (const Case& c : cases) {
    KXRC rc(c.code, 0, c.kind);
    for (size_t i = 0; i < c.tokens.size(); ++i) rc.tokens[i] = c.tokens[i];
    in_tag_words(rc);
    for (size_t i = 0; i < c.told.size(); ++i)
      EXPECT_EQ(kx::toUtf8(rc.tokens[i]), kx::toUtf8(c.told[i])) << c.code << " token " << i;
  }
  // The record's placeholder id is no word of the file.
  KXRC noId(3103, 0, KXRC::KindMetadata);
  noId.setTokens(L"Attr_TO_MapIn_Rel", L"Attribute", L"C", L"Map", L"M");
  noId.nativeText = L"Invalid DIRId for Target - XXXXXXXXXX";
  in_tag_words(noId);
  EXPECT_EQ(kx::toUtf8(noId.tokens[0]), "ZELBVMAP -> COLUMN");
  EXPECT_EQ(noId.nativeText, L"");
}
