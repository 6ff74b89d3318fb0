#!/bin/sh
# The man page written from the README reads without a groff warning and shows the README's
# options, commands and files.
set -eu
page="$1"
warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"; echo "$warnings"; exit 1
fi
text=$(groff -man -Tutf8 -P-c "$page" 2>/dev/null | sed 's/.\x08//g')
for expected in "VARROWIND(6)" "SYNOPSIS" "varrowind [OPTIONS]" "--campaign-name NAME" \
                "PLAYING" "COMMANDS" "manual [PAGE] [--width N]" \
                "check-campaign [FILE|DIR] [--routes DIR] [--plan]" \
                "storage.sqlite3" "Varrowind 27.0.0"; do
  if ! printf '%s\n' "$text" | grep -qF -- "$expected"; then
    echo "the man page lacks \"$expected\""; printf '%s\n' "$text"; exit 1
  fi
done
echo "man page ok"
