#!/usr/bin/env bash
# install_tree_test.sh BUILD_DIR LAUNCHER_DIR VERSION
# Runs `cmake --install` into a temporary prefix and checks the installed tree.
set -euo pipefail
build=$1
launcher_dir=$2
version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() { echo "FAIL: $*"; failed=1; }

for program in bin/mirvane-launcher bin/mirvane-cli bin/mirvane-publish bin/pcktool "$launcher_dir/launcher"; do
  [ -f "$prefix/$program" ] && [ -x "$prefix/$program" ] || fail "$program is not an installed program"
done
# The window program runs only from a game folder: never from the PATH.
[ ! -e "$prefix/bin/launcher" ] || fail "bin/launcher is installed"
# Nothing may land outside the usual places (the tools' old "tools" folder).
unexpected=$(cd "$prefix" && find . -mindepth 1 -maxdepth 1 ! -name bin ! -name share ! -name "${launcher_dir%%/*}")
[ -z "$unexpected" ] || fail "installed outside bin, share and ${launcher_dir%%/*}: $unexpected"

desktop=$prefix/share/applications/mirvane-launcher.desktop
metainfo=$prefix/share/metainfo/ru.mirvane.launcher.metainfo.xml
icon=$prefix/share/icons/hicolor/scalable/apps/mirvane-launcher.svg
for f in "$desktop" "$metainfo" "$icon" "$prefix/share/doc/mirvane-launcher/copyright" \
         "$prefix/share/doc/mirvane-launcher/changelog.gz"; do
  [ -s "$f" ] || fail "${f#"$prefix"/} is missing or empty"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli refuses the metainfo"
# The entry starts the installed start command and shows the installed icon.
grep -qx 'Exec=mirvane-launcher' "$desktop" || fail "the desktop entry does not start mirvane-launcher"
grep -qx 'Icon=mirvane-launcher' "$desktop" || fail "the desktop entry names another icon"
grep -q '<launchable type="desktop-id">mirvane-launcher.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not name the desktop entry"
grep -q '<svg' "$icon" || fail "the icon is not SVG"
# The packed changelog is a Debian changelog for this version.
gzip -dc "$prefix/share/doc/mirvane-launcher/changelog.gz" | head -1 | grep -q "^mirvane-launcher ($version) " ||
  fail "changelog.gz does not begin with version $version"

exit $failed
