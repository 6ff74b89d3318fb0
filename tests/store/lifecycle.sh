#!/usr/bin/env bash
# scripts/campaign-store in a folder of its own: started twice from a clean state, the anonymous
# role held to its two functions, and nothing left running or on disk after stop.
# usage: lifecycle.sh SOURCE_ROOT
set -euo pipefail
store="$1/scripts/campaign-store"
pgbin=/usr/lib/postgresql/15/bin
tmp=$(mktemp -d)
export VRW_STORE_DIR="$tmp/state"
trap '"$store" stop >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rpc() { # URL TOKEN FUNCTION BODY -> body, then the status on its own line
  curl -s -w '\n%{http_code}' -H "apikey: $2" -H "Authorization: Bearer $2" \
    -H 'Content-Type: application/json' -d "$4" "$1/rest/v1/rpc/$3"
}

# As the anonymous role, straight at the database: PSQL_COMMAND -> its error output.
as_anon() {
  "$pgbin/psql" -X -q -h "$rundir" -U authenticator -d varrowind_store -v ON_ERROR_STOP=1 \
    -c 'set role web_anon' -c "$1" 2>&1 >/dev/null || true
}

out=$("$store" stop 2>&1) || fail "stop with nothing running failed"
[ "$out" = "campaign-store: not running" ] || fail "stop with nothing running said: $out"
if "$store" status 2>/dev/null; then fail "status says running before any start"; fi
if "$store" env 2>/dev/null; then fail "env printed something before any start"; fi
set +e
"$store" add /dev/null --user someone 2>/dev/null
[ $? -eq 1 ] || fail "add without a store should exit 1"
"$store" frobnicate 2>/dev/null
[ $? -eq 2 ] || fail "an unknown command should exit 2"
set -e

for round in 1 2; do
  env_lines=$("$store" start 2>/dev/null) || fail "round $round: start failed"
  url=$(sed -n 's/^VRW_COMMUNITY_URL=//p' <<<"$env_lines")
  token=$(sed -n 's/^VRW_COMMUNITY_TOKEN=//p' <<<"$env_lines")
  [ "$(wc -l <<<"$env_lines")" -eq 2 ] || fail "start printed more than the two lines: $env_lines"
  [[ $url =~ ^http://127\.0\.0\.1:[0-9]+$ ]] || fail "round $round: bad URL '$url'"
  [[ $token =~ ^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$ && ${#token} -eq 208 ]] ||
    fail "round $round: bad token '$token'"
  [ "$("$store" start 2>/dev/null)" = "$env_lines" ] || fail "a second start changed the store"
  [ "$("$store" env)" = "$env_lines" ] || fail "env differs from what start printed"
  "$store" status 2>/dev/null || fail "status says not running"

  answer=$(rpc "$url" "$token" get_all_users_latest_campaigns '{"p_published_only": false}')
  [ "$answer" = $'[]\n200' ] || fail "a new store's directory is not empty: $answer"

  rundir=$(cat "$VRW_STORE_DIR/rundir")
  gateway=$(cat "$VRW_STORE_DIR/gateway.pid")
  postmaster=$(head -n 1 "$rundir/pg/postmaster.pid")
  pids="$gateway $postmaster $(pgrep -P "$postmaster" | tr '\n' ' ')"
  [ "$(wc -w <<<"$pids")" -ge 3 ] || fail "expected the gateway, the server and its workers: $pids"

  if [ $round -eq 1 ]; then
    for sql in "select * from campaign_store.campaign_versions" \
      "select * from campaign_store.users" \
      "select campaign_store.add_campaign_version('u', 'c', 'd', true)" \
      "create table public.planted (x int)" \
      "create function public.planted() returns int language sql as 'select 1'"; do
      grep -q "permission denied" <<<"$(as_anon "$sql")" || fail "web_anon may: $sql"
    done
    for sql in "select public.get_all_users_latest_campaigns(true)" \
      "select public.get_latest_campaign('c', 'u')"; do
      problem=$(as_anon "$sql")
      [ -z "$problem" ] || grep -q "campaign not found" <<<"$problem" ||
        fail "web_anon may not: $sql ($problem)"
    done
  fi

  if [ $round -eq 2 ]; then
    # The gateway outlives a database restart, and says so when the database is gone; stop
    # still cleans up a store that is half down.
    owner=()
    [ "$(id -u)" -ne 0 ] || owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    (cd "$rundir" && "${owner[@]}" "$pgbin/pg_ctl" -D "$rundir/pg" -w -m fast restart >/dev/null)
    postmaster=$(head -n 1 "$rundir/pg/postmaster.pid")
    pids="$pids $postmaster"
    answer=$(rpc "$url" "$token" get_all_users_latest_campaigns '{"p_published_only": true}')
    [ "$answer" = $'[]\n200' ] || fail "no answer after a database restart: $answer"
    (cd "$rundir" && "${owner[@]}" "$pgbin/pg_ctl" -D "$rundir/pg" -w -m fast stop >/dev/null)
    answer=$(rpc "$url" "$token" get_all_users_latest_campaigns '{"p_published_only": true}')
    [[ $answer == *'"code": "PGRST000"}'$'\n503' ]] || fail "database down, yet: $answer"
  fi

  "$store" stop 2>/dev/null || fail "round $round: stop failed"
  for pid in $pids; do
    # A zombie has ended; reaping it is its parent's business (here often pid 1).
    state=$(ps -o stat= -p "$pid" || true)
    [ -z "$state" ] || [[ $state == Z* ]] || fail "round $round: process $pid still runs after stop"
  done
  [ ! -e "$rundir" ] || fail "round $round: $rundir is left after stop"
  [ ! -e "$VRW_STORE_DIR" ] || fail "round $round: $VRW_STORE_DIR is left after stop"
  if curl -s -o /dev/null "$url/"; then fail "round $round: the gateway still answers"; fi
  "$store" stop 2>/dev/null || fail "round $round: stopping twice failed"
done
echo "lifecycle: ok"
