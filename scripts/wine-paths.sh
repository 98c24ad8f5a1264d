# Sourced by the scripts that run Wine. Debian's wine64 package installs its
# programs under /usr/lib/wine only; /usr/bin/wine and /usr/bin/wineserver come
# with the separate "wine" package, which the set-up does not need. Every script
# calls Wine through these two names. Wine itself reads WINESERVER to find its
# server, so the two always match. Set either beforehand to use another Wine.
export WINE64=${WINE64:-/usr/lib/wine/wine64}
export WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}
