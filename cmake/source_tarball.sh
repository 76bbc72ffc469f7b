#!/usr/bin/env bash
# Makes the source tarball of a commit, tunepak-VERSION.tar.gz, by git
# archive: the commit's files alone (never a build folder), its version as
# the tree tells it (cmake/commit.txt filled in by git), and the Debian
# changelog of that version made from CHANGELOG.md, which debian/ builds
# with. Two runs on one commit give the same bytes.
# Usage: cmake/source_tarball.sh [COMMIT [FOLDER]]; prints the tarball's path.
set -euo pipefail
commit=${1:-HEAD}
folder=$(realpath "${2:-.}")
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "source_tarball: $*" >&2; exit 1; }
git rev-parse --verify -q "$commit^{commit}" >/dev/null || fail "$commit is no commit"

# The version, read from the archive as a build of it reads it.
git archive --format=tar --prefix=tree/ "$commit" | tar -x -C "$work"
grep -Eq '^[0-9a-f]{40} [0-9]+$' "$work/tree/cmake/commit.txt" 2>/dev/null ||
  fail "the archive of $commit tells no commit: it is older than cmake/commit.txt"
release=$(sed -n 's/^project(tunepak VERSION \([0-9.]*\) .*/\1/p' \
  "$work/tree/CMakeLists.txt")
[ -n "$release" ] || fail "$commit names no version"
cat >"$work/version.cmake" <<EOF
include("$work/tree/cmake/package_version.cmake")
tunepak_package_version("$work/tree" $release "" version time)
execute_process(COMMAND \${CMAKE_COMMAND} -E echo "\${version} \${time}")
EOF
read -r version time < <(cmake -P "$work/version.cmake")

mkdir "$work/debian"
python3 "$work/tree/cmake/debian_changelog.py" "$work/tree/CHANGELOG.md" \
  tunepak "tunepak developers <tunepak@example.org>" \
  ${time:+"$version" "$time"} >"$work/debian/changelog"

name=tunepak-$version
git archive --format=tar --prefix="$name/debian/" \
  --add-file="$work/debian/changelog" --prefix="$name/" "$commit" |
  gzip -9n >"$work/$name.tar.gz"
mv "$work/$name.tar.gz" "$folder/$name.tar.gz"
echo "$folder/$name.tar.gz"
