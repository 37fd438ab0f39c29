// One export run: its tag-file writer and everything the run keeps while it
// writes. The program's main makes it and hands it to export_tagfile, which
// hands it to every exporter. Nothing of it outlives the run: a second run in
// the same process starts from nothing but the checkpoint numbers, which
// rise over the process (Tag_File::writeCheckpoint).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/tagxlist.h"

class ExportRun {
 public:
  // `connection` holds the run's one read transaction.
  explicit ExportRun(KXOdbcConnect& connection);
  // The blocks' check names the list: the run stays where it was made.
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  KXOdbcConnect& connection;
  // The run's tag file and side files.
  Tag_File tagFile;
  // Every object the run has written or begun.
  TagX_List list;
  // The run's block lines; each relation block is checked against `list`.
  Tag_Blocks blocks;
  // The objects the list file's names are read into, one per section,
  // reused for every name.
  InformationResource database;
  Process process;
  StarSchema starSchema;
  UDPGrouping programGroup;

  // A warning: told on standard output behind "*** Warning: " at once; the
  // last one is the result that a run which ends well reports in its
  // feedback file.
  void warn(const KXRC& warning);
  const KXRC& lastWarning() const { return last; }
  // The last warning's text as shown, its inserts whole.
  const KXSTRING& lastWarningText() const { return lastText; }
  // How often a walk of the run has passed over a relationship row whose
  // partner is gone: an exporter that finds a partner missing after such a
  // row passes its object over instead of failing.
  size_t rowsPassedOver() const { return teller.passes; }
  // Tells the relationship rows of the relations that no walk of the run
  // reads from an end it writes, where that end is an object the run
  // wrote and the other end's row is gone: one statement per relation for
  // the whole run, after everything is written.
  void tellStaleRowsOfWrittenObjects();
  // Whether a row of relation `relation` names the key `key` beside a key
  // map that is gone: read for every key at once, on first asking.
  bool keyLostAMap(const wchar_t* relation, const DIRId& key);
  // The ids of the steps the run passed over (told once), which no link
  // of the file names.
  std::set<std::string> stepsPassedOver;

 private:
  KXRC last;
  KXSTRING lastText;

  // A relationship row that another program left behind, naming a partner
  // that no longer exists, is passed over by every walk of the run (the
  // relation collections' own rule) and told once, naming the relation
  // and its owner by its tag-file key.
  class StaleRowTeller : public StaleRowListener {
   public:
    explicit StaleRowTeller(ExportRun& r) : run(r) {}
    void passedOver(const RelationCollectionBase& coll, const DIRId& partner) override;
    size_t passes = 0;

   private:
    ExportRun& run;
    std::set<std::string> told;
  };
  StaleRowTeller teller{*this};
  // Per relation, its stale rows, read once per run.
  std::map<std::wstring, std::vector<RelationCollectionBase::StaleRow>> staleRows;
  const std::vector<RelationCollectionBase::StaleRow>& staleRowsOf(const wchar_t* relation);
  // Per relation, the keys keyLostAMap finds.
  std::map<std::wstring, std::set<std::string>> keysThatLostMaps;
  StaleRowsPassedOver passOver{teller};
};
