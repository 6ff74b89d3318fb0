#!/usr/bin/env bash
# Files the commands read and write: an output that is one of the inputs is refused and the
# input kept, a failed run leaves the old output as it was, a folder given as a file is named.
# usage: command_files.sh VARROWIND FIXTURES (tests/sim/fixtures)
set -u
exe=$1
fixtures=$2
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
# The output's first line (the innermost message) and the exit status.
run() {
  local out status
  out=$("$exe" "$@" 2>&1)
  status=$?
  echo "$(printf '%s\n' "$out" | head -1) / exit $status"
}
sum() { md5sum <"$1"; }

cp -r "$fixtures/rooms" "$work/rooms"
cp "$fixtures/jumpOntoBlock.script" "$work/script"
jump=(simulate --campaign "$work/rooms" --room simjump --frames 30)

before=$(sum "$work/script")
check "trace onto the script" "will not write $work/script: it is the input $work/script / exit 2" \
  "$(run "${jump[@]}" --input "$work/script" --trace "$work/script")"
check "script kept" "$before" "$(sum "$work/script")"

# Another spelling of the same file is the same file.
before=$(sum "$work/rooms/simjump.room")
check "trace onto a room source" \
  "will not write $work/rooms/../rooms/simjump.room: it is the input $work/rooms/simjump.room / exit 2" \
  "$(run "${jump[@]}" --input "$work/script" --trace "$work/rooms/../rooms/simjump.room")"
ln -s "$work/rooms/simjump.room" "$work/link.room"
check "dump through a link to a room source" \
  "will not write $work/link.room: it is the input $work/rooms/simjump.room / exit 2" \
  "$(run "${jump[@]}" --input "$work/script" --dump "$work/link.room")"
check "room source kept" "$before" "$(sum "$work/rooms/simjump.room")"

check "two outputs onto one file" \
  "$work/./a and $work/a are the same file: give each output its own / exit 2" \
  "$(run "${jump[@]}" --input "$work/script" --dump "$work/a" --trace "$work/./a")"
check "recorded" "ran 30 frames" \
  "$("$exe" "${jump[@]}" --input "$work/script" --record "$work/replay" | head -1 | cut -d, -f1)"
before=$(sum "$work/replay")
check "record onto the replay" "will not write $work/replay: it is the input $work/replay / exit 2" \
  "$(run simulate --campaign "$work/rooms" --replay "$work/replay" --record "$work/replay")"
check "replay kept" "$before" "$(sum "$work/replay")"

cp "$fixtures/../../world/fixtures/small.col1.json" "$work/campaign.json"
before=$(sum "$work/campaign.json")
check "picture onto the campaign" \
  "will not write $work/campaign.json: it is the input $work/campaign.json / exit 2" \
  "$(run render --campaign "$work/campaign.json" --room any --out "$work/campaign.json")"
check "campaign kept" "$before" "$(sum "$work/campaign.json")"

# A replay that goes another way fails; the outputs it would have replaced stay as they were.
sed 's/"stateHash":"[0-9a-f]*"/"stateHash":"0000000000000000"/' "$work/replay" >"$work/diverging"
echo old >"$work/old"
run simulate --campaign "$work/rooms" --replay "$work/diverging" --record "$work/old" \
  --dump "$work/old2" >/dev/null
check "failed run keeps the old output" "old" "$(cat "$work/old")"
check "no temporary files left" "" "$(ls -A "$work" | grep '^\.')"

mkdir "$work/folder"
check "script is a folder" "$work/folder is a directory / exit 2" \
  "$(run "${jump[@]}" --input "$work/folder")"
check "campaign folder without rooms" "$work/folder holds no room sources (.room files) / exit 2" \
  "$(run check-campaign "$work/folder")"
check "campaign-json of a folder without rooms" \
  "$work/folder holds no room sources (.room files) / exit 2" "$(run campaign-json "$work/folder")"
check "output is a folder" "could not write $work/folder: it is a directory / exit 2" \
  "$(run sound --export softBump --out "$work/folder")"

bad=$(printf 'r\377oms')
cp -r "$work/rooms" "$work/$bad"
check "folder name not UTF-8" "$work/$bad: the name is not valid UTF-8 / exit 2" \
  "$(run simulate --campaign "$work/$bad" --room simjump --frames 3 --input "$work/script")"
printf 'room simj\377mp\nplanet roduvidodi\ncolor yellow basic\nasks ?\nplan\n###\n#Q#\n###\n' \
  >"$work/$bad/simjump.room"
check "room texts not UTF-8" \
  "$work/$bad/simjump.room: the room's texts are not valid UTF-8 / exit 2" \
  "$(run simulate --campaign "$work/$bad/simjump.room" --room simjump --frames 3 --input "$work/script")"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
