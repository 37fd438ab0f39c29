// What the export reads: binary values in chunks, the derived getters, the
// list queries, the identifying keys of the export list, and the password
// parts left out of connect strings.
#include <algorithm>
#include <set>

#include "dbaccess/KXConfiguration.h"
#include "export/ExportFixture.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPPROC.h"
#include "support/ConnectStringCases.h"
#include "tagexport/BlockLines.h"
#include "tag/Vocabulary.h"

namespace exptest {
namespace {

// ---------------------------------------------------------------------------
// Without a database

TEST(ConnectStringPasswords, EveryPasswordPartLeftOut) {
  // Only the value goes: the keyword's spelling, the blanks before the equals sign and the
  // separator stay, while blanks around the value go with it (" PWD = x ;" gives " PWD =;"). In
  // the braced case the semicolon inside the braces and the doubled brace belong to the value, so
  // the cut runs on to the closing brace and UID=u survives.
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"DSN=A;UID=u;PWD=x;OPT=1", L"DSN=A;UID=u;PWD=;OPT=1"},
      {L"DSN=A;UID=u;pwd=x", L"DSN=A;UID=u;pwd="},
      {L"PWD=a;Pwd=b;PASSWORD=c;LOGINPWD=d;", L"PWD=;Pwd=;PASSWORD=;LOGINPWD=;"},
      {L"DSN=A;Password={x;y}}z};UID=u", L"DSN=A;Password=;UID=u"},
      {L"DSN=A; PWD = x ;UID=u", L"DSN=A; PWD =;UID=u"},
      {L"DSN=A;UID=u", L"DSN=A;UID=u"},
      {L"", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tagx::withoutPasswords(c.in), c.out) << u8(c.in);
  // The cases the import's log is checked against too.
  for (const auto& c : zeltest::connectStringCases())
    EXPECT_EQ(tagx::withoutPasswords(c.stored), c.shown) << u8(c.stored);
}

TEST(InformationResourceExportGetters, DefaultDelimiter) {
  // For a flat file " ;" is replaced by the backquote just as the empty string is, though it is
  // not blank as a whole. The other type hands out what is stored, so its empty string and its
  // single blank stay apart.
  const struct {
    dbaseType type;
    const wchar_t* stored;
    const wchar_t* exported;
  } cases[] = {
      {IR_DBTYPE_FLATFILE, L"", L"`"},
      {IR_DBTYPE_FLATFILE, L" ;", L"`"},
      {IR_DBTYPE_FLATFILE, L",", L","},
      {IR_DBTYPE_RYX_FAMILY, L"", L""},
      {IR_DBTYPE_RYX_FAMILY, L" ", L" "},
  };
  for (const auto& c : cases) {
    InformationResource ir;
    static_cast<void>(ir.setDbType(c.type));
    static_cast<void>(ir.setDefaultDelimiter(c.stored));
    EXPECT_EQ(ir.getDefaultDelimiter(), c.exported) << c.type << " '" << u8(c.stored) << "'";
  }
}

TEST(InformationResourceExportGetters, ConnectStringBySubtype) {
  // Subtypes 60 and 90 differ in their keywords and in the closing semicolon. An empty user drops
  // the password part along with the user part, and hide puts eight asterisks where the password
  // would stand, whatever its length ("pw" here). Subtypes 110 and 70 build nothing, even with a
  // user and a password set.
  const struct {
    sdbType subtype;
    const wchar_t* user;
    KXBOOL hide;
    const wchar_t* expected;
  } cases[] = {
      {60, L"u", 1, L"DSN=DB;UID=u;PWD=********"},
      {60, L"u", 0, L"DSN=DB;UID=u;PWD=pw"},
      {11, L"", 0, L"DSN=DB"},
      {90, L"u", 1, L"DSN=DB;LOGINID=u;LOGINPWD=********;"},
      {90, L"", 0, L"DSN=DB;"},
      {110, L"u", 0, L""},
      {70, L"u", 0, L""},
  };
  for (const auto& c : cases) {
    InformationResource ir;
    ASSERT_TRUE(ir.setDbName(L"DB").ok());
    static_cast<void>(ir.setSubdbType(c.subtype));
    ASSERT_TRUE(ir.setUserId(c.user).ok());
    InformationResourceTestAccess::setPassword(ir, L"pw");
    EXPECT_EQ(ir.getConnectString(c.hide), c.expected) << c.subtype << " " << c.hide;
  }
  // A stored connect string is handed on as stored.
  InformationResource ir;
  // Subtype 110 gives an empty string in the table above, so the text expected here can come only
  // from the stored one. Hide is 1 in this call and leaves that text as it is.
  static_cast<void>(ir.setSubdbType(110));
  static_cast<void>(ir.setUseODBCConnectString(1));
  ASSERT_TRUE(ir.setODBCConnectString(L"DSN=S;PWD=x").ok());
  EXPECT_EQ(ir.getConnectString(1), L"DSN=S;PWD=x");
}

TEST(DataResourceExportGetters, NameReplaceString) {
  // Each occurrence is replaced, the one at the end included, so "A\nB\n" ends in a blank. An
  // empty replacement deletes the match, and a text without a match comes back unchanged.
  EXPECT_EQ(DataResource::getNameReplaceString(L"A\nB\n", L"\n", L" "), L"A B ");
  EXPECT_EQ(DataResource::getNameReplaceString(L"", L"\n", L" "), L"");
  EXPECT_EQ(DataResource::getNameReplaceString(L"AxBx", L"x", L""), L"AB");
  EXPECT_EQ(DataResource::getNameReplaceString(L"AB", L"x", L"--"), L"AB");
}

// An object of any type with a name and no class of its own.
class Plain : public DIRBase {
 public:
  Plain(objectType t, const KXSTRING& n) {
    // The list picks its key rule by this type, so a Plain can stand in for a step or a process as
    // long as nothing beyond its name and id is asked of it.
    objType = t;
    static_cast<void>(setName(n));
  }
};

TEST(ExportList, KeysOfNamedObjectsAndOnce) {
  TagX_List list;
  Plain step(DIRBase::BusinessViewType, L"TOTAL(X)");
  // Filled by add, whether the object is new (0) or its key is already held (1). In toString each
  // parenthesis of a value is put in quotes, which keeps it apart from those that enclose the
  // value, and a blank follows each part.
  Euit_ParmList key;
  EXPECT_EQ(list.add(&step, key), 0);
  EXPECT_EQ(key.toString(), L"NAME(TOTAL'('X')') ");
  // Another object with the same type and name: it is matched by key and not by address, so the
  // size stays 1.
  Plain same(DIRBase::BusinessViewType, L"TOTAL(X)");
  EXPECT_EQ(list.add(&same, key), 1);
  EXPECT_EQ(list.size(), 1u);
  // Being in the list and being done are two states: add alone does not mark an object as done.
  EXPECT_FALSE(list.isDone(&step));
  list.markDone(&step);
  EXPECT_TRUE(list.isDone(&step));
  Plain unknown(DIRBase::ProcessType, L"P");
  // True is also the answer for an object that was never added, so it does not prove that a block
  // was written.
  EXPECT_TRUE(list.isDone(&unknown));  // not in the list

  // Defaults of both kinds share one name, and a second default is the first.
  SecurityGroup g1, g2;
  ASSERT_TRUE(g1.setName(L"G1").ok());
  ASSERT_TRUE(g2.setName(L"G2").ok());
  // With the default flag set the key no longer depends on the name: G1 and G2 both get
  // NAME(-99999), and adding g2 therefore reports a duplicate.
  g1.KXdefault = g2.KXdefault = 1;
  EXPECT_EQ(list.add(&g1, key), 0);
  EXPECT_EQ(key.toString(), L"NAME(-99999) ");
  EXPECT_EQ(list.add(&g2, key), 1);

  // An entry is found again by its type and id without the object.
  Plain withId(DIRBase::ProcessType, L"P(1)");
  DIRId id;
  // Ids are compared as text with their leading zeros. "42" and "042" name the same number, yet
  // the lookups below do not find this entry by them.
  id.setValue("0000000042");
  withId.setId(id);
  EXPECT_EQ(list.add(&withId, key), 0);
  Euit_ParmList byId;
  EXPECT_TRUE(list.keyOfId(DIRBase::ProcessType, id, byId));
  EXPECT_EQ(byId.toString(), L"NAME(P'('1')') ");
  EXPECT_FALSE(list.keyOfId(DIRBase::BusinessViewType, id, byId));
  for (const char* other : {"0000000043", "42", "042"}) {
    SCOPED_TRACE(other);
    id.setValue(other);
    EXPECT_FALSE(list.keyOfId(DIRBase::ProcessType, id, byId));
  }
  // The failed lookups have left the caller's key as the last successful one filled it.
  EXPECT_EQ(byId.toString(), L"NAME(P'('1')') ");

  // A type without a key rule.
  Plain cube(DIRBase::OLAPCubeType, L"C");
  try {
    // keyOf has no return code for this: it throws a KXRC, so whoever calls it with an arbitrary
    // object has to be ready to catch one.
    list.keyOf(&cube, key);
    ADD_FAILURE() << "no failure";
  } catch (const KXRC& rc) {
    EXPECT_EQ(rc.code, 99);
    EXPECT_EQ(rc.nativeKind, KXRC::KindNone);
    EXPECT_EQ(rc.nativeText, L"Internal error: invalid DIRBase::objectType.");
  }
}

// A relation of the run names only what the list holds, or what the run's
// switches let it only name (/r a table or column as the target, /b a
// step); anything else ends the run with 13290, naming the object and the
// relation. A relation keyword stands for its owner.
TEST(ExportList, RelationsNameOnlyWhatTheRunWrites) {
  TagX_List list;
  Plain step(DIRBase::BusinessViewType, L"S");
  Plain process(DIRBase::ProcessType, L"P");
  Euit_ParmList stepKey, processKey;
  ASSERT_EQ(list.add(&step, stepKey), 0);
  ASSERT_EQ(list.add(&process, processKey), 0);
  // Parts are appended in the order given, and the failure text repeats that order: DBNAME, OWNER,
  // TABLES, COLUMNS. None of the three keys built with it below is ever added to the list.
  const auto keyOf = [](std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> parms) {
    Euit_ParmList k;
    for (const auto& [name, value] : parms) k.append(name, value);
    return k;
  };
  const Euit_ParmList otherStep = keyOf({{L"NAME", L"X(1)"}});
  const Euit_ParmList table = keyOf({{L"DBNAME", L"D"}, {L"OWNER", L"O"}, {L"TABLES", L"T"}});
  const Euit_ParmList column =
      keyOf({{L"DBNAME", L"D"}, {L"OWNER", L"O"}, {L"TABLES", L"T"}, {L"COLUMNS", L"C"}});

  // Unchecked until the run says what it only names.
  list.checkRelation(tagcode::kProcess, processKey, tagcode::kStep, otherStep);

  // The last three fields are compared with tokens 0 to 2 of the failure. The key there is the
  // readable form, without quotes or a closing blank: NAME(X(1)), where toString would write the
  // parentheses in quotes.
  struct Case {
    const char* what;
    bool tablesNamed, stepsNamed;
    KXINT sourceType;
    const Euit_ParmList* sourceKey;
    KXINT targetType;
    const Euit_ParmList* targetKey;
    const wchar_t* named = nullptr;  // null: written; else the keyword, key and relation named
    const wchar_t* key = nullptr;
    const wchar_t* relation = nullptr;
  };
  // The switches excuse targets only. A source must be in the list even under /b or /r, which is
  // why the last case fails on TABLES although its column target would pass. Where BVPARENT is the
  // source, the object named is ZELSAVU, its owner, while the relation text keeps BVPARENT.
  const Case cases[] = {
      {"both written", false, false, tagcode::kProcess, &processKey, tagcode::kStep, &stepKey},
      {"a relation keyword as target", false, false, tagcode::kStep, &stepKey,
       tagcode::kStepChild, &stepKey},
      {"a step the file lacks", false, false, tagcode::kProcess, &processKey, tagcode::kStep,
       &otherStep, L"ZELSAVU", L"NAME(X(1))", L"PROCESS to ZELSAVU"},
      {"a child step under /b", false, true, tagcode::kStepChild, &stepKey, tagcode::kStep,
       &otherStep},
      {"a child step without /b", true, false, tagcode::kStepChild, &stepKey, tagcode::kStep,
       &otherStep, L"ZELSAVU", L"NAME(X(1))", L"BVPARENT to ZELSAVU"},
      {"a source the file lacks, under /b too", false, true, tagcode::kStepChild, &otherStep,
       tagcode::kStep, &stepKey, L"ZELSAVU", L"NAME(X(1))", L"BVPARENT to ZELSAVU"},
      {"a table under /r", true, false, tagcode::kStepInTable, &stepKey, tagcode::kTable, &table},
      {"a column under /r", true, false, tagcode::kStepInTable, &stepKey, tagcode::kColumn,
       &column},
      {"a table without /r", false, true, tagcode::kStepInTable, &stepKey, tagcode::kTable, &table,
       L"TABLES", L"DBNAME(D) OWNER(O) TABLES(T)", L"BVINPTBL to TABLES"},
      {"a column without /r", false, false, tagcode::kStepInTable, &stepKey, tagcode::kColumn,
       &column, L"COLUMN", L"DBNAME(D) OWNER(O) TABLES(T) COLUMNS(C)", L"BVINPTBL to COLUMN"},
      {"a table as a source, under /r", true, false, tagcode::kTable, &table, tagcode::kColumn,
       &column, L"TABLES", L"DBNAME(D) OWNER(O) TABLES(T)", L"TABLES to COLUMN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each call replaces both switches and adds nothing to the earlier ones. One list can thus
    // serve all cases: the table allowed under /r is refused again two cases later, when the
    // switch is off.
    list.checkRelations(c.tablesNamed, c.stepsNamed);
    try {
      list.checkRelation(c.sourceType, *c.sourceKey, c.targetType, *c.targetKey);
      // Reached only if nothing was thrown, so a case that names an expected failure fails here.
      EXPECT_EQ(c.named, nullptr) << "no failure";
    } catch (const KXRC& rc) {
      // Fatal, because the comparisons below need the expected texts, which are null in a case
      // that should pass. It ends the whole test, the remaining cases included.
      ASSERT_NE(c.named, nullptr) << zeltest::describe(rc);
      EXPECT_EQ(rc.code, 13290);
      EXPECT_EQ(rc.tokens[0], c.named);
      EXPECT_EQ(rc.tokens[1], c.key);
      EXPECT_EQ(rc.tokens[2], c.relation);
    }
  }
  // A step whose block is still to come (what it depends on is being
  // written) is not written yet, nor one that /b only names.
  list.setPending(&step, true);
  EXPECT_FALSE(list.isWritten(&step));
  // The step's key is still in the list, so membership alone is not enough: pending outweighs it.
  // The /b switch does not help either, since it excuses a step the list lacks and not one whose
  // block is yet to come.
  for (const bool stepsNamed : {false, true}) {
    list.checkRelations(false, stepsNamed);
    try {
      list.checkRelation(tagcode::kProcess, processKey, tagcode::kStep, stepKey);
      ADD_FAILURE() << "no failure";
    } catch (const KXRC& rc) {
      EXPECT_EQ(rc.code, 13290);
      EXPECT_EQ(rc.tokens[1], L"NAME(S)");
    }
  }
  list.setPending(&step, false);
  EXPECT_TRUE(list.isWritten(&step));
  list.checkRelation(tagcode::kProcess, processKey, tagcode::kStep, stepKey);
  // A new run checks nothing until it says so again.
  TagX_List next;
  // The same relation that failed above passes here, so the switches belong to the list object and
  // are not shared between lists.
  next.checkRelation(tagcode::kProcess, processKey, tagcode::kStep, otherStep);
}

// ---------------------------------------------------------------------------
// With a database

class ExportReads : public ExportTest {};

TEST_P(ExportReads, BinaryValueReadBackByteForByte) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  // The sizes are nothing, a single byte, exactly 128000, one byte more, and exactly twice that,
  // so that a last piece may be full or hold just one byte.
  for (size_t size : {size_t(0), size_t(1), size_t(128000), size_t(128001), size_t(256000)}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // The term i / 128000 tells the pieces apart. Since 128000 is 500 times 256, i * 31 alone
    // would repeat the same bytes from each such boundary, and pieces swapped or read twice would
    // go unnoticed. With it, byte 0 is 0 and byte 128000 is 1. The pattern also holds zero bytes,
    // which would cut short anything that treated the value as text.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 128000) & 0xff);
    DataResource t;
    ASSERT_TRUE(t.setSchemaName(L"S").ok());
    ASSERT_TRUE(t.setTableName(L"T" + kx::toWString(static_cast<long long>(size))).ok());
    if (size > 0) t.setSAPParam(static_cast<KXLONG>(size), bytes.data());
    ZEL_ASSERT_OK(ir->createDataResource(&t));

    // A fresh object, since t still holds the bytes it was given and would prove nothing about the
    // database.
    DataResource read;
    DIRId id = t.getId();
    ZEL_ASSERT_OK(read.retrieveId(id));
    KXRC rc;
    EXPECT_EQ(read.getSAPParamLength(rc), static_cast<KXLONG>(size));
    ZEL_EXPECT_OK(rc);
    const unsigned char* data = read.getSAPParam(rc);
    ZEL_EXPECT_OK(rc);
    // A null pointer with a good code means that there is no value. A failed read gives null too,
    // as the prefix test below shows, so a caller has to look at rc to tell the two apart.
    if (size == 0) {
      EXPECT_EQ(data, nullptr);
    } else {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), bytes);
    }
  }
}

TEST_P(ExportReads, HeldValueIsNotReadAgain) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  DataResource t;
  ASSERT_TRUE(t.setTableName(L"T").ok());
  t.setSAPParam(3, "abc");
  ZEL_ASSERT_OK(ir->createDataResource(&t));
  DataResource read;
  DIRId id = t.getId();
  ZEL_ASSERT_OK(read.retrieveId(id));
  KXRC rc;
  ASSERT_NE(read.getSAPParam(rc), nullptr);
  // Empties the whole table, so a second read from the database would find nothing and only the
  // copy held by the object can still supply the bytes.
  ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"BINARYDATA")));
  // An error is put into rc beforehand: the held path must reset it, or a caller who reuses his rc
  // would take an old failure for a new one.
  rc = kx::makeError(1, KXRC::KindNone, L"X", L"Y", {});
  const unsigned char* again = read.getSAPParam(rc);
  ZEL_EXPECT_OK(rc);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(again), 3), "abc");
}

TEST_P(ExportReads, TablePrefixIsTakenOnlyAsPlainIdentifier) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto t = makeTable(*ir, L"S", L"T");
  DataResource read;
  DIRId tableId = t->getId();
  // Loaded while the prefix is still the good one, so that the refusal below is that of the binary
  // read itself.
  ZEL_ASSERT_OK(read.retrieveId(tableId));

  KXConfiguration* config = KXConfiguration::getInstance();
  // The configuration is one instance shared by the whole program, so the prefix has to be put
  // back. Only EXPECT checks stand between the change and the restore: a failing ASSERT would
  // return early and leave the bad prefix to the tests that follow.
  const KXSTRING kept = config->prefix;
  config->prefix = L"ZEL.BINARYDATA; --";
  KXRC rc;
  EXPECT_EQ(read.getSAPParam(rc), nullptr);
  EXPECT_EQ(rc.code, kx::kBadPrefixMessage) << show(rc);
  AgentSite site;
  DIRId id = ir->getId();
  EXPECT_EQ(site.listFirstBySrc(id).code, kx::kBadPrefixMessage);
  ProgFunc program;
  EXPECT_EQ(program.listFirstByGrp(id).code, kx::kBadPrefixMessage);
  SecurityGroup group;
  EXPECT_EQ(group.listFirstByProcess(id).code, kx::kBadPrefixMessage);
  DataResource tables;
  EXPECT_EQ(tables.listFirstStarSchema(id).code, kx::kBadPrefixMessage);
  config->prefix = kept;
  // The object refused above works again once the prefix is back. 3142 is the ordinary answer when
  // no row is found, as this database has no agent site.
  EXPECT_EQ(site.listFirstBySrc(id).code, 3142);
}

TEST_P(ExportReads, AgentSitesOfASourceOrTarget) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto b = makeSite(L"B");
  auto a = makeSite(L"A");
  ZEL_ASSERT_OK(ir->addAgentSite(b.get()));
  ZEL_ASSERT_OK(ir->addAgentSite(a.get()));
  DIRId id = ir->getId();
  for (bool asTarget : {false, true}) {
    AgentSite site;
    // A set, because this test asks only which sites are listed and not in what order.
    std::set<std::string> names;
    KXRC rc = asTarget ? site.listFirstByTar(id) : site.listFirstBySrc(id);
    while (rc.ok()) {
      names.insert(u8(site.getName()));
      EXPECT_EQ(site.sitePassword, L"sitesecret");
      rc = site.listNext();
    }
    EXPECT_EQ(rc.code, 3142);
    EXPECT_EQ(rc.tokens[0], L"AgentSite");
    EXPECT_EQ(names, (std::set<std::string>{"A", "B"}));
    // The end of the list is reported once, as 3142. A further listNext finds no open list and
    // gives 3116.
    EXPECT_EQ(site.listNext().code, 3116);
  }
  AgentSite none;
  // The id of a site, which owns no sites itself: a list that is empty from the start gives the
  // same 3142 as one that has run out.
  DIRId other = a->getId();
  KXRC rc = none.listFirstBySrc(other);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.context, L"");
}

TEST_P(ExportReads, ProgramsOfAGroupByName) {
  auto group = makeProgramGroup(L"G");
  auto other = makeProgramGroup(L"H");
  // Z is stored before A, so the expected A, Z cannot come from the order of insertion, and M
  // checks that the other group's program stays out.
  auto z = makeProgram(L"Z", *group);
  auto a = makeProgram(L"A", *group);
  auto elsewhere = makeProgram(L"M", *other);
  ProgFunc program;
  DIRId id = group->getId();
  std::vector<std::string> names;
  KXRC rc = program.listFirstByGrp(id);
  while (rc.ok()) {
    names.push_back(u8(program.getName()));
    rc = program.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Z"}));
}

TEST_P(ExportReads, GroupsAndTablesByRelation) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto t1 = makeTable(*ir, L"S", L"T1");
  auto t2 = makeTable(*ir, L"S", L"T2");
  auto gb = makeGroup(L"GB");
  auto ga = makeGroup(L"GA");
  DIRId owner;
  // No object with this id is created here: the lists go by the relation rows alone. All five rows
  // share the one owner, so a query on the wrong relation would bring back the wrong names.
  owner.setValue("0000004242");
  relate(L"Process_TO_SG", owner, gb->getId());
  relate(L"Process_TO_SG", owner, ga->getId());
  relate(L"BV_NOTIFY_GROUPS", owner, gb->getId());
  relate(L"StarSchema_TO_DR", owner, t2->getId());
  relate(L"BV_TO_Hidden_DR", owner, t1->getId());

  SecurityGroup group;
  std::vector<std::string> names;
  KXRC rc = group.listFirstByProcess(owner);
  while (rc.ok()) {
    names.push_back(u8(group.getName()));
    rc = group.listNext();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"GA", "GB"}));
  Plain step(DIRBase::BusinessViewType, L"STEP");
  step.setId(owner);
  // The same object starts a second list here. GB comes alone although the owner has GA too,
  // through the process relation.
  ZEL_ASSERT_OK(group.listFirstByNotificationBV(&step));
  EXPECT_EQ(group.getName(), L"GB");
  EXPECT_EQ(group.listNext().code, 3142);

  DataResource table;
  ZEL_ASSERT_OK(table.listFirstStarSchema(owner));
  EXPECT_EQ(table.getName(), L"S.T2");
  EXPECT_EQ(table.listNext().code, 3142);
  ZEL_ASSERT_OK(table.listFirstHiddenBV(&step));
  EXPECT_EQ(table.getName(), L"S.T1");
}

TEST_P(ExportReads, TableAndColumnKeysByDatabaseType) {
  const struct {
    dbaseType type;
    const wchar_t* schema;
    const wchar_t* table;
    const wchar_t* key;  // after DBNAME
  } cases[] = {
      // Schema and table name as stored, whatever the database type, so
      // that the import finds the table again by them.
      {IR_DBTYPE_RYX_FAMILY, L"SALES", L"ORDERS", L"OWNER(SALES) TABLES(ORDERS) "},
      {IR_DBTYPE_FLATFILE, L"SALES", L"ORDERS", L"OWNER(SALES) TABLES(ORDERS) "},
      {IR_DBTYPE_GENERIC, L"SALES", L"ORDERS", L"OWNER(SALES) TABLES(ORDERS) "},
      {IR_DBTYPE_GENERIC, L"", L"A.B", L"OWNER() TABLES(A.B) "},
      {IR_DBTYPE_RYX_FAMILY, L"", L"ORDERS", L"OWNER() TABLES(ORDERS) "},
      {IR_DBTYPE_RYX_FAMILY, L"A.B", L"C", L"OWNER(A.B) TABLES(C) "},
      {IR_DBTYPE_RYX_FAMILY, L"S(1)", L"T", L"OWNER(S'('1')') TABLES(T) "},
  };
  // Numbers the databases W(0), W(1) and so on, which keeps cases with the same schema and table
  // apart and puts parentheses into each DBNAME.
  long long n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    auto ir = makeIR(L"W(" + kx::toWString(n) + L")", c.type,
                     c.type == IR_DBTYPE_FLATFILE  ? IR_SDBTYPE_FFLOCAL
                     : c.type == IR_DBTYPE_GENERIC ? sdbType{60}
                                                   : IR_SDBTYPE_NT);
    auto t = makeTable(*ir, c.schema, c.table);
    auto col = makeColumn(*t, L"TOTAL(X)", 1);
    DataResource read;
    DIRId id = t->getId();
    ZEL_ASSERT_OK(read.retrieveId(id));
    const KXSTRING expected = L"DBNAME(W'('" + kx::toWString(n) + L"')') " + c.key;
    Euit_ParmList key;
    run().list.keyOf(&read, key);
    EXPECT_EQ(key.toString(), expected);
    // The column's key is its table's with COLUMNS added. The key object still holds the table's
    // parts from the call before, and as they are expected only once, keyOf must replace the
    // contents and not append to them.
    run().list.keyOf(col.get(), key);
    EXPECT_EQ(key.toString(), expected + L"COLUMNS(TOTAL'('X')') ");
    ++n;
  }
}

// The export's one read of a database's tables and of a table's columns:
// the objects the owner's relation rows name, the tables by schema and
// name (by code point, as on SQLite: "T1" before "alpha" whatever the
// database's collation), the columns by position, never by id (which
// differs between two databases of the same rows).
TEST_P(ExportReads, TablesAndColumnsInOneReadInTheOrderOfTheirKeys) {
  // T2 is stored before T1, and T0 lies in the other database. Either would show in the result if
  // the list followed the order of storage or ignored the owner.
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto other = makeIR(L"OTHER", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto t2 = makeTable(*ir, L"S", L"T2");
  auto t1 = makeTable(*ir, L"S", L"T1");
  auto elsewhere = makeTable(*other, L"S", L"T0");
  auto empty = makeTable(*ir, L"S", L"T3");
  auto lower = makeTable(*ir, L"S", L"alpha");

  std::vector<std::string> tables;
  DataResource table;
  KXRC walk = table.listFirstByIRRel(ir.get());
  while (walk.ok()) {
    tables.push_back(u8(table.getName()));
    walk = table.listNext();
  }
  EXPECT_EQ(walk.code, 3142);
  EXPECT_EQ(tables, (std::vector<std::string>{"S.T1", "S.T2", "S.T3", "S.alpha"}));
  std::vector<std::string> tablesInCollection;
  // The same tables by the other route, the relation collection, whose order is not relied on: it
  // is sorted before the comparison, by bytes, which for UTF-8 is code-point order.
  RelationCollectionBase* all = ir->getDataResourceList(walk);
  ZEL_ASSERT_OK(walk);
  for (DIRBase* p = all->getFirstBase(walk); p != nullptr; p = all->getNextBase(walk))
    tablesInCollection.push_back(u8(static_cast<DataResource*>(p)->getName()));
  std::sort(tablesInCollection.begin(), tablesInCollection.end());
  EXPECT_EQ(tables, tablesInCollection);
  EXPECT_EQ(table.listFirstByIRRel(nullptr).code, 3106);

  // B is stored first but has position 2. Names and positions agree in order here, so the sorted
  // names from the collection can be compared with the list directly.
  auto b = makeColumn(*t1, L"B", 2);
  auto x = makeColumn(*t2, L"X", 1);
  auto a = makeColumn(*t1, L"A", 1);

  std::vector<std::string> fromCollection;
  KXRC rc;
  RelationCollectionBase* columns = t1->getAttributeList(rc);
  ZEL_ASSERT_OK(rc);
  for (DIRBase* p = columns->getFirstBase(rc); p != nullptr; p = columns->getNextBase(rc))
    fromCollection.push_back(u8(static_cast<Attribute*>(p)->getName()));

  std::vector<std::string> listed;
  Attribute column;
  rc = column.listFirstByDRRel(t1.get());
  while (rc.ok()) {
    listed.push_back(u8(column.getName()));
    rc = column.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "B"}));
  std::sort(fromCollection.begin(), fromCollection.end());
  EXPECT_EQ(listed, fromCollection);
  // A table without columns is told by a not-found code, whereas a null owner is an error with a
  // code of its own: 3104 here, 3106 for the tables.
  EXPECT_TRUE(DIRBase::isNotFound(column.listFirstByDRRel(empty.get())));
  EXPECT_EQ(column.listFirstByDRRel(nullptr).code, 3104);
}

TEST_P(ExportReads, ScheduleOfAProcessIsKeyedByProcessAndStart) {
  Process process;
  ASSERT_TRUE(process.setName(L"NIGHTLY(1)").ok());
  ZEL_ASSERT_OK(process.create(1));
  BVSchedule schedule;
  ZEL_ASSERT_OK(schedule.setSchedType(static_cast<BVSchedule::schedtype>(6)));
  ZEL_ASSERT_OK(schedule.setYear(1999));
  ZEL_ASSERT_OK(schedule.setMonthOfYear(3));
  ZEL_ASSERT_OK(schedule.setDayOfMonth(5));
  ZEL_ASSERT_OK(schedule.setHour(7));
  ZEL_ASSERT_OK(schedule.setMinute(5));
  ZEL_ASSERT_OK(schedule.setSecond(0));
  ZEL_ASSERT_OK(process.createBVSchedule(&schedule));
  // Read back by id alone, so the process name in the key has to be found through the database and
  // not through the process object above.
  BVSchedule read;
  DIRId id = schedule.getId();
  ZEL_ASSERT_OK(read.retrieveId(id));
  Euit_ParmList key;
  run().list.keyOf(&read, key);
  // The start is written at fixed width: month 3, day 5, hour 7 and minute 5 become 03-05-07:05.
  // The schedule's own id closes the key and keeps two schedules of one process with the same type
  // and start apart.
  EXPECT_EQ(key.toString(), L"NAME(NIGHTLY'('1')') SCHTYPE(6) SCHTIME(1999-03-05-07:05:00.000000) "
                            L"SCHDIRID(" + id.toString() + L") ");
}

// The TEST_P cases above run only for the parameters their suite is instantiated with; the plain
// TEST cases need none.
ZEL_DB_TEST_SUITE(ExportReads);

}  // namespace
}  // namespace exptest
