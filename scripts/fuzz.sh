#!/usr/bin/env bash
# Builds the fuzzers (the relay's packet decoder, the backend's write-request parser) with clang in their
# own tree and runs each for a bounded time. Exits non-zero when one finds a crash; the crashing input is
# left in that fuzzer's work folder under the fuzz build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${VT_FUZZ_SECONDS:-15}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target relay_decoder_fuzz backend_request_fuzz

run() {
    local name=$1 binary=$2
    local work="$build/fuzz-$name"
    mkdir -p "$work/corpus"
    (cd "$work" && "$binary" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus)
    echo "$name fuzz: no crash in ${seconds} s"
}
run relay "$build/src/net/relay_decoder_fuzz"
run backend "$build/tests/server/backend/backend_request_fuzz"
