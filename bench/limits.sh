#!/usr/bin/env bash
# Resource limits of pieces whose expansion would be huge: CPU time and peak
# memory of compiling and rendering them with the real program, measured with
# /usr/bin/time -v. Prints the figures and whether each is within its bound.
# A benchmark, not a test: the figures depend on the machine and the build
# type (use a Release build for the figures that count).
#
# usage: bench/limits.sh [path/to/orvello2wav]
set -u

root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-${ORVELLO_PROGRAM:-$root/build/orvello2wav}}"
if [ ! -x "$program" ]; then
  echo "limits.sh: no program at $program (give its path as the first argument)" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "limits.sh: /usr/bin/time is needed (GNU time, for -v)" >&2
  exit 2
fi
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvello-limits.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A repeat of a billion notes.
printf '/:999999999 c:/\n' >"$work/repeat.orv"

# A chain of macros, each calling the previous one twice, thirty deep:
# the last one would expand to 2^29 notes.
{
  printf '$m0=c;\n'
  for i in $(seq 1 29); do printf '$m%d=$m%d$m%d;\n' "$i" $((i - 1)) $((i - 1)); done
  printf '$m29\n'
} >"$work/macros.orv"

status=0

# measure NAME PIECE CPU_LIMIT_SECONDS RSS_LIMIT_MIB LOG_PATTERN
measure() {
  local name="$1" piece="$2" cpuLimit="$3" rssLimit="$4" pattern="$5"
  local out="$work/$name"
  (cd "$work" && /usr/bin/time -v "$program" --fast "$piece" -o "$name" \
    >"$out.stdout" 2>"$out.stderr")
  local rc=$?
  local user sys rssKiB
  user=$(sed -n 's/^[[:space:]]*User time (seconds): //p' "$out.stderr")
  sys=$(sed -n 's/^[[:space:]]*System time (seconds): //p' "$out.stderr")
  rssKiB=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$out.stderr")
  local total
  total=$(grep -a -o 'Total time [^[:space:]]*' "$out.stderr" | head -n 1)
  local logged="no"
  grep -a -q "$pattern" "$out.stderr" && logged="yes"
  awk -v name="$name" -v user="$user" -v sys="$sys" -v rss="$rssKiB" \
      -v cpuLimit="$cpuLimit" -v rssLimit="$rssLimit" -v rc="$rc" \
      -v total="$total" -v logged="$logged" 'BEGIN {
    cpu = user + sys; mib = rss / 1024;
    cpuOk = cpu < cpuLimit ? "within" : "OVER";
    rssOk = mib < rssLimit ? "within" : "OVER";
    printf "%-8s exit %d  cpu %.2f s (user %.2f, sys %.2f) %s %g s  max RSS %.1f MiB %s %g MiB  bound logged: %s  %s\n",
      name, rc, cpu, user, sys, cpuOk, cpuLimit, mib, rssOk, rssLimit, logged, total;
    exit (rc == 0 && cpuOk == "within" && rssOk == "within" && logged == "yes") ? 0 : 1
  }' || status=1
}

echo "program: $program"
measure repeat repeat.orv 1 200 'repeats not expanded further'
measure macros macros.orv 2 300 'macros not expanded further'
exit "$status"
