#!/usr/bin/env bash
# The installed program in a real window: laid out in a fresh program folder with the sample
# catalogues, started from there under Xvfb, it shows its main page (a screenshot that is not
# blank, the window's title) and ends cleanly on "Выход".
# Usage: window-smoke.sh EXECUTABLE PROJECT_ROOT
set -euo pipefail
exe=$1 root=$2
work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
"$root/scripts/install.sh" "$exe" "$work/program"

# A display of our own: Xvfb picks a free number and writes it to the pipe.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 display <&"$fd" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"
unset QT_QPA_PLATFORM

cd "$work/program"
./zorvik >"$work/zorvik.log" 2>&1 &
app=$!
title='"Зорвик" для "Лармии"'
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || { echo "the program ended at start:"; cat "$work/zorvik.log"; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no window titled $title"; exit 1; }
sleep 1

import -window root "$work/shot.png"
# A blank screen has one colour; the main page has its lists, bevels and coloured rows.
colours=$(convert "$work/shot.png" -format '%k' info:)
echo "screenshot: $colours colours"
[ "$colours" -gt 20 ] || { echo "the screenshot is blank"; exit 1; }

# "Выход" sits at 639,479 on the main page, 75 x 25; the page begins 1,24 inside the window.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 1 + 639 + 37)) $((Y + 24 + 479 + 12)) click 1
for _ in $(seq 1 50); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then echo "the program did not end on \"Выход\""; exit 1; fi
wait "$app" && status=0 || status=$?
app=""
[ "$status" = 0 ] || { echo "the program ended with status $status:"; cat "$work/zorvik.log"; exit 1; }
echo "window smoke test passed"
