#!/usr/bin/env bash
# Opens the RTF and the PDF of a demonstration protocol the way an office
# would: LibreOffice converts the RTF to text and the values and Cyrillic
# captions must come back; pdftotext reads the PDF and pdfinfo counts its
# pages. Run by ./test.sh --full (LibreOffice is too large a download for
# every CI run).
#   tools/check_rtf_office.sh [BUILD]
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/src/cli/silotherm-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A folder with the demonstration elevator and one poll of it through ft3sim.
cp "$root/data/demo/SiloBins.xml" "$root/data/demo/baza.dxml" "$work/"
sed "s/@NOW@/$(date '+%d.%m.%Y %H:%M:%S')/" "$root/data/demo/silotherm.INI" > "$work/silotherm.INI"
ports=$(mktemp -d -p "$work")
"$build/tools/ft3sim/ft3sim" --link "$ports/COM7" --plant "$root/data/demo/plant.xml" --ignore-stdin > "$ports/sim.out" &
sim=$!
for _ in $(seq 100); do grep -q READY "$ports/sim.out" 2>/dev/null && break; sleep 0.05; done
SILOTHERM_PORT_DIR="$ports" "$cli" poll --dir "$work" > /dev/null
kill "$sim"; wait "$sim" 2>/dev/null || true

"$cli" report --dir "$work" --protocol --rtf "$work/p.rtf"
"$cli" report --dir "$work" --protocol --txt "$work/p.txt"
summary=$("$cli" report --dir "$work" --protocol --pdf "$work/p.pdf")
pages=$(echo "$summary" | sed -n 's/.*страниц \([0-9]*\).*/\1/p')

fail=0
check() {  # file, what it must hold
  if ! grep -q -F -- "$2" "$1"; then echo "FAIL: $(basename "$1") lacks \"$2\"" >&2; fail=1; fi
}
soffice --headless --convert-to txt:Text --outdir "$work/office" "$work/p.rtf" > /dev/null 2>&1
for s in "Протокол температур на" "Силос" "Тех.№" "ТД №6" "Страница № 1" "Район: " "103" "1-1-3"; do
  check "$work/office/p.txt" "$s"
done
# Every value of the text export is in the office's reading of the RTF.
for v in $(sed -n '/^Силос/,$p' "$work/p.txt" | tail -n +2 | awk '{for (i = 3; i <= NF; ++i) print $i}' | sort -u); do
  check "$work/office/p.txt" "$v"
done
pdftotext -layout "$work/p.pdf" "$work/pdf.txt"
for s in "Протокол температур на" "ТД №6" "Страница № $pages"; do check "$work/pdf.txt" "$s"; done
for v in $(sed -n '/^Силос/,$p' "$work/p.txt" | tail -n +2 | awk '{print $3}' | sort -u); do check "$work/pdf.txt" "$v"; done
got=$(pdfinfo "$work/p.pdf" | sed -n 's/^Pages: *//p')
[ "$got" = "$pages" ] || { echo "FAIL: the PDF has $got pages, the report $pages" >&2; fail=1; }
if [ "$fail" = 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$fail"
