#!/usr/bin/env bash
# The launcher of the installed program, run from a fake prefix whose program only tells where
# and how it was started: each player's catalogue folder is made and seeded where it lacks a
# catalogue, nothing of the player's is replaced, and the program starts in that folder.
# Usage: launcher-test.sh LAUNCHER
set -euo pipefail
launcher=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/usr
mkdir -p "$prefix/bin" "$prefix/libexec/zorvik" "$prefix/share/zorvik"
install -m 755 "$launcher" "$prefix/bin/zorvik"
cat >"$prefix/libexec/zorvik/zorvik" <<'PROGRAM'
#!/bin/sh
{ pwd; printf '%s\n' "$@"; } >"$STARTED"
exit 7
PROGRAM
chmod 755 "$prefix/libexec/zorvik/zorvik"
echo items >"$prefix/share/zorvik/Shmot.db"
echo buffs >"$prefix/share/zorvik/Obkast.db"
export STARTED=$work/started
home=$work/home
mkdir -p "$home"

# start [VAR=VALUE ...]: runs the launcher from the home folder, as a menu does.
start() {
  rm -f "$STARTED"
  (cd "$home" && env -u XDG_DATA_HOME HOME="$home" "$@" "$prefix/bin/zorvik" -one "two words") && status=0 || status=$?
}

# The first start makes the folder, seeds it, starts the program there with the arguments and
# hands back its exit status.
data=$work/data
start XDG_DATA_HOME="$data"
folder=$data/zorvik
[ "$status" = 7 ] || fail "exit status $status, not the program's 7"
printf '%s\n' "$folder" -one "two words" | cmp -s - "$STARTED" || fail "started as: $(cat "$STARTED" 2>/dev/null)"
cmp -s "$folder/Shmot.db" "$prefix/share/zorvik/Shmot.db" || fail "Shmot.db not seeded"
cmp -s "$folder/Obkast.db" "$prefix/share/zorvik/Obkast.db" || fail "Obkast.db not seeded"
[ -w "$folder/Shmot.db" ] || fail "the seeded catalogue is not writable by its player"
[ -z "$(find "$folder" -name '.*')" ] || fail "left behind: $(find "$folder" -name '.*')"

# A catalogue of the player's stays as it is, a missing one is seeded, a link that leads
# nowhere is the player's business.
echo mine >"$folder/Shmot.db"
inode=$(stat -c %i "$folder/Shmot.db")
rm "$folder/Obkast.db"
start XDG_DATA_HOME="$data"
[ "$(cat "$folder/Shmot.db")" = mine ] && [ "$(stat -c %i "$folder/Shmot.db")" = "$inode" ] ||
  fail "the player's Shmot.db was replaced"
cmp -s "$folder/Obkast.db" "$prefix/share/zorvik/Obkast.db" || fail "the missing Obkast.db was not seeded"
rm "$folder/Obkast.db"
ln -s "$work/nowhere" "$folder/Obkast.db"
start XDG_DATA_HOME="$data"
[ "$(readlink "$folder/Obkast.db")" = "$work/nowhere" ] || fail "a dangling link was replaced"
[ ! -e "$work/nowhere" ] || fail "the seed was written through a link"

# An unset, empty or relative XDG_DATA_HOME means ~/.local/share.
for value in unset "" relative/data; do
  rm -rf "$home/.local" "$home/relative"
  if [ "$value" = unset ]; then start; else start XDG_DATA_HOME="$value"; fi
  [ "$(head -n 1 "$STARTED")" = "$home/.local/share/zorvik" ] ||
    fail "XDG_DATA_HOME '$value': started in $(head -n 1 "$STARTED")"
  [ -e "$home/.local/share/zorvik/Shmot.db" ] && [ ! -e "$home/relative" ] ||
    fail "XDG_DATA_HOME '$value': seeded the wrong folder"
done

# Started through a link on the PATH, it still finds its program and samples.
mkdir -p "$work/local/bin"
ln -s "$prefix/bin/zorvik" "$work/local/bin/zorvik"
rm -rf "$data"
(cd "$home" && HOME="$home" XDG_DATA_HOME="$data" PATH="$work/local/bin:$PATH" zorvik) && status=0 || status=$?
[ "$status" = 7 ] && [ -e "$data/zorvik/Shmot.db" ] || fail "through a link: status $status"

# A sample that cannot be read stops the start with a message, leaving no half-made file.
rm -rf "$data"
mv "$prefix/share/zorvik/Obkast.db" "$work/Obkast.db"
start XDG_DATA_HOME="$data" 2>"$work/errors"
[ "$status" != 0 ] && [ ! -e "$STARTED" ] || fail "started without its samples"
[ -s "$work/errors" ] || fail "no message when a sample is missing"
[ ! -e "$data/zorvik/Obkast.db" ] && [ -z "$(find "$data/zorvik" -name '.*')" ] ||
  fail "a half-made catalogue was left: $(ls -A "$data/zorvik")"

echo "launcher test passed"
