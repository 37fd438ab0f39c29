// One import run: what it reads (the tag file, with its log), where it
// writes (the control database connection), the builders it applies the
// tagsets with, the imported-object list, the warnings met, and what the
// builders learn on the way. The import's main makes it and hands it down
// to every tagset, builder and checkpoint; nothing a run learns outlives
// it, so a second run in the same process starts from nothing. The one
// exception: the passwords it registers for masking (kx::registerSecret)
// stay masked until the process ends, in every later run's output too.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "metadata/framework/DDDPREL.h"
#include "runtime/KXRC.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"

class KXOdbcConnect;
class KXResolveMessage;

class ImportRun : public Euit_CommitTarget {
 public:
  // `builders`: the import's own unless a test brings its own.
  explicit ImportRun(KXOdbcConnect& connection,
                     const KX_Builders& builders = KX_Builders::defaults());
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;
  ~ImportRun() override;

  KXOdbcConnect& connection() const { return db; }
  Euit_Tagfile& tagfile() { return file; }
  Euit_List& objects() { return list; }
  // The builders of this run's object types and relation codes.
  const KX_Builders& builders() const { return table; }
  KX_Builders& builders() { return table; }

  // A commit checkpoint: the list validates what it holds since the last
  // one, the log is written up to here and the control database commits.
  // Failures are thrown; a log that cannot be written commits nothing more.
  void commit_checkpoint() override;
  // After a checkpoint's commit: the next transaction starts holding the
  // write lock (thrown when it cannot; the checkpoint stays committed).
  void begin_next() override;
  // Takes the control database's write lock at the start of a transaction
  // where the engine serialises writers (SQLite), so that a second run on
  // the same database waits for this one's commit instead of failing at
  // once.
  KXRC begin_write();

  // A warning met while the tagset in hand is applied, about tag file line
  // `line` (0: the line in hand when it was met). The run logs and counts
  // each after the tagset.
  struct Warning {
    KXRC rc;
    size_t line;
  };
  void warn(const KXRC& warning, size_t line = 0);
  // What the reader tells: a warning of the run like any other.
  void warn_read(const KXRC& warning, size_t line) override { warn(warning, line); }
  std::vector<Warning>& warnings() { return pending; }
  // Tells a warning met at tag file line `line` (0: none): in the log on a
  // line that begins with " ***** ", on the console behind "***** ", and
  // counts it.
  void tell_warning(const KXRC& warning, size_t line, KXResolveMessage& resolver);
  // The tag file line of what the tagset in hand is busy with: the
  // parameter being applied, or the key of the object being stored or
  // linked (0: none known). A failure or warning names this line.
  size_t lineInHand = 0;

  // The part of the file before the restart checkpoint is being read: the
  // list takes what it defines and links as a run that got there holds it,
  // and nothing is written (what that part stored is committed).
  bool passingOver = false;
  // The checkpoint that part ends at.
  KXINT passingOverTo = 0;
  // An object that part defined is being found at its first use
  // (Euit_List::lookUpLeft): its obtain function finds the row as that part
  // left it, preparing nothing for a re-import.
  bool findingLeft = false;

  // How many warnings the run met (each has its " ***** " log line), and
  // whether its feedback file got everything.
  size_t warningsMet = 0;
  bool feedbackWritten = true;

  // What a module of the import keeps for the length of the run: one
  // object of each type T, made on first use and gone with the run.
  template <class T>
  T& kept() {
    std::unique_ptr<Part>& slot = parts[std::type_index(typeid(T))];
    if (!slot) slot = std::make_unique<PartOf<T>>();
    return static_cast<PartOf<T>&>(*slot).value;
  }
  // The same for notes about the list's objects (by their addresses): made
  // anew once the list was emptied, as the objects they name are gone then
  // and a new object may have a gone one's address.
  template <class T>
  T& keptWithObjects() {
    return keptAsOf<T, ObjectsClock>(list.emptiedCount());
  }
  // The same for what a module read of the control database: made anew
  // with each transaction of the run (at a commit, or a rollback that reads
  // a part of the file again), as another program may have changed those
  // rows in between. What the run took of them (ids handed out) is kept
  // with the objects instead.
  template <class T>
  T& keptInTransaction() {
    return keptAsOf<T, TransactionClock>(list.transaction());
  }

 private:
  struct Part {
    virtual ~Part() = default;
  };
  template <class T>
  struct PartOf : Part {
    T value{};
  };
  // A kept T made anew whenever `now` moved on from the count it was made
  // at; Clock tells apart the counts one T may be kept by.
  struct ObjectsClock;
  struct TransactionClock;
  template <class T, class Clock>
  struct Stamped {
    T value{};
    size_t madeAt = 0;
  };
  template <class T, class Clock>
  T& keptAsOf(size_t now) {
    Stamped<T, Clock>& part = kept<Stamped<T, Clock>>();
    if (part.madeAt != now) {
      part.value = T{};
      part.madeAt = now;
    }
    return part.value;
  }

  KXOdbcConnect& db;
  Euit_Tagfile file;
  KX_Builders table;
  // Gone after the list: its entries may point to objects a module keeps.
  std::unordered_map<std::type_index, std::unique_ptr<Part>> parts;
  Euit_List list;
  std::vector<Warning> pending;

  // A relationship row that another program left behind, naming a partner
  // that no longer exists, is passed over for the run and told once.
  class StaleRowTeller : public StaleRowListener {
   public:
    explicit StaleRowTeller(ImportRun& r) : run(r) {}
    void passedOver(const RelationCollectionBase& coll, const DIRId& partner) override;

   private:
    ImportRun& run;
    std::set<std::string> told;
  };
  StaleRowTeller teller{*this};
  StaleRowsPassedOver passOver{teller};
};
