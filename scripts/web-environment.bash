# Sourced by the scripts of the browser page: what Debian's emscripten needs
# around it.
#
# - Debian's node keeps its modules in /usr/share/nodejs, where emcc looks
#   for acorn only when told.
# - The page's libraries are found only in its own prefix: pkg-config must
#   not answer with the host's (PKG_CONFIG_LIBDIR, set by the caller's
#   prefix).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export PKG_CONFIG_LIBDIR=${prefix:?}/lib/pkgconfig PKG_CONFIG_PATH=
