#!/usr/bin/env bash
# Proves the set-up's package list: every program and file the scripts, the build
# and the tests use (NB_REQUIRED in scripts/packages.sh) must exist and belong to a
# package of NB_PACKAGES or to one of their dependencies. Exit 0 when all do; 1 with
# one line per fault, naming the program and the package that holds it.
#   scripts/check-tools.sh [--without PACKAGE ...]
# --without leaves a package out of the list, to see what would break without it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/packages.sh"
. "$here/tool-path.sh"

without=()
while [ $# -gt 0 ]; do
  case $1 in
    --without) without+=("${2:?--without needs a package}"); shift 2 ;;
    *) echo "check-tools: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
listed=()
for p in "${NB_PACKAGES[@]}"; do
  skip=0
  for w in "${without[@]}"; do [ "$p" = "$w" ] && skip=1; done
  [ $skip -eq 0 ] && listed+=("$p")
done

# Everything installing the list brings in: the listed packages and, recursively,
# what they depend on (alternatives and virtual packages resolved to what is installed).
declare -A covered=()
while read -r pkg; do
  covered[$pkg]=1
done < <(apt-cache depends --recurse --installed --no-recommends --no-suggests \
           --no-conflicts --no-breaks --no-replaces --no-enhances "${listed[@]}" 2>/dev/null \
         | grep -v '^ ' | grep -v '^<' | sed 's/:.*$//' | sort -u)
# Every Debian system has its essential and required packages (dpkg, apt, coreutils).
while read -r pkg essential priority; do
  [ "$essential" = yes ] || [ "$priority" = required ] && covered[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' 2>/dev/null | awk 'NF == 3')

faults=0
fault() { echo "check-tools: $*" >&2; faults=$((faults + 1)); }

owner_of() {  # a path -> the package that installed it, or nothing
  local path=$1 real
  real=$(readlink -f "$path")
  # Alternatives (/usr/bin/import -> /etc/alternatives/...) belong to nobody: ask
  # for the file they finally point at, then for the name itself.
  { dpkg-query -S "$real" 2>/dev/null || dpkg-query -S "$path" 2>/dev/null || true; } \
    | head -n 1 | sed 's/:.*$//; s/, .*$//'
}

for entry in "${NB_REQUIRED[@]}"; do
  kind=${entry%%:*} name=${entry#*:}
  case $kind in
    cmd)
      path=$(command -v "$name" 2>/dev/null || true)
      [ -n "$path" ] || { fault "$name: not found on PATH ($PATH)"; continue; } ;;
    file)
      path=$name
      [ -e "$path" ] || { fault "$name: missing"; continue; } ;;
    py)
      path=$(python3 -c "import $name, sys; sys.stdout.write($name.__file__)" 2>/dev/null || true)
      [ -n "$path" ] || { fault "python3 module $name: cannot be imported by $(command -v python3)"; continue; } ;;
    *) fault "bad entry '$entry' in scripts/packages.sh"; continue ;;
  esac
  pkg=$(owner_of "$path")
  what=$name; [ "$path" = "$name" ] || what="$name ($path)"
  if [ -z "$pkg" ]; then
    fault "$what belongs to no Debian package: the set-up cannot provide it"
  elif [ -z "${covered[$pkg]:-}" ]; then
    fault "$what comes from package '$pkg', which scripts/packages.sh does not list (nor anything it lists depends on it)"
  fi
done

if [ $faults -gt 0 ]; then
  echo "check-tools: $faults program(s) or file(s) not provided by the set-up's package list" >&2
  exit 1
fi
echo "check-tools: all ${#NB_REQUIRED[@]} programs and files come from the set-up's ${#listed[@]} packages"
