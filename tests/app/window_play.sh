#!/usr/bin/env bash
# Plays the real window with synthetic key presses: Quib, sent to a jail room by the cheats'
# level select, holds the right arrow and walks out through the door he came in by. The
# session is recorded live, and the recording played headless must end in the same state.
# usage: window_play.sh VARROWIND (under scripts/with-xvfb)
set -euo pipefail
game=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

"$game" --data-dir "$dir/data" --cheats --start-room roduvidodi30 --record "$dir/live.jsonl" \
  >"$dir/log" 2>&1 &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Varrowind$' | head -1)
xdotool windowfocus --sync "$window" || true
sleep 1
xdotool keydown Right
sleep 6
xdotool keyup Right
sleep 0.5
xdotool key Escape
wait "$pid"
cat "$dir/log"

live=$(sed -n 's/.*recorded [0-9]* frames, state hash \([0-9a-f]*\).*/\1/p' "$dir/log")
"$game" simulate --replay "$dir/live.jsonl" --dump "$dir/end.json" >"$dir/replayed" 2>&1
cat "$dir/replayed"
replayed=$(sed -n 's/^state hash \([0-9a-f]*\)$/\1/p' "$dir/replayed")
if [ -z "$live" ] || [ "$live" != "$replayed" ]; then
  echo "the replay ended in state $replayed, the window in $live" >&2
  exit 1
fi
room=$(python3 -c 'import json,sys; g=json.load(open(sys.argv[1]))["gameState"]; print(g["characterRooms"][g["currentCharacterName"]]["id"])' "$dir/end.json")
if [ "$room" != "roduvidodi34" ]; then
  echo "Quib ended in $room, not through the door in roduvidodi34" >&2
  exit 1
fi
echo "Quib walked through the door into $room; the replay matches ($live)"
