#!/usr/bin/env bash
# tavik --headless --packs=...: packs made by packtool mount at start; a broken one is refused with its line
# and the run goes on. Also packtool's list, cut and key on the same small content.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tavik=${1:?tavik}
packtool=${2:?packtool}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p a/text b/text
printf 'a' > a/text/en.json
printf 'only a' > a/a.txt
printf 'b' > b/text/en.json
"$packtool" make a.pck --from=a
"$packtool" make b.pck --from=b
"$packtool" make c.pck --from=b --cut=1

run_tavik out.txt err.txt '^hello() = ' "$tavik" --headless --user-dir="$work/user" --packs=a.pck,b.pck
[[ $tavik_status -eq 0 ]] || fail "the run ended with $tavik_status"
[[ -z "$(errors_of err.txt)" ]] || fail "unexpected errors: $(cat err.txt)"
grep -qx 'tavik client 0.1' out.txt || fail "no start line: $(cat out.txt)"

run_tavik out.txt err.txt '^hello() = ' "$tavik" --headless --user-dir="$work/user" --packs=a.pck,c.pck,,b.pck
[[ $tavik_status -eq 0 ]] || fail "a refused pack ended the run with $tavik_status"
[[ "$(errors_of err.txt)" == "packs: could not mount c.pck" ]] || fail "errors were: $(cat err.txt)"
grep -qx 'packs: c.pck: the pack ends inside its directory (truncated)' out.txt || fail "no reason: $(cat out.txt)"

listing=$("$packtool" list a.pck)
grep -q '^pack a.pck: version 4, flags rel_filebase, 2 entries$' <<< "$listing" || fail "list: $listing"
grep -q "$(printf 'a' | md5sum | cut -d' ' -f1) .* content/text/en.json$" <<< "$listing" || fail "list: $listing"
if "$packtool" list c.pck 2> list-err.txt; then fail "a broken pack listed"; fi
grep -q 'packtool: c.pck: the pack ends inside its directory' list-err.txt || fail "list error: $(cat list-err.txt)"

"$packtool" cut a site --wire=4 --build=e2e > cut.txt
[[ -f site/manifest.json ]] || fail "no manifest"
for file in $(grep -o '"[a-z.]*-[0-9a-f]\{16\}\.pck"' site/manifest.json | tr -d '"'); do
    [[ -f "site/$file" ]] || fail "the manifest names a missing $file"
    grep -q "$(sha256sum "site/$file" | cut -d' ' -f1)" site/manifest.json || fail "the SHA-256 of $file"
done

printf '{"extension": "native-1", "wire": 4, "engine_version": "0.1.0"}' > build.json
printf 'Packs\n' > classes.txt
key=$("$packtool" key build.json classes.txt)
expected=$(printf 'native-1 4 0.1.0 %s' "$(md5sum classes.txt | cut -d' ' -f1)" | sha256sum | cut -c1-16)
[[ "$key" == "$expected" ]] || fail "key $key, expected $expected"
echo "packs start: ok"
