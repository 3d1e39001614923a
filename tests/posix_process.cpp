// Starts the program under test with fork and execve, through its emulator when there is one.
#include "posix_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

// POSIX has no header that must declare it.
extern char** environ; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)

namespace posix_process {
namespace {

constexpr std::string_view program_path = TABLECOPY_PROGRAM;
// The emulator and its arguments, before the program's path; empty for a program the build machine runs.
const std::vector<std::string> launcher{TABLECOPY_LAUNCHER}; // NOLINT(cert-err58-cpp): a throwing vector ends the test

constexpr int setup_failed_status = 125; // the child could not arrange its conditions before exec
constexpr int exec_failed_status = 127;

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

bool under_emulation()
{
    return !launcher.empty();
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
    std::vector<std::string> argv_strings = launcher;
    argv_strings.emplace_back(program_path);
    argv_strings.insert(argv_strings.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv = pointers_to(argv_strings);
    std::vector<std::string> environment_strings = launch.environment.value_or(std::vector<std::string>{});
    std::vector<char*> environment = pointers_to(environment_strings);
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

    const pid_t pid = fork();
    if (pid == 0) {
        bool ready = place(launch.input, STDIN_FILENO) && place(output, STDOUT_FILENO) && place(error, STDERR_FILENO);
        ready = ready && (!launch.in_child || launch.in_child());
        for (const Limit& limit : launch.limits) {
            const rlimit value{limit.value, limit.value};
            ready = ready && setrlimit(limit.resource, &value) == 0;
        }
        if (!ready) {
            _exit(setup_failed_status);
        }
        execve(argv_strings.front().c_str(), argv.data(), envp);
        _exit(exec_failed_status);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
    for (const int write_end : {output_pipe[1], error_pipe[1]}) {
        if (write_end >= 0) {
            close(write_end);
        }
    }
    return Running{pid, output_pipe[0], error_pipe[0]};
}

Outcome finish(const Running& running)
{
    Outcome outcome;
    std::array<pollfd, 2> streams{pollfd{running.output, POLLIN, 0}, pollfd{running.error, POLLIN, 0}};
    const std::array<std::string*, 2> texts{&outcome.output, &outcome.error};
    constexpr std::size_t chunk_size = 4096;
    std::array<char, chunk_size> chunk{};
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (poll(streams.data(), streams.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        for (std::size_t index = 0; index < streams.size(); ++index) {
            pollfd& stream = streams.at(index);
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
    if (running.pid > 0) {
        while (waitpid(running.pid, &outcome.wait_status, 0) < 0 && errno == EINTR) {
        }
    }
    return outcome;
}

Outcome run(const Launch& launch)
{
    return finish(start(launch));
}

std::string describe(int wait_status)
{
    if (WIFEXITED(wait_status)) {
        switch (WEXITSTATUS(wait_status)) {
        case setup_failed_status: return "the test could not set up the child";
        case exec_failed_status: return "the program could not be started (exit 127)";
        default: return "exit status " + std::to_string(WEXITSTATUS(wait_status));
        }
    }
    if (WIFSIGNALED(wait_status)) {
        return std::string("killed by signal ") + strsignal(WTERMSIG(wait_status));
    }
    return "wait status " + std::to_string(wait_status);
}

} // namespace posix_process
