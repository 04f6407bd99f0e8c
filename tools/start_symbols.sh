#!/bin/sh
# Lists the functions of velt that its start, the moves through the list, a
# clock tick and the way out run, for the linker to lay them out together
# (CMakeLists.txt): run from the source folder with a Release build in BUILD
# (default build), valgrind installed:
#
#     tools/start_symbols.sh [BUILD] > tools/start_symbols.txt
#
# The names are the linker's (not demangled), sorted, so that a change of the
# code changes the list by the functions it adds or takes away.
set -eu
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/velt_demo" "$work/start" 1000 >/dev/null
# A start of its own first writes VELT.CFG, as the first start anywhere does:
# the traced start reads it, as every later start does.
"$build/velt_ptymeter" -C "$work/start" --ready "F1 Help" --quit f10,y,n -- "$build/velt" >/dev/null
"$build/velt_ptymeter" -C "$work/start" --ready "F1 Help" --quit f10,y,n \
  --key down --key up --key pgdn --key pgup --key right --key left --key end --key home \
  --ticks 1 -- valgrind -q --tool=callgrind --demangle=no --compress-strings=no \
  --callgrind-out-file="$work/calls" "$build/velt" >/dev/null
# fn= lines name the functions run, in the object named by the ob= line before
# them; a name callgrind gives a suffix of its own ('2 for a recursion) is
# the same function.
awk '/^ob=/ { ours = ($0 ~ /\/velt$/) }
     /^fn=/ && ours {
         name = substr($0, 4)
         sub(/'\''[0-9]+$/, "", name)
         if (name ~ /^[A-Za-z_]/ && !(name in seen)) { seen[name] = 1; print name }
     }' "$work/calls" | LC_ALL=C sort
