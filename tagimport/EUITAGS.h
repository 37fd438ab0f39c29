// Tags, tagsets and the tag-file reader of the import, with its log file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tag/MSGTAG.h"
#include "tag/TAGPARMS.h"

class KXResolveMessage;
// The parameters a tag takes, each once (EUITAGS.cpp).
struct Euit_TakenParms;

// One tag: its tag line and continuation lines joined, and, for the tags
// that carry data, its parameters.
class Euit_Tag {
 public:
  enum Type : KXINT {
    DISKCNTL = 0,
    COMMENT = 1,
    ACTION = 2,
    OBJECT = 3,
    RELTYPE = 4,
    INSTANCE = 5,
    PROPERTY = 6,
    COMMIT = 7,
    NONE = 8,  // not yet recognised
  };

  Euit_Tag();
  // A tag from its first line; an unknown tag name throws 13217.
  explicit Euit_Tag(KXSTRING line);
  Euit_Tag(const Euit_Tag&) = delete;
  Euit_Tag& operator=(const Euit_Tag&) = delete;
  ~Euit_Tag();

  // True for a tag line (first character ":"). A tag not yet recognised
  // takes its name and type from the line, or throws 13217; on a recognised
  // tag this is a pure test.
  KXBOOL parse_tag(const KXSTRING& line);
  void append_text(const KXSTRING& line);
  // A line of the file as it is read (UTF-8).
  void append_utf8(const char* bytes, size_t count);
  // The text appended from here on comes from tag file line `number`: each
  // parameter keeps the line its name stands on.
  void mark_line(size_t number);
  // Characters of the tag as the file has them, its first line's first:
  // only what build_parm_list can need is kept, so that a tag takes memory
  // by what its parameters keep, never by the length of its lines. A value
  // is kept to a little beyond kValueKept characters (the characters passed
  // over are counted: the value's length as written is still known), and
  // so is a parameter's name; a few blanks in a row between parameters;
  // nothing after a point where the parameters are refused, and nothing
  // after the name of a tag that carries no parameters (a comment).
  void append_bounded(const wchar_t* chars, size_t count);
  // The tag joins a tagset of relations: its RELTYPE and INSTANCE tags take
  // only their own parameters. Set before the first line is appended: once
  // a parameter that such a tag does not take is read (or one it took
  // before), the parameters after it are no longer kept, whatever their
  // number, only what could still refuse the tag before that one.
  void set_in_relation(bool relation) { inRelation = relation; }
  // Empties the tag for another first line.
  void restart();
  // Parses the parameters of the text (tags of types 2 to 5 and 7); throws
  // 13221, 13222 (also for a name followed by anything but blanks and its
  // "("), or 13272 for a parameter name that holds a ")" (a ")" that
  // closes nothing). Parsing again starts from an empty list.
  void build_parm_list();

  KXBOOL has_parm(std::wstring_view name) const;
  KXBOOL find_parm(std::wstring_view name, Euit_Parm*& parm) const;
  // The one rule for commit checkpoints, shared by the run (a pending
  // checkpoint is committed under this number) and the restart scan (which
  // stops at exactly those checkpoints): a COMMIT tag whose parsed
  // parameters hold a top-level CHKPID parameter. The number is its value
  // read as the C library's atol reads it (leading white space, a sign, the
  // leading digits; no digits give 0; beyond 32 bits it throws 13241, see
  // parm_number), so that leading
  // zeros, blanks, trailing characters and a tag split over lines count as
  // the tag parser reads them. Returns that (first) CHKPID parameter, null
  // for any other tag; checkpoint text inside a value or a comment is
  // never a checkpoint.
  const Euit_Parm* checkpoint(KXINT& number) const;

  Euit_Parm* parm_at(size_t index) const { return parms.at(index); }
  size_t parm_count() const { return parms.count(); }
  // Takes ownership.
  void add_parm(Euit_Parm* parm) { parms.add(parm); }

  // The tag's name by its type; empty while it is not recognised.
  const KXSTRING& getName() const;
  KXINT getType() const { return type; }
  const KXSTRING& getText() const { return text; }
  size_t getTextLength() const { return text.size(); }
  const Euit_ParmList& getParms() const { return parms; }
  // The tag file line where the tag begins (0: not read from a file).
  size_t getLine() const { return line; }
  void setLine(size_t number) { line = number; }
  // The line of the parameter that build_parm_list refused; 0 before.
  size_t refusedLine() const { return refusedAt; }
  // The top-level parameter whose list of sub-parameters build_parm_list
  // was in when it refused the tag before its end (a value with
  // parentheses that are not quoted is read as such a list); null when the
  // refusal was outside a list, or at the end of the tag.
  const Euit_Parm* refusedInList() const { return refusedList; }
  // Repeats of a parameter of an object's INSTANCE tag beyond the first
  // few are not kept each: only each name's last one, and this many
  // others are passed over without a word of their own.
  size_t repeats_untold() const { return repeatsUntold; }
  static constexpr size_t kRepeatsKept = 64;

 private:
  KXSTRING text;
  size_t line = 0;
  size_t refusedAt = 0;
  const Euit_Parm* refusedList = nullptr;
  // Where each continuation line begins in the text, and its line number.
  std::vector<std::pair<size_t, size_t>> lineStarts;
  // Where in the text characters of a value were passed over, and how many
  // (as build_parm_list counts them: a quoted parenthesis as one).
  std::vector<std::pair<size_t, size_t>> passedOver;
  // Where append_bounded stands in the tag's parameters.
  struct Bound {
    enum State : unsigned char { Header, Before, Name, After, Value, Dead, Drop };
    State state = Header;
    bool nesting = false;   // in a list of sub-parameters
    bool topList = false;   // the parameter in hand holds a list
    bool stray = false;     // the name in hand holds a ")"
    bool nonblank = false;  // the value in hand has had a character other than a blank
    unsigned char quote = 0;  // 1: a "'" waits for what follows, 2: "'" and a parenthesis
    bool quoteKept = false;
    wchar_t heldParen = 0;
    size_t run = 0;  // blanks in a row, characters of the name, kept of the value
    size_t sinceNonblank = 0;  // kept of the value from its first character other than a blank
  };
  Bound bound;
  // The parameters the tag takes (null: any), which of them it has, and
  // where the first one it does not take ends in the text (0: none yet).
  bool inRelation = false;
  const Euit_TakenParms* taken = nullptr;
  bool takenSeen[3] = {};
  bool takenAny = false;
  size_t strayEnd = 0;
  bool listKept = false;  // a list that the reader refuses before the stray one
  size_t topNameStart = 0;
  size_t topNameEnd = 0;
  // Of an object's INSTANCE tag, which takes any parameters: the names
  // met, where the last kept parameter ends, and the repeats beyond
  // kRepeatsKept, each name's last one only (its value is the one stored),
  // put back at the end of the text once the tag is whole.
  struct LaterRepeat {
    KXSTRING text;
    size_t line = 0;
    std::vector<std::pair<size_t, size_t>> lineStarts;
    std::vector<std::pair<size_t, size_t>> passedOver;
  };
  // A name met is kept as where it stands in the text: the parameters
  // before parmEnd stay where they are until the tag is whole.
  struct NameAt {
    size_t start;
    size_t length;
  };
  struct NameHash {
    const KXSTRING* text;
    size_t operator()(const NameAt& n) const {
      return std::hash<std::wstring_view>()(std::wstring_view(text->data() + n.start, n.length));
    }
  };
  struct NameEqual {
    const KXSTRING* text;
    bool operator()(const NameAt& a, const NameAt& b) const {
      return text->compare(a.start, a.length, *text, b.start, b.length) == 0;
    }
  };
  // name -> index in laterRepeats, or npos
  std::unordered_map<NameAt, size_t, NameHash, NameEqual> namesMet{0, NameHash{&text},
                                                                   NameEqual{&text}};
  std::vector<LaterRepeat> laterRepeats;
  size_t repeatsKept = 0;
  size_t repeatsUntold = 0;
  size_t parmEnd = 0;
  void keepRepeatsBounded();
  void cutTextTo(size_t end);
  void putBackRepeats();
  void topParmEnded();
  void boundChar(wchar_t c);
  size_t boundRun(const wchar_t* chars, size_t count);
  void boundValueChar(wchar_t c);
  void boundValueParen(wchar_t c, bool emit);
  void boundUnit(bool kept, size_t length, bool nonblank);
  bool boundKeeps(bool nonblank) const;
  void boundFlush();
  void passOver(size_t count);
  KXINT type = NONE;
  Euit_ParmList parms;
};

// An ACTION tag and the OBJECT, RELTYPE and INSTANCE tags after it; owns
// its tags.
class Euit_Tagset {
 public:
  enum Kind : KXINT { OBJTYPE = 0, OBJINST = 1, RELATION = 2 };

  explicit Euit_Tagset(std::unique_ptr<Euit_Tag> first);
  Euit_Tagset(const Euit_Tagset&) = delete;
  Euit_Tagset& operator=(const Euit_Tagset&) = delete;
  ~Euit_Tagset();

  void add_tag(std::unique_ptr<Euit_Tag> tag);
  // First tag of that type.
  KXBOOL find_tag(KXINT tagType, Euit_Tag*& tag) const;
  // OBJTYPE, OBJINST or RELATION by the ACTION tag's parameters; throws
  // 13216 (no ACTION tag) or 13218 (none of the three).
  KXINT get_tagset_type() const;

  size_t tag_count() const { return tags.size(); }
  // The tag file line of its first tag.
  size_t line() const { return tags.empty() ? 0 : tags.front()->getLine(); }
  Euit_Tag* tag_at(size_t index) const { return tags.at(index).get(); }

 private:
  std::vector<std::unique_ptr<Euit_Tag>> tags;
};

// What the reader calls at a commit checkpoint of the tag file: validate
// what was imported since the last one and commit the control database,
// then, once the reader has noted the checkpoint as committed, begin the
// next transaction. The import run implements it; failures are thrown as
// KXRC: one of begin_next leaves the checkpoint committed.
class Euit_CommitTarget {
 public:
  virtual ~Euit_CommitTarget() = default;
  virtual void commit_checkpoint() = 0;
  virtual void begin_next() {}
  // A warning about what the reader met at tag file line `line` (a
  // checkpoint number that does not rise, 13277).
  virtual void warn_read(const KXRC& warning, size_t line) = 0;
};

// What readFirst shows of the tagsets it reads before the run's first one.
class Euit_TagsetObserver {
 public:
  virtual ~Euit_TagsetObserver() = default;
  // A tagset that the restart scan passes over: it is not imported.
  virtual void skipped(const Euit_Tagset& tagset) = 0;
  // A checkpoint that the restart scan passes over, up to the restart
  // checkpoint itself: committed by the run that wrote it.
  virtual void passedCheckpoint() {}
  // Text that, found in a line of the file, has readFirst read the whole
  // file once before the run reads it (null: never); each tagset of that
  // reading is shown to `ahead`. A tag the reading cannot parse ends it:
  // the run meets the failure at its place.
  virtual const char* aheadMark() const = 0;
  virtual void ahead(const Euit_Tagset& tagset) = 0;
};

// What a reader holds while it reads (EUITAGS.cpp).
struct Euit_ReaderState;

// The reader of the tag file, with the run's log. The run owns one
// (ImportRun::tagfile) and the builders reach the log and the tag file name
// through it; two readers share nothing.
//
// The tag file is UTF-8; readFirst refuses a file that is not valid UTF-8
// as a whole before any tagset of it is handed out. Lines are read with LF
// or CR LF ends. A continuation line that begins
// with the two characters "\n" (backslash, n) stands for a line feed
// followed by the rest of the line, one that begins with "\r" for a
// carriage return: the writer splits values that hold line breaks this
// way, so that no piece of a value starts a line of its own.
class Euit_Tagfile {
 public:
  Euit_Tagfile();
  Euit_Tagfile(const Euit_Tagfile&) = delete;
  Euit_Tagfile& operator=(const Euit_Tagfile&) = delete;
  // Closes what is still open, so the log gets its last lines.
  ~Euit_Tagfile();

  // Opens the log file (appending) and the tag file; 13201 or 13001, 13264
  // for a log that is the tag file itself. The commit target is called at
  // each commit checkpoint of the file: after its commit the log names the
  // checkpoint committed ("Commit checkpoint N is committed.").
  KXRC init(const KXSTRING& tagFileName, const KXSTRING& logDirectory,
            Euit_CommitTarget& commitTarget);
  // Refuses a tag file that is not valid UTF-8 as a whole (13240, tokens:
  // tag file name, line number from 1), one with a NUL byte (13250) and an
  // export's file without its trailer (13251) before any of it is read as
  // tags; an OBJECT, RELTYPE or INSTANCE tag before the first ACTION tag
  // is 13258;
  // then skips to the restart checkpoint (0 = none) and positions on the
  // first ACTION tag after it. Throws its failures: 13240, 13281 to 13284
  // (no checkpoint that a run commits has the restart number), 13280 (two
  // have it: a restart there would be ambiguous), 13239
  // (no ACTION tag in a file read from its start), 13003, and the tag errors
  // (13217, 13221, 13222) of the tags it reads. When a restart point has no
  // ACTION tag after it there is nothing left to import: the first
  // get_next_tagset gives 13004.
  // `observer` (may be null) is shown the tagsets read ahead and passed
  // over.
  void readFirst(KXINT restartCheckpoint, Euit_TagsetObserver* observer = nullptr);
  // Carries out a pending commit checkpoint (its failures are thrown), then
  // hands out the next tagset: 0, 13004 at the end of the file, or a read
  // error. Tag syntax errors are thrown. A checkpoint whose number is not
  // above the one before it is told to the commit target (warn_read,
  // 13277) when it is committed.
  KXRC get_next_tagset(std::unique_ptr<Euit_Tagset>& tagset);
  // The restart scan: reads on from the first ACTION tag as the run does,
  // tagset by tagset, and stops right after the first checkpoint that the
  // run would commit (Euit_Tag::checkpoint, at the same place in the file)
  // whose number is the restart checkpoint; nothing is committed or handed
  // out. 0, 13281 to 13284 when there is none, 13003.
  KXRC skip_chkpid();
  // Completes the tag being read and hands out the first line of the next
  // one: 0, 13004 at the end (nothing handed out), 13003.
  KXRC read_tag(KXSTRING& nextTagLine);
  // After a failure that ends the run: shows each tagset from the reader's
  // place on to `seen` until it answers false or the file ends, nothing
  // logged or committed. A tag that cannot be read ends it too. The reader
  // hands out nothing after it.
  void read_on(const std::function<bool(const Euit_Tagset&)>& seen);
  void close();

  // The log file of a tag file: in the log directory, the tag file's name
  // without folder and extension, then ".log".
  static KXSTRING log_file_name_for(const KXSTRING& tagFileName, const KXSTRING& logDirectory);

  // The tag file name as given, as multibyte text.
  std::string tagfile_name() const;
  // Full name of the log file; empty unless it was opened.
  KXSTRING log_file_name() const;
  // The last checkpoint whose commit succeeded in this run; before the
  // first, the checkpoint the run started after (0 from the start, and
  // after a restart number that readFirst refused).
  KXINT last_chkpid() const;
  // The restart was refused after readFirst: the run started after no
  // checkpoint (last_chkpid gives 0).
  void restart_refused();
  // Which run this is, as the log's lines that tell a checkpoint name it
  // ("4242 started 12/16/26 10:56:32": process id and start time), so that
  // runs sharing one log can be told apart.
  KXSTRING run_name() const;
  // The line where the tag being read began: a reader or tag syntax
  // failure is there. 0 before the first tag.
  size_t tag_line() const;

  // One line to the log; to standard output behind "***  " when the log
  // cannot be written. Lines are kept and written in blocks: flush_log hands
  // them to the file (the header, every checkpoint before its commit and
  // after it, the footer and close do).
  void write_log(const KXSTRING& text);
  // While set, write_log writes nothing: the part of the file a restart
  // passes over was logged by the run that imported it.
  void quiet_log(bool quiet);
  void flush_log();
  // 13262 once a line (or the close) did not reach the log: such a run
  // commits no further checkpoint and ends as a failure.
  KXRC log_failure() const;
  bool log_failed() const;
  void write_header(const KXSTRING& dataSource);
  // `line`: the tag file line the failure is at, 0 for none.
  void write_footer(const KXRC& result, KXResolveMessage& resolver, size_t line = 0);
  // Ends the console's line of progress dots, if one is open, so that what
  // is printed next begins a line.
  void end_progress_line();
  // The text a run shows for `rc`: KXResolveMessage::shownText, led by the
  // tag file line when `line` is not 0.
  static KXSTRING shown_text(const KXRC& rc, KXResolveMessage& resolver, size_t line);

 private:
  std::unique_ptr<Euit_ReaderState> state;
};
