#!/usr/bin/env bash
# The demonstration: the program on the demonstration elevator of data/demo,
# with ft3sim answering as the elevator on a pseudo-terminal that is serial
# port 7. The program's folder is <build>/demo (settings, layout, data file,
# logs), made on the first run and kept between runs; remove it to start
# afresh. Without a display the same demo runs without the window: one full
# poll with silotherm-cli, its message lines and alarm summary.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/demo"
demo=$(cd "$build/demo" && pwd)
cli="$build/src/cli/silotherm-cli"
sim="$build/tools/ft3sim/ft3sim"
program="$build/src/app/silotherm"

if [ ! -f "$demo/silotherm.INI" ]; then
  cp "$root/data/demo/SiloBins.xml" "$root/data/demo/baza.dxml" "$demo/"
  # A backup made just now: no reminder on the first start.
  sed "s/@NOW@/$(date '+%d.%m.%Y %H:%M:%S')/" "$root/data/demo/silotherm.INI" > "$demo/silotherm.INI"
  echo "The demo's folder: $demo"
fi

ports=$(mktemp -d)
simpid=""
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  rm -rf "$ports"
}
trap cleanup EXIT
export SILOTHERM_PORT_DIR="$ports"
"$sim" --link "$ports/COM7" --plant "$root/data/demo/plant.xml" --ignore-stdin > "$ports/sim.out" &
simpid=$!
for _ in $(seq 100); do grep -q READY "$ports/sim.out" 2>/dev/null && break; sleep 0.05; done
if ! grep -q READY "$ports/sim.out" 2>/dev/null; then
  echo "ft3sim did not start" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here (DISPLAY and WAYLAND_DISPLAY are not set): the same demo without the window."
  echo "\$ silotherm-cli poll --dir $demo   (requests, replies and readings left out)"
  "$cli" poll --dir "$demo" | grep -v -E '^\[(blue|green|reading)\] '
  exit "${PIPESTATUS[0]}"
fi
echo "The elevator answers on port 7 (COM7). Press \"Полный обмен\" (menu \"Обмен\") to poll it."
"$program" --dir "$demo"
