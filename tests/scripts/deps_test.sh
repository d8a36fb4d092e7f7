#!/usr/bin/env bash
# deps_test.sh jobs|bench_flags DEPS: checks one helper of scripts/deps.
set -u
. "$2"
failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %q\n  got:      %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

case "$1" in
  jobs)
    # Every processor unless CORVA_JOBS asks for fewer; a value that is not a
    # positive count is refused aloud and every processor used.
    all=$(nproc)
    check "unset" "$all" "$(unset CORVA_JOBS; corva_jobs 2>/dev/null)"
    check "empty" "$all" "$(CORVA_JOBS= corva_jobs 2>/dev/null)"
    check "one" "1" "$(CORVA_JOBS=1 corva_jobs 2>/dev/null)"
    check "three" "3" "$(CORVA_JOBS=3 corva_jobs 2>/dev/null)"
    check "more than the machine has" "64" "$(CORVA_JOBS=64 corva_jobs 2>/dev/null)"
    for bad in 0 -2 x 2x " 2" 1.5; do
      check "refused '$bad'" "$all" "$(CORVA_JOBS=$bad corva_jobs 2>/dev/null)"
      said=$(CORVA_JOBS=$bad corva_jobs 2>&1 >/dev/null)
      case "$said" in *CORVA_JOBS*) ;; *) check "warning for '$bad'" "a warning" "$said" ;; esac
    done
    ;;
  bench_flags)
    # Each case: arguments | status | flags, one a line (joined with "|" here).
    run() {
      local out status
      out=$(corva_bench_flags "$@" 2>/dev/null)
      status=$?
      printf '%s %s' "$status" "$(printf '%s' "$out" | tr '\n' ';')"
    }
    check "nothing" "0 " "$(run)"
    check "a filter" "0 --benchmark_filter=BM_Demo" "$(run BM_Demo)"
    check "a filter with alternatives" "0 --benchmark_filter=BM_A|BM_B/x" "$(run 'BM_A|BM_B/x')"
    check "the filter flag itself" "0 --benchmark_filter=BM_A" "$(run --benchmark_filter=BM_A)"
    check "flags stay in order" "0 --benchmark_filter=BM_A;--benchmark_repetitions=3;--benchmark_format=json" \
      "$(run --benchmark_repetitions=3 BM_A --benchmark_format=json)"
    check "flags without a filter" "0 --benchmark_min_time=0.01" "$(run --benchmark_min_time=0.01)"
    check "two filters" "2 " "$(run BM_A BM_B)"
    check "a word and the filter flag" "2 " "$(run BM_A --benchmark_filter=BM_B)"
    check "an option of the programs" "2 " "$(run -record)"
    check "an unknown double-dash option" "2 " "$(run --frames=3)"
    said=$(corva_bench_flags -record 2>&1 >/dev/null)
    case "$said" in *"-record"*) ;; *) check "the refused option is named" "-record" "$said" ;; esac
    ;;
  *)
    echo "usage: deps_test.sh jobs|bench_flags DEPS" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] || exit 1
echo "all checks passed"
