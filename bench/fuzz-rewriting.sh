#!/usr/bin/env bash
# Builds the rewriting fuzz target with clang's libFuzzer and runs it a fixed number of times.
#   bench/fuzz-rewriting.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-100000}
out=$root/build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++17 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined \
    -I"$root/engine" -I"$root/expression" $(pkg-config --cflags Qt6Core) \
    "$root/tests/fuzz/rewriting_fuzz.cpp" "$root/expression/rewriting.cpp" "$root/engine/numbertext.cpp" \
    $(pkg-config --libs Qt6Core) -o "$out/rewriting_fuzz"
printf 'sin(30)' >"$out/corpus/a"
printf 'SIN(cos(30))+acos(0.5)*sqr(16)' >"$out/corpus/b"
printf 'tan( 1e-300 )/atan(1' >"$out/corpus/c"
start=$(date +%s)
"$out/rewriting_fuzz" -runs="$runs" -max_len=4096 "$out/corpus" 2>&1 | tail -n 3
echo "rewriting fuzz: $runs runs clean in $(( $(date +%s) - start )) s"
