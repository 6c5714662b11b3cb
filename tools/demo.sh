#!/usr/bin/env bash
# A short demonstration until the main window exists: the controller simulator
# stands in for the elevator on a pseudo-terminal, and silotherm-cli talks to it
# as the program will.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/src/cli/silotherm-cli"
sim="$build/tools/ft3sim/ft3sim"
work=$(mktemp -d)
simpid=""
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

run() { echo "\$ silotherm-cli $*"; "$cli" "$@"; echo; }

echo "== Frames"
run frame 53 FE FA 00 00 01
run crc 31 32 33 34 35 36 37 38 39
run check A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 EC
run check A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 ED

echo "== The virtual elevator (ft3sim, demo plant: 12 units x 12 silos x 6 sensors)"
"$sim" --link "$work/COM1" --plant "$root/data/demo-plant.xml" --ignore-stdin > "$work/sim.out" &
simpid=$!
for _ in $(seq 100); do grep -q READY "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
port="$work/COM1"

echo "-- switch local unit 1 on, ask sensor 3 of silo 1-2 (channel 2*6+3 = 15), switch it off"
run send --device "$port" DB 00 FA 00 00 50 00 01 00
reply=$("$cli" send --device "$port" DB 01 FA 00 00 14 10 0F 00 02)
echo "\$ silotherm-cli send --device $port DB 01 FA 00 00 14 10 0F 00 02"
echo "$reply"
read -r -a o <<<"$reply"
u() { local lo=$((16#${o[$1]})) hi=$((16#${o[$(($1 + 1))]})); local v=$((hi * 256 + lo)); ((v > 32767)) && v=$((v - 65536)); echo $v; }
if [ ${#o[@]} -ge 18 ]; then
  args=("$(u 10)" "$(u 12)" "$(u 14)" "$(u 16)")
  echo
  echo "-- the default calculation procedure turns U1..U4 into the sensor's resistance (ohm)"
  run eval "${args[@]}"
  r=$("$cli" eval "${args[@]}")
  awk -v r="$r" 'BEGIN { printf "copper sensor, R0 53 ohm, 4.4084 degrees per ohm: %.1f °C\n\n", (r - 53) * 4.4084 }'
fi
run send --device "$port" DB 00 FA 00 00 50 00 00 00

echo "== The data-collection controller (address 7)"
run controller --device "$port" identify
run controller --device "$port" --addr 7 time
run controller --device "$port" --addr 7 read-param 300
echo "\$ silotherm-cli controller --device $port --addr 7 read-archive --per 5   (first lines)"
"$cli" controller --device "$port" --addr 7 read-archive --per 5 > "$work/archive.txt"
grep -v '^->' "$work/archive.txt" > "$work/archive-lines.txt"
head -n 16 "$work/archive-lines.txt"
echo "... $(grep -c '^0x' "$work/archive.txt") records in all"
