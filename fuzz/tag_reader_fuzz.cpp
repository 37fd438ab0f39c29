// Feeds arbitrary bytes to the tag-file reader as a tag file: every input
// must end in tagsets, the end of the file or one of the reader's message
// numbers; nothing may crash, hang or overrun.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tagimport/EUITAGS.h"
#include "tagimport/TAGPARMS.h"

namespace {

std::string g_dir;
std::ostringstream g_sink;

class NoCommit : public Euit_CommitTarget {
 public:
  KXRC commit_checkpoint(KXRC& rc) override {
    rc = KXRC();
    return rc;
  }
};

// A malformed file gives one of these message numbers.
void checkError(const KXRC& rc) {
  switch (rc.code) {
    case 13003: case 13004: case 13216: case 13217: case 13218: case 13221: case 13222:
    case 13239:
      if (rc.method.empty() || rc.source != L"EUITAGS") std::abort();
      return;
    default:
      std::abort();
  }
}

void touch(const Euit_Parm& p, size_t& sum) {
  sum += p.getName().size() + p.getValue().size();
  for (size_t i = 0; i < p.subParmCount(); ++i) touch(*p.getSubParm(i), sum);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zelfuzz-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  g_dir = tmpl;
  std::cout.rdbuf(g_sink.rdbuf());  // progress dots and log fall-backs
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses a restart checkpoint now and then.
  KXINT restart = 0;
  if (size > 0) {
    if (data[0] >= 0xF0) restart = (data[0] - 0xF0) * 10;
    ++data;
    --size;
  }
  const std::string tagFile = g_dir + "/fuzz.tag";
  {
    std::ofstream out(tagFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::remove((g_dir + "/fuzz.log").c_str());
  g_sink.str(std::string());

  NoCommit commits;
  KXRC rc = Euit_Tagfile::init(kx::fromUtf8(tagFile), kx::fromUtf8(g_dir), commits);
  if (rc != 0) std::abort();
  size_t sum = 0;
  try {
    Euit_Tagfile::readFirst(restart);
    // Each call reads at least one line or ends: more calls than lines
    // would be a hang.
    for (size_t calls = 0;; ++calls) {
      if (calls > size + 2) std::abort();
      std::unique_ptr<Euit_Tagset> set;
      rc = Euit_Tagfile::get_next_tagset(set);
      if (rc == 13004) break;
      if (rc != 0) {
        checkError(rc);
        break;
      }
      if (!set || set->tag_count() == 0) std::abort();
      try {
        KXINT kind = set->get_tagset_type();
        if (kind < 0 || kind > 2) std::abort();
      } catch (const KXRC& e) {
        checkError(e);
      }
      for (size_t i = 0; i < set->tag_count(); ++i) {
        const Euit_Tag& tag = *set->tag_at(i);
        if (tag.getType() == Euit_Tag::NONE) std::abort();
        for (size_t k = 0; k < tag.parm_count(); ++k) touch(*tag.parm_at(k), sum);
      }
    }
  } catch (const KXRC& e) {
    checkError(e);
  }
  Euit_Tagfile::close();
  return sum == static_cast<size_t>(-1) ? 1 : 0;
}
