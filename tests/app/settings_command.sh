#!/usr/bin/env bash
# The settings command as a script would use it, each case in a data folder of its own.
# usage: settings_command.sh VARROWIND
set -u
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() { # name, expected, actual
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
  fi
}

# Runs the command, printing its output and then its exit status.
run() { "$exe" settings "$@" 2>&1; echo "exit $?"; }

d="$work/set-get"
check "default value" $'1.2\nexit 0' "$(run get gameSpeed --data-dir "$d")"
check "set" "exit 0" "$(run set gameSpeed 1.5 --data-dir "$d")"
check "value kept" $'1.5\nexit 0' "$(run get gameSpeed --data-dir "$d")"
check "record value" "exit 0" "$(run set displaySettings.sprites '{"name":"Pellish"}' --data-dir "$d")"
check "record read back" $'{"name":"Pellish","uncolourised":false}\nexit 0' \
  "$(run get displaySettings.sprites --data-dir "$d")"
check "listed as stored" "gameSpeed = 1.5" "$(run list --data-dir "$d" | grep '^gameSpeed')"
check "others listed as defaults" "showFps = false  (default)" \
  "$(run list --data-dir "$d" | grep '^showFps')"
check "reset" "exit 0" "$(run reset gameSpeed --data-dir "$d")"
check "default again" $'1.2\nexit 0' "$(run get gameSpeed --data-dir "$d")"

d="$work/refused"
check "wrong type" $'user setting gameSpeed takes a number, not "fast"\nexit 2' \
  "$(run set gameSpeed '"fast"' --data-dir "$d")"
check "not one of the values" \
  $'user setting soundSettings.roomEntryTunes takes one of "always", "sparse", "never", not "loud"\nexit 2' \
  "$(run set soundSettings.roomEntryTunes '"loud"' --data-dir "$d")"
check "not JSON" $'the value never is not JSON (write texts in double quotes, as "never")\nexit 2' \
  "$(run set soundSettings.roomEntryTunes never --data-dir "$d")"
check "unknown path" $'unknown user setting sound.mute (see varrowind settings list)\nexit 2' \
  "$(run get sound.mute --data-dir "$d")"
check "nothing stored by refusals" "exit 0" "$(run list --data-dir "$d" | grep -v '(default)')"
check "usage" "exit 2" "$(run set gameSpeed --data-dir "$d" | tail -n 1)"

check "XDG_DATA_HOME" "exit 0" "$(XDG_DATA_HOME="$work/xdg" run set showFps true)"
check "file under XDG_DATA_HOME" "yes" \
  "$([ -s "$work/xdg/varrowind/storage.sqlite3" ] && echo yes)"
check "HOME when XDG_DATA_HOME is unset" $'true\nexit 0' \
  "$(unset XDG_DATA_HOME; export HOME="$work/home"
     "$exe" settings set soundSettings.mute true && run get soundSettings.mute)"
check "file under HOME" "yes" "$([ -s "$work/home/.local/share/varrowind/storage.sqlite3" ] && echo yes)"

# Two writers at once: each keeps the other's setting, in a new folder and in one in use.
lost=0
for i in $(seq 1 50); do
  d="$work/race$i"
  if [ $((i % 2)) -eq 0 ]; then "$exe" settings set showFps true --data-dir "$d" >/dev/null 2>&1; fi
  "$exe" settings set gameSpeed 1.5 --data-dir "$d" >"$d.a" 2>&1 &
  "$exe" settings set soundSettings.mute true --data-dir "$d" >"$d.b" 2>&1 &
  wait
  [ "$("$exe" settings get gameSpeed --data-dir "$d")/$("$exe" settings get soundSettings.mute --data-dir "$d")" = "1.5/true" ] ||
    { lost=$((lost + 1)); cat "$d.a" "$d.b"; }
done
check "two writers at once lose nothing" 0 "$lost"

# Another process holding the write lock: a short hold is waited for; a long one fails once,
# and the value is then not stored.
hold() { # folder, seconds: holds the lock in the background once it has it
  rm -f "$1.held"
  python3 -c '
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN IMMEDIATE")
open(sys.argv[2], "w").close()
time.sleep(float(sys.argv[3]))
c.execute("COMMIT")' "$1/storage.sqlite3" "$1.held" "$2" &
  while [ ! -e "$1.held" ]; do sleep 0.05; done
}
d="$work/locked"
"$exe" settings set showFps true --data-dir "$d" >/dev/null
hold "$d" 1.5
check "a short lock is waited for" "exit 0" "$(run set gameSpeed 2 --data-dir "$d")"
wait
hold "$d" 7
out=$(run set gameSpeed 1 --data-dir "$d")
wait
check "a long lock fails with one message" "1" "$(grep -c 'database is locked' <<<"$out")"
check "and the status says so" "exit 1" "$(tail -n 1 <<<"$out")"
check "the value is not stored" $'2.0\nexit 0' "$(run get gameSpeed --data-dir "$d")"

# A data folder that is a file, or cannot be written: reading works, nothing is stored.
echo notes >"$work/afile"
check "a file as the folder is read as empty" \
  $'varrowind settings: the data folder '"$work"$'/afile is not a folder; settings and saves will not be kept\nfalse\nexit 0' \
  "$(run get showFps --data-dir "$work/afile")"
check "and nothing is stored there" "exit 1" "$(run set showFps true --data-dir "$work/afile" | tail -n 1)"
check "the file is untouched" "notes" "$(cat "$work/afile")"
if [ "$(id -u)" -ne 0 ]; then # root writes into read-only folders; the unit tests cover it then
  d="$work/readonly"
  "$exe" settings set showFps true --data-dir "$d" >/dev/null
  chmod 555 "$d"
  check "a read-only folder is read" "true" "$(run get showFps --data-dir "$d" 2>/dev/null | head -n 2 | tail -n 1)"
  check "a read-only folder keeps nothing" "exit 1" "$(run set showFps false --data-dir "$d" | tail -n 1)"
  chmod 755 "$d"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
