#!/usr/bin/env bash
# A private PostgreSQL cluster for the archive tests and benchmarks: initdb
# into a temporary folder, a server on a free loopback port, no system
# service, nothing owned by root; stopped and removed at the end.
#
#   tools/pgcluster.sh COMMAND [ARG...]   runs COMMAND with the cluster and stops it after
#   source tools/pgcluster.sh; silotherm_pg_start; ...; silotherm_pg_stop   (test.sh)
#
# COMMAND (and everything it starts) sees
#   SILOTHERM_TEST_PG   postgresql://silotherm@127.0.0.1:PORT/silotherm_test
#   PGPASSWORD          the password of that role (libpq reads it)
#   SILOTHERM_TEST_PG_REQUIRED=1   the tests fail instead of skipping without a server
#   SILOTHERM_TEST_PG_CTL          this script: "$SILOTHERM_TEST_PG_CTL restart-server"
#                                  stops the server at once and starts it again
#
# With SILOTHERM_TEST_PG already set nothing is started: the tests run against
# that server (an existing one; its password from PGPASSWORD or ~/.pgpass, the
# role allowed to create and drop tables in that database).

silotherm_pg_bindir() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$dir" ] && [ -x "$dir/initdb" ] || { echo "pgcluster: PostgreSQL's initdb not found (package postgresql)" >&2; return 1; }
  echo "$dir"
}

# initdb and the server refuse to run as root: then they run as "postgres".
silotherm_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

silotherm_pg_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

silotherm_pg_server_start() {
  local bin=$1 port
  local try
  for try in 1 2 3 4 5; do
    port=$(silotherm_pg_free_port)
    if silotherm_pg_as_owner "$bin/pg_ctl" -D "$SILOTHERM_PG_DIR/data" -l "$SILOTHERM_PG_DIR/server.log" -w -t 60 \
        -o "-p $port -k $SILOTHERM_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=50" \
        start >/dev/null; then
      echo "$port" > "$SILOTHERM_PG_DIR/port"
      return 0
    fi
  done
  echo "pgcluster: the server did not start; its log:" >&2
  cat "$SILOTHERM_PG_DIR/server.log" >&2
  return 1
}

silotherm_pg_start() {
  if [ -n "${SILOTHERM_TEST_PG:-}" ] && [ -z "${SILOTHERM_PG_DIR:-}" ]; then
    echo "pgcluster: the tests use $SILOTHERM_TEST_PG"
    return 0
  fi
  local bin
  bin=$(silotherm_pg_bindir) || return 1
  SILOTHERM_PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/silotherm-pg.XXXXXX")
  export SILOTHERM_PG_DIR
  chmod 700 "$SILOTHERM_PG_DIR"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$SILOTHERM_PG_DIR"
  local password
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n' "$password" > "$SILOTHERM_PG_DIR/pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$SILOTHERM_PG_DIR/pwfile"
  if ! silotherm_pg_as_owner "$bin/initdb" -D "$SILOTHERM_PG_DIR/data" -U silotherm --pwfile="$SILOTHERM_PG_DIR/pwfile" \
      -A scram-sha-256 -E UTF8 --no-locale >"$SILOTHERM_PG_DIR/initdb.log" 2>&1; then
    echo "pgcluster: initdb failed:" >&2
    cat "$SILOTHERM_PG_DIR/initdb.log" >&2
    return 1
  fi
  silotherm_pg_server_start "$bin" || return 1
  local port
  port=$(cat "$SILOTHERM_PG_DIR/port")
  export PGPASSWORD=$password
  "$bin/psql" -q -h 127.0.0.1 -p "$port" -U silotherm -d postgres -c 'CREATE DATABASE silotherm_test' >/dev/null || return 1
  export SILOTHERM_TEST_PG="postgresql://silotherm@127.0.0.1:$port/silotherm_test"
  export SILOTHERM_TEST_PG_REQUIRED=1
  export SILOTHERM_TEST_PG_CTL
  SILOTHERM_TEST_PG_CTL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
  echo "pgcluster: a private PostgreSQL server at $SILOTHERM_TEST_PG"
}

silotherm_pg_stop() {
  [ -n "${SILOTHERM_PG_DIR:-}" ] && [ -d "$SILOTHERM_PG_DIR" ] || return 0
  local bin
  if bin=$(silotherm_pg_bindir) && [ -f "$SILOTHERM_PG_DIR/data/postmaster.pid" ]; then
    silotherm_pg_as_owner "$bin/pg_ctl" -D "$SILOTHERM_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1
  fi
  rm -rf "$SILOTHERM_PG_DIR"
  unset SILOTHERM_PG_DIR
}

# The server stopped (every connection dropped, what was committed kept) and started again on
# the same port: a test's dropped connection. Only for a cluster of this script.
silotherm_pg_restart_server() {
  [ -n "${SILOTHERM_PG_DIR:-}" ] || { echo "pgcluster: no private cluster to restart" >&2; return 1; }
  local bin port
  bin=$(silotherm_pg_bindir) || return 1
  port=$(cat "$SILOTHERM_PG_DIR/port")
  silotherm_pg_as_owner "$bin/pg_ctl" -D "$SILOTHERM_PG_DIR/data" -m fast -w stop >/dev/null || return 1
  silotherm_pg_as_owner "$bin/pg_ctl" -D "$SILOTHERM_PG_DIR/data" -l "$SILOTHERM_PG_DIR/server.log" -w -t 60 \
    -o "-p $port -k $SILOTHERM_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=50" \
    start >/dev/null
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  if [ "${1:-}" = restart-server ]; then
    silotherm_pg_restart_server
    exit $?
  fi
  [ $# -ge 1 ] || { echo "usage: tools/pgcluster.sh COMMAND [ARG...]" >&2; exit 2; }
  trap silotherm_pg_stop EXIT
  trap 'exit 130' INT TERM
  silotherm_pg_start || exit 1
  "$@"
  exit $?
fi
