// The import program with builders of the tests' own, for runs that must
// not depend on the metadata classes: the test executable runs itself as
// the import program when ZEL_IMPORT_AS_PROGRAM=1 is in its environment.
//
// Builders (keyword: what it does):
// - DATABASE: a row of <prefix>.imptest (name, descr): key NAME, property
//   SHRTDESC, stored by validate; a relation to another DATABASE writes a
//   row of <prefix>.imptestlink (source, target), any other target is
//   refused (13227).
// - ZELPARM: like DATABASE but stored only through a relation.
// - ZELSCGRP: found or made like DATABASE; no relation handler.
// Test hooks, read from the environment: ZEL_TEST_KILL_AT_STORE=N ends the
// process with SIGKILL right after its N-th row write, before any commit;
// ZEL_TEST_KILL_AT_CHECKPOINT=N at its N-th checkpoint validation, before
// the commit; ZEL_TEST_READ_ONLY_AT_CHECKPOINT=N makes the run's SQLite
// connection read-only there, so that its commit succeeds and the write
// that follows it fails.
#pragma once

#include <string>

namespace importtest {

// The neutral-dialect statements that make the builders' tables.
const char* tablesSql();

}  // namespace importtest
