#include "tagimport/TAGVOCAB.h"

namespace {

struct Row {
  const wchar_t* keyword;
  KXINT code;
};

// Table order matters: a code maps to the first row that has it, so the
// later table spellings (PLODTABL, TYBTABLE, BLOBTABL) are read, never
// written.
constexpr Row kObjectTypes[] = {
    {L"ZELSAVU", 1},   {L"ZELBVALI", 2},  {L"ZELSCHED", 3},  {L"DATABASE", 4},
    {L"TABLES", 5},    {L"PLODTABL", 5},  {L"TYBTABLE", 5},  {L"BLOBTABL", 5},
    {L"COLUMN", 6},    {L"ZELATLNK", 15}, {L"ZELBVMAP", 8},  {L"ZELAGGRF", 13},
    {L"ZELUFUNC", 16}, {L"ZELSCGRP", 7},  {L"ZELUSER", 9},   {L"ZELAGENT", 12},
    {L"ZELUDPGR", 19}, {L"ZELPROGF", 17}, {L"ZELPARM", 18},  {L"INFOGRPS", 26},
    {L"ZELPKEY", 23},  {L"ZELFKEY", 24},  {L"ZELKYMAP", 25}, {L"PROCESS", 29},
    {L"STARSCHM", 30}, {L"CORRELNM", 32}, {L"OLAPCUBE", 31}, {L"PROGRAMS", 0},
};

constexpr Row kRelationTypes[] = {
    {L"BVPARENT", 0x81}, {L"BVOUTTBL", 0x82}, {L"BVINPTBL", 0x83}, {L"BVUDPOUT", 0x84},
    {L"MAPINCOL", 0x8a}, {L"MAPOTCOL", 0x8b}, {L"BVPREBV", 0x85},  {L"BVPOSTBV", 0x86},
    {L"BVFAILBV", 0x87}, {L"SCGSRCIR", 0x8c}, {L"SCGTARIR", 0x8d}, {L"ATLATTR1", 0x8e},
    {L"ATLATTR2", 0x8f}, {L"MAPPCOL", 0x90},  {L"MAPFCOL", 0x91},  {L"BVSRCIR", 0x92},
    {L"BVTARIR", 0x93},  {L"PRPOSTBV", 0x94}, {L"PRFAILBV", 0x95}, {L"BVNTFYSG", 0x88},
    {L"BVHIDTBL", 0x89},
};

template <size_t N>
const Row* byKeyword(const Row (&rows)[N], const KXSTRING& keyword) {
  for (const Row& r : rows) {
    if (keyword == r.keyword) return &r;
  }
  return nullptr;
}

template <size_t N>
const Row* byCode(const Row (&rows)[N], KXINT code) {
  for (const Row& r : rows) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

}  // namespace

KXINT objtype_from_keyword(const KXSTRING& keyword) {
  const Row* r = byKeyword(kObjectTypes, keyword);
  return r ? r->code : 0;
}

KXSTRING objtype_to_keyword(KXINT code) {
  const Row* r = byCode(kObjectTypes, code);
  return r ? r->keyword : L"None";
}

KXINT reltype_from_keyword(const KXSTRING& keyword) {
  const Row* r = byKeyword(kRelationTypes, keyword);
  return r ? r->code : kNoRelation;
}

KXSTRING reltype_to_keyword(KXINT code) {
  const Row* r = byCode(kRelationTypes, code);
  return r ? r->keyword : L"None";
}

KXINT reltype_owner_type(KXINT code) {
  switch (code) {
    case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87:
    case 0x88: case 0x89: case 0x92: case 0x93:
      return 1;
    case 0x8a: case 0x8b:
      return 8;
    case 0x8c: case 0x8d:
      return 7;
    case 0x8e: case 0x8f:
      return 15;
    case 0x90: case 0x91:
      return 25;
    case 0x94: case 0x95:
      return 29;
    default:
      return 0;
  }
}
