# Sourced: a private PostgreSQL cluster on a Unix socket in a temporary folder,
# no TCP. pg_start exports ZEL_PG_HOST, ZEL_PG_PORT, ZEL_PG_USER and
# ZEL_PG_PASSWORD for the tests; pg_stop removes it again.
#   pg_start [--fsync] [--free-port]
# --fsync: commits reach the disk as on a real server (the tests leave it off);
# --free-port: a port number no other server on the machine uses (else 5432).
pg_bin() { ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1; }

pg_free_port() {
  local port used
  used=$( { ss -Hltn 2>/dev/null; ss -Hlx 2>/dev/null; } | tr -s ' ' '\n')
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 40000))
    if ! grep -qE "(:|PGSQL\.)$port\$" <<<"$used"; then echo "$port"; return 0; fi
  done
  return 1
}

pg_start() {
  local fsync=off port=5432
  while [ $# -gt 0 ]; do
    case $1 in
      --fsync) fsync=on ;;
      --free-port) port=$(pg_free_port) || { echo "no free port found" >&2; return 1; } ;;
      *) echo "pg_start: unknown option $1" >&2; return 1 ;;
    esac
    shift
  done
  local bin; bin=$(pg_bin)
  [ -n "$bin" ] || { echo "PostgreSQL server binaries not found" >&2; return 1; }
  ZEL_PG_DIR=$(mktemp -d /tmp/zelpg.XXXXXX)
  chmod 755 "$ZEL_PG_DIR"
  local run=() owner
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$ZEL_PG_DIR"
    run=(runuser -u postgres --)
  fi
  export ZEL_PG_USER=zeltest
  export ZEL_PG_PASSWORD="pg$RANDOM$RANDOM"
  export ZEL_PG_HOST=$ZEL_PG_DIR
  export ZEL_PG_PORT=$port
  printf '%s\n' "$ZEL_PG_PASSWORD" > "$ZEL_PG_DIR/pw"
  [ "$(id -u)" -eq 0 ] && chown postgres "$ZEL_PG_DIR/pw"
  "${run[@]}" "$bin/initdb" -D "$ZEL_PG_DIR/data" -U "$ZEL_PG_USER" --pwfile="$ZEL_PG_DIR/pw" \
      --auth-local=scram-sha-256 --auth-host=reject -E UTF8 --locale=C.UTF-8 >"$ZEL_PG_DIR/initdb.log" 2>&1 \
    || { cat "$ZEL_PG_DIR/initdb.log" >&2; return 1; }
  "${run[@]}" "$bin/pg_ctl" -D "$ZEL_PG_DIR/data" -l "$ZEL_PG_DIR/server.log" -w \
      -o "-c listen_addresses='' -c unix_socket_directories='$ZEL_PG_DIR' -p $ZEL_PG_PORT -c fsync=$fsync -c max_connections=200" start >/dev/null \
    || { cat "$ZEL_PG_DIR/server.log" >&2; return 1; }
  export ZEL_PG_DIR
}

pg_stop() {
  [ -n "${ZEL_PG_DIR:-}" ] || return 0
  local bin run=(); bin=$(pg_bin)
  [ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --)
  "${run[@]}" "$bin/pg_ctl" -D "$ZEL_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$ZEL_PG_DIR"
  unset ZEL_PG_DIR
}
