#!/usr/bin/env bash
# Start-up time of vlwd under Xvfb with hostile sizes of its files: seconds
# from starting the program until its start-up is done, median of RUNS runs.
#   fresh       an empty configuration (the reference)
#   wide        a settings file with 100,000 keys more (about 4.5 MB)
#   deep        a settings file with one key 1,000,000 levels deep (2 MB),
#               which is damaged (deeper than a key may be)
#   project     a project with 3,000 open files in a folder that is gone
# "Done" is the main window's final caption for the fresh and wide cases, the
# box that tells of the damaged settings file for the deep case, and the one
# box that lists the files not reopened for the project case (it comes at the
# end of the project load). Each case must stay under 2 s.
#
#   bench/startup/run.sh [RUNS]   (default 3; VLW_BUILD_DIR names the build folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-3}
build=${VLW_BUILD_DIR:-build}
[ -x "$build/tools/vlwd" ] || bash scripts/build.sh normal >/dev/null
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "startup bench: $tool is needed" >&2; exit 2; }
done
work=$(mktemp -d)
display=":$((300 + $$ % 400))"
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display XDG_CONFIG_HOME="$work/config" VLW_PROGRAM_DIR="$work/program/"
sleep 1

# A program directory of the bench's own (the build's files, copied where
# the program may write them), whose tips file shows no tip at start-up.
mkdir -p "$work/program"
for entry in "$build"/tools/*; do
  name=$(basename "$entry")
  case $name in
    *.vlp|*.dir|*.DLL) cp "$entry" "$work/program/" ;;
    bios|lib|loaders|help|docs|libTethrel.so) ln -s "$(realpath "$entry")" "$work/program/$name" ;;
  esac
done
printf '[TipOfTheDay]\r\nStartup=0\r\n' >"$work/program/vlw.tip"

section='Software\Mervane\VLW\Tarvex\7.21P'
make_wide() {
  awk 'BEGIN { for (i = 0; i < 100000; i++)
    printf "[Software\\Extra\\Key %d]\n\"Value\"=\"%d\"\n", i, i }' >"$1"
}
make_deep() {
  awk 'BEGIN { printf "[a"; for (i = 1; i < 1000000; i++) printf "\\a"; printf "]\n\"Value\"=\"bottom\"\n" }' >"$1"
}
make_project() {
  local project=$work/big.vlp
  # The default project without its own (empty) list of open files.
  awk '/^\[/ { skip = ($0 ~ /^\[Open Files\]/) } !skip' "$work/program/default.vlp" >"$project"
  awk 'BEGIN { printf "[Open Files]\r\nNumber Open=3000\r\n"
    for (n = 1; n <= 3000; n++) {
      s = sprintf("OpenFile%2d", n)
      printf "[%s]\r\n%s=/gone/src/file%d.c\r\n%s X=10\r\n%s Y=10\r\n%s W=400\r\n%s H=300\r\n", s, s, n, s, s, s, s
      printf "%s Top Row=0\r\n%s Maximized=0\r\n%s Cursor Row=0\r\n%s Cursor Col=0\r\n", s, s, s, s } }' >>"$project"
  printf '[%s\\Tarvex Specific File Locations]\n"Project"="%s"\n' "$section" "$project" >"$1"
}

# Seconds until a window whose name matches the pattern is there.
time_start() {
  local settings=$1 pattern=$2 start now
  start=$(date +%s.%N)
  VLW_SETTINGS_FILE=$settings "$build/tools/vlwd" >/dev/null 2>&1 &
  app=$!
  for _ in $(seq 1200); do
    xdotool search --name "$pattern" >/dev/null 2>&1 && break
    sleep 0.02
  done
  now=$(date +%s.%N)
  kill -KILL "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
  echo "$start $now" | awk '{ printf "%.2f\n", $2 - $1 }'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

printf '%-8s %s\n' case "seconds (median of $runs)"
for case in fresh wide deep project; do
  pattern='^Velmora Dist'
  times=$(for _ in $(seq "$runs"); do
    rm -rf "$work/config" "$work"/settings.reg*
    case $case in
      fresh) : ;;
      wide) make_wide "$work/settings.reg" ;;
      deep) make_deep "$work/settings.reg"; pattern='^Velmora$' ;;
      project) make_project "$work/settings.reg"; pattern='^Warning$' ;;
    esac
    time_start "$work/settings.reg" "$pattern"
  done)
  printf '%-8s %s\n' "$case" "$(echo "$times" | median)"
done
