# Sourced by the scripts: installs the Debian packages the build needs when any is missing.
MIRVANE_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev zlib1g-dev libcurl4-openssl-dev libsodium-dev minisign
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
  qt6-webengine-dev qt6-svg-dev qt6-translations-l10n fonts-dejavu-core fonts-liberation2 librsvg2-bin
  xvfb xdotool imagemagick dbus-daemon python3 strace
  desktop-file-utils appstream man-db
)

mirvane_ensure_packages() {
  local missing=()
  local p
  for p in "${MIRVANE_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}
