#include "tagimport/ImportRun.h"

#include <iostream>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "runtime/KXSecrets.h"
#include "tag/KeyTable.h"
#include "tag/RelationWords.h"
#include "tag/TAGPARMS.h"
#include "tag/Vocabulary.h"
#include "tagimport/BuilderHelp.h"

ImportRun::ImportRun(KXOdbcConnect& connection, const KX_Builders& builders)
    : db(connection), table(builders), list(*this) {}

ImportRun::~ImportRun() = default;

void ImportRun::StaleRowTeller::passedOver(const RelationCollectionBase& coll,
                                           const DIRId& partner) {
  if (!told.insert(staleRowKey(coll, partner)).second) return;
  DIRBase& owner = *coll.getOwner();
  run.warn(kx_import_error(kStaleRelationRow, impbld::kSource, L"ImportRun::passedOver",
                           {relationInTagWords(coll), objtype_to_keyword(owner.getObjectType()),
                            tagkey::wholeKeyText(owner), partner.toString()}));
}

void ImportRun::commit_checkpoint() {
  list.validate();
  lineInHand = 0;
  // The log is complete up to the checkpoint before its commit; a log that
  // cannot be written commits nothing more.
  file.flush_log();
  KXRC logRc = file.log_failure();
  tagrc::check(logRc);
  KXRC committed = db.commit();
  if (!committed.ok()) throw committed.addContext(L"ImportRun::commit_checkpoint");
  file.write_log(L"Metadata has been validated and commited to this point.");
  list.committed();
}

void ImportRun::begin_next() {
  // The next transaction starts holding the write lock, as the first did.
  KXRC locked = begin_write();
  if (!locked.ok()) throw locked.addContext(L"ImportRun::begin_next");
}

KXRC ImportRun::begin_write() {
  const KXSTRING sql =
      db.dialect().beginWriteStatement(KXConfiguration::getInstance()->getTablePrefix());
  if (sql.empty()) return KXRC();
  // The wait for another writer's lock lasts the data source's busy
  // timeout, not more.
  KXRC rc;
  if (const wchar_t* once = db.dialect().lockWaitStatement()) {
    KXOdbcCursor& setup = db.keptCursor(once);
    rc = setup.prepare(once);
    if (rc.ok()) rc = setup.executeIgnoreNDF();
    if (!rc.ok()) return rc.addContext(L"ImportRun::begin_write");
  }
  KXOdbcCursor& cursor = db.keptCursor(sql);
  rc = cursor.prepare(sql);
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  if (!rc.ok()) rc.addContext(L"ImportRun::begin_write");
  return rc;
}

void ImportRun::warn(const KXRC& warning, size_t line) {
  pending.push_back({warning, line != 0 ? line : lineInHand});
}

void ImportRun::tell_warning(const KXRC& warning, size_t line, KXResolveMessage& resolver) {
  const KXSTRING shown = kx::maskText(file.shown_text(warning, resolver, line));
  file.write_log(L" ***** " + shown);
  // Each one on its line on the console too, as the log has it.
  file.end_progress_line();
  std::cout << "***** " << kx::toUtf8(kx::escapeControls(shown)) << '\n';
  ++warningsMet;
}
