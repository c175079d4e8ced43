# What the benchmark scripts share, sourced by each: their command line
# ([--run] [BUILD_DIR]) and the check that the programs they time are built.

# bench_arguments USAGE ARGUMENTS...: sets RUN (1 with --run, else 0) and
# BUILD_DIR (absolute; build by default); wrong usage ends the script.
bench_arguments() {
  local usage=$1 arg
  shift
  RUN=0
  BUILD_DIR=build
  for arg in "$@"; do
    case "$arg" in
      --run) RUN=1 ;;
      -*) echo "usage: $usage" >&2; exit 2 ;;
      *) BUILD_DIR=$arg ;;
    esac
  done
  BUILD_DIR=$(realpath "$BUILD_DIR")
}

# require_programs PROGRAM...: ends the script unless every one is built.
require_programs() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "missing program: $program (build it first)" >&2; exit 1; }
  done
}
