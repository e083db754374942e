#!/usr/bin/env bash
# Builds the decoder fuzzer with clang (libFuzzer + ASan + UBSan) and runs it for N seconds
# (default 60) on a copy of the seed corpus: tests/fuzz/run.sh [seconds] [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
out=${2:-$root/build-fuzz}
mkdir -p "$out/corpus"
cp -n "$root"/tests/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -DMSGPACK_NO_BOOST \
  -I"$root/src" -I"$root/tests" \
  "$root/tests/fuzz/fuzz_decode.cpp" \
  "$root/src/platform/net/protocol/Protocol.cpp" \
  "$root/src/platform/net/protocol/NetValue.cpp" \
  -o "$out/fuzz_decode" $(pkg-config --cflags --libs fmt)
"$out/fuzz_decode" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=512 "$out/corpus"
