#!/usr/bin/env bash
# Renders the benchmark pieces in the paced (default) mode and with --fast,
# and prints wall and CPU time and real-time factors; then compares one plain
# pulse voice of 60 s with sox rendering a 60 s square wave.
#
# Usage: bench/render.sh [PROGRAM] [RUNS]
#   PROGRAM  the orvello2wav to measure (default: build/orvello2wav, or
#            $ORVELLO2WAV); build it in Release for meaningful figures
#   RUNS     runs per measurement, the fastest is shown (default 3)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
prog=${1:-${ORVELLO2WAV:-$root/build/orvello2wav}}
runs=${2:-3}
case $prog in /*) ;; *) prog=$PWD/$prog ;; esac
if [[ ! -x $prog ]]; then
  echo "render.sh: $prog is not an executable; build orvello2wav first" >&2
  exit 2
fi
if ! command -v sox >/dev/null 2>&1; then
  echo "render.sh: installing sox" >&2
  if ! { apt-get install -y sox >/dev/null 2>&1 ||
         { apt-get update >/dev/null 2>&1 && apt-get install -y sox >/dev/null 2>&1; }; }; then
    echo "render.sh: sox could not be installed; the sox comparison is skipped" >&2
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command RUNS times; leaves the fastest run's "wall user sys"
# (seconds) in $best. Commands write into $run, emptied before each run so
# that no run pays for moving the previous file aside as the backup.
run=$work/run
mkdir -p "$run"
best=
measure() {
  local line wall
  best=
  for ((r = 0; r < runs; r++)); do
    rm -f "$run"/*
    line=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>"$work/stderr"; } 2>&1 ) || {
      echo "render.sh: failed: $*" >&2
      cat "$work/stderr" >&2
      exit 1
    }
    wall=${line%% *}
    if [[ -z $best ]] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
  done
}

# Seconds of sound in a 16-bit stereo 44.1 kHz WAV file (44-byte header).
seconds() { awk -v n="$(stat -c %s "$1")" 'BEGIN { printf "%.3f", (n - 44) / 176400 }'; }

row() {  # piece mode audio wall user sys
  awk -v p="$1" -v m="$2" -v a="$3" -v w="$4" -v u="$5" -v s="$6" 'BEGIN {
    cpu = u + s
    printf "%-28s %-7s %8.1f %8.3f %8.3f %10.1f %10.1f\n", p, m, a, w, cpu,
      (w > 0 ? a / w : 0), (cpu > 0 ? a / cpu : 0) }'
}

echo "program: $prog (fastest of $runs runs)"
printf "%-28s %-7s %8s %8s %8s %10s %10s\n" piece mode audio/s wall/s cpu/s "rt(wall)" "rt(cpu)"
declare -A wallOf
for piece in "$here"/pieces/*.orv; do
  name=$(basename "$piece" .orv)
  for mode in paced fast; do
    flags=()
    [[ $mode == fast ]] && flags=(--fast)
    measure "$prog" "${flags[@]}" "$piece" -o "$run/out.wav"
    mv "$run/out.wav" "$work/$name-$mode.wav"
    read -r wall user sys <<<"$best"
    wallOf[$name-$mode]=$wall
    row "$name" "$mode" "$(seconds "$work/$name-$mode.wav")" "$wall" "$user" "$sys"
  done
  if ! cmp -s "$work/$name-paced.wav" "$work/$name-fast.wav"; then
    echo "  $name: the two modes' files DIFFER" >&2
  fi
done

echo
for piece in "$here"/pieces/*.orv; do
  name=$(basename "$piece" .orv)
  awk -v n="$name" -v p="${wallOf[$name-paced]}" -v f="${wallOf[$name-fast]}" \
    'BEGIN { printf "%-28s --fast is %.1fx faster in wall time than paced\n", n, (f > 0 ? p / f : 0) }'
done

# One plain pulse voice (the default waveform) held for 60 s.
printf 't120 o5 l1 /:30 a :/\n' >"$work/pulse.orv"
measure "$prog" --fast "$work/pulse.orv" -o "$run/out.wav"
mv "$run/out.wav" "$work/pulse.wav"
read -r pwall puser psys <<<"$best"
echo
row "one pulse voice" fast "$(seconds "$work/pulse.wav")" "$pwall" "$puser" "$psys"
if command -v sox >/dev/null 2>&1; then
  measure sox -n -r 44100 -c 2 -b 16 "$run/out.wav" synth 60 square 440
  mv "$run/out.wav" "$work/sox.wav"
  read -r swall suser ssys <<<"$best"
  row "sox synth 60 square 440" sox "$(seconds "$work/sox.wav")" "$swall" "$suser" "$ssys"
  awk -v p="$pwall" -v s="$swall" 'BEGIN {
    printf "one pulse voice with --fast takes %.2f of the wall time of sox\n", (s > 0 ? p / s : 0) }'
fi
