#!/usr/bin/env bash
# community list/get and --campaign-file as authors and scripts run them, against a loopback
# store of canned answers: fetched campaigns still come from their offline copies once the
# store is gone, bad input exits 2 with the message chain, the token never shows.
# usage: community_command.sh VARROWIND FIXTURES (tests/world/fixtures)
set -u
exe=$1
fixtures=$2
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
passed=0
failed=0
token=eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.dGhlLXRva2VuLW9mLXRoZS10ZXN0

check() { # name, pattern (grep -E), actual
  if printf '%s\n' "$3" | grep -Eq -- "$2"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s\n  wanted: %s\n  got:    %s\n' "$1" "$2" "$3"
  fi
}
run() { # output and exit status
  local out status
  out=$("$exe" "$@" --data-dir "$work/data" 2>&1)
  status=$?
  printf '%s\n' "$out" >>"$work/all"
  printf '%s\nexit %s\n' "$out" "$status"
}

cat >"$work/store.py" <<'PY'
import base64, gzip, json, sys
from http.server import BaseHTTPRequestHandler, HTTPServer
campaign = open(sys.argv[1], 'rb').read()
data = base64.urlsafe_b64encode(gzip.compress(campaign)).rstrip(b'=').decode()
answers = {
    '/rest/v1/rpc/get_latest_campaign': (200, {'data': data, 'created_by': 'u-1', 'name': 'castle',
                                               'version': 3, 'published': True}),
    '/rest/v1/rpc/get_all_users_latest_campaigns': (200, [{'user': {'id': 'u-1', 'username': 'ann'},
        'campaigns': [{'name': 'castle', 'created_at': '2026-01-01T00:00:00Z'}]}]),
}
class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        open(sys.argv[2], 'ab').write(body + b'\n')
        args = json.loads(body)
        status, answer = answers.get(self.path, (404, {'message': 'no such function'}))
        if args.get('p_campaign_name') == 'missing':
            status, answer = 400, {'message': 'no campaign missing', 'code': 'P0002'}
        out = json.dumps(answer).encode()
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(out)))
        self.end_headers()
        self.wfile.write(out)
    def log_message(self, *a):
        pass
server = HTTPServer(('127.0.0.1', 0), Handler)
open(sys.argv[3], 'w').write(str(server.server_port))
server.serve_forever()
PY
python3 "$work/store.py" "$fixtures/small.campaign.json" "$work/bodies" "$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
export VRW_COMMUNITY_URL="http://127.0.0.1:$(cat "$work/port")" VRW_COMMUNITY_TOKEN=$token

out=$(run community list)
check "list" $'^u-1\tann\tcastle\t2026-01-01T00:00:00Z\tupdated ' "$out"
check "list exits 0" '^exit 0$' "$out"
out=$(run community get u-1 castle --out "$work/castle.json")
check "get" '^wrote .*castle.json \([0-9]+ rooms, version 3\)$' "$out"
check "the latest is asked for without a version" '^\{"p_campaign_name": ?"castle", ?"p_user_id": ?"u-1"\}$' "$(tail -1 "$work/bodies")"
out=$(run community get u-1 castle --version 3 --out "$work/castle3.json")
check "the version asked for" '"p_version": ?3' "$(tail -1 "$work/bodies")"
check "the file is plain campaign JSON" '"campaignName": "castle"' "$(cat "$work/castle.json")"
out=$(run community get u-1 missing --out "$work/missing.json")
check "the store's error record" '^no campaign missing$' "$(printf '%s\n' "$out" | head -1)"
check "the failure chain" '^could not get campaign$' "$out"
check "exits 2" '^exit 2$' "$out"
check "nothing written" '^absent$' "$([ -e "$work/missing.json" ] && echo present || echo absent)"

kill "$server_pid"; wait "$server_pid" 2>/dev/null; server_pid=
out=$(run community get u-1 castle --out "$work/again.json")
check "the offline copy once the store is gone" '^wrote .*again.json' "$out"
out=$(run community list)
check "the directory's copy" $'^u-1\tann\tcastle' "$out"
out=$(run community get u-1 never --out "$work/never.json")
check "never fetched" '^could not get campaign$' "$out"
check "never fetched, outermost" '^getCampaign queryFn\( \{"userId":"u-1","campaignName":"never","version":-1\} \) failed$' "$out"
check "never fetched exits 2" '^exit 2$' "$out"

unset VRW_COMMUNITY_URL VRW_COMMUNITY_TOKEN
rm -rf "$work/data"
out=$(run community list --all)
check "no store" '^\[warn\] no community store is configured' "$out"
check "no store, the query's failure" '^getAllUsersLatestCampaigns queryFn\(\) failed: could not get user campaigns$' "$out"
out=$(run community get u-1)
check "usage" '^usage: varrowind community' "$out"
out=$("$exe" --campaign-file "$work/nope.json" 2>&1; echo "exit $?")
check "a campaign file that is not there" '^could not open .*nope.json: ' "$out"
check "a campaign file that is not there exits 2" '^exit 2$' "$out"
printf '{"rooms": 3}' >"$work/bad.json"
out=$("$exe" --campaign-file "$work/bad.json" 2>&1; echo "exit $?")
check "a campaign file that is no campaign exits 2" '^exit 2$' "$out"

check "the token is never shown" '^0$' "$(grep -c "$token" "$work/all")"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
