// The benchmark's decision rule, for spawn_timer's intervals and decision_check's proof of their error rate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace decision {

// How many looks a benchmark run may take: one at FIRST rounds, then one at each doubling that stays within MOST.
inline int looks_for(long first, long most)
{
    int looks = 1;
    for (long rounds = first * 2; first > 0 && rounds <= most; rounds *= 2) {
        ++looks;
    }
    return looks;
}

// The one-sided error each look may spend so that a goal at its limit is called met at most 2.5% of the time over
// LOOKS looks, each a new measurement (Bonferroni: 2.5% split evenly), as the standard normal quantile it takes.
inline double z_for_looks(int looks)
{
    constexpr double total_error = 0.025;
    constexpr double widest = 10;
    constexpr int halvings = 100;
    const double error = total_error / std::max(looks, 1);
    double low = 0;
    double high = widest;
    for (int step = 0; step < halvings; ++step) { // the normal's upper tail beyond it, erfc(z / sqrt 2) / 2
        const double middle = (low + high) / 2;
        (std::erfc(middle / std::sqrt(2.0)) / 2 > error ? low : high) = middle;
    }
    return (low + high) / 2;
}

// The median's confidence interval, from the ranks alone: the order statistics n/2 -+ QUANTILE sqrt(n)/2 of the
// sorted values, which hold whatever their distribution.
inline std::pair<double, double> median_interval(std::vector<double> values, double quantile)
{
    std::sort(values.begin(), values.end());
    const auto count = static_cast<double>(values.size());
    const double spread = quantile * std::sqrt(count) / 2;
    const double last = count - 1;
    const auto low = static_cast<std::size_t>(std::clamp(std::floor(count / 2 - spread) - 1, 0.0, last));
    const auto high = static_cast<std::size_t>(std::clamp(std::ceil(count / 2 + spread), 0.0, last));
    return {values[low], values[high]};
}

enum class Verdict { met, missed, undecided };

// A goal "at most LIMIT": met when all the interval is within the limit, missed when all is beyond it (spawn_timer's
// verdict on each goal bench/run gives it, on the intervals it prints).
inline Verdict verdict(double low, double high, double limit)
{
    if (high <= limit) {
        return Verdict::met;
    }
    return low > limit ? Verdict::missed : Verdict::undecided;
}

} // namespace decision
