// Starts the program under test with fork and execve, through its emulator when there is one.
#include "posix_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#if TABLECOPY_FILTER_PROFILE
#include "promise_filter.hpp"
#endif

// POSIX has no header that must declare it.
extern char** environ; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)

namespace posix_process {
namespace {

constexpr std::string_view program_path = TABLECOPY_PROGRAM;
// The emulator and its arguments, before the program's path; empty for a program the build machine runs.
const std::vector<std::string> launcher{TABLECOPY_LAUNCHER}; // NOLINT(cert-err58-cpp): a throwing vector ends the test

constexpr std::chrono::milliseconds poll_step{10};

// What the child reports through the report pipe: its filter's listener, or where it stopped short of the program.
enum class ChildFailure : int { streams, in_child, filter, limits, exec, listener_ready };

std::string describe_child_failure(ChildFailure stage, int error_number)
{
    const std::string reason = std::strerror(error_number);
    switch (stage) {
    case ChildFailure::streams: return "the test could not set up the child's standard streams: " + reason;
    case ChildFailure::in_child: return "the test could not set up the child: " + reason;
    case ChildFailure::filter: return "the test could not load the child's system-call filter: " + reason;
    case ChildFailure::limits: return "the test could not set the child's limits: " + reason;
    case ChildFailure::exec:
    case ChildFailure::listener_ready: break;
    }
    return "the program could not be started: " + reason;
}

// The environment a run inherits when it is given none: the test's own, but the variables the dynamic loader and
// glibc's start-up act on, which are a case of their own (loader_variables), and those that tell a harness's run
// from a user's (ctest's, GoogleTest's, the tests' own). So a library preloaded into whatever runs the tests (a build
// tool's faketime, say) cannot decide a run's outcome, nor can the program learn that it is being tested.
std::vector<std::string> inherited_environment()
{
    constexpr std::array<std::string_view, 6> left_out{"LD_",    "GLIBC_TUNABLES=", "CTEST_",
                                                       "GTEST_", "TABLECOPY_",      "DASHBOARD_TEST_FROM_CTEST="};
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr;
         ++entry) { // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        const std::string_view variable(*entry);
        if (std::none_of(left_out.begin(), left_out.end(),
                         [&variable](std::string_view prefix) { return variable.starts_with(prefix); })) {
            variables.emplace_back(variable);
        }
    }
    return variables;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: puts descriptor `source` at `target`, or closes `target`.
bool place(int source, int target)
{
    if (source == closed_descriptor) {
        return close(target) == 0 || errno == EBADF;
    }
    return source == target || dup2(source, target) == target;
}

// The descriptor moved to `lowest` or above when it is below, closing on exec.
int raised(int descriptor, int lowest)
{
    if (descriptor < 0 || descriptor >= lowest) {
        return descriptor;
    }
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, lowest);
    if (moved < 0) {
        ADD_FAILURE() << "fcntl: " << std::strerror(errno);
    }
    close(descriptor);
    return moved;
}

// In the child: closes every descriptor from `first` on but those in `kept` (ascending), which close on exec.
void close_from(int first, std::vector<int> kept)
{
    const int end = static_cast<int>(std::max(sysconf(_SC_OPEN_MAX), 1024L));
    kept.push_back(end);
    for (const int keep : kept) {
        if (keep < first) {
            continue;
        }
#ifdef SYS_close_range
        if (keep > first && syscall(SYS_close_range, first, keep - 1, 0) == 0) {
            first = keep + 1;
            continue;
        }
#endif
        for (int descriptor = first; descriptor < keep; ++descriptor) {
            close(descriptor);
        }
        first = keep + 1;
    }
}

#if TABLECOPY_FILTER_PROFILE
constexpr auto filter_profile =
    TABLECOPY_FILTER_PROFILE == 1 ? promise_filter::Profile::static_program : promise_filter::Profile::dynamic_program;

promise_filter::Allowance allowance_of(const Running& running)
{
    return {.profile = filter_profile, .program = running.program, .loader_descriptors = running.loader_descriptors};
}
#endif

} // namespace

bool runs_are_filtered()
{
#if TABLECOPY_FILTER_PROFILE
    return promise_filter::mode() != promise_filter::Mode::none;
#else
    return false;
#endif
}

const std::string& why_runs_are_not_filtered()
{
    static const std::string why =
#if TABLECOPY_FILTER_PROFILE
        runs_are_filtered() ? "" : promise_filter::why_not_named();
#else
        TABLECOPY_FILTER_UNAVAILABLE;
#endif
    return why;
}

bool refused_calls_are_named()
{
#if TABLECOPY_FILTER_PROFILE
    return promise_filter::mode() == promise_filter::Mode::name;
#else
    return false;
#endif
}

const std::string& why_refused_calls_are_not_named()
{
#if TABLECOPY_FILTER_PROFILE
    return promise_filter::why_not_named();
#else
    return why_runs_are_not_filtered();
#endif
}

Descriptor::~Descriptor()
{
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::current_path() / "tablecopy-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    } else {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::array<int, 2> open_pipe()
{
    std::array<int, 2> ends{closed_descriptor, closed_descriptor};
    if (pipe(ends.data()) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {closed_descriptor, closed_descriptor};
    }
    for (const int end : ends) {
        if (fcntl(end, F_SETFD, FD_CLOEXEC) != 0) {
            ADD_FAILURE() << "fcntl: " << std::strerror(errno);
        }
    }
    return ends;
}

Running start(const Launch& launch)
{
    // Required, a run that the kernel cannot hold, naming what it refuses, is not started.
    if (TABLECOPY_AUDITS_REQUIRED && launch.filtered && !refused_calls_are_named()) {
        Running refused;
        refused.failure = "runs must be held by the system-call filter here, which names what it refuses "
                          "(TABLECOPY_REQUIRE_AUDITS), but: " +
                          why_refused_calls_are_not_named();
        return refused;
    }
    // What is executed: the launcher, or else the program. The name the program is told it has: its path, or the
    // one the launch gives, as argv[0] or, through a launcher (qemu-user), as the launcher's -0.
    const std::string program = launch.program.empty() ? std::string(program_path) : launch.program;
    const std::string executable = launcher.empty() ? program : launcher.front();
    std::vector<std::string> argv_strings = launcher;
    if (!launch.argv0.empty() && !launcher.empty()) {
        argv_strings.insert(argv_strings.end(), {"-0", launch.argv0});
    }
    argv_strings.emplace_back(!launch.argv0.empty() && launcher.empty() ? launch.argv0 : program);
    argv_strings.insert(argv_strings.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv = pointers_to(argv_strings);
    std::vector<std::string> environment_strings = launch.environment.value_or(inherited_environment());
    std::vector<char*> environment = pointers_to(environment_strings);
    char** envp = environment.data();

    const bool wants_full_device = launch.output == Sink::full_device || launch.error == Sink::full_device;
    int full_device_descriptor = closed_descriptor;
    if (wants_full_device) {
        full_device_descriptor = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full_device_descriptor < 0) {
            ADD_FAILURE() << "/dev/full: " << std::strerror(errno);
        }
    }
    const Descriptor full_device(full_device_descriptor);
    std::array<int, 2> output_pipe{closed_descriptor, closed_descriptor};
    std::array<int, 2> error_pipe{closed_descriptor, closed_descriptor};
    if (launch.output == Sink::captured) {
        output_pipe = open_pipe();
    }
    if (launch.error == Sink::captured) {
        error_pipe = open_pipe();
    }
    const auto sink_descriptor = [&](Sink sink, int pipe_write_end, int given) {
        switch (sink) {
        case Sink::captured: return pipe_write_end;
        case Sink::full_device: return full_device.get();
        case Sink::given: return given;
        case Sink::closed: break;
        }
        return closed_descriptor;
    };
    const int output = sink_descriptor(launch.output, output_pipe[1], launch.given_output);
    const int error = sink_descriptor(launch.error, error_pipe[1], launch.given_error);
    // The child writes why it stopped short of the program here; a successful exec closes the pipe unwritten, so
    // that every exit status the test sees is the program's own. Its ends, and the go-ahead's, sit above the
    // descriptors the program inherits, so that placing those never overwrites them.
    const int first_free_descriptor = STDERR_FILENO + 1 + static_cast<int>(launch.inherited.size());
    std::array<int, 2> report_pipe = open_pipe();
    report_pipe[1] = raised(report_pipe[1], first_free_descriptor);
    const bool filtered = launch.filtered && runs_are_filtered();
    // The parent's go-ahead, once it holds the child's filter listener.
    std::array<int, 2> go_pipe{closed_descriptor, closed_descriptor};
    if (filtered && refused_calls_are_named()) {
        go_pipe = open_pipe();
        go_pipe[0] = raised(go_pipe[0], first_free_descriptor);
    }
    // The form prlimit64 takes on every architecture, whatever the width of rlimit's fields.
    struct KernelLimit {
        std::uint64_t current;
        std::uint64_t maximum;
    };
    std::vector<KernelLimit> limit_values;
    limit_values.reserve(launch.limits.size());
    for (const Limit& limit : launch.limits) {
        limit_values.push_back({limit.value, limit.value});
    }
    Running running;
    // What the child executed, as the parent reads it too: a relative path from the run's directory.
    running.program = executable;
    if (!launch.directory.empty() && std::filesystem::path(executable).is_relative()) {
        running.program = (std::filesystem::path(launch.directory) / executable).lexically_normal().string();
    }
    // The loader opens each file at the lowest free number and closes it before the next: a closed standard
    // stream's number first, then the first few above the inherited, room for a loader that keeps more open.
    constexpr int loader_descriptors_above = 8;
    for (const auto& [stream, source] :
         {std::pair{STDIN_FILENO, launch.input}, std::pair{STDOUT_FILENO, output}, std::pair{STDERR_FILENO, error}}) {
        if (source == closed_descriptor) {
            running.loader_descriptors.push_back(stream);
        }
    }
    for (int descriptor = first_free_descriptor; descriptor < first_free_descriptor + loader_descriptors_above;
         ++descriptor) {
        running.loader_descriptors.push_back(descriptor);
    }
#if TABLECOPY_FILTER_PROFILE
    const promise_filter::Allowance allowance = allowance_of(running);
    if (filtered) {
        promise_filter::prepare(allowance);
    }
    // steps lives no longer than executable.
    promise_filter::ChildSteps steps{.program_path = executable.c_str(), // cppcheck-suppress danglingLifetime
                                     .report_descriptor = report_pipe[1],
                                     .go_descriptor = go_pipe[0]};
    for (std::size_t index = 0; index < launch.limits.size(); ++index) {
        steps.limits.emplace_back(launch.limits[index].resource, &limit_values[index]);
    }
#endif

    running.deadline = std::chrono::steady_clock::now() + run_time_limit;
    running.pid = fork();
    if (running.pid == 0) {
        const auto report = [&report_pipe](ChildFailure stage, int value) {
            const std::array<int, 2> message{static_cast<int>(stage), value};
            return write(report_pipe[1], message.data(), sizeof message) == sizeof message;
        };
        const auto give_up = [&report](ChildFailure stage) {
            // Nothing is left to tell if the report cannot be written: the parent then sees the exit alone.
            static_cast<void>(report(stage, errno));
            _exit(EXIT_FAILURE);
        };
        if (!place(launch.input, STDIN_FILENO) || !place(output, STDOUT_FILENO) || !place(error, STDERR_FILENO)) {
            give_up(ChildFailure::streams);
        }
        // The inherited descriptors go above every target first, so that placing one never overwrites another.
        std::vector<int> sources;
        for (const int descriptor : launch.inherited) {
            sources.push_back(fcntl(descriptor, F_DUPFD_CLOEXEC, first_free_descriptor));
            if (sources.back() < 0) {
                give_up(ChildFailure::streams);
            }
        }
        for (std::size_t index = 0; index < sources.size(); ++index) {
            if (!place(sources[index], STDERR_FILENO + 1 + static_cast<int>(index))) {
                give_up(ChildFailure::streams);
            }
        }
        std::vector<int> kept{report_pipe[1]};
        if (go_pipe[0] >= 0) {
            kept.push_back(go_pipe[0]);
        }
        std::sort(kept.begin(), kept.end());
        close_from(first_free_descriptor, kept);
        if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) {
            give_up(ChildFailure::in_child);
        }
        if (launch.in_child && !launch.in_child()) {
            give_up(ChildFailure::in_child);
        }
        if (filtered) {
#if TABLECOPY_FILTER_PROFILE
            // A standard stream meant closed is held by a placeholder that closes on exec, so that the filter's
            // listener never lands there: libseccomp reads a listener at 0 as none.
            for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                if (fcntl(stream, F_GETFD) < 0 && fcntl(report_pipe[1], F_DUPFD_CLOEXEC, stream) != stream) {
                    give_up(ChildFailure::streams);
                }
            }
            const int listener = promise_filter::load(allowance, promise_filter::mode(), steps);
            if (listener == -2) {
                give_up(ChildFailure::filter);
            }
            char go_ahead = 0;
            if (listener >= 0 &&
                (!report(ChildFailure::listener_ready, listener) || read(go_pipe[0], &go_ahead, 1) != 1)) {
                _exit(EXIT_FAILURE);
            }
            // Set by the call the filter allows: its exact arguments.
            for (std::size_t index = 0; index < launch.limits.size(); ++index) {
                if (syscall(SYS_prlimit64, 0, launch.limits[index].resource, &limit_values[index], nullptr) != 0) {
                    give_up(ChildFailure::limits);
                }
            }
#endif
        } else {
            for (const Limit& limit : launch.limits) {
                const rlimit value{limit.value, limit.value};
                if (setrlimit(limit.resource, &value) != 0) {
                    give_up(ChildFailure::limits);
                }
            }
        }
        execve(executable.c_str(), argv.data(), envp);
        give_up(ChildFailure::exec);
    }
    if (running.pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
    for (const int child_end : {output_pipe[1], error_pipe[1], report_pipe[1], go_pipe[0]}) {
        if (child_end >= 0) {
            close(child_end);
        }
    }
    const Descriptor go_end(go_pipe[1]);
    running.output = output_pipe[0];
    running.error = error_pipe[0];
    const Descriptor report_end(report_pipe[0]);
    for (;;) {
        std::array<int, 2> message{};
        const ssize_t count = read(report_end.get(), message.data(), sizeof message);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count > 0 && static_cast<ChildFailure>(message[0]) == ChildFailure::listener_ready) {
#if TABLECOPY_FILTER_PROFILE
            running.listener = promise_filter::take_descriptor(running.pid, message[1]);
#endif
            const char go_ahead = 1;
            if (running.listener < 0 || write(go_end.get(), &go_ahead, 1) != 1) {
                running.failure =
                    std::string("the test could not take the child's filter listener: ") + std::strerror(errno);
                kill(running.pid, SIGKILL);
            }
            continue;
        }
        if (count > 0 && running.failure.empty()) {
            running.failure = describe_child_failure(static_cast<ChildFailure>(message[0]), message[1]);
        }
        break;
    }
    return running;
}

Outcome finish(const Running& running)
{
    Outcome outcome;
    outcome.failure = running.failure;
    // The captured streams, and the filter's listener: a call it refuses waits there until the run is ended.
    std::array<pollfd, 3> watched{pollfd{running.output, POLLIN, 0}, pollfd{running.error, POLLIN, 0},
                                  pollfd{running.listener, POLLIN, 0}};
    const std::array<std::string*, 2> texts{&outcome.output, &outcome.error};
    constexpr std::size_t listener_index = 2;
    constexpr std::size_t chunk_size = 4096;
    std::array<char, chunk_size> chunk{};
    bool killed = false;
    const auto end_run = [&](const std::string& why) {
        if (!killed && running.pid > 0) {
            kill(running.pid, SIGKILL);
            killed = true;
            if (outcome.failure.empty()) {
                outcome.failure = why;
            }
        }
    };
    const auto stop_watching = [&watched](std::size_t index) {
        if (index != listener_index) {
            close(watched.at(index).fd);
        }
        watched.at(index).fd = -1; // poll skips negative descriptors
    };
    bool reaped = running.pid <= 0;
    while (!reaped) {
        if (std::chrono::steady_clock::now() >= running.deadline) {
            end_run("the program did not end within " + std::to_string(run_time_limit.count()) + " s, and was killed");
        }
        const bool streams_open = watched[0].fd >= 0 || watched[1].fd >= 0;
        // Once killed, the streams end unless something else holds them open: give that a moment, no more. With
        // the streams ended, the wait is checked at each step, bounded by the same deadline.
        const auto left =
            killed || !streams_open
                ? poll_step
                : std::chrono::ceil<std::chrono::milliseconds>(running.deadline - std::chrono::steady_clock::now());
        const int ready = poll(watched.data(), watched.size(), static_cast<int>(std::max(left, poll_step).count()));
        if (ready < 0 && errno != EINTR) {
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            end_run("the harness could not watch the program");
        }
        // A call handed over: one whose path the harness judges, which goes on if the list allows it, or one
        // the filter refused. The listener hangs up once the program is gone.
        pollfd& listener = watched[listener_index];
        if (ready > 0 && listener.fd >= 0 && listener.revents != 0) {
#if TABLECOPY_FILTER_PROFILE
            if ((listener.revents & POLLIN) != 0 && !killed) {
                const std::string call = promise_filter::judge_handed_call(listener.fd, allowance_of(running));
                if (!call.empty()) {
                    end_run("the program made a system call outside its start-up's, and was stopped: " + call);
                }
            } else {
                stop_watching(listener_index);
            }
#else
            stop_watching(listener_index);
#endif
        }
        for (std::size_t index = 0; index < texts.size(); ++index) {
            pollfd& stream = watched.at(index);
            if (ready <= 0 || stream.fd < 0 || stream.revents == 0) {
                continue;
            }
            const ssize_t count = read(stream.fd, chunk.data(), chunk.size());
            if (count > 0) {
                texts.at(index)->append(chunk.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                stop_watching(index);
            }
        }
        if (killed && ready == 0) {
            for (std::size_t index = 0; index < texts.size(); ++index) {
                if (watched.at(index).fd >= 0) {
                    stop_watching(index);
                }
            }
        }
        if (watched[0].fd < 0 && watched[1].fd < 0) {
            const pid_t found = wait4(running.pid, &outcome.wait_status, killed ? 0 : WNOHANG, &outcome.usage);
            reaped = found == running.pid || (found < 0 && errno != EINTR);
        }
    }
    for (const pollfd& stream : watched) {
        if (stream.fd >= 0) {
            close(stream.fd);
        }
    }
    if (running.listener >= 0) {
        close(running.listener);
    }
    if (WIFSIGNALED(outcome.wait_status) && WTERMSIG(outcome.wait_status) == SIGSYS && outcome.failure.empty()) {
        outcome.failure = "the program made a system call outside its start-up's, and the kernel's filter ended it";
    }
    return outcome;
}

Outcome run(const Launch& launch)
{
    return finish(start(launch));
}

int exit_status_of_probe(const std::function<int()>& probe)
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(probe());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string describe(int wait_status)
{
    if (WIFEXITED(wait_status)) {
        return "exit status " + std::to_string(WEXITSTATUS(wait_status));
    }
    if (WIFSIGNALED(wait_status)) {
        return std::string("killed by signal ") + strsignal(WTERMSIG(wait_status));
    }
    return "wait status " + std::to_string(wait_status);
}

} // namespace posix_process
