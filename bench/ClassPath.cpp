// The tables stored and read back through the metadata classes, the way the
// tag import stores them: the resource creates each table, the table each
// of its columns and its primary key, and one key map links the key to its
// first column. The objects stay alive until the end, as the import keeps
// every object it met until the program ends.
#include <memory>
#include <vector>

#include "bench/Bench.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"

namespace bench {

namespace {

// Owns the objects of one table. storeTable hands raw pointers to them to the metadata classes, so
// the columns sit behind unique_ptr: the vector may grow without moving an Attribute.
struct StoredTable {
  std::unique_ptr<DataResource> table;
  std::vector<std::unique_ptr<Attribute>> columns;
  std::unique_ptr<PrimaryKey> key;
  std::unique_ptr<KeyMap> keyMap;
};

// Fills `out` as it goes and stops at the first failure, adding which table, column or key it was.
// Nothing is committed here; the caller decides when the rows become permanent.
KXRC storeTable(InformationResource& resource, long number, StoredTable& out) {
  out.table = std::make_unique<DataResource>();
  DataResource& table = *out.table;
  KXRC rc = result([&] { return table.setSchemaName(kSchemaName); });
  if (rc.ok()) rc = result([&] { return table.setTableName(tableName(number)); });
  if (rc.ok()) rc = resource.createDataResource(&table);
  if (!rc.ok()) return rc.addContext(L"bench: table " + tableName(number));

  int seq = 0;
  for (const ColumnShape& shape : columnShapes()) {
    // Counts from 1, so ID gets 1 and LOADED gets 20, both as sequence and as ordinal number.
    ++seq;
    out.columns.push_back(std::make_unique<Attribute>());
    Attribute& column = *out.columns.back();
    rc = result([&] { return column.setName(shape.name); });
    if (rc.ok()) rc = result([&] { return column.setNativeDataType(shape.nativeType); });
    if (rc.ok()) rc = result([&] { return column.setPrecDigits(shape.precision); });
    if (rc.ok()) rc = result([&] { return column.setScale(shape.scale); });
    if (rc.ok()) rc = result([&] { return column.setIsNull(shape.isNull); });
    if (rc.ok()) rc = result([&] { return column.setIsText(shape.isText); });
    if (rc.ok()) rc = result([&] { return column.setSeqNo(seq); });
    if (rc.ok()) rc = result([&] { return column.setOrdinalNo(seq); });
    if (rc.ok()) rc = table.createAttribute(&column, 0);
    if (!rc.ok()) return rc.addContext(L"bench: column " + KXSTRING(shape.name));
  }

  out.key = std::make_unique<PrimaryKey>();
  rc = result([&] { return out.key->setName(kKeyName); });
  if (rc.ok()) rc = table.createPrimaryKey(out.key.get());
  if (!rc.ok()) return rc.addContext(L"bench: primary key");

  out.keyMap = std::make_unique<KeyMap>();
  rc = result([&] { return out.keyMap->setOrderNo(1); });
  if (rc.ok()) rc = out.keyMap->create(1);
  // front() is the ID column, which exists by now because the loop above ran to its end. The map
  // has been created before it is tied to the column and then to the key.
  if (rc.ok()) rc = out.keyMap->setPrimaryKeyAttribute(out.columns.front().get());
  if (rc.ok()) rc = out.key->insertKeyMap(out.keyMap.get());
  if (!rc.ok()) return rc.addContext(L"bench: key map");
  return rc;
}

}  // namespace

// The resource is committed by makeResource before base(), so it stays out of the measured part.
// After a failing table the run returns 1 without committing the tables before it.
int writeThroughClasses(long tables, Reporter& out) {
  KXRC rc = connect();
  auto resource = std::make_unique<InformationResource>();
  if (rc.ok()) rc = makeResource(*resource);
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  std::vector<StoredTable> stored;
  // Reserved before base(), so growing this vector costs nothing inside the measured part.
  stored.reserve(static_cast<size_t>(tables));
  out.base();

  Stopwatch clock;
  for (long k = 1; k <= tables; ++k) {
    stored.emplace_back();
    rc = storeTable(*resource, k, stored.back());
    if (!rc.ok()) {
      out.error(describe(rc));
      return 1;
    }
    out.progress(k, clock.seconds());
  }
  // The commit of the tables belongs to the measured time: the clock is read only after it
  // returns.
  rc = KXOdbc::getConnection(0)->commit();
  return endWriting(out, rc, clock.seconds(), tables);
}

// Walks the tables and, inside, the columns of each. Both walks end by a result that is not ok, so
// "not found" is the normal end and a different failure ends the run with 1.
int readThroughClasses(Reporter& out) {
  KXRC rc = connect();
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  out.base();
  Stopwatch clock;
  long tables = 0;
  long columns = 0;
  DataResource table;
  rc = table.listFirstIR(kResourceName);
  while (rc.ok()) {
    ++tables;
    Attribute column;
    KXRC walk = column.listFirstDR(&table);
    while (walk.ok()) {
      ++columns;
      walk = column.listNext();
    }
    if (!DIRBase::isNotFound(walk)) {
      out.error(describe(walk));
      return 1;
    }
    out.progress(tables, clock.seconds());
    rc = table.listNext();
  }
  // Read before the outcome is examined and reported, so the reports cost no measured time.
  const double seconds = clock.seconds();
  if (!DIRBase::isNotFound(rc)) {
    out.error(describe(rc));
    return 1;
  }
  out.done(seconds, tables);
  out.rows("columns-read", columns);
  return 0;
}

}  // namespace bench
