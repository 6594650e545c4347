// The arguments of the benchmarks that run for a while in the program itself: "--duree=<seconds>",
// the run's length, is the program's own; the others go to the benchmark library.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace banc_bench {

// Takes "--duree=<seconds>" out of `argv` into `duree_s` and gives the rest to the benchmark
// library, which takes its own: `restants` (of which the first `n`) is what is left. False when
// an argument is neither's.
inline bool LireArguments(int argc, char **argv, double &duree_s, std::vector<char *> &restants, int &n) {
    restants.clear();
    for (int k = 0; k < argc; ++k) {
        if (std::strncmp(argv[k], "--duree=", 8) == 0) duree_s = std::atof(argv[k] + 8);
        else restants.push_back(argv[k]);
    }
    n = static_cast<int>(restants.size());
    benchmark::Initialize(&n, restants.data());
    return !benchmark::ReportUnrecognizedArguments(n, restants.data());
}

}  // namespace banc_bench
