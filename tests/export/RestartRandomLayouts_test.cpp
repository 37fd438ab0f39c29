// Restarts of random layouts: for each seed a file of the restart tests
// (the small warehouse, its keys of several key maps, a generated
// warehouse's export, the documented example) laid out anew at random:
// relations moved past one or two later checkpoints, several at once,
// checkpoints added after tagsets at a density of the seed's, and, over a
// BEFORE file that holds the warehouse, object definitions moved past the
// checkpoint after them (the relations before them name stored objects).
// Each layout is imported whole and restarted after each checkpoint, and one
// checkpoint behind, and must end as one run of the canonical layout. A
// layout that one run refuses is drawn again (up to four times), else its
// restarts must fail as that run does.
// ZEL_RESTART_SEEDS seeds (3 by default) from ZEL_RESTART_FIRST_SEED (1),
// whose value seeds the generated warehouse too; ZEL_RESTART_REDUCE=seed
// reduces a failing seed's layout (ReduceAFailingSeed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "export/LayoutSupport.h"
#include "export/RestartSupport.h"
#include "export/RoundTripSupport.h"
#include "import/ImportRunSupport.h"
#include "support/SetupCommand.h"

namespace {

using layouttest::fileOf;
using layouttest::Piece;

size_t fromEnvironment(const char* name, size_t otherwise) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0' ? otherwise : std::strtoul(value, nullptr, 10);
}

// Each piece that holds several tagsets split into one piece per tagset
// (a tagset's comment lines with it); the head stays with the first.
std::vector<Piece> tagsetsOf(const std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  for (const Piece& p : pieces) {
    if (p.checkpoint != 0) {
      out.push_back(p);
      continue;
    }
    std::string current, comments;
    bool started = false;
    const auto flush = [&] {
      if (!current.empty())
        out.push_back({current, current.find(":ACTION.RELATION") != std::string::npos, 0});
      current.clear();
    };
    for (const std::string& line : importtest::linesOf(p.text)) {
      if (line.rfind(":ACTION.", 0) == 0) {
        if (started) flush();
        started = true;
        current += comments + line + "\n";
        comments.clear();
      } else if (line.rfind(":COMMENT.", 0) == 0 && started) {
        comments += line + "\n";
      } else {
        current += comments + line + "\n";
        comments.clear();
      }
    }
    current += comments;
    flush();
  }
  return out;
}

// The first line that tells a tagset: its RELTYPE or OBJECT line and the
// first line of its instance.
std::string tagsetLine(const Piece& piece) {
  if (piece.checkpoint != 0) return piece.text.substr(0, piece.text.size() - 1);
  size_t at = piece.text.find(piece.isRelation ? ":RELTYPE." : ":OBJECT.");
  if (at == std::string::npos) at = 0;
  std::string line = piece.text.substr(at, piece.text.find('\n', at) - at);
  const size_t instance = piece.text.find(":INSTANCE.\n");
  if (instance != std::string::npos) {
    const size_t from = instance + 11;
    std::string first = piece.text.substr(from, piece.text.find('\n', from) - from);
    first.erase(0, first.find_first_not_of(' '));
    line += " " + first;
  }
  return line;
}

// Every checkpoint numbered anew by tens.
std::vector<Piece> renumbered(std::vector<Piece> pieces) {
  int number = 0;
  for (Piece& p : pieces)
    if (p.checkpoint != 0) {
      number += 10;
      p = {":COMMIT.CHKPID(" + std::to_string(number) + ")\n", false, number};
    }
  return pieces;
}

// The place of the `n`-th checkpoint after piece `i` (the last when fewer
// follow); the size of `pieces` when none follows.
size_t nthCheckpointAfter(const std::vector<Piece>& pieces, size_t i, size_t n) {
  size_t to = pieces.size();
  size_t seen = 0;
  for (size_t k = i + 1; k < pieces.size(); ++k)
    if (pieces[k].checkpoint != 0) {
      to = k;
      if (++seen == n) break;
    }
  return to;
}

// Piece `i` moved right after the `n`-th checkpoint that follows it (the
// last when fewer follow); none following: left where it stands.
std::vector<Piece> movedPast(const std::vector<Piece>& pieces, size_t i, size_t n) {
  const size_t to = nthCheckpointAfter(pieces, i, n);
  if (to == pieces.size()) return pieces;
  std::vector<Piece> out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k != i) out.push_back(pieces[k]);
    if (k == to) out.push_back(pieces[i]);
  }
  return out;
}

// Whether the object tagset is of a kind that the import finds by its key
// in the control database, which a relation may then name before the file
// defines it, and whose definition leaves what those relations gave it.
bool foundByKey(const Piece& piece) {
  // Steps and programs are left out: a definition replaces the parts
  // that relations before it gave the object.
  static const char* const kinds[] = {"DATABASE", "TABLES", "COLUMN", "PROCESS", "INFOGRPS"};
  if (piece.text.find(":ACTION.OBJINST") == std::string::npos) return false;
  for (const char* kind : kinds)
    if (piece.text.find(std::string(":OBJECT.TYPE(") + kind + ")") != std::string::npos) return true;
  return false;
}

// The type and key of one end of a relation tagset (`end` SOURCE or
// TARGET), blanks closed up.
std::string endOf(const Piece& piece, const std::string& end) {
  const std::string typeTag = end + "TYPE(";
  const size_t t = piece.text.find(end == "TARGET" ? "TARGETYPE(" : typeTag);
  const size_t from = t + (end == "TARGET" ? 10 : typeTag.size());
  std::string out = piece.text.substr(from, piece.text.find(')', from) - from) + ":";
  size_t k = piece.text.find(end + "KEY(");
  if (k == std::string::npos) return out;
  int depth = 0;
  for (k += end.size() + 3; k < piece.text.size(); ++k) {
    const char c = piece.text[k];
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

// Relation `i` moved right after the `n`-th checkpoint that follows it (the
// last when fewer follow), and with it, in their order, the relations up
// to there that name what it stores, or what those store in turn, so that
// each relation still follows the one that stores what it names.
std::vector<Piece> movedWithDependants(const std::vector<Piece>& pieces, size_t i, size_t n) {
  const size_t to = nthCheckpointAfter(pieces, i, n);
  if (to == pieces.size()) return pieces;
  std::vector<std::string> stored = {endOf(pieces[i], "TARGET")};
  std::vector<bool> moving(pieces.size(), false);
  moving[i] = true;
  const auto named = [&stored](const std::string& end) {
    return std::find(stored.begin(), stored.end(), end) != stored.end();
  };
  for (size_t k = i + 1; k < to; ++k) {
    if (!pieces[k].isRelation) continue;
    if (named(endOf(pieces[k], "SOURCE")) || named(endOf(pieces[k], "TARGET"))) {
      moving[k] = true;
      stored.push_back(endOf(pieces[k], "TARGET"));
    }
  }
  std::vector<Piece> out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (!moving[k]) out.push_back(pieces[k]);
    if (k == to)
      for (size_t m = 0; m < pieces.size(); ++m)
        if (moving[m]) out.push_back(pieces[m]);
  }
  return out;
}

class RestartRandomLayoutTest : public restarttest::RestartHarness {
 protected:
  struct Base {
    std::string name;
    std::vector<Piece> pieces;
  };

  // The failure line of one run of `pieces` over `before` in a new
  // database; empty where it is taken.
  std::string refusal(const std::string& name, const std::vector<Piece>& pieces,
                      const std::string& before) {
    const std::string folder = work(name);
    zeltest::ControlDatabase into(engine(), "ZEL");
    into.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    std::string out;
    if (!before.empty()) {
      importtest::writeText(folder + "/BEFORE.tag", before);
      if (rttest::importInto(into, folder + "/BEFORE.tag", folder, out) != 0) return "BEFORE: " + failureOf(out);
    }
    importtest::writeText(folder + "/PROBE.tag", fileOf(pieces));
    return rttest::importInto(into, folder + "/PROBE.tag", folder, out, "", true) == 0
               ? std::string()
               : failureOf(out) + " ";
  }

  // A random legal layout of `base`: what it did, as lines.
  std::vector<Piece> layout(std::mt19937& rng, const std::vector<Piece>& base, bool overBefore,
                            std::string& told) {
    const auto below = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<Piece> pieces = base;
    // Relations past later checkpoints, several at once.
    std::vector<size_t> relations;
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].isRelation) relations.push_back(i);
    const size_t moves = relations.empty() ? 0 : below(5);
    for (size_t m = 0; m < moves; ++m) {
      const std::string text = base[relations[below(relations.size())]].text;
      size_t at = 0;
      while (at < pieces.size() && pieces[at].text != text) ++at;
      const size_t past = 1 + below(2);
      std::vector<Piece> moved = movedWithDependants(pieces, at, past);
      if (moved[at].text != text) {
        told += "  moved " + tagsetLine(pieces[at]) + " past " + std::to_string(past) +
                " checkpoint(s)\n";
        pieces = moved;
      }
    }
    // Over a file that holds the warehouse, a definition after the
    // checkpoint after it, behind the relations that name it.
    if (overBefore) {
      const size_t definitions = below(3);
      for (size_t d = 0; d < definitions; ++d) {
        std::vector<size_t> objects;
        for (size_t i = 0; i < pieces.size(); ++i)
          if (!pieces[i].isRelation && pieces[i].checkpoint == 0 && foundByKey(pieces[i]))
            objects.push_back(i);
        if (objects.empty()) break;
        const size_t at = objects[below(objects.size())];
        const std::string line = tagsetLine(pieces[at]);
        std::vector<Piece> moved = movedPast(pieces, at, 1);
        if (moved[at].text != pieces[at].text) {
          told += "  definition " + line + " moved past the checkpoint after it\n";
          pieces = moved;
        }
      }
    }
    // Checkpoints after tagsets, a number of the seed's spread over them.
    const size_t extra = std::vector<size_t>{0, 2, 5, 10}[below(4)];
    const size_t density = 1000 * extra / pieces.size();
    std::vector<Piece> out;
    for (size_t i = 0; i < pieces.size(); ++i) {
      out.push_back(pieces[i]);
      if (pieces[i].checkpoint == 0 && i + 1 < pieces.size() && pieces[i + 1].checkpoint == 0 &&
          below(1000) < density) {
        out.push_back({":COMMIT.CHKPID(1)\n", false, 1});
        told += "  checkpoint after " + tagsetLine(pieces[i]) + "\n";
      }
    }
    return renumbered(out);
  }

  // The fault of one restart of `pieces` after checkpoint piece `at` (one
  // checkpoint behind: over the rows of the next one): what differs from
  // one run of `canonical`; empty where nothing does.
  std::string restartFault(const std::string& name, const std::vector<Piece>& pieces,
                           const std::string& before, const std::vector<Piece>& canonical,
                           size_t at, bool behind) {
    size_t end = at;
    if (behind) {
      end = at + 1;
      while (end < pieces.size() && pieces[end].checkpoint == 0) ++end;
      if (end == pieces.size()) return std::string();
    }
    const std::string folder = work(name);
    const std::string tag = folder + "/WHOLE.tag";
    zeltest::ControlDatabase cut(engine(), "ZEL");
    cut.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    std::string out;
    if (!before.empty()) {
      importtest::writeText(folder + "/BEFORE.tag", before);
      if (rttest::importInto(cut, folder + "/BEFORE.tag", folder, out) != 0) return "before refused";
    }
    importtest::writeText(tag, fileOf(pieces, end + 1));
    if (rttest::importInto(cut, tag, folder, out, "", true) != 0 &&
        tagtest::readFile(folder + "/WHOLE.log")
                .find("Commit checkpoint " + std::to_string(pieces[end].checkpoint) + " is committed") ==
            std::string::npos)
      return "cut refused: " + failureOf(out);
    if (behind) {
      const std::string log = tagtest::readFile(folder + "/WHOLE.log");
      const size_t later =
          log.find("Commit checkpoint " + std::to_string(pieces[end].checkpoint) + " is committed");
      if (later == std::string::npos) return "no commit line";
      importtest::writeText(folder + "/WHOLE.log", log.substr(0, later));
    }
    importtest::writeText(tag, fileOf(pieces));
    const int status =
        rttest::importInto(cut, tag, folder, out, std::to_string(pieces[at].checkpoint), true);
    const std::string diff = rttest::rowDifference(canonicalRows(before, &canonical), rttest::rowsOf(cut));
    if (status == 0 && diff.empty()) return std::string();
    return "exit " + std::to_string(status) + " " + failureOf(out) + "\n" + diff;
  }

  // The seed's base and layout, as the test draws them.
  void drawn(size_t seed, const std::vector<Base>& bases, const Base*& base, bool& overBefore,
             std::string& told, std::vector<Piece>& pieces) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    base = &bases[rng() % bases.size()];
    // Over a BEFORE file of the canonical layout, every other seed.
    overBefore = rng() % 2 == 0;
    const std::string name = "seed" + std::to_string(seed);
    const std::string before = overBefore ? fileOf(base->pieces) : std::string();
    // A layout that one run takes, of a few drawn; else the last drawn.
    for (size_t attempt = 0; attempt < 4; ++attempt) {
      told.clear();
      pieces = layout(rng, base->pieces, overBefore, told);
      const std::string refused = refusal(name + "-probe" + std::to_string(attempt), pieces, before);
      if (refused.empty()) break;
      std::cout << name << " drawn again: " << refused << "\n" << told;
    }
  }

  std::vector<Base> bases(size_t first) {
    // A generated warehouse of the first seed's, as the export lays it out.
    generate(static_cast<unsigned>(first));
    if (HasFatalFailure()) return {};
    const std::string folder = work("export");
    importtest::writeText(folder + "/EXPORT.LST",
                          "<IR>\nSRC\nWH\n<PROC>\nP0\nP1\n<SCHEMA>\nSTAR\n<UDP>\nGRP\n");
    std::string out;
    EXPECT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", {}, out), 0) << out;
    return {
        {"warehouse", layouttest::warehouse().pieces},
        {"warehouse-target-checkpoint", layouttest::warehouse(35).pieces},
        {"keys-of-three-maps", layouttest::keysOfMaps(3).pieces},
        {"generated", tagsetsOf(restarttest::piecesOf(importtest::readText(folder + "/EXPORT.tag")))},
        {"example", tagsetsOf(restarttest::piecesOf(importtest::readText(
                        zeltest::sourceDir() + "/docs/tag-files-example.tag")))},
    };
  }
};

// A failing seed's layout reduced: checkpoints taken out and pieces put
// back where the canonical layout has them while the restart still fails.
// ZEL_RESTART_REDUCE=seed (with ZEL_RESTART_FIRST_SEED as the run had it).
TEST_P(RestartRandomLayoutTest, ReduceAFailingSeed) {
  const size_t seed = fromEnvironment("ZEL_RESTART_REDUCE", 0);
  if (seed == 0) GTEST_SKIP() << "ZEL_RESTART_REDUCE not set";
  const std::vector<Base> all = bases(fromEnvironment("ZEL_RESTART_FIRST_SEED", 1));
  const Base* base = nullptr;
  bool overBefore = false;
  std::string told;
  std::vector<Piece> pieces;
  drawn(seed, all, base, overBefore, told, pieces);
  const std::string before = overBefore ? fileOf(base->pieces) : std::string();
  size_t tries = 0;
  const auto fails = [&](const std::vector<Piece>& p, size_t& at, bool& behind, std::string& why) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (p[i].checkpoint == 0) continue;
      for (const bool b : {false, true}) {
        why = restartFault("try" + std::to_string(tries++), p, before, base->pieces, i, b);
        if (why.rfind("exit ", 0) == 0) {
          at = i;
          behind = b;
          return true;
        }
      }
    }
    return false;
  };
  size_t at = 0;
  bool behind = false;
  std::string why;
  ASSERT_TRUE(fails(pieces, at, behind, why)) << told;
  // The same restart's outcome (its exit status), of a layout one run takes.
  const std::string kind = why.substr(0, why.find(' ', 5));
  const auto still = [&](const std::vector<Piece>& p, size_t a) {
    std::string w = restartFault("try" + std::to_string(tries++), p, before, base->pieces, a, behind);
    if (w.rfind(kind, 0) != 0) return false;
    if (!refusal("try" + std::to_string(tries++), p, before).empty()) return false;
    why = w;
    return true;
  };
  for (bool changed = true; changed;) {
    changed = false;
    // Checkpoints other than the restart's (and the next, behind) out.
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].checkpoint == 0 || i == at) continue;
      size_t next = at + 1;
      while (next < pieces.size() && pieces[next].checkpoint == 0) ++next;
      if (behind && i == next) continue;
      std::vector<Piece> fewer = pieces;
      fewer.erase(fewer.begin() + static_cast<long>(i));
      const size_t a = i < at ? at - 1 : at;
      if (still(fewer, a)) {
        pieces = fewer;
        at = a;
        changed = true;
        --i;
      }
    }
    // A piece put back after the piece the canonical layout has before it.
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].checkpoint != 0) continue;
      size_t c = 0;
      while (c < base->pieces.size() && base->pieces[c].text != pieces[i].text) ++c;
      if (c == 0 || c == base->pieces.size()) continue;
      size_t prev = 0;
      while (prev < pieces.size() && pieces[prev].text != base->pieces[c - 1].text) ++prev;
      if (prev == pieces.size() || prev + 1 == i) continue;
      std::vector<Piece> back = pieces;
      const Piece moved = back[i];
      back.erase(back.begin() + static_cast<long>(i));
      const size_t to = prev < i ? prev + 1 : prev;
      back.insert(back.begin() + static_cast<long>(to), moved);
      std::string checkpointText = pieces[at].text;
      size_t a = 0;
      while (back[a].text != checkpointText) ++a;
      if (still(back, a)) {
        pieces = back;
        at = a;
        changed = true;
      }
    }
  }
  std::string outline;
  for (size_t i = 0; i < pieces.size(); ++i) {
    size_t c = 0;
    while (c < base->pieces.size() && base->pieces[c].text != pieces[i].text) ++c;
    outline += (i == at ? "=> " : "   ") + std::to_string(c) + " " + tagsetLine(pieces[i]) + "\n";
  }
  std::cout << "reduced (" << base->name << (overBefore ? " over itself" : "") << ", restart after "
            << pieces[at].checkpoint << (behind ? ", one checkpoint behind" : "") << "):\n"
            << outline << why.substr(0, 6000) << "\n";
}

TEST_P(RestartRandomLayoutTest, RandomLayoutsRestartAsOneRun) {
  const size_t first = fromEnvironment("ZEL_RESTART_FIRST_SEED", 1);
  const size_t seeds = fromEnvironment("ZEL_RESTART_SEEDS", 3);
  const std::vector<Base> all = bases(first);
  if (HasFailure()) return;
  size_t refused = 0;
  for (size_t seed = first; seed < first + seeds; ++seed) {
    const Base* base = nullptr;
    bool overBefore = false;
    std::string told;
    std::vector<Piece> pieces;
    drawn(seed, all, base, overBefore, told, pieces);
    const std::string name = "seed" + std::to_string(seed);
    const std::string before = overBefore ? fileOf(base->pieces) : std::string();
    const std::string what = name + ": " + base->name + (overBefore ? " over itself" : "") +
                             "\n" + told;
    SCOPED_TRACE(what);
    restartsGiveOneRun(name, pieces, false, before, false, &base->pieces);
    if (lastStatus_ != 0) {
      ++refused;
      std::cout << what << "  refused: " << lastFailure_ << "\n";
    }
  }
  std::cout << seeds << " layouts, " << refused << " refused by the whole run\n";
}

ZEL_DB_TEST_SUITE(RestartRandomLayoutTest);

}  // namespace
