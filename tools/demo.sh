#!/usr/bin/env bash
# A short demonstration of the command-line tool.
set -uo pipefail
build=${1:-build}
cli="$build/src/cli/silotherm-cli"
run() { echo "\$ silotherm-cli $*"; "$cli" "$@"; echo; }
run frame 53 FE FA 00 00 01
run crc 31 32 33 34 35 36 37 38 39
run check A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 EC
run check A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 ED
