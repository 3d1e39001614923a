// Starts the program under test with fork and execve, through its emulator when there is one.
#include "posix_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

// POSIX has no header that must declare it.
extern char** environ; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)

namespace posix_process {
namespace {

// Runs one program per Launch in two halves that meet in Running. The first half prepares
// arguments, environment and pipes, forks, and waits until the child has either reached execve or
// reported through a pipe why it could not. The second half drains the captured streams, enforces
// the deadline taken just before the fork, and reaps the child. Descriptors pass from one half to
// the other inside Running, so each started run has to be finished exactly once.
constexpr std::string_view program_path = TABLECOPY_PROGRAM;
// The emulator and its arguments, before the program's path; empty for a program the build machine runs.
const std::vector<std::string> launcher{TABLECOPY_LAUNCHER}; // NOLINT(cert-err58-cpp): a throwing vector ends the test

// Serves three waits in finish: the shortest poll timeout, the grace given to streams after a
// kill, and the pause between checks for the child's end.
constexpr std::chrono::milliseconds poll_step{10};

// Where the child stopped short of the program, as it reports it through the report pipe.
enum class ChildFailure : int { streams, in_child, limits, exec };

std::string describe_child_failure(ChildFailure stage, int error_number)
{
    const std::string reason = std::strerror(error_number);
    switch (stage) {
    case ChildFailure::streams: return "the test could not set up the child's standard streams: " + reason;
    case ChildFailure::in_child: return "the test could not set up the child: " + reason;
    case ChildFailure::limits: return "the test could not set the child's limits: " + reason;
    case ChildFailure::exec: break;
    }
    return "the program could not be started: " + reason;
}

// The result points into `strings` and owns nothing, so the strings must outlive it and stay
// unchanged. Three strings give four pointers, the last null as execve requires; no strings give a
// lone null, which is a valid empty list.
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
    // EBADF counts as success, since a target that was not open is already in the wanted state.
    if (source == closed_descriptor) {
        return close(target) == 0 || errno == EBADF;
    }
    // The copy dup2 makes lacks the close-on-exec flag, so it survives execve while its source, if
    // flagged, does not.
    return source == target || dup2(source, target) == target;
}

} // namespace

Descriptor::~Descriptor()
{
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tablecopy-test-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so the string holds the real name only
    // after the call succeeds.
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    } else {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    // The iterator enters a directory only when it advances, so restoring the owner's rights on
    // each entry first lets the walk descend into directories a test had locked, and remove_all
    // delete them afterwards.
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
        // Without this flag the started program would inherit both ends, and a write end it held
        // would keep the reader from seeing the end of the stream.
        if (fcntl(end, F_SETFD, FD_CLOEXEC) != 0) {
            ADD_FAILURE() << "fcntl: " << std::strerror(errno);
        }
    }
    return ends;
}

Running start(const Launch& launch)
{
    std::vector<std::string> argv_strings = launcher;
    argv_strings.emplace_back(program_path);
    argv_strings.insert(argv_strings.end(), launch.args.begin(), launch.args.end());
    // The argument and environment arrays are built before the fork, so the child need not
    // allocate them. With launcher {"emu"} and args {"a"}, argv is "emu", the program's path, "a",
    // null.
    std::vector<char*> argv = pointers_to(argv_strings);
    std::vector<std::string> environment_strings = launch.environment.value_or(std::vector<std::string>{});
    std::vector<char*> environment = pointers_to(environment_strings);
    // An absent environment passes on the test's own; one that is present but empty passes a block
    // holding just the null.
    char** envp = launch.environment ? environment.data() : environ;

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
    const auto sink_descriptor = [&](Sink sink, int pipe_write_end) {
        switch (sink) {
        case Sink::captured: return pipe_write_end;
        case Sink::full_device: return full_device.get();
        case Sink::closed: break;
        }
        return closed_descriptor;
    };
    const int output = sink_descriptor(launch.output, output_pipe[1]);
    const int error = sink_descriptor(launch.error, error_pipe[1]);
    // The child writes why it stopped short of the program here; a successful exec closes the pipe unwritten, so
    // that every exit status the test sees is the program's own.
    const std::array<int, 2> report_pipe = open_pipe();

    Running running;
    running.deadline = std::chrono::steady_clock::now() + run_time_limit;
    running.pid = fork();
    if (running.pid == 0) {
        // Copies errno into the report before write can change it. _exit skips the exit handlers
        // and stdio buffers the child inherited from the test process.
        const auto give_up = [&report_pipe](ChildFailure stage) {
            const std::array<int, 2> report{static_cast<int>(stage), errno};
            // Nothing is left to tell if the report cannot be written: the parent then sees the exit alone.
            const ssize_t written = write(report_pipe[1], report.data(), sizeof report);
            static_cast<void>(written);
            _exit(EXIT_FAILURE);
        };
        if (!place(launch.input, STDIN_FILENO) || !place(output, STDOUT_FILENO) || !place(error, STDERR_FILENO)) {
            give_up(ChildFailure::streams);
        }
        // Runs with the standard streams already in place but before the limits, so the limits do
        // not constrain the hook itself.
        if (launch.in_child && !launch.in_child()) {
            give_up(ChildFailure::in_child);
        }
        for (const Limit& limit : launch.limits) {
            // Soft and hard limit get the same value, so an unprivileged program cannot raise its
            // own limit again.
            const rlimit value{limit.value, limit.value};
            if (setrlimit(limit.resource, &value) != 0) {
                give_up(ChildFailure::limits);
            }
        }
        execve(argv_strings.front().c_str(), argv.data(), envp);
        give_up(ChildFailure::exec);
    }
    if (running.pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
    // The parent must drop its write ends before reading: otherwise the read of the report pipe
    // below would never see its end, nor would finish see the end of the output streams.
    for (const int write_end : {output_pipe[1], error_pipe[1], report_pipe[1]}) {
        if (write_end >= 0) {
            close(write_end);
        }
    }
    running.output = output_pipe[0];
    running.error = error_pipe[0];
    const Descriptor report_end(report_pipe[0]);
    std::array<int, 2> report{};
    ssize_t count = -1;
    do {
        // Blocks until the child's exec or exit closes the last write end. Zero bytes means no
        // report was made; a report is smaller than PIPE_BUF and so arrives whole.
        count = read(report_end.get(), report.data(), sizeof report);
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
        running.failure = describe_child_failure(static_cast<ChildFailure>(report[0]), report[1]);
    }
    return running;
}

// Closes the descriptors named in `running` and reaps its pid, so a second call would act on
// numbers that may by then belong to something else.
Outcome finish(const Running& running)
{
    Outcome outcome;
    outcome.failure = running.failure;
    std::array<pollfd, 2> streams{pollfd{running.output, POLLIN, 0}, pollfd{running.error, POLLIN, 0}};
    const std::array<std::string*, 2> texts{&outcome.output, &outcome.error};
    constexpr std::size_t chunk_size = 4096;
    std::array<char, chunk_size> chunk{};
    bool killed = false;
    const auto kill_at_deadline = [&] {
        // The pid check matters after a failed fork: kill with -1 would signal every process the
        // test may signal. The child is still unreaped whenever this runs, so its pid cannot have
        // been reused.
        if (!killed && running.pid > 0 && std::chrono::steady_clock::now() >= running.deadline) {
            kill(running.pid, SIGKILL);
            killed = true;
            outcome.failure =
                "the program did not end within " + std::to_string(run_time_limit.count()) + " s, and was killed";
        }
    };
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        kill_at_deadline();
        // Once killed, the streams end unless something else holds them open: give that a moment, no more.
        const auto left =
            killed ? poll_step
                   : std::chrono::ceil<std::chrono::milliseconds>(running.deadline - std::chrono::steady_clock::now());
        // Rounding up avoids waking just short of the deadline, and the lower bound keeps the
        // timeout from going negative, which would wait forever: 250.3 ms left gives 251, and 5 ms
        // overdue gives 10.
        const int ready = poll(streams.data(), streams.size(), static_cast<int>(std::max(left, poll_step).count()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        if (ready == 0 && killed) {
            break;
        }
        for (std::size_t index = 0; index < streams.size(); ++index) {
            pollfd& stream = streams.at(index);
            // Any event leads to a read, not just POLLIN: a hang-up without data shows up as a
            // count of zero, which closes the stream.
            if (stream.fd < 0 || stream.revents == 0) {
                continue;
            }
            const ssize_t count = read(stream.fd, chunk.data(), chunk.size());
            if (count > 0) {
                texts.at(index)->append(chunk.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(stream.fd);
                stream.fd = -1; // poll skips negative descriptors
            }
        }
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) {
            close(stream.fd);
        }
    }
    // A program may close its streams and go on running: the wait is bounded by the same deadline.
    while (running.pid > 0) {
        // Blocks only after SIGKILL, which a process cannot catch or ignore; before that it polls,
        // so that the deadline can still be checked.
        const pid_t reaped = waitpid(running.pid, &outcome.wait_status, killed ? 0 : WNOHANG);
        if (reaped == running.pid || (reaped < 0 && errno != EINTR)) {
            break;
        }
        if (reaped == 0) {
            kill_at_deadline();
            std::this_thread::sleep_for(poll_step);
        }
    }
    return outcome;
}

Outcome run(const Launch& launch)
{
    return finish(start(launch));
}

// Exit statuses carry only the low 8 bits of the probe's result, so a probe returning -1 reads as
// 255 and 256 reads as 0. The value -1 therefore stands for a failed fork or wait, or a probe
// ended by a signal.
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

// Takes the raw status from waitpid, not an exit code: a program that returned 3 gives "exit
// status 3", while one ended by a signal gives that signal's description.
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
