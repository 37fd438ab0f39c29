// Feeds arbitrary bytes to the tag-file reader as a tag file: every input
// must end in tagsets, the end of the file or one of the reader's message
// numbers; nothing may crash, hang or overrun. A file that is not valid
// UTF-8 is refused (13240) before anything is handed out; a restart after a
// checkpoint that a clean run committed hands out what the run handed out
// after it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tagimport/EUITAGS.h"
#include "tag/TAGPARMS.h"

namespace {

std::string g_dir;
std::ostringstream g_sink;

using Events = std::vector<std::string>;

// Notes each commit as "C" and its number: one read may carry out two
// checkpoints (two COMMIT lines with nothing between them), and the reader
// says the number only once the commit is done, before the next begins.
class NoCommit : public Euit_CommitTarget {
 public:
  explicit NoCommit(Events& events) : events_(events) {}
  void commit_checkpoint() override {}
  void begin_next() override { events_.push_back("C" + std::to_string(reader->last_chkpid())); }
  void warn_read(const KXRC&, size_t) override {}
  const Euit_Tagfile* reader = nullptr;

 private:
  Events& events_;
};

// A malformed file gives one of these message numbers.
void checkError(const KXRC& rc) {
  switch (rc.code) {
    case 13003: case 13004: case 13216: case 13217: case 13218: case 13221: case 13222:
    case 13239: case 13240: case 13241: case 13250: case 13251: case 13271: case 13272: case 13274:
    case 13258: case 13259: case 13275: case 13276: case 13280: case 13281: case 13282:
    case 13283: case 13284:
      if (rc.method.empty() || rc.source != L"EUITAGS") std::abort();
      return;
    default:
      std::abort();
  }
}

// "T" and the texts of a handed-out tagset's tags.

std::string tagsetEvent(const Euit_Tagset& set) {
  std::string out = "T";
  for (size_t i = 0; i < set.tag_count(); ++i) out += kx::toUtf8(set.tag_at(i)->getText()) + '\n';
  return out;
}

// The events of a run restarted at that checkpoint, which must end cleanly;
// a restart at a number the file holds twice is refused before anything is
// handed out (the single event "R13280").
Events restartEvents(const std::string& tagFile, KXINT restart) {
  Events events;
  Euit_Tagfile reader;
  NoCommit commits(events);
  commits.reader = &reader;
  if (reader.init(kx::fromUtf8(tagFile), kx::fromUtf8(g_dir), commits) != 0) std::abort();
  try {
    reader.readFirst(restart);  // failures are thrown
    for (;;) {
      std::unique_ptr<Euit_Tagset> set;
      KXRC rc = reader.get_next_tagset(set);
      if (rc == 13004) break;
      if (rc != 0 || !set) std::abort();
      events.push_back(tagsetEvent(*set));
    }
  } catch (const KXRC& e) {
    if (e.code != 13280 || !events.empty()) std::abort();
    events.push_back("R13280");
  }
  reader.close();
  return events;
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

  // A file that is not valid UTF-8 is refused by readFirst (13240) before
  // anything of it is handed out or committed; so is one with a NUL byte
  // (13250) and an export's file cut short (13251).
  const bool validUtf8 =
      kx::firstInvalidUtf8(reinterpret_cast<const char*>(data), size) == std::string::npos;
  const bool hasNul = size > 0 && std::memchr(data, 0, size) != nullptr;

  Events events;  // of a clean run from the start
  Euit_Tagfile reader;
  NoCommit commits(events);
  commits.reader = &reader;
  KXRC rc = reader.init(kx::fromUtf8(tagFile), kx::fromUtf8(g_dir), commits);
  if (rc != 0) std::abort();
  size_t sum = 0;
  bool clean = false;
  try {
    try {
      reader.readFirst(restart);  // failures are thrown
    } catch (const KXRC& e) {
      const bool wholeFile = e.code == 13240 || e.code == 13250;
      if (wholeFile != (!validUtf8 || hasNul)) std::abort();
      if ((e.code == 13240 && validUtf8) || (e.code == 13250 && !hasNul)) std::abort();
      throw;
    }
    if (!validUtf8 || hasNul) std::abort();
    // Each call reads at least one line or ends: more calls than lines
    // would be a hang.
    for (size_t calls = 0;; ++calls) {
      if (calls > size + 2) std::abort();
      std::unique_ptr<Euit_Tagset> set;
      rc = reader.get_next_tagset(set);
      if (rc == 13004) {
        clean = true;
        break;
      }
      if (rc != 0) {
        checkError(rc);
        break;
      }
      if (!set || set->tag_count() == 0) std::abort();
      events.push_back(tagsetEvent(*set));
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
  reader.close();

  // A restart after a checkpoint that the run committed goes on with
  // exactly what the run handed out after it; one at a number the run
  // committed twice is refused.
  if (restart == 0 && clean) {
    std::vector<KXINT> numbers;
    for (const std::string& e : events) {
      if (e[0] == 'C' && std::stol(e.substr(1)) > 0) numbers.push_back(std::stoi(e.substr(1)));
    }
    if (!numbers.empty()) {
      const KXINT from = numbers[size % numbers.size()];
      Events expected;
      if (std::count(numbers.begin(), numbers.end(), from) > 1) {
        expected.push_back("R13280");
      } else {
        for (size_t i = 0; i < events.size(); ++i) {
          if (events[i][0] == 'C' && std::stol(events[i].substr(1)) == from) {
            expected.assign(events.begin() + static_cast<long>(i) + 1, events.end());
            break;
          }
        }
      }
      if (restartEvents(tagFile, from) != expected) std::abort();
    }
  }
  return sum == static_cast<size_t>(-1) ? 1 : 0;
}
