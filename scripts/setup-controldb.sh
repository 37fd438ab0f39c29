#!/usr/bin/env bash
# Creates a control database and the data source that names it.
#
#   setup-controldb.sh [--kxspath DIR] [--prefix ZEL] [--dsn ZELCDB]
#                      [--replace|--keep-existing|--data-source-only]
#                      [--engine sqlite] [--database FILE]
#   setup-controldb.sh [--kxspath DIR] [--prefix ZEL] [--dsn ZELCDB]
#                      [--replace|--keep-existing|--data-source-only] --engine postgresql --host HOST|SOCKETDIR [--port 5432]
#                      --dbname NAME --user USER [--create-database]
#   setup-controldb.sh --translate sqlite|postgresql [--prefix ZEL] FILE...
#   setup-controldb.sh --reserved-columns
#
# SQLite (the default) makes the tables in the database file (default
# $KXSPATH/data/control.db), named "PREFIX.table". PostgreSQL creates the
# schema named by the table prefix (folded to lower case: ZEL becomes zel) in
# an existing database, or in one it makes with --create-database (the role
# then needs the right to create databases, CREATEDB); the role must exist
# and have a password, which is taken from the environment (PGPASSWORD),
# never from the command line; --port is the server's port (default 5432).
# Either way the schema and seed files of the installation
# (install/schema/*.sql, then install/seed/*.sql, in name order) are applied,
# a data source is written into $KXSPATH/etc/odbc.ini, the ODBC drivers are
# registered with their logging off in $KXSPATH/etc/odbcinst.ini (for
# ODBCSYSINI=$KXSPATH/etc), and $KXSPATH/etc/password.key (the 8-byte
# password key, mode 0600) is made when it is missing. The data source holds
# no user or password: the programs (and isql) give them when they connect.
#
# Tables of the prefix that exist already make it fail, unless --replace
# (make them anew, losing their rows) or --keep-existing (leave them, write
# only the data source and the key); --data-source-only writes the data
# source and the key without looking at the database. A failed run leaves
# the installation as it found it: the key file, the files, folders and the
# database it made go again, and what was there before stays unchanged.
# Setups of one installation at once run one after the other (a lock on
# $KXSPATH/etc, taken with flock).
# --translate only prints the files in the engine's dialect;
# --reserved-columns the column names that are quoted.
set -euo pipefail
export LC_ALL=C

die() { echo "setup-controldb: $*" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
kxspath=${KXSPATH:-}
engine=sqlite
prefix=ZEL
dsn=ZELCDB
database=""
host=""
port=5432
dbname=""
user=""
create_db=0
replace=0
keep=0
dsn_only=0
quiet=0
install_dir=""
translate_only=""
reserved_only=""

# An option's value: the next argument, which must be there and must not be
# the next option.
value() {
  if (($# < 2)) || [[ "$2" == --* ]]; then die "$1 needs a value"; fi
}
while (($#)); do
  case "$1" in
    --kxspath) value "$@"; kxspath=$2; shift 2 ;;
    --engine) value "$@"; engine=$2; shift 2 ;;
    --prefix) value "$@"; prefix=$2; shift 2 ;;
    --dsn) value "$@"; dsn=$2; shift 2 ;;
    --database) value "$@"; database=$2; shift 2 ;;
    --host) value "$@"; host=$2; shift 2 ;;
    --port) value "$@"; port=$2; shift 2 ;;
    --dbname) value "$@"; dbname=$2; shift 2 ;;
    --user) value "$@"; user=$2; shift 2 ;;
    --create-database) create_db=1; shift ;;
    --replace) replace=1; shift ;;
    --keep-existing) keep=1; shift ;;
    --data-source-only) dsn_only=1; shift ;;
    --install-dir) value "$@"; install_dir=$2; shift 2 ;;
    --quiet) quiet=1; shift ;;
    --translate) value "$@"; translate_only=$2; shift 2; break ;;
    --reserved-columns) reserved_only=1; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed -e '/^set -e/d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument: $1" ;;
  esac
done
# --translate takes its options after the engine, then the files.
if [ -n "$translate_only" ]; then
  while (($#)); do
    case "$1" in
      --prefix) value "$@"; prefix=$2; shift 2 ;;
      *) break ;;
    esac
  done
  engine=$translate_only
fi

case "$engine" in
  sqlite|postgresql) ;;
  *) die "engine must be sqlite or postgresql, not '$engine'" ;;
esac
# The prefix is pasted into every statement: a plain identifier only.
[[ "$prefix" =~ ^[A-Za-z_][A-Za-z0-9_]{0,62}$ ]] || die "table prefix '$prefix' is not a plain identifier"

# Column names that are reserved words of SQLite or PostgreSQL; the engine
# dialect of the programs (dbaccess/KXOdbcDialect.cpp) quotes the same ones.
reserved_columns="having isnull notnull offset"

# The neutral schema dialect, turned into the engine's own:
#   @PREFIX@.name  -> prefix.name (PostgreSQL: a schema) or "prefix.name"
#                     (SQLite: one quoted table name; the programs' dialect
#                     turns prefix.name into the same)
#   @BLOB@, @CLOB@ -> BYTEA / BLOB, TEXT
#   @NOW@          -> the setup time in whole seconds, in the form the
#                     drivers write a bound time stamp (the programs find a
#                     row by its update time as read, in any form)
#   a column line "name TYPE ...": a reserved name is quoted in lower case,
#   and VARCHAR(n) gets a byte-length CHECK, so an over-long value fails on
#   insert on both engines (n counts bytes).
translate() {
  awk -v engine="$engine" -v prefix="$prefix" -v reserved="$reserved_columns" \
      -v now="$(date '+%Y-%m-%d %H:%M:%S').000" '
    /^[ \t]*--/ { print; next }
    {
      line = $0
      if (engine == "sqlite") {
        # One quoted name "PREFIX.table": SQLite has no schemas of its own.
        while (match(line, /@PREFIX@\.[A-Za-z_][A-Za-z0-9_]*/))
          line = substr(line, 1, RSTART - 1) "\"" prefix "." substr(line, RSTART + 9, RLENGTH - 9) "\"" substr(line, RSTART + RLENGTH)
        # Index names are per database file: they take the prefix too.
        if (match(toupper(line), /^[ \t]*CREATE[ \t]+(UNIQUE[ \t]+)?INDEX[ \t]+[A-Z_][A-Z0-9_]*[ \t]/)) {
          head = substr(line, 1, RLENGTH - 1)
          idx = head; sub(/.*[ \t]/, "", idx)
          line = substr(head, 1, length(head) - length(idx)) "\"" prefix "." idx "\"" substr(line, RLENGTH)
        }
      } else gsub(/@PREFIX@\./, prefix ".", line)
      gsub(/@BLOB@/, engine == "sqlite" ? "BLOB" : "BYTEA", line)
      gsub(/@CLOB@/, "TEXT", line)
      gsub(/@NOW@/, "\047" now "\047", line)
      if (match(line, /^[ \t]*("[A-Za-z_][A-Za-z0-9_]*"|[A-Za-z_][A-Za-z0-9_]*)[ \t]+/)) {
        lead = substr(line, 1, RSTART + RLENGTH - 1)
        rest = substr(line, RSTART + RLENGTH)
        if (toupper(rest) ~ /^(VARCHAR|CHAR|INTEGER|SMALLINT|BIGINT|TIMESTAMP|BYTEA|BLOB|TEXT)/) {
          indent = lead; sub(/[^ \t].*$/, "", indent)
          col = lead; gsub(/[ \t]/, "", col)
          if (col !~ /^"/ && index(" " reserved " ", " " tolower(col) " ") > 0)
            col = "\"" tolower(col) "\""
          line = indent col " " rest
          if (toupper(rest) ~ /^VARCHAR\([0-9]+\)/) {
            n = rest; sub(/^[^(]*\(/, "", n); sub(/\).*/, "", n)
            comma = ""
            if (line ~ /,[ \t]*$/) { comma = ","; sub(/,[ \t]*$/, "", line) }
            if (engine == "sqlite") check = "CHECK (length(CAST(" col " AS BLOB)) <= " n ")"
            else check = "CHECK (octet_length(" col ") <= " n ")"
            line = line " " check comma
          }
        }
      }
      print line
    }' "$@"
}

if [ -n "$reserved_only" ]; then
  echo "$reserved_columns"
  exit 0
fi
if [ -n "$translate_only" ]; then
  translate "$@"
  exit 0
fi

[ -n "$kxspath" ] || die "no installation folder: give --kxspath or set KXSPATH"
[[ "$dsn" =~ ^[A-Za-z0-9_.-]+$ ]] || die "data-source name '$dsn' is not valid"
if [ -z "$install_dir" ]; then
  if [ -d "$here/../install/schema" ]; then install_dir="$here/../install"
  else install_dir="$kxspath/install"; fi
fi
[ -d "$install_dir/schema" ] || die "no schema files in $install_dir/schema"
files=()
for f in "$install_dir"/schema/*.sql "$install_dir"/seed/*.sql; do
  [ -f "$f" ] && files+=("$f")
done
((${#files[@]})) || die "no schema files in $install_dir"

# Everything the run needs is checked before the installation is touched.
command -v flock >/dev/null || die "flock is not installed"
if [ "$engine" = sqlite ]; then
  command -v sqlite3 >/dev/null || die "sqlite3 is not installed"
else
  command -v psql >/dev/null || die "psql is not installed"
  [ -n "$host" ] || die "--host is needed for postgresql"
  [ -n "$user" ] || die "--user is needed for postgresql"
  [[ "$dbname" =~ ^[A-Za-z0-9_]+$ ]] || die "--dbname must be a plain name"
  [[ "$port" =~ ^[0-9]+$ ]] || die "--port must be a number"
fi

# ---------------------------------------------------------------------------
# From here on the installation changes. A failure (or an interrupt) undoes
# what this run made: the files and folders it made go, the database it
# made is dropped, and the files it would replace (odbc.ini, odbcinst.ini)
# are only replaced once everything else has succeeded.
caller_umask=$(umask)
umask 077
made_files=()    # removed on failure, last made first
made_dirs=()     # removed on failure when empty, innermost first
made_pg_database=""
finished=0

pg() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$user" "$@"; }

undo() {
  local status=$? i
  trap - EXIT
  if ! ((finished)); then
    for ((i = ${#made_files[@]} - 1; i >= 0; i--)); do rm -f -- "${made_files[i]}"; done
    if [ -n "$made_pg_database" ]; then
      pg -d postgres -c "DROP DATABASE IF EXISTS \"$made_pg_database\"" >/dev/null 2>&1 \
        || echo "setup-controldb: the database $made_pg_database made by this run could not be dropped" >&2
    fi
    for ((i = ${#made_dirs[@]} - 1; i >= 0; i--)); do rmdir -- "${made_dirs[i]}" 2>/dev/null || true; done
    ((status)) || status=1
  fi
  exit "$status"
}
trap undo EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# mkdir -p with the caller's umask, remembering the folders it makes.
make_dir() {
  local d=$1 missing=()
  while [ ! -e "$d" ]; do
    missing=("$d" "${missing[@]}")
    d=$(dirname "$d")
  done
  (umask "$caller_umask" && mkdir -p -- "$1") || die "cannot make the folder $1"
  made_dirs+=("${missing[@]}")
}

# A new, empty file beside $1, removed again on failure, in $made.
new_file_beside() {
  made=$(mktemp "$1.XXXXXX") || die "cannot write into $(dirname "$1")"
  made_files+=("$made")
}

# Copies ini file $1 (if it exists) without the sections named in $3... into
# $2, without trailing blank lines.
copy_other_sections() {
  local from=$1 to=$2
  shift 2
  [ -f "$from" ] || return 0
  awk -v names="$(printf '[%s]\n' "$@")" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) drop[list[i]] = 1 }
    /^\[/ { skip = ($0 in drop) }
    !skip { lines[++n2] = $0 }
    END {
      while (n2 > 0 && lines[n2] ~ /^[ \t]*$/) n2--
      for (i = 1; i <= n2; i++) print lines[i]
    }' "$from" > "$to"
}

# One setup of an installation at a time: its shared files (odbc.ini,
# odbcinst.ini, the key) are read, changed and replaced whole, and a run
# beside another would replace them without the other's changes. The lock
# is the etc folder's; a run that failed meanwhile may have removed the
# folder, which is then made and locked anew.
while :; do
  make_dir "$kxspath/etc"
  exec {lock_fd}<"$kxspath/etc" || die "cannot open the folder $kxspath/etc"
  flock "$lock_fd" || die "cannot lock the folder $kxspath/etc"
  [ "$(stat -L -c %d:%i "/dev/fd/$lock_fd")" = "$(stat -c %d:%i "$kxspath/etc" 2>/dev/null)" ] && break
  exec {lock_fd}<&-
done

# The password key of this installation: 8 random bytes, readable by the
# owner only. An existing key is kept, or stored passwords could not be read.
key="$kxspath/etc/password.key"
new_key=""
if [ ! -e "$key" ]; then
  new_file_beside "$key"
  new_key=$made
  head -c 8 /dev/urandom > "$new_key"
  chmod 600 "$new_key"
fi

# The drivers that the data sources name, registered for this installation
# with their logging off: Debian's registration of psqlODBC turns the
# communication log on, and the driver then writes a psqlodbc_*.log file
# into /tmp for every connection (the data source's own CommLog=0 stops it
# only while the connection is open). The programs read this file when they
# run with ODBCSYSINI=$KXSPATH/etc; every other line of the system's
# registration is kept.
system_driver() {  # name, library when not registered
  local lines="" sysdir=${ODBCSYSINI:-} ours
  ours=$(cd "$kxspath/etc" && pwd -P)
  if [ -n "$sysdir" ] && [ "$(cd "$sysdir" 2>/dev/null && pwd -P)" = "$ours" ]; then sysdir=""; fi
  if command -v odbcinst >/dev/null; then
    if [ -n "$sysdir" ]; then
      lines=$(env -u ODBCINSTINI ODBCSYSINI="$sysdir" odbcinst -q -d -n "$1" 2>/dev/null) || lines=""
    else
      lines=$(env -u ODBCINSTINI -u ODBCSYSINI odbcinst -q -d -n "$1" 2>/dev/null) || lines=""
    fi
  fi
  lines=$(printf '%s\n' "$lines" | sed -e '1{/^\[/d;}' | grep -v -i -E '^[ \t]*(Debug|CommLog|UsageCount)[ \t]*=' || true)
  printf '%s\n' "$lines" | grep -q -i -E '^[ \t]*Driver[ \t]*=' || lines="Driver=$2"$'\n'"$lines"
  echo "[$1]"
  printf '%s\n' "$lines" | sed '/^[ \t]*$/d'
}
odbcinst_ini="$kxspath/etc/odbcinst.ini"
new_file_beside "$odbcinst_ini"
new_odbcinst=$made
copy_other_sections "$odbcinst_ini" "$new_odbcinst" "SQLite3" "PostgreSQL ANSI"
separator=""
[ -s "$new_odbcinst" ] && separator=$'\n'
{
  printf '%s' "$separator"
  system_driver "SQLite3" libsqlite3odbc.so
  echo
  system_driver "PostgreSQL ANSI" psqlodbca.so
  echo "Debug=0"
  echo "CommLog=0"
} >> "$new_odbcinst"
chmod 600 "$new_odbcinst"

# The installation's odbc.ini with the section [$dsn] replaced (the section's
# lines on stdin), written beside it until the run has succeeded.
odbc_ini="$kxspath/etc/odbc.ini"
prepare_dsn() {
  new_file_beside "$odbc_ini"
  new_ini=$made
  copy_other_sections "$odbc_ini" "$new_ini" "$dsn"
  local separator=""
  [ -s "$new_ini" ] && separator=$'\n'
  {
    printf '%s' "$separator"
    echo "[$dsn]"
    cat
  } >> "$new_ini"
  chmod 600 "$new_ini"
}

say() { ((quiet)) || echo "$@"; }

if [ "$engine" = sqlite ]; then
  [ -n "$database" ] || database="$kxspath/data/control.db"
  make_dir "$(dirname "$database")"
  database="$(cd "$(dirname "$database")" && pwd)/$(basename "$database")"
  # Several prefixes may share one database file; the tables of this one
  # must not exist yet, or go first with --replace.
  mine="lower(substr(name, 1, ${#prefix} + 1)) = lower('$prefix.')"
  drops=""
  skip_tables=0
  if ((dsn_only)); then
    skip_tables=1
  elif [ -e "$database" ]; then
    found=$(sqlite3 "$database" "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND $mine") \
      || die "$database is not a readable SQLite database"
    if [ "$found" != 0 ] && ((keep)); then
      skip_tables=1
    elif [ "$found" != 0 ]; then
      ((replace)) || die "$database holds the tables of prefix $prefix (use --replace to make them anew)"
      drops=$(sqlite3 "$database" "SELECT 'DROP TABLE \"' || name || '\";' FROM sqlite_master WHERE type = 'table' AND $mine")
    fi
  else
    made_files+=("$database")
  fi
  if ! ((skip_tables)) && ! { echo "BEGIN;"; echo "$drops"; translate "${files[@]}"; echo "COMMIT;"; } \
      | sqlite3 -bail "$database" >/dev/null; then
    die "creating the tables of prefix $prefix in $database failed"
  fi
  # The database keeps a write-ahead log from the start, not only once a
  # program has connected: another program's write lock then keeps out
  # writers alone, and a run that meets it waits once, for the data
  # source's timeout, in place of waiting at its connection too.
  if ! ((dsn_only)) && ! sqlite3 "$database" "PRAGMA journal_mode = WAL;" >/dev/null; then
    die "$database cannot keep a write-ahead log (is another program writing it?)"
  fi
  # A write-ahead log with a full sync: every commit is on disk when it
  # returns, at one sync per commit instead of the rollback journal's three.
  prepare_dsn <<EOT
Driver=SQLite3
Database=$database
Timeout=60000
NoCreat=1
JournalMode=WAL
SyncPragma=FULL
EOT
  done_text="Control database $database ready, data source $dsn in $odbc_ini"
else
  if ((dsn_only)); then create_db=0; fi
  reach() {
    echo "cannot reach the database $1 on $host port $port as the role $user: the role must exist and have a password (PGPASSWORD)"
  }
  if ((create_db)); then
    exists=$(pg -d postgres -tA -c "SELECT 1 FROM pg_database WHERE datname = '$dbname'") \
      || die "$(reach postgres)"
    if [ -z "$exists" ]; then
      pg -d postgres -c "CREATE DATABASE \"$dbname\"" >/dev/null \
        || die "cannot create the database $dbname: the role $user needs the right to create databases (CREATEDB), or make the database first and leave out --create-database"
      made_pg_database=$dbname
    fi
  fi
  schema=$(printf '%s' "$prefix" | tr '[:upper:]' '[:lower:]')
  if ((dsn_only)); then
    found=assumed
    keep=1
  else
    found=$(pg -d "$dbname" -tA -c "SELECT 1 FROM pg_namespace WHERE nspname = '$schema'") \
      || die "$(reach "$dbname"), and the database must exist (or give --create-database)"
  fi
  if [ -n "$found" ] && ! ((replace)) && ! ((keep)); then
    die "schema $prefix exists in database $dbname (use --replace to make it anew)"
  fi
  if [ -z "$found" ] || ! ((keep)); then
    {
      if [ -n "$found" ]; then echo "DROP SCHEMA $prefix CASCADE;"; fi
      echo "CREATE SCHEMA $prefix;"
      translate "${files[@]}"
    } | pg -d "$dbname" -1 -f - >/dev/null || die "creating the schema $prefix in $dbname failed"
  fi
  # Protocol 7.4-2: an error undoes only the failed statement, so a
  # transaction goes on after a duplicate key. BYTEA binds as long binary.
  # CommLog and Debug: no driver log files (see odbcinst.ini above).
  # Timeout: the programs' bound of a wait for another program's lock, in
  # milliseconds, as on SQLite (the driver itself does not read it).
  prepare_dsn <<EOT
Driver=PostgreSQL ANSI
Servername=$host
Port=$port
Database=$dbname
Protocol=7.4-2
ByteaAsLongVarBinary=1
CommLog=0
Debug=0
Timeout=60000
EOT
  done_text="Control database $dbname (schema $schema) ready, data source $dsn in $odbc_ini"
fi

# Everything has succeeded: the prepared files take their places.
if [ -n "$new_key" ]; then
  made_files+=("$key")
  mv -f -- "$new_key" "$key"
fi
mv -f -- "$new_odbcinst" "$odbcinst_ini"
mv -f -- "$new_ini" "$odbc_ini"
finished=1
say "$done_text"
