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

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
