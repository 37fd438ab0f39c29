// The tag-parameter parser and the parameter lists on arbitrary text, the
// quoting of parentheses, and a value's round trip through the writer and
// the reader.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "tagexport/TAGXOBJ.h"
#include "tagimport/EUITAGS.h"
#include "tag/TAGPARMS.h"

namespace {

std::string g_dir;
std::ostringstream g_sink;

class NoCommit : public Euit_CommitTarget {
 public:
  void commit_checkpoint() override {}
  void warn_read(const KXRC&, size_t) override {}
};

void parse(const KXSTRING& text) {
  std::unique_ptr<Euit_Tag> tag;
  try {
    tag = std::make_unique<Euit_Tag>(text);
  } catch (const KXRC& rc) {
    if (rc.code != 13217) std::abort();
    return;
  }
  try {
    tag->build_parm_list();
  } catch (const KXRC& rc) {
    if (rc.code != 13221 && rc.code != 13222 && rc.code != 13272) std::abort();
  }
  const Euit_ParmList& parms = tag->getParms();
  Euit_ParmList copy(parms);
  if (copy.count() != parms.count()) std::abort();
  for (size_t i = 0; i < parms.count(); ++i) {
    const Euit_Parm& p = *parms.at(i);
    if (!p.getName().empty() && (p.getName().front() == L' ' || p.getName().back() == L' ')) {
      std::abort();
    }
    if (p.isNested() && !p.getValue().empty()) std::abort();
    for (size_t k = 0; k < p.subParmCount(); ++k) {
      if (p.getSubParm(k)->isNested()) std::abort();  // one level only
    }
    if (copy.find(p.getName()) == nullptr) std::abort();
    (void)copy.getValue(p.getName());
  }
  // (With repeated names a list need not equal itself: lookups take the
  // first parameter of a name.)
  (void)(Euit_ParmList(copy) == parms);
  (void)parms.toString();
}

// What the writer makes of a value, the reader gives back.
void roundTrip(const KXSTRING& value) {
  // A NUL refuses the whole file (13250).
  if (value.find(L'\0') != KXSTRING::npos) return;
  const std::string name = g_dir + "/value.tag";
  Tag_File file;
  if (file.init(name) != 0) std::abort();
  // The header tells the reader how line breaks inside values travel.
  file.writeHeader(L"FUZZ");
  KXSTRING quoted = value;
  quote_parens(quoted);
  Tag_Blocks blocks;
  begin_instance(file, blocks, 1);
  file.writeLine(L"    VALUE(" + quoted + L")");
  end_instance(file, blocks, 1);
  file.writeTrailer();
  file.close();

  Euit_Tagfile reader;
  NoCommit commits;
  if (reader.init(kx::fromUtf8(name), kx::fromUtf8(g_dir), commits) != 0) std::abort();
  reader.readFirst(0);  // failures are thrown
  std::unique_ptr<Euit_Tagset> set;
  if (reader.get_next_tagset(set) != 0 || !set) std::abort();
  Euit_Tag* instance = nullptr;
  if (!set->find_tag(Euit_Tag::INSTANCE, instance)) std::abort();
  Euit_Parm* p = nullptr;
  if (!instance->find_parm(L"VALUE", p)) std::abort();
  KXSTRING back = p->getValue();
  if (unquote_parens(back) != value) std::abort();
  reader.close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zelfuzz-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  g_dir = tmpl;
  std::cout.rdbuf(g_sink.rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Text as the reader sees it (UTF-8), with the usual tag in front.
  KXSTRING text = kx::fromUtf8(reinterpret_cast<const char*>(data), size);
  parse(L":INSTANCE. " + text);
  parse(text);

  KXSTRING quoted = text;
  quote_parens(quoted);
  if (unquote_parens(quoted) != text) std::abort();

  // The written value is what the writer's UTF-8 form gives back.
  roundTrip(kx::fromUtf8(kx::toUtf8(text)));
  std::remove((g_dir + "/value.log").c_str());
  g_sink.str(std::string());
  return 0;
}
