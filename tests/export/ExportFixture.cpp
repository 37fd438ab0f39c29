/*
 * Reads a tag file back as blocks and fills a control database with the objects that export tests
 * need. SetUp connects, makes a run and opens its tag file; a test then builds objects with the
 * make functions, exports through run(), and calls written() or writtenText(), which close the
 * file before reading it. The make functions report a failed step with EXPECT and still return the
 * object, which the caller owns. Objects are stored first and then linked to their owner, or
 * created through the owner, so owners have to be made before what belongs to them.
 */
#include "export/ExportFixture.h"

#include <filesystem>
#include <regex>

#include "export/RoundTripSupport.h"

namespace exptest {

std::string Block::value(const std::string& keyword) const {
  const std::string head = "    " + keyword + "(";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, head.size(), head) != 0) continue;
    // Continuation lines carry a literal backslash and letter, turned back here into the real
    // character: "    TEXT(a" followed by "\nb)" gives a, a line feed, then b.
    std::string text = lines[i].substr(head.size());
    // A value with line breaks goes on over the lines that begin with \n or \r.
    for (size_t j = i + 1; j < lines.size() && lines[j].size() >= 2 && lines[j][0] == '\\' &&
                           (lines[j][1] == 'n' || lines[j][1] == 'r');
         ++j)
      text += (lines[j][1] == 'n' ? "\n" : "\r") + lines[j].substr(2);
    // A value that does not end in a parenthesis is passed over, and the search goes on with later
    // lines of the same keyword.
    if (!text.empty() && text.back() == ')') return text.substr(0, text.size() - 1);
  }
  return "<none>";
}

std::vector<std::string> Block::keywords() const {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    const size_t open = l.find('(');
    // The four leading spaces are skipped and the name ends at the first parenthesis: in "
    // NAME(G)" that is at index 8, so substr(4, 4) gives NAME. Continuation lines begin with a
    // backslash and so add no keyword, even when they hold a parenthesis.
    if (l.rfind("    ", 0) == 0 && open != std::string::npos) out.push_back(l.substr(4, open - 4));
  }
  return out;
}

// Each heading line starts a block, and indented or continuation lines go to the block begun last.
// Other lines are dropped without ending that block, so properties after an :INSTANCE. line still
// reach their object. Indented lines before the first heading are ignored.
std::vector<Block> readBlocks(const std::string& path) {
  std::vector<Block> blocks;
  const std::regex object(R"(^:OBJECT\.TYPE\((.*)\)$)");
  const std::regex relation(
      R"(^:RELTYPE\.TYPE\((CONTAIN|LINK)\) SOURCETYPE\((.*)\) TARGETYPE\((.*)\)$)");
  std::smatch m;
  for (const std::string& l : tagtest::lines(tagtest::readFile(path))) {
    if (std::regex_match(l, m, object)) {
      blocks.push_back({m[1].str(), {}});
    } else if (std::regex_match(l, m, relation)) {
      // SOURCETYPE(A) and TARGETYPE(B) in a CONTAIN relation become "A>B CONTAIN".
      blocks.push_back({m[2].str() + ">" + m[3].str() + " " + m[1].str(), {}});
    } else if (l.rfind(":COMMIT.CHKPID(", 0) == 0) {
      // The checkpoint's number is not kept, so outlines compare equal whatever it is.
      blocks.push_back({"CHKPID", {}});
    } else if ((l.rfind("    ", 0) == 0 || l.rfind("\\n", 0) == 0 || l.rfind("\\r", 0) == 0) &&
               !blocks.empty()) {
      // A value's continuation lines (\n, \r) stay with it.
      blocks.back().lines.push_back(l);
    }
  }
  return blocks;
}

std::vector<std::string> outline(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const Block& b : blocks) out.push_back(b.what);
  return out;
}

// The result points into blocks, so the vector must outlive it and stay unchanged while the
// pointer is used.
const Block* findBlock(const std::vector<Block>& blocks, const std::string& what, size_t n) {
  for (const Block& b : blocks) {
    // The count goes down only on a match, because && stops at a different name: with n = 1 the
    // first match lowers it to 0 and the second is returned.
    if (b.what == what && n-- == 0) return &b;
  }
  return nullptr;
}

const Block* nth(const std::vector<Block>& blocks, const std::string& what, size_t n) {
  if (const Block* b = findBlock(blocks, what, n)) return b;
  ADD_FAILURE() << "no block " << what << " #" << n << " in the tag file";
  static const Block missing{"<missing>", {}};
  return &missing;
}

size_t countOf(const std::vector<Block>& blocks, const std::string& what) {
  size_t n = 0;
  for (const Block& b : blocks) n += b.what == what ? 1 : 0;
  return n;
}

// The base class goes first because newRun() needs its connection.
void ExportTest::SetUp() {
  zeltest::DbTest::SetUp();
  newRun();
  ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
}

// The reverse of SetUp: the file is closed and the run destroyed before the base class takes down
// the database the run was built on.
void ExportTest::TearDown() {
  run().tagFile.close();
  run_.reset();
  zeltest::DbTest::TearDown();
}

// The earlier run is destroyed, so references from run() no longer hold. The new run's tag file is
// not opened here; SetUp does that itself.
void ExportTest::newRun() { run_ = std::make_unique<ExportRun>(*connection()); }

std::vector<Block> ExportTest::written() {
  run().tagFile.close();
  return readBlocks(tagFile());
}

std::string ExportTest::writtenText() {
  run().tagFile.close();
  return tagtest::readFile(tagFile());
}

std::unique_ptr<InformationResource> ExportTest::makeIR(const KXSTRING& name, dbaseType type,
                                                        sdbType subtype, KXBOOL warehouse) {
  auto ir = std::make_unique<InformationResource>();
  EXPECT_TRUE(ir->setName(name).ok());
  EXPECT_TRUE(ir->setDbName(name + L"DB").ok());
  EXPECT_TRUE(ir->setDbType(type).ok());
  EXPECT_TRUE(ir->setSubdbType(subtype).ok());
  EXPECT_TRUE(ir->setisWarehouse(warehouse).ok());
  KXRC rc = ir->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return ir;
}

// The information resource creates the table, so there is no create() call on the table itself.
std::unique_ptr<DataResource> ExportTest::makeTable(InformationResource& ir,
                                                    const KXSTRING& schema, const KXSTRING& name) {
  auto dr = std::make_unique<DataResource>();
  EXPECT_TRUE(dr->setSchemaName(schema).ok());
  EXPECT_TRUE(dr->setTableName(name).ok());
  KXRC rc = ir.createDataResource(dr.get());
  EXPECT_TRUE(rc.ok()) << show(rc);
  return dr;
}

std::unique_ptr<Attribute> ExportTest::makeColumn(DataResource& table, const KXSTRING& name,
                                                  KXINT seq) {
  auto a = std::make_unique<Attribute>();
  EXPECT_TRUE(a->setName(name).ok());
  EXPECT_TRUE(a->setNativeDataType(L"VARCHAR").ok());
  a->setSeqNo(seq);
  KXRC rc = table.createAttribute(a.get(), 0);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return a;
}

std::unique_ptr<KeyMap> ExportTest::makeKeyMap(const KXSTRING& name, KXLONG order) {
  auto km = std::make_unique<KeyMap>();
  EXPECT_TRUE(km->setName(name).ok());
  km->setOrderNo(order);
  KXRC rc = km->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return km;
}

// The caller owns key and must keep it alive; only the key map is returned. The key is created
// through its table first, then the stored key map is added to it, and last the map is tied to the
// column.
std::unique_ptr<KeyMap> ExportTest::makePrimaryKey(DataResource& table, PrimaryKey& key,
                                                   const KXSTRING& name,
                                                   const KXSTRING& mapName, Attribute& column) {
  EXPECT_TRUE(key.setName(name).ok());
  KXRC rc = table.createPrimaryKey(&key);
  EXPECT_TRUE(rc.ok()) << show(rc);
  auto km = makeKeyMap(mapName, 1);
  rc = key.insertKeyMap(km.get());
  EXPECT_TRUE(rc.ok()) << show(rc);
  rc = km->setPrimaryKeyAttribute(&column);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return km;
}

std::unique_ptr<AgentSite> ExportTest::makeSite(const KXSTRING& name, KXINT isDefault) {
  auto site = std::make_unique<AgentSite>();
  EXPECT_TRUE(site->setName(name).ok());
  site->KXdefault = isDefault;
  site->siteOS = AgentSite::Solaris;
  EXPECT_TRUE(site->setSiteHostName(L"host.example").ok());
  site->sitePassword = L"sitesecret";
  KXRC rc = site->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return site;
}

std::unique_ptr<SecurityGroup> ExportTest::makeGroup(const KXSTRING& name) {
  auto g = std::make_unique<SecurityGroup>();
  EXPECT_TRUE(g->setName(name).ok());
  KXRC rc = g->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return g;
}

std::unique_ptr<UDPGrouping> ExportTest::makeProgramGroup(const KXSTRING& name,
                                                          KXINT makerDefined) {
  auto g = std::make_unique<UDPGrouping>();
  EXPECT_TRUE(g->setName(name).ok());
  g->MOXDefined = makerDefined;
  KXRC rc = g->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return g;
}

// The program and function names hold parentheses, so exported values contain the character that
// also closes a value.
std::unique_ptr<ProgFunc> ExportTest::makeProgram(const KXSTRING& name, UDPGrouping& group) {
  auto p = std::make_unique<ProgFunc>();
  EXPECT_TRUE(p->setName(name).ok());
  EXPECT_TRUE(p->setProgramName(L"prog(1).exe").ok());
  EXPECT_TRUE(p->setFuncName(L"f(x)").ok());
  KXRC rc = p->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  ProgType type;
  // Needs a program type numbered 1 in the database already; none is made here.
  rc = type.retrieveProgramNum(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  rc = p->setProgTypeObj(&type);
  EXPECT_TRUE(rc.ok()) << show(rc);
  rc = p->setUDPGrouping(&group);
  EXPECT_TRUE(rc.ok()) << show(rc);
  return p;
}

std::unique_ptr<ProgParm> ExportTest::makeParm(ProgFunc& owner, const KXSTRING& name, KXLONG order,
                                               const KXSTRING& value, parmType type) {
  auto p = std::make_unique<ProgParm>();
  EXPECT_TRUE(p->setName(name).ok());
  p->setOrderNo(order);
  p->setParmData(value);
  p->setParmDataType(type);
  KXRC rc = p->create(1);
  EXPECT_TRUE(rc.ok()) << show(rc);
  rc = owner.insertProgParm(p.get());
  EXPECT_TRUE(rc.ok()) << show(rc);
  return p;
}

// Writes the row directly with SQL, without the classes. The values are placed between single
// quotes as they are, so relation must not contain one. The ASSERT leaves only this function, and
// the calling test goes on.
void ExportTest::relate(const KXSTRING& relation, const DIRId& source, const DIRId& target) {
  KXRC rc = exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                 L" (relation_name, source_zelid, target_zelid) VALUES ('" + relation + L"', '" +
                 source.toString() + L"', '" + target.toString() + L"')");
  ASSERT_TRUE(rc.ok()) << show(rc);
}

void ProgramRunTest::SetUp() {
  ExportTest::SetUp();
  // A fatal failure in the base SetUp returns only from that function, so without this check the
  // installation would be used after a failed start.
  if (HasFatalFailure()) return;
  db().installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
}

// Asking for the same name again returns the same folder with its contents kept.
std::string ProgramRunTest::work(const std::string& name) {
  const std::string d = dir.file(name);
  std::filesystem::create_directories(d);
  return d;
}

}  // namespace exptest
