#!/usr/bin/env bash
# Times how fast mirvane-cli installs a large update over a player's line of
# 40 MB/s, against curl fetching the same files over the same line.
#
#   bench/update_line.sh [--run] [BUILD_DIR]     (BUILD_DIR: default build)
#
# Prepares, in a temporary folder or in BENCH_DIR (kept, and reused by later
# runs; preparing takes about a minute), two update servers made by
# mirvane-publish and a game folder for each, both at update 1:
#   - update: update 2 adds and changes about 137 MB (130.5 MiB) of content
#     that packs poorly: 42 members of 1 to 3 MiB in three archives and three
#     loose files of 12 to 20 MiB;
#   - fixed: update 2 changes one small loose file, so its run is the cost every
#     update pays whatever its size (version.ini, the list, the pauses).
# Then it serves each server folder with rate_limited_server (one line of RATE
# bytes per second, 40,000,000 by default, shared by all connections) and prints
# three commands: the update, the fixed-cost update, and curl fetching every
# file the update fetches (version.ini, the list, the packed members and loose
# files) in one process, so connections are reused. The two updates each run on
# a fresh copy of their game folder; both copies are the same few MiB, so the
# copy's cost drops out of (update - fixed) / curl, the figure to look at.
#
# Without --run the commands are printed and the servers run until Ctrl-C; with
# --run each command runs once, its wall time is printed, and the script ends.
#
# The programs come from BUILD_DIR: bin/mirvane-cli, tools/pcktool,
# tools/mirvane-publish and bench/rate_limited_server (LINE_SERVER=program
# takes the last one from elsewhere); relative paths are taken from the project
# folder. Nothing outside this machine is contacted: the servers listen on
# 127.0.0.1 and the guild icon service is off.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/bench_arguments.sh
bench_arguments "bench/update_line.sh [--run] [BUILD_DIR]" "$@"
CLI="$BUILD_DIR/bin/mirvane-cli"
PCKTOOL="$BUILD_DIR/tools/pcktool"
PUBLISH="$BUILD_DIR/tools/mirvane-publish"
LINE_SERVER=$(realpath -m "${LINE_SERVER:-$BUILD_DIR/bench/rate_limited_server}")
RATE=${RATE:-40000000}
require_programs "$CLI" "$PCKTOOL" "$PUBLISH" "$LINE_SERVER"

BENCH=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$BENCH"
BENCH=$(realpath "$BENCH")
CLIENT="$BENCH/client"
SOURCES="$BENCH/sources"
SCRATCH="$BENCH/scratch"
MiB=$((1024 * 1024))

SERVER_PIDS=()
cleanup() {
  local pid
  for pid in "${SERVER_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${SERVER_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "${BENCH_DIR:-}" ] && rm -rf "$BENCH"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# make_content FILE BYTES SEED: content that packs poorly, as much game data
# does (three bytes in four from a generator seeded with SEED, so every
# preparation makes the same files).
make_content() {
  python3 - "$@" <<'PY'
import random, sys
path, size, seed = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = bytearray(random.Random(seed).randbytes(size))
data[::4] = bytes(len(data[::4]))
with open(path, "wb") as out:
    out.write(data)
PY
}

# put_member ARCHIVE MEMBER BYTES SEED: stores generated content as MEMBER of
# the client archive element/ARCHIVE.pck, creating the archive when missing.
put_member() {
  local archive="$CLIENT/element/$1.pck" source="$SOURCES/member"
  [ -f "$archive" ] || "$PCKTOOL" create "$archive"
  make_content "$source" "$3" "$4"
  "$PCKTOOL" add "$archive" "$source" "$2" >/dev/null
}

# put_file PATH BYTES SEED: writes generated content as the loose file element/PATH.
put_file() {
  mkdir -p "$(dirname "$CLIENT/element/$1")"
  make_content "$CLIENT/element/$1" "$2" "$3"
}

ARCHIVES=(models textures gfx)

# Update 1: four small members in each of three archives, two loose files and a readme.
make_client() {
  rm -rf "$CLIENT" "$SOURCES"
  mkdir -p "$CLIENT/element" "$SOURCES"
  local archive i
  for archive in "${ARCHIVES[@]}"; do
    for i in 01 02 03 04; do put_member "$archive" "$archive\\line\\piece$i.dat" $((256 * 1024)) "$archive$i-1"; done
  done
  put_file data/world1.dat "$MiB" world1-1
  put_file data/world2.dat "$MiB" world2-1
  put_file readme.txt 1000 readme-1
}

# The large update 2: in each archive the four members change and ten are
# added, 1 to 3 MiB each; the two loose files grow to 12 and 16 MiB and a third
# of 20 MiB is added.
change_client_large() {
  local archive i n=0
  for archive in "${ARCHIVES[@]}"; do
    for i in $(seq -w 1 14); do
      put_member "$archive" "$archive\\line\\piece$i.dat" $((MiB + (n % 5) * MiB / 2)) "$archive$i-2"
      n=$((n + 1))
    done
  done
  put_file data/world1.dat $((12 * MiB)) world1-2
  put_file data/world2.dat $((16 * MiB)) world2-2
  put_file data/world3.dat $((20 * MiB)) world3-2
}

# Both servers start from the same update 1 and both game folders hold it; the
# fixed-cost server's update 2 changes the readme alone.
prepare() {
  rm -rf "$BENCH"/{client,client-fixed,server-update,server-fixed,game-update,game-fixed,prepared}
  echo "Preparing the client, the servers and the game folders in $BENCH"
  make_client
  "$PUBLISH" "$BENCH/server-update" "$CLIENT"
  mkdir -p "$BENCH/game-update" "$BENCH/game-fixed"
  cp -a "$CLIENT/element" "$BENCH/game-update/element"
  cp -a "$CLIENT/element" "$BENCH/game-fixed/element"
  cp -a "$BENCH/server-update" "$BENCH/server-fixed"
  cp -a "$CLIENT" "$BENCH/client-fixed"
  printf 'Readme of update 2.\n' >"$BENCH/client-fixed/element/readme.txt"
  "$PUBLISH" "$BENCH/server-fixed" "$BENCH/client-fixed"
  change_client_large
  "$PUBLISH" "$BENCH/server-update" "$CLIENT"
  rm -rf "$SOURCES"
  touch "$BENCH/prepared"
}

# fetched_files SERVERDIR: the server paths an update from 1 to 2 fetches, one
# a line: version.ini, update2.list, and every file update2.list names under
# element/, by the server's naming (each lower-cased path part as the Base64 of
# its UTF-16LE bytes, '/' written as '~').
fetched_files() {
  python3 - "$1" <<'PY'
import base64, os, sys, zlib
server = sys.argv[1]
print("version.ini")
print("update2.list")
with open(os.path.join(server, "update2.list"), "rb") as packed:
    text = zlib.decompress(packed.read()).decode("utf-16-le").lstrip("\ufeff")
for line in text.splitlines():
    name = line.rpartition("=")[0]
    if not name:
        continue
    parts = [base64.b64encode(part.encode("utf-16-le")).decode().replace("/", "~")
             for part in name.lower().split("\\")]
    print("element/" + "/".join(parts))
PY
}

# start_server SERVERDIR: serves SERVERDIR on the line; PORT is its port.
start_server() {
  local port_file="$BENCH/$(basename "$1").port" pid _
  rm -f "$port_file"
  "$LINE_SERVER" --rate "$RATE" "$1" >"$port_file" &
  pid=$!
  SERVER_PIDS+=("$pid")
  for _ in $(seq 100); do
    PORT=$(head -n 1 "$port_file")
    [ -n "$PORT" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "rate_limited_server did not start for $1" >&2
  exit 1
}

# write_settings GAME PORT: the game folder's launcher.ini, pointing at the
# server on PORT, with no guild icon service. All of it is ASCII, which code
# page 1251 writes the same.
write_settings() {
  cat >"$1/launcher.ini" <<INI
[Options]
Version=1
GuildIconVer=0
GuildIconService=off
GameServerAddress=127.0.0.1
NewsPageUrl=http://127.0.0.1:$2/news.html
SiteUrl=http://127.0.0.1:$2/
ForumUrl=http://127.0.0.1:$2/
RegistrationUrl=http://127.0.0.1:$2/
AccountUrl=http://127.0.0.1:$2/
[UpdateServers]
ServerCount=1
UpdateServerHost_1=http://127.0.0.1:$2/
UpdateServerName_1=Line
CurrentServer=1
INI
}

# update_command GAME LOG: installs update 2 into a fresh copy of GAME.
update_command() {
  printf 'rm -rf %q && cp -a %q %q && %q --dir %q --yes update >%q 2>&1' \
    "$SCRATCH" "$1" "$SCRATCH" "$CLI" "$SCRATCH" "$2"
}

[ -f "$BENCH/prepared" ] || prepare

start_server "$BENCH/server-update"
UPDATE_PORT=$PORT
start_server "$BENCH/server-fixed"
FIXED_PORT=$PORT
write_settings "$BENCH/game-update" "$UPDATE_PORT"
write_settings "$BENCH/game-fixed" "$FIXED_PORT"

# curl's part: every fetched file once, in the list's order, through one
# process, each body thrown away.
CURL_CONFIG="$BENCH/update-files.curl"
: >"$CURL_CONFIG"
FILES=0
BYTES=0
while read -r path; do
  [ -f "$BENCH/server-update/$path" ] || { echo "the update names a file the server lacks: $path" >&2; exit 1; }
  printf 'url = "http://127.0.0.1:%s/%s"\noutput = "/dev/null"\n' "$UPDATE_PORT" "$path" >>"$CURL_CONFIG"
  FILES=$((FILES + 1))
  BYTES=$((BYTES + $(stat -c %s "$BENCH/server-update/$path")))
done < <(fetched_files "$BENCH/server-update")
[ "$FILES" -gt 2 ] || { echo "cannot read $BENCH/server-update/update2.list" >&2; exit 1; }

COMMANDS=(
  "$(update_command "$BENCH/game-update" "$BENCH/update.log")"
  "$(update_command "$BENCH/game-fixed" "$BENCH/fixed.log")"
  "$(printf 'curl -s --fail -K %q' "$CURL_CONFIG")"
)
LABELS=("update (large update 2)" "fixed cost (one-file update 2)" "curl (the update's files)")

cat <<TEXT

Line: $RATE bytes per second shared by all connections; servers on 127.0.0.1:$UPDATE_PORT (update)
and 127.0.0.1:$FIXED_PORT (fixed cost). The update fetches $FILES files, $BYTES bytes on the line.

(a) ${LABELS[0]}:
    ${COMMANDS[0]}
(b) ${LABELS[1]}:
    ${COMMANDS[1]}
(c) ${LABELS[2]}:
    ${COMMANDS[2]}

TEXT

if [ "$RUN" -eq 0 ]; then
  echo "The servers run until Ctrl-C.$( [ -n "${BENCH_DIR:-}" ] && echo " The data stays in $BENCH.")"
  wait
  exit 0
fi

# Each command once, with its wall time; an update counts only when it ended
# with update 2 recorded, which happens only when every file was installed.
LOGS=("$BENCH/update.log" "$BENCH/fixed.log" "")
TIMES=()
for i in 0 1 2; do
  start=$EPOCHREALTIME
  status=0
  bash -c "${COMMANDS[$i]}" || status=$?
  end=$EPOCHREALTIME
  if [ "$status" -ne 0 ] || { [ -n "${LOGS[$i]}" ] && ! grep -q '^Version=2' "$SCRATCH/launcher.ini"; }; then
    echo "${LABELS[$i]}: failed (exit status $status)" >&2
    [ -n "${LOGS[$i]}" ] && tail -n 20 "${LOGS[$i]}" >&2
    exit 1
  fi
  TIMES+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  printf '%-32s wall %s s\n' "${LABELS[$i]}:" "${TIMES[$i]}"
done
awk -v u="${TIMES[0]}" -v f="${TIMES[1]}" -v c="${TIMES[2]}" \
  'BEGIN { printf "(update - fixed cost) / curl:    %.3f\n", (u - f) / c }'
