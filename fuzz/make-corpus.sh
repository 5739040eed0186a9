#!/usr/bin/env bash
# Remakes the seed corpora under fuzz/corpus from archives written by
# `zelarmt sample`: the archives themselves for the archive target, and their
# objects, split by fuzz/make_seeds.cpp, for the records and round-trip targets.
# Usage: fuzz/make-corpus.sh [BUILD_DIR]   (a normal build, default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool=$build/tools/zelarmt
seeds=$build/fuzz/zelarmt_fuzz_seeds
[ -x "$tool" ] && [ -x "$seeds" ] || { echo "build $build first (scripts/build.sh $build)" >&2; exit 1; }

corpus=fuzz/corpus
rm -rf "$corpus/archive" "$corpus/records" "$corpus/roundtrip"
mkdir -p "$corpus/archive"
# name and options of each sample: the defaults, empty lists, longer lists, two rounds.
while read -r name options; do
    # shellcheck disable=SC2086
    "$tool" sample $options "$corpus/archive/$name.zar" >/dev/null
    "$seeds" "$corpus/archive/$name.zar" "$corpus" "$name"
done <<'SAMPLES'
default
empty --poly-count 0 --deform-count 0
longer --poly-count 9 --deform-count 4
twice --poly-count 1 --deform-count 1 --repeat 2
SAMPLES
du -sh "$corpus"
