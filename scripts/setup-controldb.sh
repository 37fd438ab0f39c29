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
# $KXSPATH/data/control.db), named "PREFIX.table". PostgreSQL creates the schema named by the table
# prefix in an existing database (or one made with --create-database); the
# password is taken from the environment (PGPASSWORD), never from the command
# line. Either way the schema and seed files of the installation
# (install/schema/*.sql, then install/seed/*.sql, in name order) are applied,
# a data source is written into $KXSPATH/etc/odbc.ini, and
# $KXSPATH/etc/password.key (the 8-byte password key, mode 0600) is made when
# it is missing. Tables of the prefix that exist already make it fail, unless
# --replace (make them anew, losing their rows) or --keep-existing (leave
# them, write only the data source and the key); --data-source-only writes
# the data source and the key without looking at the database. --translate only prints the files in the engine's dialect;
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

while (($#)); do
  case "$1" in
    --kxspath) kxspath=$2; shift 2 ;;
    --engine) engine=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --dsn) dsn=$2; shift 2 ;;
    --database) database=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --dbname) dbname=$2; shift 2 ;;
    --user) user=$2; shift 2 ;;
    --create-database) create_db=1; shift ;;
    --replace) replace=1; shift ;;
    --keep-existing) keep=1; shift ;;
    --data-source-only) dsn_only=1; shift ;;
    --install-dir) install_dir=$2; shift 2 ;;
    --quiet) quiet=1; shift ;;
    --translate) translate_only=$2; shift 2; break ;;
    --reserved-columns) reserved_only=1; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed -e '/^set -e/d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument: $1" ;;
  esac
done
# --translate takes its options after the engine, then the files.
if [ -n "$translate_only" ]; then
  while (($#)); do
    case "$1" in
      --prefix) prefix=$2; shift 2 ;;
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
#   @NOW@          -> the setup time in whole seconds, written as the drivers
#                     write a bound time stamp, so the optimistic update of a
#                     seeded row finds it again (CURRENT_TIMESTAMP has
#                     fractions on PostgreSQL and another form on SQLite)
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

mkdir -p "$kxspath/etc"
umask 077

# The password key of this installation: 8 random bytes, readable by the
# owner only. An existing key is kept, or stored passwords could not be read.
key="$kxspath/etc/password.key"
if [ ! -e "$key" ]; then
  head -c 8 /dev/urandom > "$key.tmp"
  chmod 600 "$key.tmp"
  mv "$key.tmp" "$key"
fi

# Replaces the section [$dsn] of the installation's odbc.ini.
write_dsn() {
  local ini="$kxspath/etc/odbc.ini" tmp
  tmp=$(mktemp "$ini.XXXXXX")
  if [ -f "$ini" ]; then
    awk -v name="[$dsn]" '
      /^\[/ { skip = ($0 == name) }
      !skip { lines[++n] = $0 }
      END {
        while (n > 0 && lines[n] ~ /^[ \t]*$/) n--
        for (i = 1; i <= n; i++) print lines[i]
      }' "$ini" > "$tmp"
  fi
  {
    [ -s "$tmp" ] && echo
    echo "[$dsn]"
    cat
  } >> "$tmp"
  chmod 600 "$tmp"
  mv "$tmp" "$ini"
}

say() { ((quiet)) || echo "$@"; }

if [ "$engine" = sqlite ]; then
  command -v sqlite3 >/dev/null || die "sqlite3 is not installed"
  [ -n "$database" ] || database="$kxspath/data/control.db"
  mkdir -p "$(dirname "$database")"
  database="$(cd "$(dirname "$database")" && pwd)/$(basename "$database")"
  # Several prefixes may share one database file; the tables of this one
  # must not exist yet, or go first with --replace.
  mine="lower(substr(name, 1, ${#prefix} + 1)) = lower('$prefix.')"
  drops=""
  skip_tables=0
  if ((dsn_only)); then
    skip_tables=1
    created=0
  elif [ -e "$database" ]; then
    found=$(sqlite3 "$database" "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND $mine") \
      || die "$database is not a readable SQLite database"
    if [ "$found" != 0 ] && ((keep)); then
      skip_tables=1
    elif [ "$found" != 0 ]; then
      ((replace)) || die "$database holds the tables of prefix $prefix (use --replace to make them anew)"
      drops=$(sqlite3 "$database" "SELECT 'DROP TABLE \"' || name || '\";' FROM sqlite_master WHERE type = 'table' AND $mine")
    fi
    created=0
  else
    created=1
  fi
  if ! ((skip_tables)) && ! { echo "BEGIN;"; echo "$drops"; translate "${files[@]}"; echo "COMMIT;"; } \
      | sqlite3 -bail "$database" >/dev/null; then
    ((created)) && rm -f "$database"
    die "creating the tables of prefix $prefix in $database failed"
  fi
  write_dsn <<EOF
Driver=SQLite3
Database=$database
Timeout=60000
NoCreat=1
EOF
  say "Control database $database ready, data source $dsn in $kxspath/etc/odbc.ini"
else
  command -v psql >/dev/null || die "psql is not installed"
  [ -n "$host" ] || die "--host is needed for postgresql"
  [ -n "$user" ] || die "--user is needed for postgresql"
  [[ "$dbname" =~ ^[A-Za-z0-9_]+$ ]] || die "--dbname must be a plain name"
  [[ "$port" =~ ^[0-9]+$ ]] || die "--port must be a number"
  pg() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$user" "$@"; }
  if ((dsn_only)); then create_db=0; fi
  if ((create_db)); then
    exists=$(pg -d postgres -tA -c "SELECT 1 FROM pg_database WHERE datname = '$dbname'")
    [ -n "$exists" ] || pg -d postgres -c "CREATE DATABASE \"$dbname\"" >/dev/null
  fi
  schema=$(printf '%s' "$prefix" | tr 'A-Z' 'a-z')
  if ((dsn_only)); then
    found=assumed
    keep=1
  else
    found=$(pg -d "$dbname" -tA -c "SELECT 1 FROM pg_namespace WHERE nspname = '$schema'")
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
  write_dsn <<EOF
Driver=PostgreSQL ANSI
Servername=$host
Port=$port
Database=$dbname
Protocol=7.4-2
ByteaAsLongVarBinary=1
EOF
  say "Control database $dbname (schema $prefix) ready, data source $dsn in $kxspath/etc/odbc.ini"
fi
