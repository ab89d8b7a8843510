#!/usr/bin/env bash
# The C and C++ sources against .clang-format: lists every file clang-format would change and
# exits 1 if there is one (`make test` runs it); --fix rewrites those files in place
# (`make format`).
#
#   scripts/check-format.sh [--fix] [FILE...]      (default: every source of the folders below)
#
# Include order is left as written (SortIncludes: false): <windows.h> must come before the
# Windows headers that need it.
set -eu
cd "$(dirname "$0")/.."
folders=(src sim sdk addons tools tests bench fuzz examples)
sources='\.(c|cc|cpp|h|hpp)$'

fix=
if [[ ${1:-} == --fix ]]; then
  fix=1
  shift
fi
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 2; }
# Major versions lay out the same file differently: the tree is kept as this one has it. The
# check passes over another one with a warning rather than fail on files nobody touched.
formatter_major=14
version=$(clang-format --version | sed -nE 's/.*version ([0-9]+)\..*/\1/p')
if [[ -z $fix && $version != "$formatter_major" ]]; then
  echo "format: not checked, clang-format ${version:-?} is not ${formatter_major}" >&2
  exit 0
fi

if (($#)); then
  files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and new files; nothing that .gitignore leaves out (npm's node_modules, builds).
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- "${folders[@]}" |
                       grep -E "$sources" | while read -r f; do [[ -f $f ]] && echo "$f"; done)
else
  mapfile -t files < <(find "${folders[@]}" -name node_modules -prune -o -type f -print |
                       grep -E "$sources" | sort)
fi
((${#files[@]})) || { echo "no sources to check"; exit 0; }

if [[ -n $fix ]]; then
  clang-format -i "${files[@]}"
  echo "formatted ${#files[@]} files with $(clang-format --version | sed 's/.*version /clang-format /')"
  exit 0
fi

# One clang-format for all files: each line it would change is a warning naming the file.
report=$(clang-format --dry-run "${files[@]}" 2>&1) || { echo "$report" >&2; exit 2; }
mapfile -t differ < <(sed -nE 's/^(.*):[0-9]+:[0-9]+: warning: .*/\1/p' <<<"$report" | sort -u)
if ((${#differ[@]})); then
  printf '%s\n' "${differ[@]}"
  echo "${#differ[@]} of ${#files[@]} files differ from .clang-format;" \
       "make format (scripts/check-format.sh --fix) rewrites them" >&2
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format has them"
