// Shows, on drawn data and not by timing, that the benchmark's decision rule keeps its error across its looks: a
// candidate whose ratio sits exactly at its limit is called met in at most 5% of benchmark runs, each run measuring
// again at twice the rounds while undecided, as bench/run does, each look's interval spending its share of the error
// (decision.hpp); and that the rule still decides a candidate half a percent within its limit, so that the first is
// no rule that never says met. The draws are seeded: the verdict is the same on every machine.
// Usage: decision_check FIRST_ROUNDS MOST_ROUNDS (bench/run's)
#include "decision.hpp"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr double limit = 1.01;        // a goal's limit, as bench/run's wall-time goals have it
constexpr double round_spread = 0.01; // how far a round's ratio strays from the median, as the rounds here show
constexpr int benchmark_runs = 400;

struct Benchmark {
    int first_rounds = 0;
    int looks = 1;
    double quantile = 0; // each look's interval: the median's order statistics this many deviations out
};

// One benchmark run on a candidate whose ratio's median is MEDIAN.
decision::Verdict benchmark_run(std::mt19937_64& draws, const Benchmark& benchmark, double median)
{
    std::normal_distribution<double> noise(0.0, round_spread);
    int rounds = benchmark.first_rounds;
    for (int look = 0; look < benchmark.looks; ++look, rounds *= 2) {
        std::vector<double> ratios(static_cast<std::size_t>(rounds));
        for (double& ratio : ratios) {
            ratio = median * std::exp(noise(draws));
        }
        const auto [low, high] = decision::median_interval(ratios, benchmark.quantile);
        if (const decision::Verdict verdict = decision::verdict(low, high, limit);
            verdict != decision::Verdict::undecided) {
            return verdict;
        }
    }
    return decision::Verdict::undecided;
}

// The share of benchmark runs that call the candidate met, in percent.
double percent_met(const Benchmark& benchmark, double median)
{
    constexpr unsigned seed = 20270102;
    std::mt19937_64 draws(seed); // NOLINT(cert-msc32-c,cert-msc51-cpp): the same draws on every machine
    int met = 0;
    for (int run = 0; run < benchmark_runs; ++run) {
        met += benchmark_run(draws, benchmark, median) == decision::Verdict::met ? 1 : 0;
    }
    constexpr double percent = 100;
    return percent * met / benchmark_runs;
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    if (args.size() != 3) {
        std::cerr << "usage: decision_check FIRST_ROUNDS MOST_ROUNDS\n";
        return EXIT_FAILURE;
    }
    Benchmark benchmark{.first_rounds = std::stoi(args[1])};
    benchmark.looks = decision::looks_for(benchmark.first_rounds, std::stol(args[2]));
    benchmark.quantile = decision::z_for_looks(benchmark.looks);
    Benchmark unspent = benchmark; // each look at the one-look interval
    unspent.quantile = decision::z_for_looks(1);
    constexpr double within = limit * 0.995;
    const double at_limit = percent_met(benchmark, limit);
    const double decided_within = percent_met(benchmark, within);
    const double unspent_at_limit = percent_met(unspent, limit);
    std::cout << std::fixed << benchmark.looks << " looks from " << benchmark.first_rounds << " rounds, each interval "
              << std::setprecision(3) << benchmark.quantile
              << " deviations out: a candidate at its limit called met in " << std::setprecision(1) << at_limit
              << "% of " << benchmark_runs << " runs (at " << std::setprecision(3) << unspent.quantile << " each, "
              << std::setprecision(1) << unspent_at_limit << "%); half a percent within it, in " << decided_within
              << "%\n";
    constexpr double most_at_limit = 5;
    constexpr double least_within = 90;
    if (at_limit > most_at_limit || decided_within < least_within) {
        std::cout << "FAILED: a candidate at its limit is called met more than 5% of the time, or one within it met "
                     "less than 90% of the time\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
