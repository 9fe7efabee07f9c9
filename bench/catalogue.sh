#!/usr/bin/env bash
# Catalogue rendering: 1,000 short pieces (one to four tracks of pulse,
# noise, wave memories and FM, many defining their own timbres, waves and FM
# gain) compiled and rendered in one process through the library
# (orvello_catalogue_bench), on one thread and on every core, against the
# same pieces as 1,000 processes of the program through xargs -P. Prints the
# pieces per second of each, the all-core rate over cores x the one-thread
# rate, and checks that every file is the program's.
#
# The three runs go in rounds, one of each a round, so that a change in the
# machine's load shifts all three alike; each round prints its figures.
# The files go to memory (/dev/shm where there is one), so that the disk's
# journal is not what is measured.
#
# Usage: bench/catalogue.sh [BUILD] [PIECES] [ROUNDS]
#   BUILD   the Release build holding orvello2wav and orvello_catalogue_bench
#           (default: build)
#   PIECES  how many pieces (default 1000)
#   ROUNDS  rounds (default 3)
# Under taskset -c the core count follows the affinity mask.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
count=${2:-1000}
rounds=${3:-3}
prog=$build/orvello2wav
bench=$build/orvello_catalogue_bench
for p in "$prog" "$bench"; do
  if [[ ! -x $p ]]; then
    echo "catalogue.sh: $p is missing; build the release preset first" >&2
    exit 2
  fi
done
cores=$(nproc)

scratch=/dev/shm
[[ -d $scratch && -w $scratch ]] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$scratch")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pieces" "$work/one" "$work/all" "$work/processes"

# The pieces: a fixed seed, so that every run measures the same catalogue.
python3 - "$work/pieces" "$count" <<'PY'
import random, sys
out, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(26)
notes = "cdefgab"
def melody():
    return " ".join(rng.choice(notes) + rng.choice(["", "+", "-"]) for _ in range(16))
for i in range(count):
    head = []
    if rng.random() < 0.4:
        n = rng.randint(0, 9)
        head.append("#OPM@%d{%s}" % (n, " ".join(str(rng.randint(0, 15)) for _ in range(46))))
        head.append("#FMGAIN %d" % rng.randint(40, 100))
    if rng.random() < 0.3:
        head.append("#WAV13 %d,%s" % (rng.randint(0, 3), "".join(rng.choice("0123456789abcdef") for _ in range(32))))
    if rng.random() < 0.2:
        head.append("#WAV10 %d,%s" % (rng.randint(0, 3), "".join(rng.choice("0123456789abcdef") for _ in range(32))))
    tracks = []
    for t in range(rng.randint(1, 4)):
        form = rng.choice(["@0", "@1", "@2", "@3", "@4", "@5", "@10-%d" % rng.randint(0, 3),
                           "@13-%d" % rng.randint(0, 3), "@14-%d" % rng.randint(0, 9)])
        tracks.append("t%d %s v%d o%d l8 %s" % (rng.randint(100, 160), form, rng.randint(6, 12),
                                                rng.randint(3, 6), melody()))
    with open("%s/p%04d.orv" % (out, i), "w") as f:
        f.write("\n".join(head + [";\n".join(tracks)]) + "\n")
PY
pieces=("$work"/pieces/*.orv)

# Pieces per second of one run of the library program.
inProcess() {  # THREADS OUTDIR
  "$bench" "$1" "$2" "${pieces[@]}" | awk '{ print $(NF - 1) }'
}
# The same pieces, one process each, as many at once as there are cores.
processes() {
  local started ended
  started=$(date +%s.%N)
  printf '%s\n' "${pieces[@]}" |
    xargs -P "$cores" -I{} sh -c 'f={}; exec "$0" --fast --threads 1 -o "$1/$(basename "$f" .orv).wav" "$f" >/dev/null 2>&1' \
      "$prog" "$work/processes"
  ended=$(date +%s.%N)
  awk -v n="$count" -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", n / (b - a) }'
}

echo "catalogue: $count short pieces, $cores cores, pieces per second by round"
echo "  (one thread in one process; all cores in one process, and against $cores x one thread; $count processes through xargs -P $cores, and one process against them)"
for ((r = 1; r <= rounds; r++)); do
  rm -f "$work"/one/* "$work"/all/* "$work"/processes/*
  oneRate=$(inProcess 1 "$work/one")
  allRate=$(inProcess "$cores" "$work/all")
  processRate=$(processes)
  awk -v r="$r" -v o="$oneRate" -v a="$allRate" -v p="$processRate" -v c="$cores" 'BEGIN {
    printf "  round %d: one thread %.1f; all cores %.1f: %.2f of %d x one; processes %.1f: %.2fx\n",
      r, o, a, a / (c * o), c, p, a / p }'
  differ=0
  for p in "${pieces[@]}"; do
    name=$(basename "$p" .orv).wav
    for side in one all; do
      cmp -s "$work/processes/$name" "$work/$side/$name" || differ=$((differ + 1))
    done
  done
  if ((differ > 0)); then
    echo "catalogue.sh: $differ files differ from the program's" >&2
    exit 1
  fi
done
echo "  every file of both in-process runs is the program's, every round"
