#!/usr/bin/env bash
# Times mirvane-publish's first publish of a sizeable client with its work on
# every core, against the same run held to one core (taskset -c 0).
#
#   bench/publish_cores.sh [--run] [BUILD_DIR]     (BUILD_DIR: default build)
#
# Prepares, in a temporary folder or in BENCH_DIR (kept, and reused by later
# runs; preparing takes a few minutes), a client made with pcktool: about
# 300 MiB of content that packs as game data does (runs of noise, of a small
# alphabet and of repeats), in 400 members of 8 KiB to 4 MiB spread over three
# archives, and ten loose files of 1 to 8 MiB. Then it prints two commands,
# each publishing that client as update 1 to an empty server folder:
#   - all cores: mirvane-publish as it is;
#   - one core:  the same under taskset -c 0.
# The publish reads every file twice (once for the list's sums, once to pack
# it), and packs every file at zlib level 9: the packing dominates.
#
# Without --run the commands are printed and the script ends; with --run each
# runs ROUNDS times (3 by default) in turn, all cores first, and the script
# prints every wall time, the medians and the median of the paired ratios
# (all cores / one core). It fails when a publish fails or when the two
# server folders differ in any byte. REFERENCE_PUBLISH=program also publishes
# the client once with another build's mirvane-publish and fails when its
# server folder differs from the others.
#
# The programs come from BUILD_DIR: tools/pcktool and tools/mirvane-publish;
# relative paths are taken from the project folder.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/bench_arguments.sh
bench_arguments "bench/publish_cores.sh [--run] [BUILD_DIR]" "$@"
PCKTOOL="$BUILD_DIR/tools/pcktool"
PUBLISH="$BUILD_DIR/tools/mirvane-publish"
ROUNDS=${ROUNDS:-3}
require_programs "$PCKTOOL" "$PUBLISH"
command -v taskset >/dev/null || { echo "taskset is needed (Debian package util-linux)" >&2; exit 1; }

BENCH=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$BENCH"
BENCH=$(realpath "$BENCH")
CLIENT="$BENCH/client"
SOURCES="$BENCH/sources"

cleanup() {
  [ -z "${BENCH_DIR:-}" ] && rm -rf "$BENCH"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# make_sources FOLDER: writes the content of every member and loose file into
# FOLDER, one file each, and prints "archive<TAB>member<TAB>file" for each
# member and "-<TAB>path<TAB>file" for each loose file. The same files every
# time: everything comes from generators with fixed seeds.
make_sources() {
  python3 - "$1" <<'PY'
import math, os, random, sys
folder = sys.argv[1]
KiB, MiB = 1024, 1024 * 1024
shares = [("models", "models\\set{}\\piece_{}.ski"), ("textures", "textures\\pack{}\\tex_{}.dds"),
          ("gfx", "gfx\\effects{}\\fx_{}.gfx")]

def content(seed, size):
    rng = random.Random(seed)
    alphabet = bytes(rng.randrange(256) for _ in range(16))
    small = bytes(alphabet[i % 16] for i in range(256))
    out = bytearray()
    while len(out) < size:
        length = min(size - len(out), rng.randint(512, 32 * KiB))
        kind = rng.randrange(10)
        if kind < 3 or len(out) < 1024:
            out += rng.randbytes(length)
        elif kind < 7:
            out += rng.randbytes(length).translate(small)
        else:
            distance = rng.randint(1, min(len(out), 30000))
            start = len(out) - distance
            while length > 0:
                piece = out[start:start + min(length, distance)]
                out += piece
                length -= len(piece)
    return bytes(out)

def log_uniform(rng, low, high):
    return int(math.exp(math.log(low) + rng.random() * (math.log(high) - math.log(low))))

rng = random.Random(20240611)
for i in range(400):
    archive, pattern = shares[i % len(shares)]
    name = pattern.format(rng.randrange(20), f"{i:04d}")
    path = os.path.join(folder, f"member{i:04d}")
    with open(path, "wb") as out:
        out.write(content(rng.getrandbits(64), log_uniform(rng, 8 * KiB, 4 * MiB)))
    print(f"{archive}\t{name}\t{path}")
for i in range(10):
    path = os.path.join(folder, f"loose{i:02d}")
    with open(path, "wb") as out:
        out.write(content(rng.getrandbits(64), rng.randint(1 * MiB, 8 * MiB)))
    print(f"-\tdata/world{i:02d}.dat\t{path}")
PY
}

prepare() {
  rm -rf "$CLIENT" "$SOURCES" "$BENCH/prepared"
  mkdir -p "$CLIENT/element" "$SOURCES"
  echo "Preparing the client in $CLIENT"
  local archive name source
  while IFS=$'\t' read -r archive name source; do
    if [ "$archive" = "-" ]; then
      mkdir -p "$(dirname "$CLIENT/element/$name")"
      mv "$source" "$CLIENT/element/$name"
    else
      [ -f "$CLIENT/element/$archive.pck" ] || "$PCKTOOL" create "$CLIENT/element/$archive.pck"
      "$PCKTOOL" add "$CLIENT/element/$archive.pck" "$source" "$name" >/dev/null
      rm -f "$source"
    fi
  done < <(make_sources "$SOURCES")
  rm -rf "$SOURCES"
  touch "$BENCH/prepared"
}

[ -f "$BENCH/prepared" ] || prepare

# publish_command SERVER [PREFIX...]: publishes the client to SERVER, emptied first.
publish_command() {
  local server=$1
  shift
  printf 'rm -rf %q && %s%q %q %q >/dev/null' "$server" "${*:+$* }" "$PUBLISH" "$server" "$CLIENT"
}

COMMANDS=(
  "$(publish_command "$BENCH/server-all-cores")"
  "$(publish_command "$BENCH/server-one-core" taskset -c 0)"
)
LABELS=("all cores" "one core")

cat <<TEXT

Client: $(du -sh --apparent-size "$CLIENT/element" | cut -f1) in $CLIENT ($(nproc) cores here).

(a) ${LABELS[0]}:
    ${COMMANDS[0]}
(b) ${LABELS[1]}:
    ${COMMANDS[1]}

TEXT

[ "$RUN" -eq 1 ] || exit 0

# timed COMMAND: runs COMMAND; WALL is its wall time in seconds.
timed() {
  local start=$EPOCHREALTIME
  bash -c "$1" || { echo "failed: $1" >&2; exit 1; }
  WALL=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ALL=()
ONE=()
RATIOS=()
for round in $(seq "$ROUNDS"); do
  timed "${COMMANDS[0]}"
  ALL+=("$WALL")
  timed "${COMMANDS[1]}"
  ONE+=("$WALL")
  RATIOS+=("$(awk -v a="${ALL[-1]}" -v b="${ONE[-1]}" 'BEGIN { printf "%.3f", a / b }')")
  printf 'round %d: all cores %s s, one core %s s, ratio %s\n' "$round" "${ALL[-1]}" "${ONE[-1]}" "${RATIOS[-1]}"
done
printf 'median: all cores %s s, one core %s s; median of the paired ratios %s\n' \
  "$(median "${ALL[@]}")" "$(median "${ONE[@]}")" "$(median "${RATIOS[@]}")"

diff -r "$BENCH/server-all-cores" "$BENCH/server-one-core" >/dev/null ||
  { echo "the two publishes differ" >&2; exit 1; }
echo "The two server folders are the same byte for byte."
if [ -n "${REFERENCE_PUBLISH:-}" ]; then
  rm -rf "$BENCH/server-reference"
  "$REFERENCE_PUBLISH" "$BENCH/server-reference" "$CLIENT" >/dev/null
  diff -r "$BENCH/server-all-cores" "$BENCH/server-reference" >/dev/null ||
    { echo "the publish of $REFERENCE_PUBLISH differs" >&2; exit 1; }
  echo "The publish of $REFERENCE_PUBLISH is the same byte for byte."
fi
