#!/usr/bin/env bash
# Renders the benchmark pieces in the paced (default) mode and with --fast,
# and prints wall and CPU time and real-time factors; then --fast on one
# thread against the default (every core the process may use, for a piece
# whose tracks share the work), per piece, and the eight-track piece's tracks
# as separate pieces rendered one after another against all at once (what
# running tracks at once can gain on this machine), and, round by round,
# eight copies of its one-thread render at once against one alone (how far
# the machine's throughput scales with eight busy renders) beside the piece
# on all cores; then compares one plain
# pulse voice of 60 s with sox rendering a 60 s square wave; then, with
# hyperfine, the start-up (an empty piece) against a tiny sox run and one
# square voice of 63 s against sox.
#
# The two sides of each comparison run in turn (paced, fast, paced, fast...)
# and the fastest run of each side counts, so that a change in the load of
# the machine during the script shifts both sides alike.
#
# With a BEFORE program, last, each piece in each mode rendered by both
# programs in turn: wall time and peak memory, before over now.
#
# Usage: bench/render.sh [PROGRAM] [RUNS] [BEFORE]
#   PROGRAM  the orvello2wav to measure (default: build/orvello2wav, or
#            $ORVELLO2WAV); build it in Release for meaningful figures
#   RUNS     runs per measurement (default 3)
#   BEFORE   an orvello2wav of an earlier build to compare with (default:
#            $ORVELLO2WAV_BEFORE; none: no comparison)
# Under taskset -c (taskset -c 0-9 bench/render.sh) the default thread count
# and the cores the section names follow the affinity mask.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
prog=${1:-${ORVELLO2WAV:-$root/build/orvello2wav}}
runs=${2:-3}
before=${3:-${ORVELLO2WAV_BEFORE:-}}
case $prog in /*) ;; *) prog=$PWD/$prog ;; esac
if [[ -n $before ]]; then
  case $before in /*) ;; *) before=$PWD/$before ;; esac
  if [[ ! -x $before ]] || [[ ! -x /usr/bin/time ]]; then
    echo "render.sh: the comparison needs $before and GNU time at /usr/bin/time" >&2
    exit 2
  fi
fi
if [[ ! -x $prog ]]; then
  echo "render.sh: $prog is not an executable; build orvello2wav first" >&2
  exit 2
fi
# Measuring installs nothing: without sox the comparison is left out.
if ! command -v sox >/dev/null 2>&1; then
  echo "render.sh: sox is not installed (apt-get install sox); the sox comparison is skipped" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each run writes $run/out.wav into an emptied directory, so that no run
# pays for moving an older file aside as the backup.
run=$work/run
mkdir -p "$run"

# Runs a command once; leaves "wall user sys" (seconds) in $took and moves
# its output to the file named by the first argument.
took=
timeOnce() {
  local keep=$1
  shift
  rm -f "$run"/*
  took=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>"$work/stderr"; } 2>&1 ) || {
    echo "render.sh: failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  mv "$run/out.wav" "$keep"
}

# Prints the faster of two "wall user sys" lines (an empty one loses).
faster() {
  if [[ -z $2 ]] || awk -v a="${1%% *}" -v b="${2%% *}" 'BEGIN { exit !(a < b) }'; then
    echo "$1"
  else
    echo "$2"
  fi
}

# Seconds of sound in a 16-bit stereo 44.1 kHz WAV file (44-byte header).
seconds() { awk -v n="$(stat -c %s "$1")" 'BEGIN { printf "%.3f", (n - 44) / 176400 }'; }

row() {  # name mode wav "wall user sys"
  local wall user sys
  read -r wall user sys <<<"$4"
  awk -v p="$1" -v m="$2" -v a="$(seconds "$3")" -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN {
    cpu = u + s
    printf "%-28s %-7s %8.1f %8.3f %8.3f %10.1f %10.1f\n", p, m, a, w, cpu,
      (w > 0 ? a / w : 0), (cpu > 0 ? a / cpu : 0) }'
}

ratio() {  # text "wall..." "wall..." : first wall over second wall
  awk -v t="$1" -v a="${2%% *}" -v b="${3%% *}" 'BEGIN { printf t "\n", (b > 0 ? a / b : 0) }'
}

echo "program: $prog (fastest of $runs runs per side)"
printf "%-28s %-7s %8s %8s %8s %10s %10s\n" piece mode audio/s wall/s cpu/s "rt(wall)" "rt(cpu)"
summary=()
for piece in "$here"/pieces/*.orv; do
  name=$(basename "$piece" .orv)
  paced=
  fast=
  for ((r = 0; r < runs; r++)); do
    timeOnce "$work/paced.wav" "$prog" "$piece" -o "$run/out.wav"
    paced=$(faster "$took" "$paced")
    timeOnce "$work/fast.wav" "$prog" --fast "$piece" -o "$run/out.wav"
    fast=$(faster "$took" "$fast")
  done
  row "$name" paced "$work/paced.wav" "$paced"
  row "$name" fast "$work/fast.wav" "$fast"
  if ! cmp -s "$work/paced.wav" "$work/fast.wav"; then
    echo "  $name: the two modes' files DIFFER" >&2
  fi
  summary+=("$(ratio "$(printf '%-28s' "$name") --fast is %.1fx faster in wall time than paced" \
    "$paced" "$fast")")
done
echo
printf '%s\n' "${summary[@]}"

# --fast on one thread against the default (every core this process may
# use, where the piece's tracks are estimated to render sooner side by side),
# per piece; the files must be the same.
cores=$(nproc)
echo
echo "threads: --threads 1 against all $cores cores (--fast, fastest of $runs runs per side)"
printf "%-28s %-7s %8s %8s %8s %10s %10s\n" piece threads audio/s wall/s cpu/s "rt(wall)" "rt(cpu)"
threads=()
for piece in "$here"/pieces/*.orv; do
  name=$(basename "$piece" .orv)
  one=
  all=
  for ((r = 0; r < runs; r++)); do
    timeOnce "$work/one.wav" "$prog" --fast --threads 1 "$piece" -o "$run/out.wav"
    one=$(faster "$took" "$one")
    timeOnce "$work/all.wav" "$prog" --fast "$piece" -o "$run/out.wav"
    all=$(faster "$took" "$all")
  done
  row "$name" 1 "$work/one.wav" "$one"
  row "$name" "$cores" "$work/all.wav" "$all"
  if ! cmp -s "$work/one.wav" "$work/all.wav"; then
    echo "  $name: the files of 1 and $cores threads DIFFER" >&2
  fi
  threads+=("$(ratio "$(printf '%-28s' "$name") $cores cores are %.1fx faster in wall time than 1" \
    "$one" "$all")")
done
echo
printf '%s\n' "${threads[@]}"

# What rendering tracks at once can gain on this machine at all: the
# eight-track piece's tracks as pieces of their own (each with the piece's
# tempo), one thread each, rendered one after another against all at once.
# Nothing couples them, so on a host that shares its cores with others the
# second ratio shows how far below the core count the first one must stay.
eight=$here/pieces/eight_track_fm_lfo.orv
apart=$work/apart
mkdir -p "$apart"
tempo=$(grep -m1 -E '^t[0-9]+$' "$eight")
sed -e 's|/\*.*\*/||' -e "/^$tempo\$/d" "$eight" |
  awk -v RS=';' -v dir="$apart" -v t="$tempo" 'NF { printf "%s\n%s\n", t, $0 > (dir "/track" NR ".orv") }'
timeAll() {  # together|apart: the tracks' pieces at once or one after another
  rm -f "$apart"/*.wav
  took=$( { TIMEFORMAT='%R %U %S'; time {
    for t in "$apart"/track*.orv; do
      if [[ $1 == together ]]; then
        "$prog" --fast --threads 1 "$t" -o "${t%.orv}.wav" >/dev/null 2>&1 &
      else
        "$prog" --fast --threads 1 "$t" -o "${t%.orv}.wav" >/dev/null 2>&1
      fi
    done
    wait
  }; } 2>&1 )
}
after=
together=
for ((r = 0; r < runs; r++)); do
  timeAll apart
  after=$(faster "$took" "$after")
  timeAll together
  together=$(faster "$took" "$together")
done
echo
ratio "the eight tracks as eight pieces: one after another ${after%% *} s, all at once ${together%% *} s: %.1fx" \
  "$after" "$together"

# How far this machine's throughput scales with eight busy renders: eight
# copies of the piece's one-thread render at once against one alone, in
# rounds, each round also timing the piece on all cores. A host that slows
# its cores down when many are busy, or lends them to others, shows it here;
# the piece's own ratio cannot pass this one for long. Round by round, as the
# speed of one core may change between rounds.
copiesAtOnce() {
  rm -f "$apart"/copy*.wav
  took=$( { TIMEFORMAT='%R %U %S'; time {
    for ((c = 0; c < 8; c++)); do
      "$prog" --fast --threads 1 "$eight" -o "$apart/copy$c.wav" >/dev/null 2>&1 &
    done
    wait
  }; } 2>&1 )
}
echo
echo "eight copies of the one-thread render at once (throughput: 8 x one alone / eight at once), and the piece on all cores, by round:"
for ((r = 0; r < runs; r++)); do
  timeOnce "$work/one.wav" "$prog" --fast --threads 1 "$eight" -o "$run/out.wav"
  alone=$took
  copiesAtOnce
  copies=$took
  timeOnce "$work/all.wav" "$prog" --fast "$eight" -o "$run/out.wav"
  awk -v r=$((r + 1)) -v a="${alone%% *}" -v c="${copies%% *}" -v p="${took%% *}" 'BEGIN {
    printf "  round %d: one thread %.3f s; eight copies at once %.3f s: %.1fx; all cores %.3f s: %.1fx\n",
      r, a, c, (c > 0 ? 8 * a / c : 0), p, (p > 0 ? a / p : 0) }'
done

# One plain pulse voice (the default waveform) held for 60 s, against sox.
printf 't120 o5 l1 /:30 a :/\n' >"$work/pulse.orv"
echo
if command -v sox >/dev/null 2>&1; then
  pulse=
  soxed=
  for ((r = 0; r < runs; r++)); do
    timeOnce "$work/pulse.wav" "$prog" --fast "$work/pulse.orv" -o "$run/out.wav"
    pulse=$(faster "$took" "$pulse")
    timeOnce "$work/sox.wav" sox -n -r 44100 -c 2 -b 16 "$run/out.wav" synth 60 square 440
    soxed=$(faster "$took" "$soxed")
  done
  row "one pulse voice" fast "$work/pulse.wav" "$pulse"
  row "sox synth 60 square 440" sox "$work/sox.wav" "$soxed"
  ratio "one pulse voice with --fast takes %.2f of the wall time of sox" "$pulse" "$soxed"
else
  pulse=
  for ((r = 0; r < runs; r++)); do
    timeOnce "$work/pulse.wav" "$prog" --fast "$work/pulse.orv" -o "$run/out.wav"
    pulse=$(faster "$took" "$pulse")
  done
  row "one pulse voice" fast "$work/pulse.wav" "$pulse"
fi

# ---- Start-up and one voice against sox, with hyperfine --------------------
# An empty piece against a tiny sox run (10 ms of a sine: a program that
# starts, writes a small WAV and ends), and one square voice of 63 s against
# sox synthesizing 63 s of square wave. hyperfine runs both sides of each
# pair in one invocation (no shell, warm-up runs, outputs removed before each
# run); the ratio is of their mean wall times.
if command -v hyperfine >/dev/null 2>&1 && command -v sox >/dev/null 2>&1; then
  printf '\n' >"$work/empty.orv"
  printf 't120 o5 l1 /:31 a :/ a2\n' >"$work/square.orv"  # 31 x 2 s + 1 s
  # Prints "label: ours X ms, sox Y ms, ratio R" for two commands.
  versus() {
    local label=$1 ours=$2 theirs=$3 csv="$work/hyperfine.csv"
    hyperfine -N --warmup 3 --runs 20 --prepare "rm -f $run/out.wav $run/out.wav~ $run/sox.wav" \
      --export-csv "$csv" "$ours" "$theirs" >/dev/null 2>&1 || {
      echo "render.sh: hyperfine failed on $label" >&2
      return 0
    }
    awk -F, -v l="$label" 'NR == 2 { a = $2 } NR == 3 { b = $2 } END {
      printf "%-44s ours %7.1f ms, sox %7.1f ms: %.2f of sox\n", l, a * 1000, b * 1000, (b > 0 ? a / b : 0) }' "$csv"
  }
  echo
  versus "empty piece vs sox synth 0.01 sine 440" \
    "$prog --fast $work/empty.orv -o $run/out.wav" \
    "sox -n -r 44100 -c 2 -b 16 $run/sox.wav synth 0.01 sine 440"
  versus "one square voice of 63 s vs sox synth 63" \
    "$prog --fast $work/square.orv -o $run/out.wav" \
    "sox -n -r 44100 -c 2 -b 16 $run/sox.wav synth 63 square 440"
fi

# ---- Against the build before ------------------------------------------------
# Each piece in each mode, the earlier program and this one in turn, fastest
# of RUNS each; peak memory (maximum resident set) of the fastest run. The
# ratios are before over now: above 1, this build is faster or smaller. The
# files must be the same.
if [[ -n $before ]]; then
  # Runs a command once under GNU time; leaves "wall user sys rss_kib" in
  # $took and moves its output to the file named by the first argument.
  measureOnce() {
    local keep=$1
    shift
    rm -f "$run"/*
    # The shell's clock for the times (GNU time's counts hundredths), GNU
    # time for the memory.
    took=$( { TIMEFORMAT='%R %U %S'; time /usr/bin/time -f '%M' -o "$work/rss" "$@" \
      >/dev/null 2>"$work/stderr"; } 2>&1 ) || {
      echo "render.sh: failed: $*" >&2
      cat "$work/stderr" >&2
      exit 1
    }
    took="$took $(tail -n 1 "$work/rss")"
    mv "$run/out.wav" "$keep"
  }
  echo
  echo "against the build before: $before (fastest of $runs runs per side; before / now)"
  printf "%-28s %-11s %9s %9s %7s %11s %11s %7s
" piece mode "before/s" "now/s" speed     "before KiB" "now KiB" memory
  for piece in "$here"/pieces/*.orv; do
    name=$(basename "$piece" .orv)
    for mode in paced fast threads1; do
      case $mode in
        paced) args=() ;;
        fast) args=(--fast) ;;
        threads1) args=(--fast --threads 1) ;;
      esac
      old=
      new=
      for ((r = 0; r < runs; r++)); do
        measureOnce "$work/before.wav" "$before" "${args[@]}" "$piece" -o "$run/out.wav"
        old=$(faster "$took" "$old")
        measureOnce "$work/now.wav" "$prog" "${args[@]}" "$piece" -o "$run/out.wav"
        new=$(faster "$took" "$new")
      done
      awk -v p="$name" -v m="$mode" -v o="$old" -v n="$new" 'BEGIN {
        split(o, a, " "); split(n, b, " ")
        printf "%-28s %-11s %9.3f %9.3f %6.2fx %11d %11d %6.2fx\n", p, m, a[1], b[1],
          (b[1] > 0 ? a[1] / b[1] : 0), a[4], b[4], (b[4] > 0 ? a[4] / b[4] : 0) }'
      if ! cmp -s "$work/before.wav" "$work/now.wav"; then
        echo "  $name ($mode): the two builds' files DIFFER" >&2
      fi
    done
  done
fi
