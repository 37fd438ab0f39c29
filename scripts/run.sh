#!/usr/bin/env bash
# Installs what is needed, builds, lays out an installation in $KXSPATH
# (default: ./zel-install) with an embedded SQLite control database, and runs
# the main job there: the sample tag file samples/sample.tag (or the file
# given as first argument) imported into that control database.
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

# The main job: import the sample into the embedded control database.
tagfile=$(realpath "${1:-$top/samples/sample.tag}")
logs="$KXSPATH/logs"
mkdir -p "$logs"
feedback="$logs/$(basename "${tagfile%.*}").fb"
echo "Importing $tagfile into data source ZELCDB ..."
status=0
"$KXSPATH/bin/ZEL2IMP2" "$tagfile" "$logs" ZELCDB "" "" "feedback=$feedback" || status=$?
echo "ZEL2IMP2 ended with exit status $status"
if [ -f "$feedback" ]; then
  echo "Feedback file $feedback:"
  sed 's/^/  /' "$feedback"
fi
echo "Log file: $logs/$(basename "${tagfile%.*}").log"
exit "$status"
