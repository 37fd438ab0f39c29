#include "tagimport/EUITAGS.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string_view>

#include <unistd.h>

#include "runtime/KXResolveMessage.h"
#include "tag/MSGTAG.h"
#include "tag/RUNFILES.h"
#include "tag/Words.h"

namespace {

const KXSTRING kSource = L"EUITAGS";

// Tag names in the order of their type numbers.
const wchar_t* const kTagNames[] = {L"DISKCNTL", L"COMMENT",  L"ACTION",   L"OBJECT",
                                    L"RELTYPE",  L"INSTANCE", L"PROPERTY", L"COMMIT"};

KXRC tagError(KXINT code, const wchar_t* method) {
  KXRC rc;
  set_import_error(rc, code, kSource, method);
  return rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// What a reader holds: its tag file, its log, and where it stands in both.

struct Euit_ReaderState {
  std::ifstream tagFile;
  KXSTRING tagFileName;
  std::ofstream logFile;
  KXSTRING logFileName;
  // The run's process id and start time (Euit_Tagfile::run_name).
  KXSTRING runName;
  KXSTRING startTime;
  // The first failed write to the log (errno), 0 while every line got there.
  int logError = 0;
  bool logFailed = false;
  // Log lines not yet handed to the file: written in blocks, at every
  // checkpoint and at the end (one system call per line was most of a
  // run's system calls).
  std::string logPending;
  Euit_CommitTarget* commitTarget = nullptr;
  // The tag line read last (kept as Euit_Tag::append_bounded keeps it),
  // not yet taken as a tag; a line's pieces as read, and as characters.
  std::unique_ptr<Euit_Tag> pending;
  std::vector<char> piece;
  KXSTRING chars;

  bool eof = false;
  // Physical lines read so far, and the line where the tag in hand began:
  // failures say where they are.
  size_t lineNumber = 0;
  size_t tagLine = 0;
  bool firstAction = true;
  KXINT restart = 0;
  KXINT chkpidRead = 0;
  KXINT lastCommitted = 0;
  KXINT commitsDone = 0;
  // The COMMIT tags read since the last checkpoint was carried out, in file
  // order: two with nothing between them are two checkpoints. A file may
  // hold long runs of them, each a checkpoint of its own, all read before
  // the next tagset: what is kept of a run grows with what its lines say
  // that the lines before do not, not with its length.
  struct PendingCommit {
    // A COMMIT tag kept whole: one without CHKPID, or one whose number is
    // refused when its turn comes, or one whose value is not its number
    // as written plainly.
    std::unique_ptr<Euit_Tag> tag;
    // Else `count` checkpoints numbered first, first + step, ... whose
    // CHKPID parameters stand on line, line + lineStep, ... and give the
    // number in decimal digits.
    long long first = 0;
    long long step = 0;
    size_t line = 0;
    size_t lineStep = 0;
    size_t count = 0;
  };
  std::deque<PendingCommit> pendingCommits;
  // A progress dot stands on the console's line, which has not ended.
  bool dotsOnLine = false;
  // write_log writes nothing (Euit_Tagfile::quiet_log).
  bool logQuiet = false;
  // The checkpoint read last (its number and line), which the next one
  // must rise above; none at the start of a reading.
  bool checkpointBefore = false;
  KXINT numberBefore = 0;
  size_t lineBefore = 0;
  // The file writes line breaks in values as "\n" and "\r" lines.
  bool breakMarkers = false;
  // What readFirst shows the tagsets it reads before the run to; whether a
  // line holds its mark.
  Euit_TagsetObserver* observer = nullptr;
  bool aheadWanted = false;

  // The tag being completed, and the tagset being built.
  std::unique_ptr<Euit_Tag> lookahead;
  std::unique_ptr<Euit_Tagset> current;
  // A comment tag is dropped unread: one tag object stands for each in
  // turn.
  std::unique_ptr<Euit_Tag> spareComment;
};

namespace {

enum class LineRead { Ok, End, Error };

void appendDecoded(KXSTRING& text, const char* bytes, size_t count);

// Lines are read in pieces of this many bytes at most: no line is held
// whole.
constexpr size_t kLinePiece = 64 * 1024;

// The bytes at the end of `p` that begin a character not complete there.
size_t incompleteCharacter(const char* p, size_t n) {
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(p[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return needs > back ? back : 0;
  }
  return 0;
}

// Reads the next physical line in pieces, without its line end: `first`
// gets its first piece (empty for an empty line), `next` each further one;
// no piece ends inside a character. A CR before the LF is dropped, so that
// files written on Windows read the same, and so is a UTF-8 byte-order mark
// before line 1. A stop signal noted while a long line is read ends the
// reading (13261 thrown): a line of any length is no wait.
template <class First, class Next>
LineRead readLine(Euit_ReaderState& s, First first, Next next) {
  std::ifstream& in = s.tagFile;
  s.piece.resize(kLinePiece + 8);
  char* const buffer = s.piece.data();
  size_t carried = 0;
  bool started = false;
  for (;;) {
    in.getline(buffer + carried, static_cast<std::streamsize>(kLinePiece + 1));
    const size_t got = static_cast<size_t>(in.gcount());
    if (in.bad()) return LineRead::Error;
    const bool atEnd = in.eof();
    if (atEnd && got == 0 && !started && carried == 0) return LineRead::End;
    // A full piece sets failbit with the line still going on.
    const bool more = !atEnd && in.fail();
    if (more) in.clear();
    size_t count = carried + (more || atEnd ? got : got - 1);
    const char* bytes = buffer;
    if (!started) {
      ++s.lineNumber;
      if (s.lineNumber == 1 && count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        count -= 3;
      }
    }
    // Held back for the next piece: a character's first bytes, a CR that
    // may end the line.
    size_t held = 0;
    if (more) {
      held = incompleteCharacter(bytes, count);
      if (held == 0 && count > 0 && bytes[count - 1] == '\r') held = 1;
    } else if (count > 0 && bytes[count - 1] == '\r') {
      --count;
    }
    if (!started) {
      first(bytes, count - held);
      started = true;
    } else {
      next(bytes, count - held);
    }
    if (!more) return LineRead::Ok;
    std::memmove(buffer, bytes + count - held, held);
    carried = held;
    if (KXRC stop = stop_requested(kSource, L"Euit_Tagfile::read_tag"); stop != 0) throw stop;
  }
}

// Bytes of a line onto a tag, as append_bounded keeps them.
void appendPiece(Euit_ReaderState& s, Euit_Tag& tag, const char* bytes, size_t count) {
  s.chars.clear();
  appendDecoded(s.chars, bytes, count);
  tag.append_bounded(s.chars.data(), s.chars.size());
}

// A tag line's first piece begins the pending tag.
void beginPending(Euit_ReaderState& s, const char* bytes, size_t count, bool inRelation) {
  if (!s.pending) {
    s.pending = std::make_unique<Euit_Tag>();
  } else {
    s.pending->restart();
  }
  s.pending->set_in_relation(inRelation);
  appendPiece(s, *s.pending, bytes, count);
}

// Whether a continuation line begins with "\n" or "\r", which in a file
// that writes line breaks so (see kTagLineBreaksLine) stand for a line
// break inside a value.
bool breakMarked(const Euit_ReaderState& s, const char* bytes, size_t count) {
  return s.breakMarkers && count >= 2 && bytes[0] == '\\' && (bytes[1] == 'n' || bytes[1] == 'r');
}

// The first piece of a continuation line onto its tag.
void appendContinuation(Euit_ReaderState& s, Euit_Tag& tag, const char* bytes, size_t count) {
  tag.mark_line(s.lineNumber);
  if (breakMarked(s, bytes, count)) {
    const wchar_t lineBreak = bytes[1] == 'n' ? L'\n' : L'\r';
    tag.append_bounded(&lineBreak, 1);
    bytes += 2;
    count -= 2;
  }
  appendPiece(s, tag, bytes, count);
}

// A comment tag line: the name COMMENT up to the first dot, as
// Euit_Tag::parse_tag reads it.
bool isCommentLine(const std::string& raw) { return raw.compare(0, 9, ":COMMENT.") == 0; }
bool isCommentLine(const KXSTRING& text) { return text.compare(0, 9, L":COMMENT.") == 0; }

// The first tag line of the file (or after the restart point), left in the
// line buffer; the lines before it belong to no tag.
KXRC readFirstTagLine(Euit_ReaderState& s) {
  for (;;) {
    bool tagLine = false;
    const LineRead read = readLine(
        s,
        [&](const char* bytes, size_t count) {
          tagLine = count > 0 && bytes[0] == ':';
          if (tagLine)
            beginPending(s, bytes, count, s.current && s.current->tag_at(0)->has_parm(L"RELATION"));
        },
        [&](const char* bytes, size_t count) {
          if (tagLine) appendPiece(s, *s.pending, bytes, count);
        });
    switch (read) {
      case LineRead::End:
        s.eof = true;
        return tagError(kEndOfTagFile, L"Euit_Tagfile::readFirst");
      case LineRead::Error:
        return tagError(kLineNotRead, L"Euit_Tagfile::readFirst");
      case LineRead::Ok:
        break;
    }
    if (tagLine) {
      s.tagLine = s.lineNumber;
      return KXRC();
    }
  }
}

// What the export writes first and last. A file that begins with its
// header (the first line, and the line naming the output file among the
// comments before the first other tag) was written by it; such a file
// ends with the trailer's last three lines, or it was cut short.
const char kExportFirstLine[] = ":DISKCNTL.SEQUENCE( 1,-)";
const char kTrailerEnd[] = ":COMMENT. End of Tag file: ";
const char kTrailerTime[] = ":COMMENT. Time: ";
const char kTrailerRule[] = ":COMMENT.------------------------------";

bool startsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

KXRC wholeFileError(KXINT code, const KXSTRING& file, size_t line) {
  KXRC rc = tagError(code, L"Euit_Tagfile::readFirst");
  rc.tokens[0] = file;
  rc.tokens[1] = kx::toWString(static_cast<KXINT>(line));
  return rc;
}

// The whole tag file is looked at before any of it is used: it must be
// well-formed UTF-8 (a lenient decoding would turn ill-formed bytes, the
// overlong C0 A8, C0 A9, into characters that change the tags; 13240), hold
// no NUL byte (which would end a value early in every C string that a
// value passes through; 13250), and, when the export wrote it, end with the
// export's trailer (13251: a file cut short would import as far as it
// goes). Tokens: the tag file name and the line number (from 1). The file
// is read in pieces, never a whole line at once, up to its first fault or
// a stop signal (13261), and left positioned at its start.
class WholeFileCheck {
 public:
  explicit WholeFileCheck(Euit_ReaderState& s) : s_(s) {
    if (!s.aheadWanted && s.observer != nullptr) mark_ = s.observer->aheadMark();
    if (mark_ != nullptr) markLength_ = std::strlen(mark_);
  }

  KXRC run() {
    std::ifstream& in = s_.tagFile;
    in.clear();
    in.seekg(0);
    s_.breakMarkers = false;
    // Room for the first bytes of a character that the last piece ended in.
    std::vector<char> piece(kPiece + 4);
    size_t carried = 0;
    while (rc_ == 0) {
      rc_ = stop_requested(kSource, L"Euit_Tagfile::readFirst");
      if (rc_ != 0) break;
      in.read(piece.data() + carried, static_cast<std::streamsize>(kPiece));
      const size_t got = static_cast<size_t>(in.gcount());
      if (got == 0) {
        if (in.bad()) rc_ = tagError(kLineNotRead, L"Euit_Tagfile::readFirst");
        // A character cut off by the end of the file.
        if (rc_ == 0 && carried != 0) scan(piece.data(), carried, true);
        break;
      }
      const size_t total = carried + got;
      // The bytes held back are the piece's last ones: they begin the next.
      carried = scan(piece.data(), total, false);
      if (carried != 0) std::memmove(piece.data(), piece.data() + total - carried, carried);
    }
    if (rc_ == 0 && lineStarted_) endLine();
    if (rc_ == 0 && exportFile_ && trailer_ != 3)
      rc_ = wholeFileError(kExportNotComplete, s_.tagFileName, lines_);
    in.clear();
    in.seekg(0);
    if (rc_ == 0 && !in) rc_ = tagError(kLineNotRead, L"Euit_Tagfile::readFirst");
    return rc_;
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  // Every line the check compares is shorter than this.
  static constexpr size_t kHeadKept = 256;

  // The bytes of a piece, lines and parts of lines; gives the number of
  // bytes at its end held back (the first bytes of a character that the
  // next piece completes), unless `last`.
  size_t scan(const char* bytes, size_t count, bool last) {
    size_t at = 0;
    while (at < count && rc_ == 0) {
      const void* eol = std::memchr(bytes + at, '\n', count - at);
      const size_t end = eol == nullptr ? count : static_cast<size_t>(static_cast<const char*>(eol) - bytes);
      size_t held = 0;
      if (eol == nullptr && !last) held = incompleteCharacter(bytes + at, end - at);
      lineGoesOn_ = eol == nullptr;
      part(bytes + at, end - at - held);
      if (eol == nullptr) return held;
      if (rc_ == 0) endLine();
      at = end + 1;
    }
    return 0;
  }

  // A part of the line in hand.
  void part(const char* p, size_t n) {
    lineStarted_ = lineStarted_ || n != 0;
    if (lines_ == 0 && length_ == 0 && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
      p += 3;
      n -= 3;
    }
    if (n == 0) return;
    // The first fault of the part, in file order.
    const size_t bad = kx::firstInvalidUtf8(p, n);
    const void* nulAt = std::memchr(p, '\0', bad == std::string::npos ? n : bad);
    if (nulAt != nullptr || bad != std::string::npos) {
      const bool nul = nulAt != nullptr;
      const size_t at = nul ? static_cast<size_t>(static_cast<const char*>(nulAt) - p) : bad;
      rc_ = wholeFileError(nul ? kNulByte : kNotUtf8, s_.tagFileName, lines_ + 1);
      rc_.addContext(L"byte " + kx::toWString(static_cast<long long>(length_ + at + 1)) +
                     L" of the line");
      return;
    }
    if (head_.size() < kHeadKept) head_.append(p, std::min(n, kHeadKept - head_.size()));
    for (size_t i = 0; i < n && blank_; ++i) {
      // A CR counts only where it ends the line.
      if (lastCr_ || (p[i] != ' ' && p[i] != '\t' && p[i] != '\r')) blank_ = false;
      lastCr_ = p[i] == '\r';
    }
    lastCr_ = p[n - 1] == '\r';
    if (mark_ != nullptr && !s_.aheadWanted) findMark(p, n);
    length_ += n;
  }

  // The mark, also where it stands across two parts of the line. The
  // line's last bytes are kept only for a part that the next one goes on
  // (scan says so): nearly every line is one part.
  void findMark(const char* p, size_t n) {
    const std::string_view part(p, n);
    if (!markTail_.empty()) {
      markTail_.append(p, std::min(n, markLength_));
      if (markTail_.find(mark_) != std::string::npos) {
        s_.aheadWanted = true;
        return;
      }
    }
    if (part.find(mark_) != std::string_view::npos) {
      s_.aheadWanted = true;
      return;
    }
    if (!lineGoesOn_) return;
    const std::string_view last = part.substr(n > markLength_ ? n - markLength_ : 0);
    markTail_.assign(last.data(), last.size());
  }

  bool equals(const char* text) const { return whole_ && line_ == text; }

  // The line in hand has ended: what the export's header and trailer and
  // the line breaks of values need to know of it.
  void endLine() {
    ++lines_;
    const size_t content = length_ - (lastCr_ ? 1 : 0);
    whole_ = content <= head_.size();
    // The head becomes the line: no copy of it.
    line_.swap(head_);
    if (line_.size() > content) line_.resize(content);
    const bool blank = blank_;
    head_.clear();
    markTail_.clear();
    length_ = 0;
    blank_ = true;
    lastCr_ = false;
    lineStarted_ = false;
    const std::string& raw = line_;
    if (raw.empty() || raw[0] != ':') {
      // After the trailer only blank lines may follow.
      if (trailer_ != 0 && !blank) trailer_ = 0;
      return;
    }
    if (lines_ == 1) exportFirstLine_ = equals(kExportFirstLine);
    if (inHeader_ && !isCommentLine(raw) && !(lines_ == 1 && exportFirstLine_)) inHeader_ = false;
    if (inHeader_ && exportFirstLine_ && startsWith(raw, kTagOutputFileLine)) exportFile_ = true;
    // The same pass learns how the file writes line breaks in values.
    if (!s_.breakMarkers)
      s_.breakMarkers = equals(kTagLineBreaksLine) || startsWith(raw, kTagOutputFileLine);
    if (startsWith(raw, kTrailerEnd)) {
      trailer_ = 1;
    } else if (trailer_ == 1 && startsWith(raw, kTrailerTime)) {
      trailer_ = 2;
    } else if (trailer_ == 2 && equals(kTrailerRule)) {
      trailer_ = 3;
    } else {
      trailer_ = 0;
    }
  }

  Euit_ReaderState& s_;
  KXRC rc_;
  const char* mark_ = nullptr;
  size_t markLength_ = 0;
  // Lines ended so far; of the line in hand its first bytes, its length,
  // whether it is blank so far and ends in a CR so far, and the last bytes
  // the mark is looked for in.
  size_t lines_ = 0;
  std::string head_;
  size_t length_ = 0;
  bool blank_ = true;
  bool lastCr_ = false;
  bool lineStarted_ = false;
  // The part in hand does not end its line.
  bool lineGoesOn_ = false;
  std::string markTail_;
  // The line that ended, as far as it was kept, and whether that is all
  // of it.
  std::string line_;
  bool whole_ = false;
  // The export's header: its first line seen, then its output file line
  // among the opening comments.
  bool exportFirstLine_ = false;
  bool inHeader_ = true;
  bool exportFile_ = false;
  // How far the trailer stands at the end of what was read: the number of
  // its last three lines that the last tag lines match, in order.
  int trailer_ = 0;
};

KXRC checkUtf8(Euit_ReaderState& s) { return WholeFileCheck(s).run(); }

// The reading position back at the start of the file, nothing read.
void rewind(Euit_ReaderState& s) {
  s.tagFile.clear();
  s.tagFile.seekg(0);
  s.eof = false;
  s.lineNumber = 0;
  s.tagLine = 0;
  s.firstAction = true;
  s.lookahead.reset();
  s.pending.reset();
  s.current.reset();
  s.pendingCommits.clear();
  s.checkpointBefore = false;
}

// Room for `more` characters at the end of a tag's text. The text grows by
// a quarter beyond what it needs, not to twice its size: a value of many
// megabytes on one line is followed by a few short lines.
void roomFor(KXSTRING& text, size_t more) {
  const size_t need = text.size() + more;
  if (need > text.capacity()) text.reserve(need + need / 4);
}

// UTF-8 bytes (well-formed: the file was checked as a whole) appended as
// characters, a piece at a time, so that no second copy of a long line is
// made.
void appendDecoded(KXSTRING& text, const char* bytes, size_t count) {
  roomFor(text, count);
  size_t ascii = 0;
  while (ascii < count && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  // ASCII, as nearly every line is: widened in place.
  const size_t at = text.size();
  text.resize(at + ascii);
  wchar_t* out = &text[at];
  for (size_t i = 0; i < ascii; ++i) out[i] = static_cast<wchar_t>(bytes[i]);
  constexpr size_t kPiece = 64 * 1024;
  for (size_t from = ascii; from < count;) {
    size_t to = std::min(count, from + kPiece);
    // A piece ends before a character's first byte, never inside it.
    while (to < count && (static_cast<unsigned char>(bytes[to]) & 0xC0) == 0x80) ++to;
    text += kx::fromUtf8(bytes + from, to - from);
    from = to;
  }
}

// A tag that is dropped; a comment tag is kept for the next comment.
void dropTag(Euit_ReaderState& s, std::unique_ptr<Euit_Tag> tag) {
  if (tag && tag->getType() == Euit_Tag::COMMENT) s.spareComment = std::move(tag);
}

// The tag whose first line is in the line buffer becomes the lookahead tag
// (an unknown tag name throws 13217); the one it replaces is dropped. A
// comment is neither converted nor parsed: nothing of it is used.
void takeNextTag(Euit_ReaderState& s) {
  std::unique_ptr<Euit_Tag> next;
  if (isCommentLine(s.pending->getText())) {
    if (!s.spareComment) s.spareComment = std::make_unique<Euit_Tag>(KXSTRING(L":COMMENT."));
    next = std::move(s.spareComment);
  } else {
    s.pending->parse_tag(s.pending->getText());
    next = std::move(s.pending);
  }
  next->setLine(s.tagLine);
  dropTag(s, std::move(s.lookahead));
  s.lookahead = std::move(next);
}

// Completes the lookahead tag (Euit_Tagfile::read_tag) and leaves the first
// line of the next tag in the line buffer.
KXRC completeTag(Euit_ReaderState& s);

// Places the first tag at or after the reading position that is an ACTION
// tag as the lookahead tag; the tags before it are dropped. 0, 13004 when
// there is none (the end-of-file flag is set), 13003; tag errors are thrown.
KXRC positionOnFirstAction(Euit_ReaderState& s) {
  KXRC rc = readFirstTagLine(s);
  while (rc == 0) {
    takeNextTag(s);
    const KXINT type = s.lookahead->getType();
    if (type == Euit_Tag::ACTION) return KXRC();
    // These belong to a tagset: before the first ACTION tag one lost its
    // ACTION tag, and its object would be dropped unseen.
    if (type == Euit_Tag::OBJECT || type == Euit_Tag::RELTYPE || type == Euit_Tag::INSTANCE) {
      s.tagLine = s.lookahead->getLine();
      KXRC misplaced = tagError(kTagBeforeAction, L"Euit_Tagfile::readFirst");
      misplaced.tokens[0] = s.lookahead->getName();
      return misplaced;
    }
    rc = completeTag(s);
  }
  dropTag(s, std::move(s.lookahead));
  return rc;
}

// A checkpoint to carry out: its number, the line of its CHKPID parameter
// and that parameter's value as a word.
struct Checkpoint {
  KXINT number = 0;
  size_t line = 0;
  KXSTRING value;
};

// A COMMIT tag read: kept for its turn, in as little as its run needs.
void keepPendingCommit(Euit_ReaderState& s, std::unique_ptr<Euit_Tag> tag) {
  // A COMMIT tag without CHKPID that another follows is none.
  auto& pending = s.pendingCommits;
  if (!pending.empty() && pending.back().tag) {
    Euit_Parm* given = nullptr;
    if (!pending.back().tag->find_parm(L"CHKPID", given)) pending.pop_back();
  }
  KXINT number = 0;
  const Euit_Parm* chkpid = nullptr;
  try {
    chkpid = tag->checkpoint(number);
  } catch (const KXRC&) {
    chkpid = nullptr;  // refused at its turn, from the tag kept whole
  }
  if (chkpid == nullptr || chkpid->line() == 0 || word_value(*chkpid) != kx::toWString(number)) {
    Euit_ReaderState::PendingCommit whole;
    whole.tag = std::move(tag);
    pending.push_back(std::move(whole));
    return;
  }
  const size_t line = chkpid->line();
  if (!pending.empty() && !pending.back().tag) {
    Euit_ReaderState::PendingCommit& run = pending.back();
    const long long lastNumber = run.first + static_cast<long long>(run.count - 1) * run.step;
    const size_t lastLine = run.line + (run.count - 1) * run.lineStep;
    if (line > lastLine) {
      if (run.count == 1) {
        run.step = number - run.first;
        run.lineStep = line - lastLine;
        ++run.count;
        return;
      }
      if (number - lastNumber == run.step && line - lastLine == run.lineStep) {
        ++run.count;
        return;
      }
    }
  }
  Euit_ReaderState::PendingCommit run;
  run.first = number;
  run.line = line;
  run.count = 1;
  pending.push_back(std::move(run));
}

// The first pending checkpoint, by Euit_Tag::checkpoint; false when nothing
// is pending or the last pending COMMIT tag has no CHKPID (it then stays
// pending). A COMMIT tag without CHKPID that another follows is none.
bool pendingCheckpoint(Euit_ReaderState& s, Checkpoint& next) {
  while (!s.pendingCommits.empty()) {
    Euit_ReaderState::PendingCommit& front = s.pendingCommits.front();
    if (!front.tag) {
      next.number = static_cast<KXINT>(front.first);
      next.line = front.line;
      next.value = kx::toWString(next.number);
      return true;
    }
    Euit_Tag& commit = *front.tag;
    KXINT& number = next.number;
    const Euit_Parm* chkpid = nullptr;
    try {
      chkpid = commit.checkpoint(number);
    } catch (const KXRC&) {
      // A number that is none is refused at its line.
      Euit_Parm* given = nullptr;
      s.tagLine = commit.find_parm(L"CHKPID", given) && given->line() != 0 ? given->line()
                                                                          : commit.getLine();
      throw;
    }
    if (chkpid != nullptr) {
      next.line = chkpid->line();
      next.value = KXSTRING(word_value(*chkpid));
      return true;
    }
    if (s.pendingCommits.size() == 1) return false;
    s.pendingCommits.pop_front();
  }
  return false;
}

// The first pending checkpoint was carried out.
void clearPendingCommit(Euit_ReaderState& s) {
  if (s.pendingCommits.empty()) return;
  Euit_ReaderState::PendingCommit& front = s.pendingCommits.front();
  if (!front.tag && front.count > 1) {
    front.first += front.step;
    front.line += front.lineStep;
    --front.count;
    return;
  }
  s.pendingCommits.pop_front();
}

}  // namespace

// The tags that make a tagset, and the COMMIT tag, take only their own
// parameters, each once (an ACTION tag one of its three): another would be
// passed over unseen, such as a parameter line of an INSTANCE tag that
// slipped above it into the OBJECT tag, or a second action. `takes` is
// what the message says the tag takes.
struct Euit_TakenParms {
  const wchar_t* names[3];
  size_t count;
  bool oneOf;
  const wchar_t* takes;
};

namespace {

const Euit_TakenParms kActionTakes{
    {L"OBJINST", L"RELATION", L"OBJTYPE"}, 3, true, L"one of OBJINST, RELATION and OBJTYPE"};
const Euit_TakenParms kObjectTakes{{L"TYPE"}, 1, false, L"TYPE once"};
const Euit_TakenParms kRelTypeTakes{{L"TYPE", L"SOURCETYPE", L"TARGETYPE"}, 3, false,
                                    L"TYPE, SOURCETYPE and TARGETYPE, each once"};
const Euit_TakenParms kRelationInstanceTakes{
    {L"SOURCEKEY", L"TARGETKEY"}, 2, false, L"SOURCEKEY and TARGETKEY, each once"};
const Euit_TakenParms kCommitTakes{{L"CHKPID"}, 1, false, L"CHKPID once"};

// What a tag of `type` takes; null for any parameters (an object's
// INSTANCE tag, or a tag in no tagset of relations where that decides).
const Euit_TakenParms* takenBy(KXINT type, bool inRelation) {
  switch (type) {
    case Euit_Tag::ACTION:
      return &kActionTakes;
    case Euit_Tag::OBJECT:
      return &kObjectTakes;
    case Euit_Tag::RELTYPE:
      return inRelation ? &kRelTypeTakes : nullptr;
    case Euit_Tag::INSTANCE:
      return inRelation ? &kRelationInstanceTakes : nullptr;
    case Euit_Tag::COMMIT:
      return &kCommitTakes;
    default:
      return nullptr;
  }
}

// Refused with 13274 at the line of the first parameter the tag does not
// take.
KXRC strayParameter(Euit_ReaderState& s, const Euit_Tag& tag, const Euit_TakenParms& taken) {
  bool seen[3] = {};
  bool any = false;
  for (size_t i = 0; i < tag.parm_count(); ++i) {
    const Euit_Parm* parm = tag.parm_at(i);
    size_t known = 0;
    for (; known < taken.count; ++known)
      if (tagword::is(parm->nameRef(), taken.names[known])) break;
    if (known < taken.count && !seen[known] && !(taken.oneOf && any)) {
      seen[known] = true;
      any = true;
      continue;
    }
    s.tagLine = parm->line() != 0 ? parm->line() : tag.getLine();
    KXRC stray = tagError(kParameterOfOtherTag, L"Euit_Tagfile::get_next_tagset");
    stray.tokens[0] = parm->nameRef();
    stray.tokens[1] = tag.getName();
    stray.tokens[2] = taken.takes;
    return stray;
  }
  return KXRC();
}

// The reading of get_next_tagset after its commit step: the next tagset,
// 0, 13004 at the end (nothing handed out), or a read error. The run and
// the restart scan both read tagsets with it, so the scan meets the COMMIT
// tags exactly where the run does.
KXRC readTagset(Euit_ReaderState& s, std::unique_ptr<Euit_Tagset>& tagset) {
  tagset.reset();
  if (s.eof || !s.lookahead) {
    s.eof = true;
    if (s.current) {
      tagset = std::move(s.current);
      return KXRC();
    }
    return tagError(kEndOfTagFile, L"Euit_Tagfile::get_next_tagset");
  }

  std::unique_ptr<Euit_Tagset> handedOut;
  for (;;) {
    KXRC rc = completeTag(s);
    if (rc != 0 && rc != kEndOfTagFile) return rc.addContext(L"Euit_Tagfile::get_next_tagset");

    std::unique_ptr<Euit_Tag> tag = std::move(s.lookahead);
    switch (tag->getType()) {
      case Euit_Tag::ACTION:
        if (KXRC stray = strayParameter(s, *tag, kActionTakes); stray != 0)
          return stray;
        if (s.firstAction) {
          s.firstAction = false;
        } else {
          handedOut = std::move(s.current);
        }
        s.current = std::make_unique<Euit_Tagset>(std::move(tag));
        break;
      case Euit_Tag::OBJECT:
      case Euit_Tag::RELTYPE:
      case Euit_Tag::INSTANCE:
        if (s.current) {
          // A tagset holds one tag of each of these, and an OBJECT tag or
          // a RELTYPE tag, never both: the tag of another tagset whose
          // ACTION tag was lost would be dropped or mixed in unseen.
          Euit_Tag* there = nullptr;
          const bool twice = s.current->find_tag(tag->getType(), there);
          if (!twice && tag->getType() != Euit_Tag::INSTANCE)
            (void)s.current->find_tag(
                tag->getType() == Euit_Tag::OBJECT ? Euit_Tag::RELTYPE : Euit_Tag::OBJECT, there);
          if (there != nullptr) {
            s.tagLine = tag->getLine();
            KXRC misplaced = tagError(kTagRepeatedInTagset, L"Euit_Tagfile::get_next_tagset");
            misplaced.tokens[0] = tag->getName();
            misplaced.tokens[1] = there->getName();
            misplaced.tokens[2] = kx::toWString(static_cast<KXINT>(there->getLine()));
            return misplaced;
          }
          // Nor does a tagset take a tag that its kind has no use for (an
          // OBJTYPE tagset only an OBJECT tag).
          Euit_Tag* action = s.current->tag_at(0);
          KXSTRING kind;
          if (action->has_parm(L"OBJTYPE")) {
            if (tag->getType() != Euit_Tag::OBJECT) kind = L"OBJTYPE";
          } else if (action->has_parm(L"OBJINST")) {
            if (tag->getType() == Euit_Tag::RELTYPE) kind = L"OBJINST";
          } else if (action->has_parm(L"RELATION")) {
            if (tag->getType() == Euit_Tag::OBJECT) kind = L"RELATION";
          }
          if (!kind.empty()) {
            s.tagLine = tag->getLine();
            KXRC misplaced = tagError(kTagOutsideTagset, L"Euit_Tagfile::get_next_tagset");
            misplaced.tokens[0] = tag->getName();
            misplaced.tokens[1] = kind;
            misplaced.tokens[2] = kx::toWString(static_cast<KXINT>(action->getLine()));
            return misplaced;
          }
          if (const Euit_TakenParms* taken =
                  takenBy(tag->getType(), action->has_parm(L"RELATION"));
              taken != nullptr)
            if (KXRC stray = strayParameter(s, *tag, *taken); stray != 0) return stray;
          s.current->add_tag(std::move(tag));
        }
        break;
      case Euit_Tag::COMMIT:
        if (KXRC stray = strayParameter(s, *tag, kCommitTakes); stray != 0) return stray;
        keepPendingCommit(s, std::move(tag));
        break;
      default:
        dropTag(s, std::move(tag));  // DISKCNTL, COMMENT and PROPERTY tags
        break;
    }

    if (rc == kEndOfTagFile) {
      // A tagset handed out here leaves the last one for the next call.
      tagset = handedOut ? std::move(handedOut) : std::move(s.current);
      if (!tagset) return tagError(kEndOfTagFile, L"Euit_Tagfile::get_next_tagset");
      return KXRC();
    }
    takeNextTag(s);
    if (handedOut) {
      tagset = std::move(handedOut);
      return KXRC();
    }
  }
}

const KXSTRING kStars(43, L'*');

// The checkpoints of a file nearest below and above a restart number that
// none of them has: the refusal names them.
struct CheckpointsAround {
  bool below = false, above = false;
  KXINT before = 0, after = 0;

  void take(KXINT restart, KXINT number) {
    if (number < restart && (!below || number > before)) {
      below = true;
      before = number;
    } else if (number > restart && (!above || number < after)) {
      above = true;
      after = number;
    }
  }
  KXRC refusal(KXINT restart) const {
    KXRC refused = tagError(above && below ? kRestartBetween
                            : above        ? kRestartBeforeFirst
                            : below        ? kRestartBeyondLast
                                           : kRestartNoCheckpoint,
                            L"Euit_Tagfile::skip_chkpid");
    refused.tokens[0] = kx::toWString(restart);
    refused.tokens[1] = kx::toWString(below ? before : after);
    refused.tokens[2] = kx::toWString(after);
    return refused;
  }
};


// The whole file read once as the run reads it, each tagset shown to the
// observer; then back to the start. Nothing is logged or committed. A tag
// that cannot be read ends the reading: the run meets it at its place.
// `restartAt` gets the lines of the first two checkpoints numbered as the
// restart checkpoint (as many as there are), `around` the checkpoints
// nearest to the restart number; returns whether the file was read to its
// end.
bool readAhead(Euit_ReaderState& s, std::vector<size_t>& restartAt, CheckpointsAround& around) {
  bool whole = false;
  try {
    KXRC rc = positionOnFirstAction(s);
    while (rc == 0) {
      if (stop_requested(kSource, L"Euit_Tagfile::readFirst") != 0) break;
      Checkpoint chkpid;
      if (pendingCheckpoint(s, chkpid)) {
        if (s.restart != 0 && chkpid.number == s.restart && restartAt.size() < 2)
          restartAt.push_back(chkpid.line);
        around.take(s.restart, chkpid.number);
        clearPendingCommit(s);
        continue;
      }
      std::unique_ptr<Euit_Tagset> tagset;
      rc = readTagset(s, tagset);
      if (rc == 0 && s.aheadWanted) s.observer->ahead(*tagset);
    }
    whole = rc == kEndOfTagFile;
  } catch (const KXRC&) {
  }
  rewind(s);
  return whole;
}

}  // namespace

// ---------------------------------------------------------------------------
// Euit_Tag

Euit_Tag::Euit_Tag() = default;

Euit_Tag::Euit_Tag(KXSTRING line) : text(std::move(line)) { parse_tag(text); }

Euit_Tag::~Euit_Tag() = default;

const KXSTRING& Euit_Tag::getName() const {
  // Made once: a tag does not copy its name.
  static const KXSTRING names[] = {kTagNames[0], kTagNames[1], kTagNames[2], kTagNames[3],
                                   kTagNames[4], kTagNames[5], kTagNames[6], kTagNames[7],
                                   KXSTRING()};
  static_assert(sizeof(kTagNames) / sizeof(kTagNames[0]) == NONE, "a name for each type");
  return names[type];
}

KXBOOL Euit_Tag::parse_tag(const KXSTRING& line) {
  if (line.empty() || line[0] != L':') return 0;
  if (type != NONE) return 1;
  size_t dot = line.find(L'.', 1);
  if (dot != KXSTRING::npos) {
    for (KXINT i = DISKCNTL; i < NONE; ++i) {
      if (line.compare(1, dot - 1, kTagNames[i]) == 0) {
        type = i;
        return 1;
      }
    }
  }
  const KXSTRING tagName = dot == KXSTRING::npos ? line.substr(1) : line.substr(1, dot - 1);
  KXRC rc = tagError(kUnknownTagName, L"Euit_Tag::parse_tag");
  rc.tokens[0] = tagName;
  throw rc;
}


void Euit_Tag::append_text(const KXSTRING& line) {
  roomFor(text, line.size());
  text += line;
}

void Euit_Tag::mark_line(size_t number) {
  // Lines that added nothing (passed over whole) leave no entry each.
  if (!lineStarts.empty() && lineStarts.back().first == text.size()) {
    lineStarts.back().second = number;
    return;
  }
  // Room for the lines of most tags at once, not grown from one.
  if (lineStarts.capacity() == 0) lineStarts.reserve(16);
  lineStarts.emplace_back(text.size(), number);
}

void Euit_Tag::restart() {
  text.clear();
  line = 0;
  refusedAt = 0;
  refusedList = nullptr;
  lineStarts.clear();
  passedOver.clear();
  bound = Bound();
  inRelation = false;
  taken = nullptr;
  takenSeen[0] = takenSeen[1] = takenSeen[2] = false;
  takenAny = false;
  strayEnd = 0;
  listKept = false;
  namesMet.clear();
  laterRepeats.clear();
  repeatsKept = 0;
  repeatsUntold = 0;
  parmEnd = 0;
  type = NONE;
  parms.clear();
}

// A top-level parameter ends here (its ")" is in the text). Of a tag that
// takes only some parameters, those after the first one it does not take
// are dropped as they end: the reader refuses the tag for that one, unless
// an earlier refusal in the text (a syntax error, a list where a value
// goes) comes first, and only those are kept.
void Euit_Tag::topParmEnded() {
  const bool list = bound.topList;
  bound.topList = false;
  if (taken == nullptr) {
    if (type == INSTANCE && !inRelation) keepRepeatsBounded();
    return;
  }
  const size_t nameLength = topNameEnd - topNameStart;
  auto named = [&](const wchar_t* name) {
    return text.compare(topNameStart, nameLength, name) == 0;
  };
  const bool listTaken = type == INSTANCE && (named(L"SOURCEKEY") || named(L"TARGETKEY"));
  if (strayEnd == 0) {
    size_t known = 0;
    for (; known < taken->count; ++known)
      if (named(taken->names[known])) break;
    if (known < taken->count && !takenSeen[known] && !(taken->oneOf && takenAny)) {
      takenSeen[known] = true;
      takenAny = true;
      return;
    }
    strayEnd = text.size();
    listKept = list && !listTaken;
    return;
  }
  if (list && !listTaken && !listKept) {
    listKept = true;
    strayEnd = text.size();
    return;
  }
  cutTextTo(strayEnd);
}

void Euit_Tag::cutTextTo(size_t end) {
  // The continuation line in hand keeps its number for what follows.
  size_t lineInHand = 0;
  while (!lineStarts.empty() && lineStarts.back().first > end) {
    if (lineInHand == 0) lineInHand = lineStarts.back().second;
    lineStarts.pop_back();
  }
  if (lineInHand != 0) {
    if (!lineStarts.empty() && lineStarts.back().first == end) {
      lineStarts.back().second = lineInHand;
    } else {
      lineStarts.emplace_back(end, lineInHand);
    }
  }
  while (!passedOver.empty() && passedOver.back().first > end) passedOver.pop_back();
  text.resize(end);
}

// A parameter of an object's INSTANCE tag ended: a name met before is a
// repeat, whose later value is stored with a warning. The first
// kRepeatsKept repeats stay where they are; after those, each name keeps
// only its last repeat aside, so that millions of repeated lines take no
// more memory than a few.
void Euit_Tag::keepRepeatsBounded() {
  const size_t nameLength = topNameEnd - topNameStart;
  if (nameLength == 0 || nameLength > kValueKept) {
    parmEnd = text.size();
    return;
  }
  const NameAt name{topNameStart, nameLength};
  auto met = namesMet.find(name);
  if (met == namesMet.end() || repeatsKept < kRepeatsKept) {
    if (met == namesMet.end()) {
      namesMet.emplace(name, KXSTRING::npos);
    } else {
      ++repeatsKept;
    }
    parmEnd = text.size();
    return;
  }
  LaterRepeat* aside = nullptr;
  if (met->second == KXSTRING::npos) {
    met->second = laterRepeats.size();
    aside = &laterRepeats.emplace_back();
  } else {
    aside = &laterRepeats[met->second];
    ++repeatsUntold;
    aside->lineStarts.clear();
    aside->passedOver.clear();
  }
  aside->text.assign(text, parmEnd, KXSTRING::npos);
  aside->line = line;
  for (const auto& start : lineStarts) {
    if (start.first <= parmEnd) {
      aside->line = start.second;
    } else {
      aside->lineStarts.emplace_back(start.first - parmEnd, start.second);
    }
  }
  for (const auto& passed : passedOver)
    if (passed.first > parmEnd)
      aside->passedOver.emplace_back(passed.first - parmEnd, passed.second);
  cutTextTo(parmEnd);
}

// The repeats kept aside go back at the end of a whole tag, each from its
// own line; a tag refused before its end needs none of them.
void Euit_Tag::putBackRepeats() {
  if (laterRepeats.empty()) return;
  if (bound.state == Bound::Before && !bound.nesting) {
    for (LaterRepeat& repeat : laterRepeats) {
      const size_t at = text.size();
      if (!lineStarts.empty() && lineStarts.back().first == at) {
        lineStarts.back().second = repeat.line;
      } else {
        lineStarts.emplace_back(at, repeat.line);
      }
      for (const auto& start : repeat.lineStarts)
        lineStarts.emplace_back(at + start.first, start.second);
      for (const auto& passed : repeat.passedOver)
        passedOver.emplace_back(at + passed.first, passed.second);
      text += repeat.text;
    }
  }
  laterRepeats.clear();
  for (auto& met : namesMet) met.second = KXSTRING::npos;
}

// append_bounded reads the text as build_parm_list does, and keeps of it
// what that can need: build_parm_list on the kept text finds the same
// parameters, names (cut at kValueKept), kept values, lines and refusals as
// on the whole text, and each value's length as written (the characters
// passed over are counted where they were).
namespace {
// Blanks in a row between parameters: one would do, a few keep it readable.
constexpr size_t kBlanksKept = 8;
bool isTagBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}  // namespace

void Euit_Tag::append_bounded(const wchar_t* chars, size_t count) {
  // Room for a tag of a few lines at once, not grown from a few characters.
  constexpr size_t kTextStart = 256;
  if (text.capacity() < kTextStart) text.reserve(kTextStart);
  for (size_t i = 0; i < count;) {
    const size_t run = boundRun(chars + i, count - i);
    if (run != 0) {
      i += run;
    } else {
      boundChar(chars[i++]);
    }
  }
}

// What boundChar does to each of the characters at `chars` taken one by one,
// done at once for the runs nearly every line is made of: the blanks before
// a parameter, the characters of a name or of a value while all of them are
// kept, anything after the parameters end. Returns how many it took (0:
// the first is boundChar's).
size_t Euit_Tag::boundRun(const wchar_t* chars, size_t count) {
  Bound& b = bound;
  size_t n = 0;
  switch (b.state) {
    case Bound::Dead:
    case Bound::Drop:
      return count;
    case Bound::Before: {
      while (n < count && isTagBlank(chars[n])) ++n;
      const size_t kept = b.run < kBlanksKept ? std::min(n, kBlanksKept - b.run) : 0;
      text.append(chars, kept);
      b.run += n;
      return n;
    }
    case Bound::Name: {
      if (b.run > kValueKept) return 0;
      const size_t most = std::min(count, kValueKept - b.run + 1);
      for (; n < most; ++n) {
        const wchar_t c = chars[n];
        if (isTagBlank(c) || c == L'(' || c == L')') break;
      }
      text.append(chars, n);
      b.run += n;
      return n;
    }
    case Bound::Value: {
      if (b.quote != 0 || b.run > kValueKept) return 0;
      const size_t most = std::min(count, kValueKept - b.run + 1);
      size_t firstNonblank = b.nonblank ? 0 : most;
      for (; n < most; ++n) {
        const wchar_t c = chars[n];
        if (c == L'\'' || c == L'(' || c == L')') break;
        if (firstNonblank == most && !isTagBlank(c)) firstNonblank = n;
      }
      text.append(chars, n);
      b.run += n;
      if (b.nonblank) {
        b.sinceNonblank += n;
      } else if (firstNonblank < n) {
        b.nonblank = true;
        b.sinceNonblank = n - firstNonblank;
      }
      return n;
    }
    default:
      return 0;
  }
}

void Euit_Tag::passOver(size_t count) {
  if (!passedOver.empty() && passedOver.back().first == text.size()) {
    passedOver.back().second += count;
  } else {
    passedOver.emplace_back(text.size(), count);
  }
}

void Euit_Tag::boundChar(wchar_t c) {
  Bound& b = bound;
  const bool blank = isTagBlank(c);
  switch (b.state) {
    case Bound::Header:
      if (c == L'.') {
        text.push_back(c);
        // Only these tags have parameters; an unknown name is refused
        // before any of its text is parsed.
        b.state = Bound::Drop;
        for (const KXINT t : {ACTION, OBJECT, RELTYPE, INSTANCE, COMMIT}) {
          if (text.compare(1, text.size() - 2, kTagNames[t]) == 0) {
            b.state = Bound::Before;
            taken = takenBy(t, inRelation);
          }
        }
        b.run = 0;
      } else if (b.run++ <= kValueKept) {
        text.push_back(c);
      }
      return;
    case Bound::Dead:
    case Bound::Drop:
      return;
    case Bound::Before:
      if (blank) {
        if (b.run++ < kBlanksKept) text.push_back(c);
        return;
      }
      b.run = 0;
      if (!b.nesting) topNameStart = topNameEnd = text.size();
      text.push_back(c);
      if (c == L')' && b.nesting) {
        b.nesting = false;
        topParmEnded();
      } else if (c == L'(') {
        boundValueParen(c, false);
      } else {
        b.state = Bound::Name;
        b.stray = c == L')';
        b.run = 1;
      }
      return;
    case Bound::Name:
      if (blank || c == L'(') {
        if (!b.nesting) topNameEnd = text.size();
        text.push_back(c);
        if (b.stray) {
          b.state = Bound::Dead;  // refused at the end of the name (13272)
        } else if (c == L'(') {
          boundValueParen(c, false);
        } else {
          b.state = Bound::After;
          b.run = 1;
        }
        return;
      }
      // The name is cut at kValueKept; its first ")" tells where it is refused.
      if (b.run++ <= kValueKept || (c == L')' && !b.stray)) text.push_back(c);
      if (c == L')') b.stray = true;
      return;
    case Bound::After:
      if (blank) {
        if (b.run++ < kBlanksKept) text.push_back(c);
        return;
      }
      text.push_back(c);
      if (c == L'(') {
        boundValueParen(c, false);
      } else {
        b.state = Bound::Dead;  // a word before the "(" (13222)
      }
      return;
    case Bound::Value:
      boundValueChar(c);
      return;
  }
}

// A "(" or ")" that opens a value or a list, or ends a value or list, with
// the character itself already in the text unless `emit`.
void Euit_Tag::boundValueParen(wchar_t c, bool emit) {
  Bound& b = bound;
  if (emit) text.push_back(c);
  if (c == L')' && b.state == Bound::Value) {
    b.state = Bound::Before;
    b.run = 0;
    if (!b.nesting) topParmEnded();
    return;
  }
  if (c == L'(' && b.state == Bound::Value) {
    if (b.nesting) {
      b.state = Bound::Dead;  // a list inside a list (13221)
      return;
    }
    b.nesting = true;
    b.topList = true;
  }
  b.state = Bound::Value;
  b.run = 0;
  b.nonblank = false;
  b.sinceNonblank = 0;
  b.quote = 0;
}

// Whether the next character (or quoted parenthesis) of the value is
// kept: the first kValueKept and one, and as many from its first character
// other than a blank, which a value that turns out to be a list's first
// name keeps.
bool Euit_Tag::boundKeeps(bool nonblank) const {
  const Bound& b = bound;
  if (b.run <= kValueKept) return true;
  if (!b.nonblank) return nonblank;
  return b.sinceNonblank <= kValueKept;
}

void Euit_Tag::boundUnit(bool kept, size_t length, bool nonblank) {
  Bound& b = bound;
  if (!kept) {
    passOver(1);
    return;
  }
  b.run += length;
  if (b.nonblank) {
    b.sinceNonblank += length;
  } else if (nonblank) {
    b.nonblank = true;
    b.sinceNonblank = length;
  }
}

void Euit_Tag::boundValueChar(wchar_t c) {
  Bound& b = bound;
  if (b.quote == 1) {
    if (c == L'(' || c == L')') {
      b.quote = 2;
      b.heldParen = c;
      if (b.quoteKept) text.push_back(c);
      return;
    }
    b.quote = 0;
    boundUnit(b.quoteKept, 1, true);  // a "'" of its own
    boundValueChar(c);
    return;
  }
  if (b.quote == 2) {
    b.quote = 0;
    if (c == L'\'') {
      if (b.quoteKept) text.push_back(c);
      boundUnit(b.quoteKept, 3, true);  // a quoted parenthesis
      return;
    }
    // A "'" of its own, then a parenthesis that opens or closes.
    boundUnit(b.quoteKept, 1, true);
    boundValueParen(b.heldParen, !b.quoteKept);
    boundChar(c);
    return;
  }
  if (c == L'\'') {
    b.quote = 1;
    b.quoteKept = boundKeeps(true);
    if (b.quoteKept) text.push_back(c);
    return;
  }
  if (c == L'(' || c == L')') {
    boundValueParen(c, true);
    return;
  }
  const bool nonblank = !isTagBlank(c);
  const bool kept = boundKeeps(nonblank);
  if (kept) text.push_back(c);
  boundUnit(kept, 1, nonblank);
}

// A "'" that still waited for what follows: the tag ends there.
void Euit_Tag::boundFlush() {
  Bound& b = bound;
  if (b.state != Bound::Value || b.quote == 0) return;
  const unsigned char quote = b.quote;
  b.quote = 0;
  boundUnit(b.quoteKept, 1, true);
  if (quote == 2) boundValueParen(b.heldParen, !b.quoteKept);
}

void Euit_Tag::append_utf8(const char* bytes, size_t count) { appendDecoded(text, bytes, count); }

void Euit_Tag::build_parm_list() {
  parms.clear();
  refusedAt = 0;
  refusedList = nullptr;
  boundFlush();
  putBackRepeats();
  if (type == DISKCNTL || type == COMMENT || type == PROPERTY || type == NONE) return;
  const KXSTRING& t = text;
  const size_t n = t.size();
  size_t dot = t.find(L'.');
  if (dot == KXSTRING::npos) return;
  // Room for the parameters of most tags at once.
  parms.reserve(16);
  size_t p = dot + 1;
  bool nesting = false;
  Euit_Parm* top = nullptr;
  Euit_Parm* sub = nullptr;
  // Blanks and tabs part parameters: a file indented with tabs reads as
  // one indented with blanks.
  auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  auto skipBlanks = [&] {
    while (p < n && isBlank(t[p])) ++p;
  };
  // The characters passed over as the text was read belong to the value
  // they stand in.
  size_t nextPassed = 0;
  auto passedUpTo = [&](size_t end, size_t start) {
    size_t count = 0;
    for (; nextPassed < passedOver.size() && passedOver[nextPassed].first <= end; ++nextPassed)
      if (passedOver[nextPassed].first > start) count += passedOver[nextPassed].second;
    return count;
  };
  // Parameters come in text order: the line of each is found by walking
  // the continuation lines once.
  size_t nextStart = 0;
  size_t lineOfText = line;
  auto lineAt = [&](size_t offset) {
    while (nextStart < lineStarts.size() && lineStarts[nextStart].first <= offset)
      lineOfText = lineStarts[nextStart++].second;
    return lineOfText;
  };
  // A parameter that does not close is named: the one whose value (or,
  // inside a list, whose sub-parameter's value) runs to the tag's end.
  // The refusal is at the line of the parameter it is about.
  // Text that a refusal quotes from where a name should begin may be the
  // rest of the value before it, broken off by an unquoted ")": when that
  // value may be a password, the text is not shown.
  const Euit_Parm* closedLast = nullptr;
  size_t closedAt = n;  // just after the ")" that closed it
  auto afterSecret = [&] {
    return closedLast != nullptr &&
           value_may_hold_secret(closedLast->nameRef(), closedLast->valueRef());
  };
  auto quoted = [&](const KXSTRING& text) {
    return afterSecret() ? KXSTRING(kx::kHiddenValue) : text;
  };
  auto syntaxError = [&](KXINT code, const KXSTRING& parameter, const Euit_Parm* at = nullptr) {
    KXRC rc = tagError(code, L"Euit_Tag::build_parm_list");
    if (code == kParameterNotClosed || code == kCloseWithoutOpen) rc.tokens[0] = parameter;
    refusedAt = at != nullptr ? at->line() : 0;
    // A list that is still open where the tag ends lost its ")"; before
    // the end the list is what a value's unquoted "(" made of it.
    refusedList = nesting && p < n ? top : nullptr;
    return rc;
  };

  for (;;) {
    // Between parameters.
    skipBlanks();
    if (p < n && t[p] == L')' && nesting) {
      nesting = false;
      ++p;
      continue;
    }
    // A list of sub-parameters still open at the end of the tag lost its
    // closing parenthesis (COLUMNS(REGION followed by further parameters):
    // what it swallowed would be dropped without a word.
    if (p >= n && nesting) throw syntaxError(kParameterNotClosed, top->nameRef(), top);
    if (p >= n) return;
    const size_t nameStart = p;
    size_t stray = n;
    for (; p < n && !isBlank(t[p]) && t[p] != L'('; ++p)
      if (t[p] == L')' && stray == n) stray = p;
    // A ")" that closes nothing (a value closed twice) would begin a
    // parameter named by it, which takes the next parameter's value: the
    // tag is not what its writer meant. Refused at the line it is on.
    if (stray != n) {
      KXRC rc = syntaxError(kCloseWithoutOpen, quoted(KXSTRING(t.data() + nameStart,
                                                               std::min(p - nameStart, kValueKept))));
      refusedAt = lineAt(stray);
      if (nesting) refusedList = top;
      throw rc;
    }
    auto parm =
        std::make_unique<Euit_Parm>(t.data() + nameStart, std::min(p - nameStart, kValueKept));
    parm->setLine(lineAt(nameStart));
    // Blanks may stand inside a password too (PRMDATA(ab) cd(e)): a name
    // after nothing but blanks is such a rest as well, unless it is written
    // as a keyword is (capitals and digits), as the next parameter is.
    const auto keywordLetter = [](wchar_t c) {
      return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
    };
    if (closedAt <= nameStart && afterSecret() &&
        std::all_of(t.begin() + closedAt, t.begin() + nameStart, isBlank))
      parm->setFollowsSecret();
    if (closedAt <= nameStart && afterSecret() &&
        (nameStart == closedAt ||
         (std::all_of(t.begin() + closedAt, t.begin() + nameStart, isBlank) &&
          !std::all_of(t.begin() + nameStart, t.begin() + p, keywordLetter))))
      parm->setMayBeSecretRest();
    if (nesting) {
      sub = parm.get();
      top->addSubParm(parm.release());
    } else {
      top = parm.get();
      parms.add(parm.release());
    }
    // Only blanks stand between a keyword and its "(": a keyword without
    // one (SHRTDESC The shop) CONTACT(x)) would take the next parameter's
    // value and lose that parameter.
    skipBlanks();
    Euit_Parm* named = nesting ? sub : top;
    if (p >= n || t[p] != L'(')
      throw syntaxError(kParameterNotClosed, quoted(named->nameRef()), named);
    ++p;

    // In a value: quoted parentheses belong to it, one "(" opens the
    // sub-parameter list, ")" ends it. A value keeps every blank it has,
    // those before its first character too: it comes back as written.
    size_t valueStart = p;
    // A value longer than any parameter takes is kept only to kValueKept
    // characters; the characters passed over are counted as read (a quoted
    // parenthesis as one), so that messages tell its length.
    size_t keptEnd = KXSTRING::npos;
    size_t dropped = 0;
    for (;;) {
      if (p >= n) {
        Euit_Parm* open = nesting ? sub : top;
        throw syntaxError(kParameterNotClosed, open->nameRef(), open);
      }
      const wchar_t c = t[p];
      if (keptEnd == KXSTRING::npos && p - valueStart >= kValueKept && c != L'(' && c != L')')
        keptEnd = p;
      if (c == L'\'') {
        if (p + 2 < n && (t[p + 1] == L'(' || t[p + 1] == L')') && t[p + 2] == L'\'') {
          p += 3;
        } else {
          ++p;
        }
        if (keptEnd != KXSTRING::npos) ++dropped;
      } else if (c == L'(') {
        // A sub-parameter on a later line than its list that opens a list
        // of its own is most likely the next parameter, after a list that
        // lost its closing parenthesis (SOURCEKEY(NAME(A) and TARGETKEY(...)
        // below it): that list is named.
        if (nesting && sub->line() > top->line())
          throw syntaxError(kParameterNotClosed, top->nameRef(), top);
        if (nesting) throw syntaxError(kParameterTooDeep, KXSTRING(), sub);
        top->setNested(1);
        nesting = true;
        // The first sub-parameter's name, without the blanks around it.
        size_t subStart = valueStart;
        size_t subEnd = p;
        while (subStart < subEnd && isBlank(t[subStart])) ++subStart;
        while (subEnd > subStart && isBlank(t[subEnd - 1])) --subEnd;
        auto s = std::make_unique<Euit_Parm>(t.data() + subStart,
                                             std::min(subEnd - subStart, kValueKept));
        s->setLine(lineAt(subStart));
        sub = s.get();
        top->addSubParm(s.release());
        (void)passedUpTo(p, valueStart);
        ++p;
        valueStart = p;
        keptEnd = KXSTRING::npos;
        dropped = 0;
      } else if (c == L')') {
        Euit_Parm* owner = nesting ? sub : top;
        owner->appendValue(t.data() + valueStart,
                           (keptEnd == KXSTRING::npos ? p : keptEnd) - valueStart);
        owner->setDropped(dropped + passedUpTo(p, valueStart));
        closedLast = owner;
        ++p;
        closedAt = p;
        break;
      } else {
        ++p;
        if (keptEnd != KXSTRING::npos) ++dropped;
      }
    }
  }
}

KXBOOL Euit_Tag::has_parm(std::wstring_view parmName) const {
  return parms.find(parmName) != nullptr;
}

KXBOOL Euit_Tag::find_parm(std::wstring_view parmName, Euit_Parm*& parm) const {
  Euit_Parm* found = parms.find(parmName);
  if (found == nullptr) return 0;
  parm = found;
  return 1;
}

const Euit_Parm* Euit_Tag::checkpoint(KXINT& number) const {
  if (type != COMMIT) return nullptr;
  const Euit_Parm* chkpid = parms.find(L"CHKPID");
  if (chkpid == nullptr) return nullptr;
  // Read as atol reads it (2x is 2), but a value with no digits where the
  // number begins (thirty) or none at all is no checkpoint number: refused,
  // not taken as 0.
  const KXSTRING& value = chkpid->valueRef();
  size_t at = value.find_first_not_of(L" \t\r\n\v\f");
  if (at != KXSTRING::npos && (value[at] == L'+' || value[at] == L'-')) ++at;
  const bool digitFirst = at < value.size() && value[at] >= L'0' && value[at] <= L'9';
  const KXLONG read = parm_number(*chkpid, L"EUITAGS", digitFirst);
  // 0 is the restart number of a run from the file's start, and a restart
  // number is never negative: a checkpoint numbered so names no place
  // that a restart can find, and a later failure's CHKPID 0 would read as
  // "nothing committed".
  if (read <= 0) {
    KXRC rc;
    set_import_error(rc, kNumberNot32Bits, L"EUITAGS", L"Euit_Tag::checkpoint");
    rc.tokens[0] = chkpid->nameRef();
    rc.tokens[1] = chkpid->valueRef();
    throw rc;
  }
  number = read;
  return chkpid;
}

// ---------------------------------------------------------------------------
// Euit_Tagset

Euit_Tagset::Euit_Tagset(std::unique_ptr<Euit_Tag> first) {
  // An ACTION tag and its OBJECT or RELTYPE and INSTANCE tags.
  tags.reserve(4);
  tags.push_back(std::move(first));
}

Euit_Tagset::~Euit_Tagset() = default;

void Euit_Tagset::add_tag(std::unique_ptr<Euit_Tag> tag) { tags.push_back(std::move(tag)); }

KXBOOL Euit_Tagset::find_tag(KXINT tagType, Euit_Tag*& tag) const {
  for (const auto& t : tags) {
    if (t && t->getType() == tagType) {
      tag = t.get();
      return 1;
    }
  }
  return 0;
}

KXINT Euit_Tagset::get_tagset_type() const {
  Euit_Tag* action = nullptr;
  if (!find_tag(Euit_Tag::ACTION, action)) {
    throw tagError(kNoActionTag, L"Euit_Tagset::get_tagset_type");
  }
  static const KXSTRING objtype = L"OBJTYPE", objinst = L"OBJINST", relation = L"RELATION";
  if (action->has_parm(objtype)) return OBJTYPE;
  if (action->has_parm(objinst)) return OBJINST;
  if (action->has_parm(relation)) return RELATION;
  throw tagError(kActionWithoutKind, L"Euit_Tagset::get_tagset_type");
}

// ---------------------------------------------------------------------------
// Euit_Tagfile

Euit_Tagfile::Euit_Tagfile() : state(std::make_unique<Euit_ReaderState>()) {}

Euit_Tagfile::~Euit_Tagfile() { close(); }

KXSTRING Euit_Tagfile::log_file_name_for(const KXSTRING& tagFileName,
                                         const KXSTRING& logDirectory) {
  KXSTRING dir = logDirectory;
  if (!dir.empty() && dir.back() != L'/') dir += L'/';
  std::filesystem::path tag(kx::toUtf8(tagFileName));
  return dir + kx::fromUtf8(tag.stem().string()) + L".log";
}

KXRC Euit_Tagfile::init(const KXSTRING& tagFileName, const KXSTRING& logDirectory,
                        Euit_CommitTarget& commitTarget) {
  close();
  Euit_ReaderState& s = *state;
  s.tagFileName.clear();
  s.logFileName.clear();
  s.commitTarget = &commitTarget;
  s.observer = nullptr;
  s.eof = false;
  s.lineNumber = 0;
  s.tagLine = 0;
  s.firstAction = true;
  s.checkpointBefore = false;
  s.restart = 0;
  s.chkpidRead = 0;
  s.lastCommitted = 0;
  s.commitsDone = 0;
  s.pendingCommits.clear();
  s.dotsOnLine = false;
  s.logQuiet = false;
  s.lookahead.reset();
  s.pending.reset();
  s.current.reset();

  s.logError = 0;
  s.logFailed = false;
  s.startTime = tag_time_text();
  s.runName = kx::toWString(static_cast<KXINT>(::getpid())) + L" started " + s.startTime;
  const KXSTRING logName = log_file_name_for(tagFileName, logDirectory);
  KXRC logOpened = open_append_file(kx::toUtf8(logName), s.logFile, kLogNotOpened, kSource,
                                    L"Euit_Tagfile::init");
  if (logOpened != 0) return logOpened;
  // Opened for appending, nothing is written yet: a log that is the tag
  // file itself is refused before a line is added to it.
  if (same_file(kx::toUtf8(logName), kx::toUtf8(tagFileName))) {
    s.logFile.close();
    return same_file_error(L"log", kx::toUtf8(logName), L"tag", kSource, L"Euit_Tagfile::init");
  }
  s.logFileName = logName;

  // Only a regular file is read: a FIFO would wait for a writer for ever,
  // and /dev/zero never ends.
  KXRC opened = open_regular_file(kx::toUtf8(tagFileName), s.tagFile, kFileNotOpened, kSource,
                                  L"Euit_Tagfile::init");
  if (opened != 0) return opened;
  s.tagFileName = tagFileName;
  return KXRC();
}

void Euit_Tagfile::readFirst(KXINT restartCheckpoint, Euit_TagsetObserver* observer) {
  Euit_ReaderState& s = *state;
  s.observer = observer;
  s.aheadWanted = false;
  // From the start of the file, also when a run reads it again.
  s.eof = false;
  s.lineNumber = 0;
  s.tagLine = 0;
  s.chkpidRead = 0;
  s.restart = restartCheckpoint;
  // A restart begins where an earlier run committed: until this run
  // commits, that is where the database stands.
  s.lastCommitted = restartCheckpoint;
  s.firstAction = true;
  s.checkpointBefore = false;
  s.lookahead.reset();
  s.current.reset();
  s.pendingCommits.clear();

  // A file that is not valid UTF-8 is refused before any of it is read as
  // tags, so that nothing of it is handed out (and nothing reaches the
  // database).
  KXRC rc = checkUtf8(s);
  if (rc != 0) {
    s.eof = true;
    rc.addContext(L"Euit_Tagfile::readFirst");
    throw rc;
  }
  // A restart needs the whole file once: a number that two checkpoints
  // have names no one place to go on from.
  if (s.aheadWanted || s.restart != 0) {
    std::vector<size_t> restartAt;
    CheckpointsAround around;
    const bool whole = readAhead(s, restartAt, around);
    // A number that no checkpoint has is refused before the part before it
    // is read through, whatever that part meets later in the file. A
    // reading that stopped short settles it only once a checkpoint above
    // the number was seen.
    if (s.restart != 0) {
      // Both lines reach the log at once: a run killed before its first
      // commit still shows where it started.
      write_log(L"Scanning for commit checkpoint " + kx::toWString(s.restart));
      flush_log();
    }
    if (s.restart != 0 && restartAt.empty() && (whole || around.above)) {
      s.lastCommitted = 0;
      throw around.refusal(s.restart);
    }
    if (restartAt.size() == 2) {
      KXRC twice = tagError(kRestartTwice, L"Euit_Tagfile::readFirst");
      twice.tokens[0] = kx::toWString(s.restart);
      twice.tokens[1] = kx::toWString(static_cast<KXINT>(restartAt[0]));
      twice.tokens[2] = kx::toWString(static_cast<KXINT>(restartAt[1]));
      s.lastCommitted = 0;
      throw twice;
    }
  }

  // Every tag up to the first ACTION tag is dropped; the ACTION tag itself
  // is completed and placed by get_next_tagset.
  rc = positionOnFirstAction(s);
  if (rc == 0 || (rc == kEndOfTagFile && s.restart != 0)) {
    // With a restart point the scan reads on from here as the run does; a
    // file without an ACTION tag has no checkpoint that a run committed.
    rc = skip_chkpid();
    if (rc == 0) return;
    // A refused number is no checkpoint the database stands at.
    if (rc.code >= kRestartTwice && rc.code <= kRestartNoCheckpoint) s.lastCommitted = 0;
    rc.addContext(L"Euit_Tagfile::readFirst: restart scan");
    throw rc;
  }
  if (rc == kEndOfTagFile) rc = tagError(kFileNoActionTag, L"Euit_Tagfile::readFirst");
  rc.addContext(L"Euit_Tagfile::readFirst");
  throw rc;
}

// The restart scan reads the file exactly as the run reads it, from the
// first ACTION tag on, tagset by tagset (readTagset), and carries out each
// pending checkpoint by the run's own rule (pendingCheckpoint, that is
// Euit_Tag::checkpoint) without committing anything. It stops at the first
// checkpoint that the run would commit with the restart checkpoint's
// number, in the very state in which the run goes on after that
// commit: the tagsets after it are handed out next, the ones before it are
// dropped.
KXRC Euit_Tagfile::skip_chkpid() {
  Euit_ReaderState& s = *state;
  if (s.restart == 0) return KXRC();
  // Only a checkpoint of the file is a place to go on from: a number between
  // two of them would pass over the tagsets after the lower one. The
  // nearest checkpoints below and above it are kept for the refusal.
  CheckpointsAround around;
  for (;;) {
    KXRC stop = stop_requested(kSource, L"Euit_Tagfile::skip_chkpid");
    if (stop != 0) return stop;
    Checkpoint chkpid;
    if (pendingCheckpoint(s, chkpid)) {
      const KXINT number = chkpid.number;
      s.checkpointBefore = true;
      s.numberBefore = number;
      s.lineBefore = chkpid.line;
      clearPendingCommit(s);
      if (s.observer != nullptr) s.observer->passedCheckpoint();
      if (number == s.restart) {
        s.chkpidRead = number;
        break;
      }
      around.take(s.restart, number);
      continue;
    }
    std::unique_ptr<Euit_Tagset> passed;
    KXRC rc = readTagset(s, passed);
    if (rc == 0 && s.observer != nullptr) s.observer->skipped(*passed);
    if (rc == kEndOfTagFile) return around.refusal(s.restart);
    if (rc != 0) return rc.addContext(L"Euit_Tagfile::skip_chkpid");
  }
  write_log(L"Start importing at commit checkpoint " + kx::toWString(s.chkpidRead));
  // Runs that share the log interleave their lines: this one names its run.
  write_log(L"Run " + s.runName + L" starts after commit checkpoint " +
            kx::toWString(s.chkpidRead) + L".");
  flush_log();
  s.lastCommitted = s.chkpidRead;
  return KXRC();
}

namespace {

// Only a relation's SOURCEKEY and TARGETKEY hold lists of sub-parameters;
// every other parameter is a value.
bool takesList(const Euit_Tag& tag, const Euit_Parm& parm) {
  return tag.getType() == Euit_Tag::INSTANCE &&
         (parm.nameRef() == L"SOURCEKEY" || parm.nameRef() == L"TARGETKEY");
}

// 13275 at the value's line: its unquoted parentheses made a list of it,
// and its text would be stored empty. In a relation's INSTANCE tag the
// list is a key under a word the tag does not take (SOURCEKY): 13274.
KXRC valueReadAsList(Euit_ReaderState& s, const Euit_Tag& tag, const Euit_Parm& parm) {
  s.tagLine = parm.line() != 0 ? parm.line() : tag.getLine();
  if (tag.getType() == Euit_Tag::INSTANCE && s.current &&
      s.current->tag_at(0)->has_parm(L"RELATION")) {
    KXRC stray = tagError(kParameterOfOtherTag, L"Euit_Tagfile::get_next_tagset");
    stray.tokens[0] = parm.nameRef();
    stray.tokens[1] = tag.getName();
    stray.tokens[2] = kRelationInstanceTakes.takes;
    return stray;
  }
  KXRC rc = tagError(kValueReadAsList, L"Euit_Tagfile::get_next_tagset");
  rc.tokens[0] = parm.nameRef();
  return rc;
}

// A tag's parameters; a refusal is at the line of the parameter it names.
void buildParms(Euit_ReaderState& s, Euit_Tag& tag) {
  try {
    tag.build_parm_list();
  } catch (const KXRC&) {
    if (const Euit_Parm* list = tag.refusedInList(); list != nullptr && !takesList(tag, *list))
      throw valueReadAsList(s, tag, *list);
    if (tag.refusedLine() != 0) s.tagLine = tag.refusedLine();
    throw;
  }
  for (size_t i = 0; i < tag.parm_count(); ++i) {
    const Euit_Parm& parm = *tag.parm_at(i);
    if (parm.isNested() && !takesList(tag, parm)) throw valueReadAsList(s, tag, parm);
  }
}

// A continuation line below a comment, looked at as it is read: whether it
// could hold tag parameters (KEYWORD(value) ..., keywords in upper case),
// and those parameters read as an INSTANCE tag's.
struct CommentLine {
  Euit_Tag probe;
  bool marked = false;    // "\n" or "\r" at its start: it puts a line break back
  bool started = false;   // its first character other than a blank was met
  bool upper = false;     // and is a letter in upper case
  bool paren = false;     // a "(" from there on

  void begin() {
    probe.restart();
    const KXSTRING head = L":INSTANCE.";
    probe.append_bounded(head.data(), head.size());
    probe.parse_tag(head);
    marked = started = upper = paren = false;
  }
  void take(Euit_ReaderState& s, const char* bytes, size_t count) {
    for (size_t i = 0; i < count && !(started && paren); ++i) {
      if (!started && bytes[i] != ' ' && bytes[i] != '\t') {
        started = true;
        upper = bytes[i] >= 'A' && bytes[i] <= 'Z';
      }
      if (started && bytes[i] == '(') paren = true;
    }
    appendPiece(s, probe, bytes, count);
  }
  bool candidate() const { return !marked && upper && paren; }
};

// A continuation line of a comment that reads as tag parameters (KEYWORD(
// value) ..., keywords in upper case): 13276 at its line, naming the first
// of them and the comment's line. A line that puts a line break back into
// the comment's text ("\n", "\r", as the export writes them) is text.
KXRC parameterInComment(Euit_ReaderState& s, const Euit_Tag& comment, CommentLine& read) {
  if (!read.candidate()) return KXRC();
  Euit_Tag& probe = read.probe;
  try {
    probe.build_parm_list();
  } catch (const KXRC&) {
    return KXRC();  // no parameters: words of the comment
  }
  for (size_t i = 0; i < probe.parm_count(); ++i) {
    const KXSTRING& name = probe.parm_at(i)->nameRef();
    const bool keyword =
        !name.empty() && std::all_of(name.begin(), name.end(), [](wchar_t c) {
          return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        });
    if (!keyword) return KXRC();
  }
  s.tagLine = s.lineNumber;
  KXRC lost = tagError(kParameterInComment, L"Euit_Tagfile::get_next_tagset");
  lost.tokens[0] = probe.parm_at(0)->nameRef();
  lost.tokens[1] = kx::toWString(static_cast<KXINT>(comment.getLine()));
  return lost;
}

// Whether the tag after `before` joins a tagset of relations.
bool nextJoinsRelation(Euit_ReaderState& s, Euit_Tag& before) {
  if (before.getType() != Euit_Tag::ACTION)
    return s.current && s.current->tag_at(0)->has_parm(L"RELATION");
  try {
    before.build_parm_list();  // built again once complete: its failures are met there
  } catch (const KXRC&) {
    return false;
  }
  return before.has_parm(L"RELATION");
}

KXRC completeTag(Euit_ReaderState& s) {
  if (!s.lookahead) s.lookahead = std::make_unique<Euit_Tag>();
  CommentLine commentLine;
  for (;;) {
    Euit_Tag& look = *s.lookahead;
    // Where the line goes: a new tag, the tag in hand, the look at a
    // comment's line, or nowhere (a comment's text is never used).
    enum { Nowhere, NewTag, Continued, Comment } to = Nowhere;
    const LineRead read = readLine(
        s,
        [&](const char* bytes, size_t count) {
          if (count > 0 && bytes[0] == ':') {
            to = NewTag;
            beginPending(s, bytes, count, nextJoinsRelation(s, look));
          } else if (look.getType() != Euit_Tag::NONE && look.getType() != Euit_Tag::COMMENT) {
            to = Continued;
            appendContinuation(s, look, bytes, count);
          } else if (look.getType() == Euit_Tag::COMMENT && s.current) {
            // A parameter line below a comment inside a tagset (one moved,
            // or a comment put amid the parameters) would be lost with it.
            to = Comment;
            commentLine.begin();
            commentLine.marked = breakMarked(s, bytes, count);
            commentLine.take(s, bytes, count);
          }
        },
        [&](const char* bytes, size_t count) {
          if (to == NewTag) appendPiece(s, *s.pending, bytes, count);
          if (to == Continued) appendPiece(s, look, bytes, count);
          if (to == Comment) commentLine.take(s, bytes, count);
        });
    switch (read) {
      case LineRead::End:
        // The last tag of the file is complete as well.
        s.eof = true;
        s.tagLine = look.getLine();
        buildParms(s, look);
        return tagError(kEndOfTagFile, L"Euit_Tagfile::read_tag");
      case LineRead::Error:
        return tagError(kLineNotRead, L"Euit_Tagfile::read_tag");
      case LineRead::Ok:
        break;
    }
    if (to == NewTag) {
      if (look.getType() != Euit_Tag::NONE) {
        s.tagLine = look.getLine();
        buildParms(s, look);
        s.tagLine = s.lineNumber;
        return KXRC();
      }
      s.tagLine = s.lineNumber;
      s.pending->setLine(s.tagLine);
      s.pending->parse_tag(s.pending->getText());
      s.lookahead = std::move(s.pending);
    } else if (to == Comment) {
      if (KXRC lost = parameterInComment(s, look, commentLine); lost != 0) throw lost;
    }
  }
}

}  // namespace

KXRC Euit_Tagfile::read_tag(KXSTRING& nextTagLine) {
  nextTagLine.clear();
  KXRC rc = completeTag(*state);
  if (rc == 0 && state->pending) nextTagLine = state->pending->getText();
  return rc;
}

void Euit_Tagfile::read_on(const std::function<bool(const Euit_Tagset&)>& seen) {
  Euit_ReaderState& s = *state;
  try {
    for (;;) {
      if (stop_requested(kSource, L"Euit_Tagfile::read_on") != 0) break;
      Checkpoint chkpid;
      if (pendingCheckpoint(s, chkpid)) {
        clearPendingCommit(s);
        continue;
      }
      std::unique_ptr<Euit_Tagset> tagset;
      if (readTagset(s, tagset) != 0 || !seen(*tagset)) break;
    }
  } catch (const KXRC&) {
  }
  s.eof = true;
  s.current.reset();
  s.pendingCommits.clear();
}

KXRC Euit_Tagfile::get_next_tagset(std::unique_ptr<Euit_Tagset>& tagset) {
  Euit_ReaderState& s = *state;
  tagset.reset();

  Checkpoint chkpid;
  while (pendingCheckpoint(s, chkpid)) {
    const KXINT number = chkpid.number;
    s.chkpidRead = number;
    // Told, not refused: the file imports as it did, but a restart at a
    // number that repeats would be ambiguous (readFirst refuses it).
    if (s.checkpointBefore && number <= s.numberBefore) {
      KXRC warning = tagError(kCheckpointNotRising, L"Euit_Tagfile::get_next_tagset");
      warning.tokens[0] = kx::toWString(number);
      warning.tokens[1] = kx::toWString(s.numberBefore);
      warning.tokens[2] = kx::toWString(static_cast<KXINT>(s.lineBefore));
      s.commitTarget->warn_read(warning, chkpid.line);
    }
    s.checkpointBefore = true;
    s.numberBefore = number;
    s.lineBefore = chkpid.line;
    write_log(L":COMMIT.CHKPID(" + chkpid.value + L") read ...");
    std::cout << '.';
    s.dotsOnLine = ++s.commitsDone % 20 != 0;
    if (!s.dotsOnLine) std::cout << '\n';
    std::cout.flush();
    // The lines before the commit must have reached the log: a run whose
    // log cannot be written does not go on committing.
    flush_log();
    KXRC rc = log_failure();
    if (rc != 0) throw rc;
    s.commitTarget->commit_checkpoint();
    clearPendingCommit(s);
    s.lastCommitted = s.chkpidRead;
    // Only now is the checkpoint committed; the line says so, so that the
    // log is never ahead of the database.
    write_log(L"Commit checkpoint " + kx::toWString(s.lastCommitted) + L" is committed (run " +
              s.runName + L").");
    flush_log();
    s.commitTarget->begin_next();
  }

  return readTagset(s, tagset);
}

void Euit_Tagfile::close() {
  Euit_ReaderState& s = *state;
  flush_log();
  if (s.tagFile.is_open()) s.tagFile.close();
  if (s.logFile.is_open()) {
    s.logFile.close();
    if (!s.logFile && !s.logFailed) {
      s.logFailed = true;
      s.logError = errno;
    }
  }
  s.tagFile.clear();
  s.logFile.clear();
}

std::string Euit_Tagfile::tagfile_name() const { return kx::toUtf8(state->tagFileName); }

KXSTRING Euit_Tagfile::log_file_name() const { return state->logFileName; }

KXSTRING Euit_Tagfile::run_name() const { return state->runName; }

KXINT Euit_Tagfile::last_chkpid() const { return state->lastCommitted; }

void Euit_Tagfile::restart_refused() { state->lastCommitted = 0; }

size_t Euit_Tagfile::tag_line() const { return state->tagLine; }

KXSTRING Euit_Tagfile::shown_text(const KXRC& rc, KXResolveMessage& resolver, size_t line) {
  const KXSTRING text = resolver.shownText(rc);
  if (line == 0) return text;
  // The message goes in after the lookup: an insert would be cut at 512
  // bytes.
  const KXSTRING mark(1, L'\x01');
  KXResolveMessage::Inserts inserts;
  inserts[0] = kx::toWString(static_cast<long long>(line));
  inserts[1] = mark;
  KXSTRING located;
  (void)KXResolveMessage::LookupFileMsg(kLineOfTagFile, located, inserts);
  const size_t at = located.find(mark);
  if (at == KXSTRING::npos) return located + L" " + text;
  return located.replace(at, 1, text);
}

// ---------------------------------------------------------------------------
// Import log

namespace {

// Lines the log could not take go to standard output, each behind "***  ".
void toStandardOutput(const std::string& lines) {
  size_t at = 0;
  while (at < lines.size()) {
    const size_t eol = lines.find('\n', at);
    const size_t end = eol == std::string::npos ? lines.size() : eol;
    std::cout << "***  ";
    std::cout.write(lines.data() + at, static_cast<std::streamsize>(end - at));
    std::cout << '\n';
    at = end + 1;
  }
  std::cout.flush();
}

constexpr size_t kLogBlock = 64 * 1024;

bool printable(wchar_t c) { return c >= 0x20 && c < 0x7F; }

// Appends the line when every character of it is printable ASCII, as nearly
// every log line is, a piece at a time; false, with nothing appended,
// otherwise.
bool appendPlain(std::string& out, const KXSTRING& text) {
  const size_t at = out.size();
  char piece[256];
  size_t k = 0;
  for (wchar_t c : text) {
    if (!printable(c)) {
      out.resize(at);
      return false;
    }
    piece[k++] = static_cast<char>(c);
    if (k == sizeof piece) {
      out.append(piece, k);
      k = 0;
    }
  }
  out.append(piece, k);
  return true;
}

}  // namespace

void Euit_Tagfile::quiet_log(bool quiet) { state->logQuiet = quiet; }

void Euit_Tagfile::write_log(const KXSTRING& text) {
  Euit_ReaderState& s = *state;
  if (s.logQuiet) return;
  std::ofstream& log = s.logFile;
  // A value from the tag file may hold any character: each log line stays
  // one line. Most lines are printable ASCII and go in as they are.
  if (log.is_open() && log.good()) {
    if (!appendPlain(s.logPending, text)) kx::appendUtf8(s.logPending, kx::escapeControls(text));
    s.logPending += '\n';
    if (s.logPending.size() >= kLogBlock) flush_log();
    return;
  }
  const bool plainLine = std::all_of(text.begin(), text.end(), printable);
  const KXSTRING line = plainLine ? text : kx::escapeControls(text);
  if (log.is_open() && !s.logFailed) {
    s.logFailed = true;
    s.logError = errno;
  }
  std::cout << "***  " << kx::toUtf8(line) << '\n';
  std::cout.flush();
}

void Euit_Tagfile::flush_log() {
  Euit_ReaderState& s = *state;
  if (s.logPending.empty()) return;
  std::ofstream& log = s.logFile;
  if (log.is_open() && log.good()) {
    log.write(s.logPending.data(), static_cast<std::streamsize>(s.logPending.size()));
    log.flush();
    if (log.good()) {
      s.logPending.clear();
      return;
    }
  }
  if (log.is_open() && !s.logFailed) {
    s.logFailed = true;
    s.logError = errno;
  }
  toStandardOutput(s.logPending);
  s.logPending.clear();
}

bool Euit_Tagfile::log_failed() const { return state->logFailed; }

KXRC Euit_Tagfile::log_failure() const {
  const Euit_ReaderState& s = *state;
  if (!s.logFailed) return KXRC();
  return file_write_error(kx::toUtf8(s.logFileName), s.logError, kSource, L"Euit_Tagfile::write_log");
}

void Euit_Tagfile::write_header(const KXSTRING& dataSource) {
  const Euit_ReaderState& s = *state;
  write_log(kStars);
  write_log(L" RYX Vantor 7.1 ");
  write_log(L" Import from TAG file: " + s.tagFileName);
  write_log(L"        into database: " + dataSource);
  write_log(L"             LOG file: " + s.logFileName);
  write_log(L" Start time: " + s.startTime);
  write_log(kStars);
  // The name that this run's checkpoint lines give it.
  write_log(L"Run " + s.runName + L".");
  flush_log();
}

void Euit_Tagfile::end_progress_line() {
  if (!state->dotsOnLine) return;
  std::cout << '\n';
  state->dotsOnLine = false;
}

void Euit_Tagfile::write_footer(const KXRC& result, KXResolveMessage& resolver, size_t line) {
  const Euit_ReaderState& s = *state;
  // Ends the line of progress dots.
  std::cout << '\n';
  std::cout.flush();
  write_log(kStars);
  write_log(L" Import ended for tag file:" + s.tagFileName);
  write_log(L" Return Code/subCode = " + kx::toWString(result.code) + L"/" +
            kx::toWString(result.nativeCode));
  if (result.code != 0) {
    write_log(L" Method:" + result.getMethod());
    write_log(L" Message:" + shown_text(result, resolver, line));
  }
  write_log(L" Chkpid completed = " + kx::toWString(s.lastCommitted));
  write_log(L" Stop time: " + tag_time_text());
  write_log(kStars);
  write_log(KXSTRING());
  flush_log();
}
