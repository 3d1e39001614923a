// Starts the program under test as a child process under chosen conditions, and collects what it leaves behind.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace posix_process {

inline constexpr int closed_descriptor = -1;

// captured: a pipe the harness reads; given: the descriptor in Launch's given_output or given_error.
enum class Sink { captured, closed, full_device, given };

struct Limit {
    int resource;
    rlim_t value;
};

// One run of the program: its arguments, environment, descriptors, limits and any last step in the child. The
// child closes every other descriptor of the harness's, so that the program meets only what the run gives it.
struct Launch {
    std::vector<std::string> args{};
    std::optional<std::vector<std::string>> environment{}; // none: the test's own, less the loader's and the harness's
    int input = STDIN_FILENO;                              // descriptor given as standard input, or closed_descriptor
    Sink output = Sink::captured;
    Sink error = Sink::captured;
    int given_output = closed_descriptor;
    int given_error = closed_descriptor;
    std::vector<int> inherited{}; // given to the program as descriptors 3, 4, ... in this order
    std::vector<Limit> limits{};
    std::string directory{};          // the working directory it starts in; empty: the test's own
    std::function<bool()> in_child{}; // runs after fork, before the filter, the limits and exec; false fails the run
    std::string program{};            // another program than the one under test, started the same way
    std::string argv0{};              // what it is told it is called; empty: the path it is started by
    bool filtered = true;             // held by the kernel to the start-up's system calls, where it can be
};

// How long a run may take before the harness kills it and fails it (tests/audits/init.sh's run_time_limit): far beyond
// any run of the program, even under an emulator on a loaded machine, and short enough that a program that blocks fails
// at once.
inline constexpr std::chrono::seconds run_time_limit{TABLECOPY_RUN_TIME_LIMIT};

struct Outcome {
    std::string failure{}; // what kept the program from running to its end, or the call the filter refused
    int wait_status = 0;
    std::string output{};
    std::string error{};
    rusage usage{}; // what the run took, from wait4
};

struct Running {
    pid_t pid = -1;
    int output = closed_descriptor; // read ends of the captured streams
    int error = closed_descriptor;
    int listener = closed_descriptor;                 // the filter's, where it names the calls it refuses
    std::string failure{};                            // set when the child could not be set up or exec failed
    std::chrono::steady_clock::time_point deadline{}; // run_time_limit after the start
    std::string program{};                            // what the child executed, and the descriptors its loader
    std::vector<int> loader_descriptors{};            // may use: what a call handed over is judged by
};

// Whether runs here are held by the kernel to the start-up's system calls, and if not, why.
[[nodiscard]] bool runs_are_filtered();
[[nodiscard]] const std::string& why_runs_are_not_filtered();
// Whether a call the filter refuses is named, and if not, why.
[[nodiscard]] bool refused_calls_are_named();
[[nodiscard]] const std::string& why_refused_calls_are_not_named();

// Closes the descriptor it owns.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor();
    [[nodiscard]] int get() const { return descriptor_; }

private:
    int descriptor_;
};

// A fresh directory that is removed again, with its mode restored first so that removal works. It is made in the
// working directory, the build tree where ctest runs the tests, not in TMPDIR, which may be mounted noexec and so
// not let a copy of the program run.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    TemporaryDirectory(TemporaryDirectory&&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;
    ~TemporaryDirectory();
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A pipe whose ends are closed on exec; both ends closed_descriptor on failure.
[[nodiscard]] std::array<int, 2> open_pipe();

// Forks and execs; returns once exec has succeeded or the child has reported why it could not get there.
Running start(const Launch& launch);
// Reads both captured streams to their end, then reaps the child; kills it at its deadline.
Outcome finish(const Running& running);
Outcome run(const Launch& launch);

// Runs `probe` in a child process and returns its exit status (-1 if it did not exit): for a test to learn
// whether a condition can be arranged here without changing this process.
int exit_status_of_probe(const std::function<int()>& probe);

// "exit status 0", "killed by signal ...".
[[nodiscard]] std::string describe(int wait_status);

} // namespace posix_process
