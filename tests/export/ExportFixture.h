// The export tests: a small control database made through the classes, a
// tag file per test, and a reading of the tag file as the sequence of its
// blocks and the properties of each.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/programs/DDDPUFUN.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "support/db/ControlDb.h"
#include "tag/tag_test_util.h"
#include "tagexport/ExportRun.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/tagxlist.h"

// The source password has no setter: the import never sets one.
struct InformationResourceTestAccess {
  static void setPassword(InformationResource& ir, const KXSTRING& v) { ir.password = v; }
  static void setWebPassword(InformationResource& ir, const KXSTRING& v) { ir.webPassword = v; }
};

namespace exptest {

inline std::string u8(const KXSTRING& s) { return kx::toUtf8(s); }

// One block of a tag file: "TYPE" for an object block, "SRC>TGT CONTAIN"
// or "SRC>TGT LINK" for a relation, "CHKPID" for a checkpoint; with the
// property and key lines of an object block (a value's continuation lines
// with them) and the key lines of a relation.
struct Block {
  std::string what;
  std::vector<std::string> lines;
  // The value of the first line KEYWORD(value); "<none>" when missing.
  std::string value(const std::string& keyword) const;
  bool has(const std::string& keyword) const { return value(keyword) != "<none>"; }
  // The keyword of each KEYWORD(value) line, in order.
  std::vector<std::string> keywords() const;
};

std::vector<Block> readBlocks(const std::string& path);
// The `what` of each block, in order.
std::vector<std::string> outline(const std::vector<Block>& blocks);
// The n-th (from 0) block whose `what` is `what`; null when there is none.
const Block* findBlock(const std::vector<Block>& blocks, const std::string& what, size_t n = 0);
// The same block, which the test expects to be there: a missing one fails
// the test, naming it, and stands in as an empty block.
const Block* nth(const std::vector<Block>& blocks, const std::string& what, size_t n = 0);
size_t countOf(const std::vector<Block>& blocks, const std::string& what);

inline std::string show(const KXRC& rc) { return zeltest::describe(rc); }

class ExportTest : public zeltest::DbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The tag file of the test, opened by SetUp.
  std::string tagFile() const { return dir.file("EXPORT.tag"); }
  // The run the test exports with, made by SetUp; newRun() starts another.
  ExportRun& run() { return *run_; }
  void newRun();
  // Closes the tag file and reads it.
  std::vector<Block> written();
  std::string writtenText();

  std::unique_ptr<InformationResource> makeIR(const KXSTRING& name, dbaseType type,
                                              sdbType subtype, KXBOOL warehouse = 0);
  std::unique_ptr<DataResource> makeTable(InformationResource& ir, const KXSTRING& schema,
                                          const KXSTRING& name);
  std::unique_ptr<Attribute> makeColumn(DataResource& table, const KXSTRING& name, KXINT seq);
  std::unique_ptr<KeyMap> makeKeyMap(const KXSTRING& name, KXLONG order);
  // `key`, named `name`, as the primary key of `table` with one key map
  // `mapName` (order 1) on `column`; the key map is returned.
  std::unique_ptr<KeyMap> makePrimaryKey(DataResource& table, PrimaryKey& key,
                                         const KXSTRING& name, const KXSTRING& mapName,
                                         Attribute& column);
  std::unique_ptr<AgentSite> makeSite(const KXSTRING& name, KXINT isDefault = 0);
  std::unique_ptr<SecurityGroup> makeGroup(const KXSTRING& name);
  std::unique_ptr<UDPGrouping> makeProgramGroup(const KXSTRING& name, KXINT makerDefined = 0);
  std::unique_ptr<ProgFunc> makeProgram(const KXSTRING& name, UDPGrouping& group);
  std::unique_ptr<ProgParm> makeParm(ProgFunc& owner, const KXSTRING& name, KXLONG order,
                                     const KXSTRING& value, parmType type);
  void relate(const KXSTRING& relation, const DIRId& source, const DIRId& target);

  tagtest::ScratchDir dir;

 private:
  std::unique_ptr<ExportRun> run_;
};

// A test that starts the programs: the installation's message file is in
// place, and each run has folders of its own.
class ProgramRunTest : public ExportTest {
 protected:
  void SetUp() override;
  // A folder `name` of the test's scratch folder, made when missing.
  std::string work(const std::string& name);
};

}  // namespace exptest
