#!/usr/bin/env bash
# The Windows installer as a player's machine meets it, under Wine: made by
# scripts/windows-installer from this build with an operator's launcher.ini,
# installed without questions
#   - into a new folder (the operator's launcher.ini is installed there),
#   - into a folder that already holds a client, its own launcher.ini and a
#     file of the same name as one of the launcher's (kept byte for byte
#     through install and uninstall),
#   - over a launcher that updated itself to a newer version (it stays), and
#     over one of unknown version (replaced, and launcher.ini's
#     InstalledLauncherVer reset so that the next run updates it again),
#   - over what the installer of an earlier version, which kept no record,
#     installed (taken over),
# with one entry and one set of shortcuts per folder, what is installed
# stripped and carrying its resources and Qt's Russian texts; uninstalled
# folder by folder; and refused under Program Files.
#   windows_installer_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
prefix=${WINEPREFIX:-$build/wine-prefix}
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# No menu entries on the host for the shortcuts the installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
objdump=x86_64-w64-mingw32-objdump

printf '[Options]\r\nGameServerAddress=127.0.0.1\r\n[UpdateServers]\r\nServerCount=1\r\nUpdateServerHost_1=http://127.0.0.1:9/up/\r\nUpdateServerName_1=Operator\r\n' \
  >"$work/operator.ini"
MIRVANE_WINDOWS_BUILD_DIR="$build" bash "$repo/scripts/windows-installer" --ini "$work/operator.ini" >/dev/null
setup="$build/mirvane-launcher-setup.exe"
stage="$build/installer/stage"
[ -f "$setup" ] || fail "no installer"

windows_path() { echo "Z:${1//\//\\}"; }
install_into() { "$build/under-wine" "$setup" /S "/D=$(windows_path "$1")"; }
# The uninstaller copies itself aside and works from there: wait for it.
uninstall_from() {
  "$build/under-wine" "$1/uninstall-launcher.exe" /S
  for _ in $(seq 150); do [ -f "$1/uninstall-launcher.exe" ] || return 0; sleep 0.2; done
  fail "the uninstaller of $1 did not end"
}
files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
entries() {
  "$build/under-wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *InstallLocation *REG_SZ *//p' | LC_ALL=C sort | tr '\n' ' '
}
desktop=$(find -L "$prefix/drive_c/users" -maxdepth 2 -type d -name Desktop | head -1)
[ -n "$desktop" ] || fail "the Wine prefix has no desktop folder"
shortcuts() { (cd "$desktop" && ls -- *.lnk 2>/dev/null | grep '^Mirvane' | LC_ALL=C sort | tr '\n' ' ') || true; }

# Entries and shortcuts a stopped earlier run left in the prefix.
"$build/under-wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | tr -d '\r' |
  grep '\\MirvaneLauncher' | while read -r key; do "$build/under-wine" reg delete "$key" /f >/dev/null 2>&1; done || true
rm -f "$desktop"/Mirvane*.lnk

# What is installed: stripped, with the programs' resources, Qt's Russian texts.
for file in $(cd "$stage" && find . -name '*.exe' -o -name '*.dll'); do
  ! "$objdump" -h "$stage/$file" | grep -q ' \.debug_' || fail "$file keeps its debug sections"
done
for program in launcher.exe mirvane-cli.exe; do
  types=$("$objdump" -p "$stage/$program" | sed -n 's/^[0-9a-f]\{3\}   Entry: ID: \(0x[0-9a-f]*\),.*/\1/p' | tr '\n' ' ')
  for type in 0x00000e 0x000010 0x000018; do # the icon group, the version, the manifest
    [[ " $types" == *" $type "* ]] || fail "$program has no resource of type $type (it has: $types)"
  done
  for declared in PerMonitorV2 '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true' \
    Microsoft.Windows.Common-Controls; do
    grep -qaF "$declared" "$stage/$program" || fail "the manifest of $program does not declare $declared"
  done
done
# "Отмена" as a translation keeps it: UTF-16, big-endian.
grep -qaF "$(printf '\x04\x1e\x04\x42\x04\x3c\x04\x35\x04\x3d\x04\x30')" "$stage/launcher.exe" ||
  fail "launcher.exe carries no Russian texts for Qt's buttons"

# A new folder: everything installed, the operator's launcher.ini with it.
fresh="$work/first"
install_into "$fresh"
for file in launcher.exe mirvane-cli.exe Qt6Core.dll Qt6Widgets.dll libcurl.dll platforms/qwindows.dll \
  tls/qschannelbackend.dll uninstall-launcher.exe; do
  [ -f "$fresh/$file" ] || fail "$file was not installed"
done
[ ! -f "$fresh/Qt6Test.dll" ] || fail "the test library was installed"
cmp -s "$fresh/launcher.ini" "$work/operator.ini" || fail "the operator's launcher.ini was not installed"
"$build/under-wine" "$fresh/mirvane-cli.exe" --help | tr -d "\r" | grep "^mirvane-cli" >/dev/null ||
  fail "the installed mirvane-cli does not run"

# A client's folder: its launcher.ini and its own zlib1.dll stay as they are.
game="$work/second"
mkdir -p "$game/element"
echo "client" >"$game/element/readme.txt"
printf '[Options]\r\nVersion=1\r\n' >"$game/launcher.ini"
cp "$game/launcher.ini" "$work/player.ini"
# The client's own zlib1.dll: a working DLL (Wine's own user32.dll loads the
# zlib1.dll of a program's folder), not the launcher's bytes.
{ cat "$build/bin/zlib1.dll"; echo "the client's build"; } >"$game/zlib1.dll"
cp "$game/zlib1.dll" "$work/client-zlib1.dll"
install_into "$game"
[ -f "$game/launcher.exe" ] || fail "nothing was installed beside the client"
cmp -s "$game/launcher.ini" "$work/player.ini" || fail "the player's launcher.ini was replaced"
cmp -s "$game/zlib1.dll" "$work/client-zlib1.dll" || fail "the client's zlib1.dll was replaced"
! grep -qx 'zlib1.dll' <(tr -d '\r' <"$game/uninstall-launcher.lst") || fail "the client's zlib1.dll was recorded as installed"

# One entry and one set of shortcuts per folder, the second named after its folder.
[ "$(entries)" = "$(windows_path "$fresh") $(windows_path "$game") " ] || fail "the entries name: $(entries)"
[ "$(shortcuts)" = "Mirvane (second).lnk Mirvane.lnk " ] || fail "the desktop shortcuts are: $(shortcuts)"

# A self-updated launcher newer than the installer's stays; InstalledLauncherVer too.
cp "$build/bin/launcher-demo-next.exe" "$fresh/launcher.exe"
printf '[Options]\r\nInstalledLauncherVer=7\r\n' >"$fresh/launcher.ini"
install_into "$fresh"
cmp -s "$fresh/launcher.exe" "$build/bin/launcher-demo-next.exe" || fail "the newer launcher was replaced"
grep -q '^InstalledLauncherVer=7' "$fresh/launcher.ini" || fail "InstalledLauncherVer changed over the newer launcher"
# One of unknown version is replaced, and the next run updates it again.
cp "$build/tools/pcktool.exe" "$fresh/launcher.exe"
install_into "$fresh"
cmp -s "$fresh/launcher.exe" "$stage/launcher.exe" || fail "the launcher of unknown version stayed"
tr -d '\r' <"$fresh/launcher.ini" | grep -qx 'InstalledLauncherVer=0' ||
  fail "InstalledLauncherVer still claims the replaced launcher: $(cat "$fresh/launcher.ini")"
[ "$(entries)" = "$(windows_path "$fresh") $(windows_path "$game") " ] || fail "re-installing added an entry: $(entries)"

# Uninstalling one folder leaves the other as it was.
uninstall_from "$game"
[ "$(files_in "$game")" = "element/readme.txt launcher.ini zlib1.dll " ] ||
  fail "after uninstalling, the client's folder holds: $(files_in "$game")"
cmp -s "$game/zlib1.dll" "$work/client-zlib1.dll" || fail "the client's zlib1.dll changed on uninstalling"
[ "$(entries)" = "$(windows_path "$fresh") " ] || fail "after uninstalling one folder, the entries name: $(entries)"
[ "$(shortcuts)" = "Mirvane.lnk " ] || fail "after uninstalling one folder, the shortcuts are: $(shortcuts)"
[ -f "$fresh/launcher.exe" ] && [ -f "$fresh/Qt6Core.dll" ] || fail "uninstalling one folder touched the other"
uninstall_from "$fresh"
[ "$(files_in "$fresh")" = "launcher.ini " ] || fail "after uninstalling, the new folder holds: $(files_in "$fresh")"
[ -z "$(entries)" ] && [ -z "$(shortcuts)" ] || fail "entries or shortcuts are left: $(entries) $(shortcuts)"

# A folder the installer of an earlier version (which kept no record)
# installed into: its files are taken over and replaced, its entry reused.
earlier="$work/earlier"
mkdir -p "$earlier"
{ cat "$stage/Qt6Core.dll"; echo "an earlier build"; } >"$earlier/Qt6Core.dll"
cp "$setup" "$earlier/uninstall-launcher.exe"
"$build/under-wine" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MirvaneLauncher' \
  /v InstallLocation /d "$(windows_path "$earlier")" /f >/dev/null 2>&1
install_into "$earlier"
cmp -s "$earlier/Qt6Core.dll" "$stage/Qt6Core.dll" || fail "the earlier installer's Qt6Core.dll was not replaced"
[ "$(entries)" = "$(windows_path "$earlier") " ] || fail "taking over an earlier install, the entries name: $(entries)"
uninstall_from "$earlier"
[ "$(files_in "$earlier")" = "launcher.ini " ] || fail "after uninstalling, the earlier folder holds: $(files_in "$earlier")"

"$build/under-wine" "$setup" /S '/D=C:\Program Files\Mirvane' || true
[ ! -e "$prefix/drive_c/Program Files/Mirvane/launcher.exe" ] || fail "the launcher went into Program Files"
echo "installer: installed, kept the player's files, one entry per folder, kept a newer launcher, uninstalled, Program Files refused"
