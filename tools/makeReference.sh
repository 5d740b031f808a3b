#!/usr/bin/env bash
# Writes docs/reference/ anew from the engine's registry. Run after adding or
# changing a console class, field, method, function or engine variable; the
# test "docs_reference" fails until the checked-in reference matches.
#    bash tools/makeReference.sh [path of the makeReference tool]
# Without a path the tool of the test build (build/test) is built and used.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tool=${1:+$(realpath "$1")}
if [ -z "$tool" ]; then
   cmake --build build/test --target makeReference >/dev/null
   tool=$root/build/test/makeReference
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An empty working folder: nothing of the checkout is found as a script.
# Status 2 (texts missing, each one printed) still writes the reference, so
# that the pages can be read while the texts are filled in.
status=0
(cd "$work" && "$tool" "$work/reference" "$root/src" >"$work/log.txt") || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
   grep -v '^\(Processor\|Math\)' "$work/log.txt" | tail -n 20 >&2 || true
   exit $status
fi
rm -rf docs/reference
mkdir -p docs
cp -r "$work/reference" docs/reference
echo "makeReference: docs/reference written"
if [ "$status" -ne 0 ]; then
   echo "makeReference: texts are missing (listed above); the test docs_reference fails until they are written" >&2
   exit $status
fi
