#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs
# on copies of the example files: what a user gets from `cmake --install`,
# and what the removal recipe takes away again.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/deadsweep bin/symshrink share/man/man1/deadsweep.1 share/man/man1/symshrink.1; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cp "$source/examples/app.js" "$prefix/app.js"
"$prefix/bin/deadsweep" "$prefix/app.js" > "$prefix/report"
cmp "$prefix/app.js" "$source/examples/app.swept.js"
cmp "$prefix/report" "$source/examples/app.report"

printf '0000000000412a30 T _D3std5stdio4File\n_D3std5stdio4File\n' > "$prefix/syms.txt"
"$prefix/bin/symshrink" "$prefix/syms.txt"
[ "$(cat "$prefix/syms.txt")" = "$(printf '0000000000412a30 T $1$\n$1$')" ]

# The removal recipe takes away exactly what the install put there, also after
# cpack has rewritten the install manifest, and leaves the rest of the prefix.
touch "$prefix/bin/other"
cmake -DPREFIX="$prefix" -P "$build/uninstall.cmake" > /dev/null
for f in bin/deadsweep bin/symshrink share/man/man1/deadsweep.1 share/man/man1/symshrink.1; do
  [ ! -e "$prefix/$f" ] || { echo "left after uninstalling: $f"; exit 1; }
done
[ -e "$prefix/bin/other" ] || { echo "uninstalling removed a file it did not install"; exit 1; }
echo "installed programs work, and uninstalling removes them"
