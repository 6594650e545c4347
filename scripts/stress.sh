#!/usr/bin/env bash
# Runs the suites whose results hang on the program clock and the threads around it many times,
# pinned to two cores beside two busy loops (a loaded machine of two cores, as CI may have),
# and prints, for each suite, its runs, its failures and the real time it took (average and
# worst). A failed run's output is kept in $STRESS_DIR (default /tmp/banc-stress).
#
#   scripts/stress.sh [RUNS_GPIB [RUNS_UI]]     (default 200 and 20)
#
# Builds first (build/, GCC) unless STRESS_NOBUILD is set. CORES chooses the two cores
# (default "0,1"); STRESS_SUITES, a pattern of suite names (default all), runs only some, so
# that groups of suites can run side by side on other pairs of cores.
set -uo pipefail
cd "$(dirname "$0")/.."
runs_gpib=${1:-200}
runs_ui=${2:-20}
cores=${CORES:-0,1}
dir=${STRESS_DIR:-/tmp/banc-stress}
mkdir -p "$dir"

if [ -z "${STRESS_NOBUILD:-}" ]; then
  cmake -S . -B build -DBANC_TESTS=ON >/dev/null || exit 1
  cmake --build build -j "$(nproc)" --target tests_gpib tests_core tests_ui banc >/dev/null || exit 1
fi

# Two busy loops on the same cores as the tests.
boucles=()
for _ in 1 2; do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  boucles+=($!)
done
trap 'kill "${boucles[@]}" 2>/dev/null' EXIT

# suite name, runs, program, gtest filter
suites=(
  "gpib:serial|$runs_gpib|build/tests/tests_gpib|PortSerie*:PortsDuBanc*:HorlogeFils*"
  "core:clock|$runs_gpib|build/tests/tests_core|Horloge*"
  "ui:clock|$runs_ui|build/tests/tests_ui|Ui.*"
  "ui:serial-watch|$runs_ui|build/tests/tests_ui|VeilleSerie*:BancDemoSerie*:PortSerieUi*:Demo/EchangeDePorts*"
  "ui:board|$runs_ui|build/tests/tests_ui|CarteVexoTest*"
  "ui:counters|$runs_ui|build/tests/tests_ui|Compteurs*:CompteursDemo*:Freq*:Phase*:PanneauxCompteurs*"
  "ui:soak-short|$runs_ui|build/tests/tests_ui|Soak.*"
)

# Microseconds as seconds with two decimals.
secondes() { printf '%d.%02d' $(($1 / 1000000)) $((($1 % 1000000) / 10000)); }

echo "cores $cores, two busy loops beside the tests"
printf '%-18s %6s %9s %10s %10s\n' suite runs failures "mean (s)" "worst (s)"
echec_total=0
for s in "${suites[@]}"; do
  IFS='|' read -r nom n prog filtre <<<"$s"
  [[ $nom =~ ${STRESS_SUITES:-.} ]] || continue
  echecs=0
  total=0
  pire=0
  for ((i = 1; i <= n; i++)); do
    debut=${EPOCHREALTIME/./}
    sortie="$dir/${nom//:/-}-$i.log"
    if [[ $nom == ui:* ]]; then
      taskset -c "$cores" timeout 900 xvfb-run -a -s "-screen 0 1600x1000x24" "$prog" --gtest_filter="$filtre" >"$sortie" 2>&1
    else
      taskset -c "$cores" timeout 600 "$prog" --gtest_filter="$filtre" >"$sortie" 2>&1
    fi
    rc=$?
    duree=$((${EPOCHREALTIME/./} - debut))  # microseconds
    total=$((total + duree))
    ((duree > pire)) && pire=$duree
    if [ $rc -ne 0 ]; then
      echecs=$((echecs + 1))
      echo "  $nom run $i failed (exit $rc): $sortie" >&2
    else
      rm -f "$sortie"
    fi
  done
  echec_total=$((echec_total + echecs))
  printf '%-18s %6d %9d %10s %10s\n' "$nom" "$n" "$echecs" "$(secondes $((total / n)))" "$(secondes "$pire")"
done
[ $echec_total -eq 0 ]
