#!/usr/bin/env bash
# The Windows installer as a player's machine meets it, under Wine: made by
# scripts/windows-installer from this build, installed without questions
# into a game folder that already holds a client, then uninstalled; and
# refused under Program Files.
#   windows_installer_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
prefix=${WINEPREFIX:-$build/wine-prefix}
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

MIRVANE_WINDOWS_BUILD_DIR="$build" bash "$repo/scripts/windows-installer" >/dev/null
setup="$build/mirvane-launcher-setup.exe"
[ -f "$setup" ] || fail "no installer"

game="$work/game"
mkdir -p "$game/element"
echo "client" >"$game/element/readme.txt"
printf '[Options]\r\nVersion=1\r\n' >"$game/launcher.ini"
windows_game="Z:${game//\//\\}"
"$build/under-wine" "$setup" /S "/D=$windows_game"
for file in launcher.exe mirvane-cli.exe Qt6Core.dll Qt6Widgets.dll libcurl.dll platforms/qwindows.dll \
  tls/qschannelbackend.dll uninstall-launcher.exe; do
  [ -f "$game/$file" ] || fail "$file was not installed"
done
[ ! -f "$game/Qt6Test.dll" ] || fail "the test library was installed"
[ "$(cat "$game/element/readme.txt")" = client ] || fail "the client's file changed"
# The installed launcher runs from its folder: its version answer.
"$build/under-wine" "$game/mirvane-cli.exe" --help | tr -d "\r" | grep "^mirvane-cli" >/dev/null ||
  fail "the installed mirvane-cli does not run"

"$build/under-wine" "$game/uninstall-launcher.exe" /S
# The uninstaller copies itself aside and works from there: wait for it.
for _ in $(seq 100); do [ -f "$game/launcher.exe" ] || break; sleep 0.2; done
left=$(cd "$game" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$left" = "element/readme.txt launcher.ini " ] || fail "after uninstalling, the folder holds: $left"

"$build/under-wine" "$setup" /S '/D=C:\Program Files\Mirvane' || true
[ ! -e "$prefix/drive_c/Program Files/Mirvane/launcher.exe" ] || fail "the launcher went into Program Files"
echo "installer: installed, uninstalled, Program Files refused"
