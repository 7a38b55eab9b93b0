#!/bin/sh
# Puts Sintaro into the desktop's application menu for this user:
# writes ~/.local/share/applications/sintaro.desktop pointing at this
# folder. Run it again after moving the folder; `--remove` takes it out.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$apps/sintaro.desktop"

if [ "${1:-}" = "--remove" ]; then
  rm -f "$entry"
  echo "Removed $entry"
  exit 0
fi

# Exec: quote the path for the desktop file's command line, then escape it
# once more as a desktop-file string; a literal % is written %%.
exec_path=$(printf '%s' "$here/Sintaro" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
plain_dir=$(printf '%s' "$here" | sed -e 's/\\/\\\\/g')

mkdir -p "$apps"
tmp="$entry.tmp.$$"
sed -e "s|^Exec=.*|Exec=\"$(printf '%s' "$exec_path" | sed 's/[|&\\]/\\&/g')\"|" \
    -e "s|^Icon=.*|Icon=$(printf '%s' "$plain_dir" | sed 's/[|&\\]/\\&/g')/sintaro.png|" \
    -e "/^StartupWMClass=/i Path=$(printf '%s' "$plain_dir" | sed 's/[|&\\]/\\&/g')" \
    "$here/Sintaro.desktop" > "$tmp"
chmod 644 "$tmp"
mv "$tmp" "$entry"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$apps" || true
echo "Installed $entry"
