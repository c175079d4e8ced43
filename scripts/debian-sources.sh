# Sourced by the Windows scripts: Debian's source packages, downloaded into
# the shared folder $CACHE/sources.

# Downloads a Debian source package into the shared sources folder (apt-get
# skips files it already has). Adds the deb-src entry it needs when missing.
fetch() {
  ensure_deb_src
  (cd "$CACHE/sources" && apt-get source --download-only -qq "$1" >/dev/null 2>&1)
}

# apt-get source needs deb-src lines. Debian's images list only binary
# packages; the entry added mirrors the binary one, suites and signing key alike.
DEB_SRC_FILE=/etc/apt/sources.list.d/mirvane-deb-src.sources
ensure_deb_src() {
  [ -n "${DEB_SRC_READY:-}" ] && return 0
  if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
    echo "Adding Debian source packages to apt ($DEB_SRC_FILE) and updating its lists"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" tee "$DEB_SRC_FILE" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    "${sudo[@]}" apt-get update
  fi
  DEB_SRC_READY=1
}
