#!/usr/bin/env bash
# install.sh EXECUTABLE FOLDER: lays out a program folder: the program, its Paradox reader and
# the sample catalogues, made from data/*.sql only where the folder has none, so a player's own
# catalogues are never replaced.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$1 dest=$2
mkdir -p "$dest"
install -m 755 "$exe" "$dest/zorvik"
# The reader of Paradox tables is built beside the program and must stand beside it.
install -m 755 "$(dirname "$exe")/zorvik-paradox-reader" "$dest/zorvik-paradox-reader"
for name in Shmot Obkast; do
  if [ ! -e "$dest/$name.db" ]; then
    tmp=$(mktemp "$dest/.$name.XXXXXX")
    rm -f "$tmp"
    sqlite3 -bail "$tmp" < "$root/data/$name.sql"
    mv "$tmp" "$dest/$name.db"
  fi
done
