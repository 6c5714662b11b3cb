#!/usr/bin/env bash
# Installs what is missing, builds and starts the program on the
# demonstration elevator (tools/demo.sh; without a display, the same demo
# runs headless).
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
silotherm_ensure_packages
silotherm_configure_and_build build
exec tools/demo.sh build
