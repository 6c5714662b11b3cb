# Installs the Debian packages the build and the tests need, only when one is
# missing (sourced by run.sh and test.sh).
SILOTHERM_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
  fp-compiler
  libsodium-dev
  libxml2-utils
  tzdata
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libgl-dev fonts-dejavu-core
  qt6-qpa-plugins
  qt6-translations-l10n
  libqt6sql6-psql libpq-dev postgresql
  libcurl4-openssl-dev
  fonts-liberation poppler-utils
  # the indicator's tests: a private session bus (dbus-run-session) and a display
  # with a tray (xvfb-run)
  dbus-daemon xvfb xauth
  # the web view's HTTP library and the service's readiness notice to systemd
  libcpp-httplib-dev libsystemd-dev
  # the certificate the HTTPS test makes
  openssl
  # MQTT: the client library, and the broker and clients of its tests
  libmosquitto-dev mosquitto mosquitto-clients
)
# Only for ./test.sh (not ./run.sh): the browser that opens the web view's
# pages (its test is skipped where it is absent).
SILOTHERM_TEST_PACKAGES=(chromium)
# Only for ./test.sh --full: the office check of the RTF export.
SILOTHERM_FULL_PACKAGES=(libreoffice-writer-nogui)

silotherm_ensure_packages() {
  local missing=()
  local p
  for p in "${SILOTHERM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

silotherm_configure_and_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
