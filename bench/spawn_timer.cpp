// Times whole runs of programs, alternating between them round by round so that they share the machine's noise.
// Usage: spawn_timer RUNS PROGRAM...; prints "PROGRAM MEDIAN_US Q1_US Q3_US" for each, in microseconds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One run with no arguments and standard streams on /dev/null; returns its wall time in microseconds.
double time_one_run(const char* program, const posix_spawn_file_actions_t& streams)
{
    std::string path = program;
    char* const argv[] = {path.data(), nullptr}; // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
    char* const envp[] = {nullptr};              // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
    pid_t pid = 0;
    int status = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, program, &streams, nullptr, argv, envp) != 0 || waitpid(pid, &status, 0) != pid) {
        std::fprintf(stderr, "spawn_timer: could not run %s\n", program); // NOLINT(cppcoreguidelines-pro-type-vararg)
        std::exit(EXIT_FAILURE);
    }
    const Clock::time_point end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "spawn_timer: %s did not exit 0\n", program); // NOLINT(cppcoreguidelines-pro-type-vararg)
        std::exit(EXIT_FAILURE);
    }
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double quantile(std::vector<double> times, double fraction)
{
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(times.size() - 1));
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(index), times.end());
    return times[index];
}

// RUNS as a count from 1 to max_runs, or nothing when the text is anything else.
std::optional<std::size_t> run_count(const char* text)
{
    constexpr std::size_t max_runs = 1'000'000;
    std::size_t runs = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, runs);
    if (error != std::errc{} || stop != end || runs == 0 || runs > max_runs) {
        return std::nullopt;
    }
    return runs;
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    const std::optional<std::size_t> parsed_runs = args.size() >= 3 ? run_count(args[1]) : std::nullopt;
    if (!parsed_runs) {
        std::fputs("usage: spawn_timer RUNS PROGRAM...\n"
                   "  RUNS: how many times to run each program, a whole number from 1 to 1000000\n"
                   "  PROGRAM: the path of a program to run, with no arguments\n",
                   stderr);
        return EXIT_FAILURE;
    }
    const std::size_t runs = *parsed_runs;
    const std::span<char*> programs = args.subspan(2);
    for (const char* program : programs) {
        if (access(program, X_OK) != 0) {
            const std::string message = std::string("spawn_timer: ") + program + " is not a program that can be run\n";
            std::fputs(message.c_str(), stderr);
            return EXIT_FAILURE;
        }
    }

    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    for (const int descriptor : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&streams, descriptor, "/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    }

    std::vector<std::vector<double>> times(programs.size());
    for (std::size_t round = 0; round < runs; ++round) {
        // Each round starts with the next program, so that none always runs first.
        for (std::size_t step = 0; step < programs.size(); ++step) {
            const std::size_t which = (round + step) % programs.size();
            times[which].push_back(time_one_run(programs[which], streams));
        }
    }
    posix_spawn_file_actions_destroy(&streams);

    constexpr double first_quartile = 0.25;
    constexpr double median = 0.5;
    constexpr double third_quartile = 0.75;
    for (std::size_t which = 0; which < programs.size(); ++which) {
        std::printf("%s %.1f %.1f %.1f\n", programs[which], // NOLINT(cppcoreguidelines-pro-type-vararg)
                    quantile(times[which], median), quantile(times[which], first_quartile),
                    quantile(times[which], third_quartile));
    }
    return EXIT_SUCCESS;
}
