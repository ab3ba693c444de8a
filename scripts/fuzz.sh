#!/usr/bin/env bash
# Builds the relay's packet-decoder fuzzer with clang in its own tree and runs it for a bounded time.
# Exits non-zero when the fuzzer finds a crash (the crashing input is left in the fuzz work folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${VT_FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target relay_decoder_fuzz
work="$build/fuzz-relay"
mkdir -p "$work/corpus"
cd "$work"
"$build/src/server/relay/relay_decoder_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus
echo "relay decoder fuzz: no crash in ${seconds} s"
