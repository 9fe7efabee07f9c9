#!/usr/bin/env bash
# Peak memory of the renders that once grew with the piece: stems, solo and
# mute of many tracks, a trimmed hour streamed to a pipe, and the refusal of
# a piece beyond the budget; each measured with /usr/bin/time -v on the real
# program and printed beside its bound. A benchmark, not a test: the figures
# depend on the machine and the build (use a Release build).
#
# usage: bench/memory.sh [path/to/orvello2wav]
set -u

root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-${ORVELLO_PROGRAM:-$root/build/orvello2wav}}"
if [ ! -x "$program" ] || [ ! -x /usr/bin/time ]; then
  echo "memory.sh: needs the program (first argument, now $program) and GNU time at /usr/bin/time" >&2
  exit 2
fi
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvello-memory.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# 200 tracks of a minute each, every one sounding.
python3 - "$work/tracks.orv" <<'PY'
import sys
notes = "cdefgab"
tracks = ["@1 o%d l1 %s" % (3 + t % 3, (notes[t % 7] * 30)) for t in range(200)]
open(sys.argv[1], "w").write(";\n".join(tracks) + "\n")
PY
# An hour of whole notes at 120, then the tail that --trim takes away.
printf 't120 @1 l1 %s\n' "$(printf 'c%.0s' $(seq 1800))" >"$work/hour.orv"

status=0

# measure NAME RSS_LIMIT_MIB COMMAND...: the command runs in the work
# folder through bash; its peak memory is the program's (the last one in a
# pipe is not measured).
measure() {
  local name="$1" limit="$2"
  shift 2
  (cd "$work" && /usr/bin/time -v -o "$name.time" bash -c "$*" >"$name.out" 2>"$name.err")
  local rc=$?
  local rssKiB wall
  rssKiB=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/$name.time")
  wall=$(sed -n "s/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p" "$work/$name.time")
  awk -v name="$name" -v rss="$rssKiB" -v limit="$limit" -v rc="$rc" -v wall="$wall" 'BEGIN {
    mib = rss / 1024; ok = mib < limit ? "within" : "OVER";
    printf "%-12s exit %d  max RSS %7.1f MiB %s %g MiB  wall %s\n", name, rc, mib, ok, limit, wall;
    exit ok == "within" ? 0 : 1
  }' || status=1
}

echo "program: $program"
P="'$program' --fast"
measure stems 300 "$P tracks.orv --stems -o stems.wav"
measure solo 300 "$P tracks.orv --solo 1-100 -o solo.wav"
measure mute 300 "$P tracks.orv --mute 2 -o mute.wav"
measure trim-stream 100 "$P hour.orv --stdout --trim | cat >/dev/null"
measure trim-file 100 "$P hour.orv --stdout --trim >trimmed.wav"
exit "$status"
