// The property tables (PropertyTable.h) of users, programs, program parameters,
// processes and subject areas. User functions and program instances carry
// nothing beyond their key and descriptions, so they have none.
#pragma once

#include <vector>

#include "tag/PropertyTable.h"

class KXUser;
class ProgFunc;
class ProgParm;
class Process;
class Subject;

namespace tagprop {

// Keywords of rows that a program writes or reads by hand, named here once
// for the table and for that code: the program name goes before the
// descriptions; the program type is a link to the type of that number; a
// parameter's value may be a password, which the export never writes and
// the import's log never shows: its type says so.
inline constexpr wchar_t kProgramName[] = L"PGMNAME";
inline constexpr wchar_t kFunctionName[] = L"PGMFCNAM";
inline constexpr wchar_t kProgramType[] = L"PGMTYPE";
inline constexpr wchar_t kParameterValue[] = L"PRMDATA";
inline constexpr wchar_t kParameterType[] = L"PRMTYPE";

// Per type, in the order the export writes them: users (ZELUSER, read
// only), programs (ZELPROGF), program parameters (ZELPARM), processes
// (PROCESS), subject areas (INFOGRPS).
const std::vector<Property<KXUser>>& userProperties();
const std::vector<Property<ProgFunc>>& programProperties();
const std::vector<Property<ProgParm>>& programParameterProperties();
const std::vector<Property<Process>>& processProperties();
const std::vector<Property<Subject>>& subjectProperties();

}  // namespace tagprop
