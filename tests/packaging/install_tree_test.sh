#!/usr/bin/env bash
# install_tree_test.sh BUILD_DIR LAUNCHER_DIR GAMES_DIR VERSION SETTINGS_DIR
# Runs `cmake --install` into a temporary prefix and checks the installed tree.
set -euo pipefail
build=$1
launcher_dir=$2
games_dir=$3
version=$4
settings_dir=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A prefix with a space: the desktop entry's Exec has to quote it.
prefix="$scratch/install prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() { echo "FAIL: $*"; failed=1; }

start_command=$games_dir/mirvane-launcher
for program in "$start_command" bin/mirvane-cli bin/mirvane-publish bin/pcktool "$launcher_dir/launcher"; do
  [ -f "$prefix/$program" ] && [ -x "$prefix/$program" ] || fail "$program is not an installed program"
done
# The window program runs only from a game folder: never from the PATH.
[ ! -e "$prefix/bin/launcher" ] || fail "bin/launcher is installed"
# Nothing may land outside the usual places (the tools' old "tools" folder).
unexpected=$(cd "$prefix" && find . -mindepth 1 -maxdepth 1 ! -name bin ! -name share ! -name "${launcher_dir%%/*}" \
  ! -name "${games_dir%%/*}")
[ -z "$unexpected" ] || fail "installed outside bin, share, ${games_dir%%/*} and ${launcher_dir%%/*}: $unexpected"

desktop=$prefix/share/applications/mirvane-launcher.desktop
metainfo=$prefix/share/metainfo/ru.mirvane.launcher.metainfo.xml
icon=$prefix/share/icons/hicolor/scalable/apps/mirvane-launcher.svg
for f in "$desktop" "$metainfo" "$icon" "$prefix/share/doc/mirvane-launcher/copyright" \
         "$prefix/share/doc/mirvane-launcher/changelog.gz"; do
  [ -s "$f" ] || fail "${f#"$prefix"/} is missing or empty"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli refuses the metainfo"
# The entry starts the installed start command by its full path, whatever the
# PATH of the desktop session, and shows the installed icon.
grep -qxF "Exec=\"$prefix/$start_command\"" "$desktop" ||
  fail "the desktop entry does not start $prefix/$start_command: $(grep '^Exec=' "$desktop")"
grep -qx 'Icon=mirvane-launcher' "$desktop" || fail "the desktop entry names another icon"
grep -q '<launchable type="desktop-id">mirvane-launcher.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not name the desktop entry"
grep -q '<svg' "$icon" || fail "the icon is not SVG"
# The packed changelog is a Debian changelog for this version.
gzip -dc "$prefix/share/doc/mirvane-launcher/changelog.gz" | head -1 | grep -q "^mirvane-launcher ($version) " ||
  fail "changelog.gz does not begin with version $version"

# Every program on the PATH has its manual page, in the section of its folder
# (games: 6), that renders without a warning and names the program for whatis.
for entry in "$start_command:6" bin/mirvane-cli:1 bin/mirvane-publish:1 bin/pcktool:1; do
  program=$(basename "${entry%:*}")
  section=${entry##*:}
  page=$prefix/share/man/man$section/$program.$section.gz
  if [ ! -s "$page" ]; then
    fail "${page#"$prefix"/} is missing"
    continue
  fi
  [[ $(gzip -dc "$page" | sed -n 1p) =~ ^\.TH\ [^\ ]+\ $section\  ]] || fail "$program's page does not say section $section"
  warnings=$(man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null) || fail "man cannot render $program's page"
  [ -z "$warnings" ] || fail "$program's page renders with warnings: $warnings"
  [[ $(lexgrog "$page") == *"\"$program - "* ]] || fail "whatis finds no description of $program in its page"
done
# The pages show every option the programs' --help lists, and every command
# (the lines below the help's heading of commands): each on a line in bold.
for entry in mirvane-cli:Команды mirvane-publish:Options pcktool:Commands; do
  program=${entry%%:*}
  help=$("$prefix/bin/$program" --help)
  words=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u
          sed -n "/^${entry#*:}/,/^\$/p" <<<"$help" | sed -n 's/^  \([a-z][a-z0-9]*\) .*/\1/p')
  [ -n "$words" ] || fail "$program --help lists nothing"
  page=$(gzip -dc "$prefix/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
  for word in $words; do
    grep -qE -- "^\.(B|BI|BR|OP) (.* )?$word( |\$)" <<<"$page" || fail "$program's page does not describe $word"
  done
done
# Packed without a name or time stamp, so every build packs the same bytes.
while IFS= read -r -d '' packed; do
  [ "$(od -An -tx1 -j3 -N5 "$packed" | tr -d ' \n')" = 0000000000 ] ||
    fail "${packed#"$prefix"/} holds a file name or time stamp"
done < <(find "$prefix/share" -name '*.gz' -print0)

# The operator's launcher.ini (scripts/package --ini) lands where the start
# command looks for it, byte for byte; without one the tree carries none.
[ ! -e "$prefix/$settings_dir/launcher.ini" ] || fail "$settings_dir/launcher.ini is installed without --ini"
operator_settings=$scratch/operator.ini
printf '[Options]\r\nUpdateKey=RWQ\r\n[UpdateServers]\r\nServerCount=1\r\nUpdateServerHost_1=http://127.0.0.1:9/\r\n' \
  >"$operator_settings"
operator_prefix="$scratch/operator prefix"
MIRVANE_PACKAGE_SETTINGS=$operator_settings cmake --install "$build" --prefix "$operator_prefix" >/dev/null
cmp -s "$operator_settings" "$operator_prefix/$settings_dir/launcher.ini" ||
  fail "the operator's launcher.ini is not installed as $settings_dir/launcher.ini"
[ "$(stat -c %a "$operator_prefix/$settings_dir/launcher.ini" 2>/dev/null)" = 644 ] ||
  fail "the installed launcher.ini is not readable by every player"
# The start command finds it from its own folder, as it finds the launcher.
strings -e l "$operator_prefix/$start_command" | grep -xF "$(realpath -m --relative-to="$operator_prefix/$games_dir" \
  "$operator_prefix/$settings_dir/launcher.ini")" >/dev/null || fail "the start command does not look for $settings_dir/launcher.ini"

exit $failed
