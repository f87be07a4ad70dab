#!/usr/bin/env bash
# The package as a player meets it. Lintian finds no error or warning; then, as root, the
# package is installed into this machine, a throwaway user with a fresh home starts it the way
# the menu entry does under Xvfb, sees the sample catalogues, saves a preset, starts it again
# and loads the preset; at last the package is purged and the player's files must all remain.
# Usage: package-test.sh DEB
set -euo pipefail
deb=$(readlink -f "$1")
[ -f "$deb" ] || { echo "no package $1"; exit 1; }

# Explained in the README: appstreamcli's infos that a Russian summary does not begin with a
# capital letter (it knows only Latin capitals). Lintian itself must be silent.
echo "lintian:"
lintian --fail-on error,warning --info "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || { echo "lintian found errors or warnings"; exit 1; }

if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED the install test: it installs the package into this machine, which needs root (CI runs as root)"
  exit 0
fi
if dpkg-query -W -f='${Status}' zorvik 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIPPED the install test: a package zorvik is installed here already; remove it first"
  exit 0
fi

work=$(mktemp -d)
chmod 755 "$work"
user=zorvik-test-$$
installed=""
cleanup() {
  for pid in ${app:-} ${xvfb:-}; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  getent passwd "$user" >/dev/null && userdel "$user" 2>/dev/null
  [ -n "$installed" ] && apt-get purge -y -qq -o DPkg::Lock::Timeout=300 zorvik >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/zorvik.log" ] && sed 's/^/  program: /' "$work/zorvik.log"
  if [ -n "${DISPLAY:-}" ] && import -window root "$work/failed.png" 2>/dev/null; then
    cp "$work/failed.png" "${TMPDIR:-/tmp}/zorvik-package-test-failed.png" && echo "  the screen: ${TMPDIR:-/tmp}/zorvik-package-test-failed.png"
  fi
  exit 1
}
# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

echo "installing $deb"
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "the package does not install"; }
installed=1

desktop=/usr/share/applications/zorvik.desktop
metainfo=/usr/share/metainfo/org.zorvik.zorvik.metainfo.xml
[ "$(command -v zorvik)" = /usr/bin/zorvik ] || fail "zorvik is not on the PATH"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx 'Categories=Game;' "$desktop" && grep -q '^Name=Зорвик$' "$desktop" || fail "the desktop entry's name or category"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" || { cat "$work/appstream.log"; fail "AppStream"; }
[ "$(man -w zorvik)" = /usr/share/man/man1/zorvik.1.gz ] || fail "no manual page"
for size in 16 22 24 32 48 64 128 256; do
  [ "$(identify -format '%m %wx%h' "/usr/share/icons/hicolor/${size}x$size/apps/zorvik.png")" = "PNG ${size}x$size" ] ||
    fail "no ${size}x$size icon"
done
[ -s /usr/share/icons/hicolor/scalable/apps/zorvik.svg ] || fail "no scalable icon"

useradd --create-home --home-dir "$work/home" --shell /bin/sh "$user"
home=$work/home
data=$home/.local/share/zorvik
config=$home/.config/zorvik

exec {fd}<> <(:)
# -noreset: the server must outlive its last client, the program ended between two starts.
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 display <&"$fd" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$display"

# The command of the menu entry, without its field codes, run as the player from their home
# with nothing of this shell's environment but the display.
command=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ *%[fFuUick]//g')
start() {
  setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" \
    LANG=C.UTF-8 sh -c "cd && exec $command" >"$work/zorvik.log" 2>&1 &
  app=$!
  window=""
  for _ in $(seq 1 150); do
    window=$(xdotool search --onlyvisible --name '^"Зорвик" для "Лармии"$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$app" 2>/dev/null || fail "the program ended at start"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no main window"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # Where the main page begins on the screen.
  px=$((X + 2)) py=$((Y + 24))
}
ended() { ! kill -0 "$app"; }
quit() {
  xdotool mousemove $((px + 639 + 37)) $((py + 479 + 12)) click 1  # "Выход"
  wait_for 10 ended || fail "the program did not end on \"Выход\""
  wait "$app" && status=0 || status=$?
  app=""
  [ "$status" = 0 ] || fail "the program ended with status $status"
}
# shot NAME X Y W H: a part of the main page, from a screenshot taken with the pointer off the
# window, so that no hint stands over it.
shot() {
  xdotool mousemove 1020 760
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$4x$5+$((px + $2))+$((py + $3))" +repage "$work/$1.png"
}
# Whether two pictures show the same pixels (their files differ in time stamps).
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }
# The part of a picture drawn dark, in thousandths: text on a white list.
ink() { convert "$1" -colorspace gray -threshold 50% -format '%[fx:int(1000*(1-mean))]' info:; }
# Both lists show rows of text below their first, current row.
listed() {
  shot items 284 42 176 140
  shot buffs 504 42 176 140
  [ "$(ink "$work/items.png")" -gt 20 ] && [ "$(ink "$work/buffs.png")" -gt 20 ]
}
# pools NAME: the free stats of both pools.
pools() { shot "$1" 100 70 145 20; }
pools_as() { pools now && same "$work/now.png" "$work/$1.png"; }
pools_not_as() { pools now && ! same "$work/now.png" "$work/$1.png"; }
windows() { [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)" = "$1" ]; }
# open_preset_menu ENTRIES: opens the menu of "Save & Load" and points at its first entry,
# "Сохранить". The menu stands 8 px right of the button's left and 10 px below its top when
# there are no presets, else 51 - 17 * ENTRIES px below it.
open_preset_menu() {
  xdotool mousemove $((px + 479 + 37)) $((py + 479 + 12)) click 1
  wait_for 10 windows 2 || fail "the preset menu did not open"
  local down=10
  [ "$1" -gt 3 ] && down=$((51 - 17 * $1))
  xdotool mousemove $((X + 479 + 8 + 30)) $((Y + 479 + down + 10))
  sleep 0.3
}
# The preset file as text: Windows-1251 with CRLF line ends.
presets() { iconv -f cp1251 -t utf-8 "$config/sl.ini" | tr -d '\r'; }
section() { [ -f "$config/sl.ini" ] && presets | grep -qx '\[Voin\]'; }

echo "first start as $user"
start
for name in Shmot Obkast; do
  [ "$(stat -c %U "$data/$name.db" 2>/dev/null)" = "$user" ] || fail "$name.db was not seeded for the player"
  cmp -s "$data/$name.db" "/usr/share/zorvik/$name.db" || fail "$name.db is not the sample catalogue"
done
wait_for 10 listed || fail "the lists do not show the sample catalogues"
echo "  drawn dark in the lists: items $(ink "$work/items.png")/1000, buffs $(ink "$work/buffs.png")/1000"
pools levels-1

# Title level 12, then the preset Voin.
xdotool mousemove $((px + 102 + 17)) $((py + 25 + 10)) click 1 key ctrl+a type 12
xdotool key Tab
wait_for 5 pools_not_as levels-1 || fail "title level 12 changes no free stats"
cp "$work/now.png" "$work/levels-12.png"
open_preset_menu 3
xdotool click 1
wait_for 10 xdotool search --onlyvisible --name '^Сохранить\?$' >/dev/null || fail "no name dialog"
# A Latin name: xdotool types a letter missing from the keyboard map by remapping a key, and
# the program may see the first such keys before the new map (the preset file's Cyrillic is
# the business of the preset tests).
xdotool type --delay 30 "Voin"
xdotool key Return
wait_for 10 section || fail "the preset was not saved in $config/sl.ini"
[ "$(presets | grep -x 'Titul=.*')" = Titul=12 ] || fail "the preset holds another title level"
[ ! -e /usr/libexec/zorvik/sl.ini ] || fail "the preset file went beside the installed program"
quit

echo "second start: the preset is loaded"
before=$(stat -c '%i %s' "$data/Shmot.db" "$data/Obkast.db")
start
[ "$(stat -c '%i %s' "$data/Shmot.db" "$data/Obkast.db")" = "$before" ] || fail "the player's catalogues were replaced"
wait_for 10 pools_as levels-1 || fail "the second start does not begin at levels 1 and 1"
open_preset_menu 4
xdotool key Down Down Return  # past "Удалять" and the separator to Voin
wait_for 5 pools_as levels-12 || fail "the loaded preset does not show the saved levels"
quit

echo "removing the package"
sums=$(cd "$home" && sha256sum .local/share/zorvik/* .config/zorvik/*)
apt-get purge -y -qq -o DPkg::Lock::Timeout=300 zorvik >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "purge"; }
installed=""
for gone in /usr/bin/zorvik /usr/libexec/zorvik /usr/share/zorvik "$desktop"; do
  [ ! -e "$gone" ] || fail "$gone is still there after the purge"
done
[ "$(cd "$home" && sha256sum .local/share/zorvik/* .config/zorvik/*)" = "$sums" ] || fail "the player's files changed with the purge"
echo "package test passed"
