#!/usr/bin/env bash
# Installs what is needed, builds, lays out an installation in $KXSPATH
# (default: ./zel-install) with an embedded SQLite control database, and runs
# the main job there: the sample tag file samples/sample.tag (or the file
# given as first argument) imported into that control database, the sample's
# database exported again with the list file samples/sample.lst, and the new
# tag file imported into a second, empty control database to show that it
# reads back.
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
[ "$status" -eq 0 ] || exit "$status"

# Export the sample's database again. The tag file is written beside the
# list file, so the list is copied into the installation first.
exports="$KXSPATH/exports"
mkdir -p "$exports"
cp "$top/samples/sample.lst" "$exports/sample.lst"
echo "Exporting what $exports/sample.lst names from data source ZELCDB ..."
status=0
"$KXSPATH/bin/ZEL2EXP2" "$exports/sample.lst" ZELCDB "" "" "feedback=$exports/sample.fb" \
  || status=$?
echo "ZEL2EXP2 ended with exit status $status"
sed 's/^/  /' "$exports/sample.fb"
[ "$status" -eq 0 ] || exit "$status"

# The new tag file reads back: imported into a second control database,
# made empty for each run.
"$top/scripts/setup-controldb.sh" --kxspath "$KXSPATH" --dsn ZELCOPY \
  --database "$KXSPATH/data/copy.db" --replace
echo "Importing $exports/sample.tag into data source ZELCOPY ..."
status=0
"$KXSPATH/bin/ZEL2IMP2" "$exports/sample.tag" "$exports" ZELCOPY "" "" \
  "feedback=$exports/sample-import.fb" || status=$?
echo "ZEL2IMP2 ended with exit status $status"
sed 's/^/  /' "$exports/sample-import.fb"
echo "Log file: $exports/sample.log"
exit "$status"
