#!/bin/sh
# Two copies of one product: the second sends its notice and exits 0 (a
# generous bound only catches a hang); the first logs the notice and raises
# its window.
smoke="$1"
product="HoldTest$$"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$smoke" --hold --seconds 20 --product "$product" >"$out" 2>&1 &
first=$!
i=0
while ! grep -q ready "$out"; do
  i=$((i + 1))
  [ $i -gt 200 ] && { echo "first copy never got ready"; cat "$out"; kill $first; exit 1; }
  sleep 0.05
done
start=$(date +%s%N)
timeout 30 "$smoke" --hold --product "$product"
rc=$?
end=$(date +%s%N)
elapsed=$(( (end - start) / 1000000 ))
wait $first
first_rc=$?
cat "$out"
echo "second copy: exit $rc after $elapsed ms; first copy: exit $first_rc"
[ $rc -eq 0 ] || exit 1
[ $first_rc -eq 0 ] || exit 1
grep -q "notify type 0" "$out" || exit 1
grep -q "window raised" "$out" || exit 1
