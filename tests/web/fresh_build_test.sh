#!/bin/sh
# fresh_build_test.sh SOURCE_DIR: the web page builds from a fresh clone of
# SOURCE_DIR (its files as they stand, nothing built) by the README's
# commands, with no compiler or pkg-config of the build machine on PATH:
# what the web build needs is Emscripten, Node and CMake alone.
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/clone" "$work/bin"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$work/clone"
else
  # A source tree that is no clone (an unpacked archive): all but its builds.
  (cd "$source_dir" && tar --exclude='./build*' --exclude=node_modules -cf - .) | tar -xf - -C "$work/clone"
fi
[ ! -e "$work/clone/build" ] || { echo "the clone holds a build" >&2; exit 1; }

# Every command of PATH but the build machine's compilers and pkg-config.
IFS=:
for folder in $PATH; do
  [ -d "$folder" ] || continue
  for command in "$folder"/*; do
    name=${command##*/}
    case "$name" in
      cc | c++ | c89 | c99 | cpp | gcc* | g++* | clang* | *-linux-gnu-* | pkg-config | pkgconf | *-pkg-config) ;;
      *) [ -e "$work/bin/$name" ] || ln -s "$command" "$work/bin/$name" ;;
    esac
  done
done
unset IFS
for hidden in cc c++ gcc g++ clang pkg-config; do
  if PATH="$work/bin" command -v "$hidden" >/dev/null; then
    echo "$hidden is still on PATH" >&2
    exit 1
  fi
done

cd "$work/clone"
PATH="$work/bin" cmake --preset web >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
PATH="$work/bin" cmake --build --preset web -j 4 >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
for file in index.html egaview.js egaview.wasm demo.arc egaview-48.png egaview-256.png service_worker.js; do
  [ -s "build-web/site/$file" ] || { echo "build-web/site/$file was not built" >&2; exit 1; }
done
echo "the web page built from a fresh clone with Emscripten, Node and CMake alone"
