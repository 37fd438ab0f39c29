#!/usr/bin/env bash
# Installs what is needed, builds, lays out an installation in $KXSPATH
# (default: ./zel-install) with an embedded SQLite control database, and runs
# the main job there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" -DZEL_BUILD_TESTS=OFF
build=${ZEL_BUILD_DIR:-$top/build}
export KXSPATH=${KXSPATH:-$top/zel-install}
cmake --install "$build" --prefix "$KXSPATH" >/dev/null
if [ -x "$top/scripts/setup-controldb.sh" ]; then
  # A control database made by an earlier run keeps its rows.
  "$top/scripts/setup-controldb.sh" --kxspath "$KXSPATH" --keep-existing
fi
# The programs find their data sources and drivers in the installation.
export ODBCINI="$KXSPATH/etc/odbc.ini" ODBCSYSINI="$KXSPATH/etc"
echo "Installation ready in $KXSPATH; the programs run with"
echo "  export ODBCINI=\"$ODBCINI\" ODBCSYSINI=\"$ODBCSYSINI\""
ls "$KXSPATH"/bin
