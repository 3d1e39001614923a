// Times whole runs of programs in pairs that share the machine's noise: every round runs each program once, started
// by vfork + execve (which costs the launcher least: posix_spawn's child resets every signal's action, a hundred
// calls that would weigh on every ratio), in a new random order, with no arguments, an empty environment and the
// standard streams on /dev/null, all on the one core the timer is pinned to.
// Usage: spawn_timer [--looks FIRST MOST] [--spread NTH] [--goal NTH OTHER LIMIT]... RUNS PROGRAM...
// Prints a line for each way and program: "WAY INDEX MEDIAN_US Q1_US Q3_US RATIO_0 ... RATIO_N-1", where RATIO_j is
// "MEDIAN LOW HIGH": the median over the rounds of this program's time divided by program j's in the same round,
// and the confidence interval of that median that each look at the goals may spend, where the benchmark looks
// first at FIRST rounds and again at each doubling up to MOST (decision.hpp; 95% for one look). With --spread, then a
// line for each way and program, "spread WAY INDEX R_1 ... R_50": evenly spaced quantiles of those ratios to the NTH
// program, for a picture of how they spread. With each --goal, a line "goal WAY NTH OTHER met|missed|undecided": the
// verdict (decision.hpp's) on the goal that the NTH program's ratio to the OTHER's (each counted from 1) is at most
// LIMIT, on the interval above.
#include "decision.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Way { vfork_execve };
constexpr std::array ways{Way::vfork_execve};
constexpr std::array<const char*, ways.size()> way_names{"vfork"};

[[noreturn]] void give_up(const std::string& message)
{
    const std::string line = "spawn_timer: " + message + "\n";
    static_cast<void>(std::fputs(line.c_str(), stderr)); // nothing more to do if even this fails
    std::exit(EXIT_FAILURE);
}

// One run; returns its wall time in microseconds, from just before the start to the parent's return from waitpid.
double time_one_run(char* program, Way way)
{
    std::array<char*, 2> argv{program, nullptr};
    std::array<char*, 1> envp{nullptr};
    char** const arguments = argv.data(); // before vfork: its child may call nothing but execve and _exit
    char** const environment = envp.data();
    pid_t pid = -1;
    const Clock::time_point start = Clock::now();
    if (way == Way::vfork_execve) {
        // vfork on purpose: the way of starting a program that adds least of the launcher's own to its time.
        // cppcheck-suppress vforkCalled
        pid = vfork(); // NOLINT(clang-analyzer-security.insecureAPI.vfork)
        if (pid == 0) {
            execve(program, arguments, environment);
            _exit(EXIT_FAILURE); // only _exit may follow a failed exec in a vfork child
        }
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        give_up(std::string("could not run ") + program);
    }
    const Clock::time_point end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        give_up(std::string(program) + " did not exit 0");
    }
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double quantile(std::vector<double> values, double fraction)
{
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// Pins this process, and so every run it starts, to the core it is on: no run moves between cores, each with its
// own caches and clock.
void pin_to_one_core()
{
    const int core = sched_getcpu();
    if (core < 0) {
        give_up("could not tell which core the timer is on");
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<unsigned>(core), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        give_up("could not pin the timer to one core");
    }
}

// RUNS as a count from 1 to max_runs, or nothing when the text is anything else.
std::optional<std::size_t> run_count(const char* text)
{
    constexpr std::size_t max_runs = 1'000'000;
    std::size_t runs = 0;
    const char* end = std::next(text, static_cast<std::ptrdiff_t>(std::strlen(text)));
    const auto [stop, error] = std::from_chars(text, end, runs);
    if (error != std::errc{} || stop != end || runs == 0 || runs > max_runs) {
        return std::nullopt;
    }
    return runs;
}

// A goal's limit: a positive ratio, written as a decimal number; nothing when it is not one.
std::optional<double> limit_of(const char* text)
{
    char* end = nullptr;
    const double limit = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(limit > 0) || !std::isfinite(limit)) {
        return std::nullopt;
    }
    return limit;
}

// The runs' standard streams: this process's own, moved to /dev/null, which every child inherits. The results go
// to the standard output as it was, kept on a descriptor of its own.
std::FILE* results_and_null_streams()
{
    // fcntl and open are C's variadic functions.
    const int results = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3); // NOLINT(cppcoreguidelines-pro-type-vararg)
    const int null_input = open("/dev/null", O_RDONLY);           // NOLINT(cppcoreguidelines-pro-type-vararg)
    const int null_output = open("/dev/null", O_WRONLY);          // NOLINT(cppcoreguidelines-pro-type-vararg)
    if (results < 0 || null_input < 0 || null_output < 0 || dup2(null_input, STDIN_FILENO) < 0 ||
        dup2(null_output, STDOUT_FILENO) < 0 || dup2(null_output, STDERR_FILENO) < 0) {
        give_up("could not put the standard streams on /dev/null");
    }
    close(null_input);
    close(null_output);
    std::FILE* stream = fdopen(results, "w");
    if (stream == nullptr) {
        give_up("could not keep the standard output");
    }
    return stream;
}

// " VALUE" with DECIMALS digits after the point, as printf's " %.Nf" writes it.
std::string fixed(double value, int decimals)
{
    std::ostringstream text;
    text << ' ' << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// times[way][program][round], in microseconds
using Times = std::vector<std::vector<std::vector<double>>>;

// Every round runs each program once by each way, in an order shuffled anew.
Times time_rounds(std::span<char*> programs, std::size_t rounds)
{
    Times times(ways.size(), std::vector<std::vector<double>>(programs.size()));
    std::vector<std::pair<std::size_t, std::size_t>> order; // (way, program)
    for (std::size_t way = 0; way < ways.size(); ++way) {
        for (std::size_t program = 0; program < programs.size(); ++program) {
            order.emplace_back(way, program);
        }
    }
    std::mt19937 shuffler(std::random_device{}());
    for (std::size_t round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const auto& [way, program] : order) {
            times[way][program].push_back(time_one_run(programs[program], ways.at(way)));
        }
    }
    return times;
}

// This program's time over the other's, round by round.
std::vector<double> ratios_to(const Times& times, std::size_t way, std::size_t program, std::size_t other)
{
    std::vector<double> ratios(times[way][program].size());
    std::transform(times[way][program].begin(), times[way][program].end(), times[way][other].begin(), ratios.begin(),
                   [](double mine, double theirs) { return mine / theirs; });
    return ratios;
}

void print_line(std::FILE* results, const std::string& line)
{
    if (std::fputs((line + "\n").c_str(), results) < 0) {
        give_up("could not write the results");
    }
}

// A line for each way and program: its median and quartiles, then its ratio to each program with the interval.
void print_summary(std::FILE* results, const Times& times, double deviations)
{
    constexpr double first_quartile = 0.25;
    constexpr double median = 0.5;
    constexpr double third_quartile = 0.75;
    const std::size_t programs = times.front().size();
    for (std::size_t way = 0; way < ways.size(); ++way) {
        for (std::size_t program = 0; program < programs; ++program) {
            std::string line = std::string(way_names.at(way)) + " " + std::to_string(program);
            for (const double fraction : {median, first_quartile, third_quartile}) {
                line += fixed(quantile(times[way][program], fraction), 1);
            }
            for (std::size_t other = 0; other < programs; ++other) {
                const std::vector<double> ratios = ratios_to(times, way, program, other);
                const auto [low, high] = decision::median_interval(ratios, deviations);
                line += fixed(quantile(ratios, median), 4) + fixed(low, 4) + fixed(high, 4);
            }
            print_line(results, line);
        }
    }
}

// A goal: the ratio of one program (counted from 0) to another at most a limit.
struct Goal {
    std::size_t program = 0;
    std::size_t other = 0;
    double limit = 1;
};

// A line for each way and goal: its verdict.
void print_verdicts(std::FILE* results, const Times& times, double deviations, const std::vector<Goal>& goals)
{
    constexpr std::array<const char*, 3> verdict_names{"met", "missed", "undecided"};
    for (std::size_t way = 0; way < ways.size(); ++way) {
        for (const Goal& goal : goals) {
            const auto [low, high] =
                decision::median_interval(ratios_to(times, way, goal.program, goal.other), deviations);
            const auto verdict = static_cast<std::size_t>(decision::verdict(low, high, goal.limit));
            print_line(results, std::string("goal ") + way_names.at(way) + " " + std::to_string(goal.program + 1) +
                                    " " + std::to_string(goal.other + 1) + " " + verdict_names.at(verdict));
        }
    }
}

// A line for each way and program: evenly spaced quantiles of its ratios to the program AGAINST (counted from 0).
void print_spread(std::FILE* results, const Times& times, std::size_t against)
{
    constexpr int spread_points = 50;
    const std::size_t programs = times.front().size();
    for (std::size_t way = 0; way < ways.size(); ++way) {
        for (std::size_t program = 0; program < programs; ++program) {
            std::vector<double> ratios = ratios_to(times, way, program, against);
            std::sort(ratios.begin(), ratios.end());
            std::string line = std::string("spread ") + way_names.at(way) + " " + std::to_string(program);
            for (int point = 0; point < spread_points; ++point) {
                const auto index =
                    static_cast<std::size_t>((point + 0.5) / spread_points * static_cast<double>(ratios.size()));
                line += fixed(ratios[std::min(index, ratios.size() - 1)], 4);
            }
            print_line(results, line);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::span<char*> args(argv, static_cast<std::size_t>(argc));
    std::optional<std::size_t> first_rounds = 1;
    std::optional<std::size_t> most_rounds = 1;
    if (args.size() >= 4 && std::strcmp(args[1], "--looks") == 0) {
        first_rounds = run_count(args[2]);
        most_rounds = run_count(args[3]);
        args = args.subspan(3);
    }
    const bool spread = args.size() >= 3 && std::strcmp(args[1], "--spread") == 0;
    std::optional<std::size_t> spread_against; // counted from 1, and checked against the programs below
    if (spread) {
        spread_against = run_count(args[2]);
        args = args.subspan(2);
    }
    std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> goal_programs;
    std::vector<std::optional<double>> limits;
    constexpr std::size_t goal_words = 4; // --goal NTH OTHER LIMIT
    while (args.size() > goal_words && std::strcmp(args[1], "--goal") == 0) {
        goal_programs.emplace_back(run_count(args[2]), run_count(args[3]));
        limits.push_back(limit_of(args[goal_words]));
        args = args.subspan(goal_words);
    }
    const std::optional<std::size_t> parsed_runs = args.size() >= 3 ? run_count(args[1]) : std::nullopt;
    const std::span<char*> programs = args.size() >= 3 ? args.subspan(2) : std::span<char*>{};
    std::vector<Goal> goals;
    for (std::size_t index = 0; index < goal_programs.size(); ++index) {
        const auto [program, other] = goal_programs[index];
        if (program && other && limits[index] && *program <= programs.size() && *other <= programs.size()) {
            goals.push_back({.program = *program - 1, .other = *other - 1, .limit = *limits[index]});
        }
    }
    if (!parsed_runs || !first_rounds || !most_rounds || goals.size() != goal_programs.size() ||
        (spread && (!spread_against || *spread_against > programs.size()))) {
        static_cast<void>(std::fputs("usage: spawn_timer [--looks FIRST MOST] [--spread NTH] "
                                     "[--goal NTH OTHER LIMIT]... RUNS PROGRAM...\n"
                                     "  FIRST, MOST: the rounds of the benchmark's first look at its goals, and the\n"
                                     "    most it doubles them to, each a look among which the error is spent\n"
                                     "  NTH: which program, counted from 1, the others' spread is given against\n"
                                     "  NTH OTHER LIMIT: a goal, that program's ratio to the other's at most LIMIT\n"
                                     "  RUNS: how many rounds, a whole number from 1 to 1000000\n"
                                     "  PROGRAM: the path of a program to run, with no arguments\n",
                                     stderr));
        return EXIT_FAILURE;
    }
    for (const char* program : programs) {
        if (access(program, X_OK) != 0) {
            give_up(std::string(program) + " is not a program that can be run");
        }
    }
    std::FILE* results = results_and_null_streams();
    pin_to_one_core();
    const Times times = time_rounds(programs, *parsed_runs);
    const int looks = decision::looks_for(static_cast<long>(*first_rounds), static_cast<long>(*most_rounds));
    print_summary(results, times, decision::z_for_looks(looks));
    if (spread_against) {
        print_spread(results, times, *spread_against - 1);
    }
    print_verdicts(results, times, decision::z_for_looks(looks), goals);
    // The one stream this program opened (fdopen), closed where it ends.
    return std::fclose(results) == 0 ? EXIT_SUCCESS : EXIT_FAILURE; // NOLINT(cppcoreguidelines-owning-memory)
}
