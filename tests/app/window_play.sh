#!/usr/bin/env bash
# Plays the real window with synthetic key presses: from the main menu into the built-in game
# ("Play the game", "The Roduvidodi Empire", the crowns dismissed), where Quib, sent to a room
# without monsters by the cheats' level select, holds the right arrow and walks out through the
# door he came in by, then holds the left arrow and walks back. Escape opens the main menu over the
# game and closes it again; then "Exit", twice, leaves with the game saved. The session is
# recorded live, and the recording played headless must pass through both rooms and end in the
# same state.
# usage: window_play.sh VARROWIND (under scripts/with-xvfb)
set -euo pipefail
game=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

"$game" --data-dir "$dir/data" --cheats --start-room roduvidodi56 --record "$dir/live.jsonl" \
  >"$dir/log" 2>&1 &
pid=$!
# A game that fails must fail the test with its log, never hang it.
fail() {
  echo "$1" >&2
  kill "$pid" 2>/dev/null || true
  cat "$dir/log" >&2
  exit 1
}
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Varrowind$' | head -1) ||
  fail "no game window within 60 s"
xdotool windowfocus --sync "$window" || true
# Each step waits for the game to be there: a loaded machine or an empty shader cache makes
# the first frames slow, and a key meant for one menu must not reach another.
waitFor() {
  for _ in $(seq 600); do
    grep -q "$1" "$dir/log" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the game ended waiting for \"$1\""
    sleep 0.1
  done
  fail "no \"$1\" within 60 s"
}
# A key held over a few frames, as a player presses it.
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.5
}
waitFor "first frame drawn"
press Return # Play the game
press Return # The Roduvidodi Empire
waitFor "first-gameplay drawn"
sleep 0.5
# The crowns go with a click: a key still held when play starts would reach the replay as a
# fresh press.
xdotool mousemove --window "$window" 400 300 click 1
sleep 0.7
xdotool keydown Right
sleep 1.5
xdotool keyup Right
xdotool keydown Left
sleep 3
xdotool keyup Left
sleep 0.5
press Escape # the main menu over the game
press Escape # and back to it
press Escape
press End # "Exit"
press Return
press Return # "Again to exit"
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the game was still running 30 s after \"Again to exit\""
wait "$pid"
cat "$dir/log"
# "Exit" saved the game where Quib stands.
if command -v sqlite3 >/dev/null; then
  saved=$(sqlite3 "$dir/data/storage.sqlite3" "select value from kv where key like '%/savedGames'")
else
  saved=$(grep -a savedGames "$dir/data/storage.sqlite3" || true)
fi
if ! grep -q "roduvidodi56" <<<"$saved"; then
  echo "no saved game in the storage after exiting" >&2
  exit 1
fi

live=$(sed -n 's/.*recorded [0-9]* frames, state hash \([0-9a-f]*\).*/\1/p' "$dir/log")
"$game" simulate --replay "$dir/live.jsonl" --dump "$dir/end.json" --trace "$dir/trace.csv" \
  >"$dir/replayed" 2>&1
cat "$dir/replayed"
replayed=$(sed -n 's/^state hash \([0-9a-f]*\)$/\1/p' "$dir/replayed")
if [ -z "$live" ] || [ "$live" != "$replayed" ]; then
  echo "the replay ended in state $replayed, the window in $live" >&2
  exit 1
fi
if ! grep -q "^lives lost: 0$" <<<"$(cat "$dir/replayed")"; then
  echo "Quib lost a life on the way" >&2
  exit 1
fi
# The rooms Quib was in, frame by frame, without repeats.
rooms=$(tail -n +2 "$dir/trace.csv" | cut -d, -f5 | uniq | tr '\n' ' ')
if [ "$rooms" != "roduvidodi56 roduvidodi54 roduvidodi56 " ]; then
  echo "Quib went through: $rooms (expected roduvidodi56 roduvidodi54 roduvidodi56)" >&2
  exit 1
fi
echo "Quib walked through: $rooms; the replay matches ($live)"
