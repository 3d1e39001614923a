// Runs the built program under the conditions a POSIX process can meet and checks that every run exits 0 writing
// nothing.
#include "posix_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace posix_process;

constexpr bool built_static = TABLECOPY_STATIC_BUILD;
constexpr bool built_sanitized = TABLECOPY_SANITIZED_BUILD;
// The kernel's hold on the runs is required here: where it cannot apply, the tests fail rather than skip.
constexpr bool audits_required = TABLECOPY_AUDITS_REQUIRED;
// How the program runs here, as the target's record names its runner: "native", "qemu" (under qemu-user), "node" (a
// module under Node) or "board" (the bare board under qemu-system-arm). The last three start through a launcher,
// which is then the process the kernel runs.
constexpr std::string_view runner_kind = TABLECOPY_RUNNER_KIND;
constexpr rlim_t kibibyte = 1024;

// ---- What a run may cost ---------------------------------------------------------------------------------
// Peak resident memory and CPU time, as wait4 reports them. Both count the harness's forked child before its exec
// too, which the floor shares.
struct Cost {
    long peak_kib = 0;
    std::chrono::microseconds cpu{0};
};

Cost cost_of(const Outcome& outcome)
{
    const auto microseconds = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): glibc declares ru_maxrss in a union of one word
    return {outcome.usage.ru_maxrss, microseconds(outcome.usage.ru_utime) + microseconds(outcome.usage.ru_stime)};
}

// The least that any of a few runs of the floor took: a program built as this one is, that only exits. Load only
// ever adds to a run's cost, so the least of a few runs is what the program itself costs.
constexpr int runs_for_the_least = 5;

Cost least_of(const std::vector<Cost>& costs)
{
    Cost least{.peak_kib = std::numeric_limits<long>::max(), .cpu = std::chrono::microseconds::max()};
    for (const Cost& cost : costs) {
        least.peak_kib = std::min(least.peak_kib, cost.peak_kib);
        least.cpu = std::min(least.cpu, cost.cpu);
    }
    return least;
}

const Cost& floor_cost()
{
    static const Cost floor = [] {
        std::vector<Cost> costs;
        for (int run_number = 0; run_number < runs_for_the_least; ++run_number) {
            const Outcome outcome = run({.program = TABLECOPY_FLOOR_PROGRAM});
            EXPECT_EQ(outcome.failure, "") << "the floor " << TABLECOPY_FLOOR_PROGRAM << " did not run cleanly";
            costs.push_back(cost_of(outcome));
        }
        return least_of(costs);
    }();
    return floor;
}

// The bound a run is held to: a quarter more than the floor's peak memory and twice its CPU time, with room for a
// page table or two, and 100 ms for what a busy or emulated machine adds. A program that allocates 48 MiB or
// computes for 0.3 s of its own is beyond it; a run beyond it is run again, and only the least of those runs
// decides, so that a machine's load, which only ever adds, cannot fail a program.
constexpr long peak_allowance_kib = 512;
constexpr std::chrono::microseconds cpu_allowance{100'000};
constexpr long peak_factor_quarters = 5;
constexpr long cpu_factor = 2;

// What of a cost is beyond the bound, or empty.
std::string beyond_bound(const Cost& cost)
{
    const Cost& floor = floor_cost();
    const long peak_bound = floor.peak_kib * peak_factor_quarters / 4 + peak_allowance_kib;
    const std::chrono::microseconds cpu_bound = floor.cpu * cpu_factor + cpu_allowance;
    std::string beyond;
    if (cost.peak_kib > peak_bound) {
        beyond += "peak resident memory " + std::to_string(cost.peak_kib) + " KiB, beyond " +
                  std::to_string(peak_bound) + " KiB (the floor's " + std::to_string(floor.peak_kib) + " KiB); ";
    }
    if (cost.cpu > cpu_bound) {
        beyond += "CPU time " + std::to_string(cost.cpu.count()) + " us, beyond " + std::to_string(cpu_bound.count()) +
                  " us (the floor's " + std::to_string(floor.cpu.count()) + " us)";
    }
    return beyond;
}

// What of the launch's cost is beyond the bound, or empty: the outcome's, and when that is beyond it, the least of
// it and a few more runs of the same launch.
std::string cost_beyond_bound(const Outcome& outcome, const Launch& launch)
{
    std::vector<Cost> costs{cost_of(outcome)};
    if (beyond_bound(costs.front()).empty()) {
        return "";
    }
    while (costs.size() < runs_for_the_least) {
        const Outcome again = run(launch);
        if (!again.failure.empty() || describe(again.wait_status) != "exit status 0") {
            return "a run again to measure its cost did not end cleanly: " + again.failure;
        }
        costs.push_back(cost_of(again));
    }
    const std::string beyond = beyond_bound(least_of(costs));
    return beyond.empty() ? "" : "the least of " + std::to_string(costs.size()) + " runs: " + beyond;
}

// Whether the run's cost is the program's: a shell that starts it counts too, since a process's peak memory outlasts
// its exec.
enum class Counted { the_program_alone, a_shell_too };

void expect_clean(const Outcome& outcome, const Launch& launch, Counted cost = Counted::the_program_alone)
{
    ASSERT_EQ(outcome.failure, "");
    EXPECT_EQ(describe(outcome.wait_status), "exit status 0");
    EXPECT_EQ(outcome.output, "") << "the program wrote on standard output";
    EXPECT_EQ(outcome.error, "") << "the program wrote on standard error";
    // A sanitizer's runtime takes memory and time of its own.
    if (!built_sanitized && cost == Counted::the_program_alone) {
        EXPECT_EQ(cost_beyond_bound(outcome, launch), "") << "the run took more than a program that only exits";
    }
}

void expect_clean_run(const Launch& launch)
{
    expect_clean(run(launch), launch);
}

// Where a condition cannot be met or cannot be expressed, and why: the test skips there, and only there.
enum class Where { dynamic_build, sanitized_build, qemu, node, board };

bool holds(Where where)
{
    switch (where) {
    case Where::dynamic_build: return !built_static && runner_kind == "native";
    case Where::sanitized_build: return built_sanitized;
    case Where::qemu: return runner_kind == "qemu";
    case Where::node: return runner_kind == "node";
    case Where::board: return runner_kind == "board";
    }
    return false;
}

struct Exception {
    Where where;
    const char* why; // cppcheck-suppress unusedStructMember ; reason_to_skip reads it
};

// Why the first exception that holds here holds, or nullptr.
const char* reason_to_skip(const std::vector<Exception>& exceptions)
{
    const auto found = std::find_if(exceptions.begin(), exceptions.end(),
                                    [](const Exception& exception) { return holds(exception.where); });
    return found == exceptions.end() ? nullptr : found->why;
}

constexpr const char* no_limits_on_wasi =
    "WASI has no resource limits: a limit would bind Node, which runs the module, not the module";
constexpr const char* no_limits_on_the_board =
    "the board has no kernel and so no resource limits: a limit would bind QEMU, not the program";
constexpr const char* no_environment_on_the_board =
    "the board has no environment: semihosting hands the program its command line alone";
constexpr const char* no_directory_on_wasi = "a WASI module has no working directory: the runner opens none to it";
constexpr const char* no_directory_on_the_board = "the board has no file system and so no working directory";

// ---- The table of conditions, each run alone -------------------------------------------------------------

enum class Input { inherited, closed, null_device, empty_pipe };

// How users start the program (tests/facts/user_starts.cmake, which the build gives here as TABLECOPY_USER_STARTS):
// installed in a home of its own (~/.local/bin), in a login-like environment, named by its name through PATH (argv[0]
// is "tablecopy"), by its path, or by a relative one; directly or through a shell. A run through a shell is not held
// by the filter, which would hold the shell: the trace audits see it.
struct UserStart {
    std::string_view name;
    std::string_view named_by; // name, absolute, relative or parent
    std::string_view through;  // direct, sh, bash or login-bash
};
constexpr auto user_starts = std::to_array<UserStart>({TABLECOPY_USER_STARTS});

struct Condition {
    std::string name{};
    Launch launch{};
    Input input = Input::inherited;
    std::vector<Exception> exceptions{};
    std::optional<UserStart> start{}; // none: by its path, as every other run is
    bool random_arguments = false;    // drawn anew for each run, from a seed the test prints
};

// ---- Runs as users make them ------------------------------------------------------------------------------

// The seed of the random arguments: TABLECOPY_TEST_SEED's, to draw a failing run's again, or a new one.
unsigned seed_of_the_arguments()
{
    static const unsigned seed = [] {
        const char* given = std::getenv("TABLECOPY_TEST_SEED");
        return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 0)) : std::random_device{}();
    }();
    return seed;
}

// A few arguments of printable characters, drawn anew each time.
std::vector<std::string> random_arguments()
{
    static std::mt19937 draw(seed_of_the_arguments());
    constexpr int most_arguments = 8;
    constexpr int longest = 16;
    constexpr char first_printable = '!';
    constexpr char last_printable = '~';
    std::uniform_int_distribution<int> count(0, most_arguments);
    std::uniform_int_distribution<int> size(0, longest);
    std::uniform_int_distribution<int> character(first_printable, last_printable);
    std::vector<std::string> arguments(static_cast<std::size_t>(count(draw)));
    for (std::string& argument : arguments) {
        argument.resize(static_cast<std::size_t>(size(draw)));
        std::generate(argument.begin(), argument.end(), [&] { return static_cast<char>(character(draw)); });
    }
    return arguments;
}

// A home of a user's, with the program installed in it as .local/bin/tablecopy, and a login shell's environment.
class UserHome {
public:
    UserHome() : home_(directory_.path() + "/home"), bin_(home_ + "/.local/bin"), program_(bin_ + "/tablecopy")
    {
        std::filesystem::create_directories(bin_);
        // As useradd -m makes a home: /etc/skel's files, whose .profile puts ~/.local/bin on a login shell's PATH
        // (one line of its own does where the system has none).
        std::error_code no_skeleton;
        std::filesystem::copy("/etc/skel", home_, std::filesystem::copy_options::recursive, no_skeleton);
        if (!std::filesystem::exists(home_ + "/.profile")) {
            std::ofstream(home_ + "/.profile") << "PATH=\"$HOME/.local/bin:$PATH\"\n";
        }
        std::filesystem::copy_file(TABLECOPY_PROGRAM, program_);
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
    }
    [[nodiscard]] const std::string& home() const { return home_; }
    [[nodiscard]] const std::string& bin() const { return bin_; }
    [[nodiscard]] const std::string& program() const { return program_; }
    [[nodiscard]] std::vector<std::string> environment() const
    {
        constexpr std::size_t entry_text_size = 4096; // the names and paths of one user's entry
        std::array<char, entry_text_size> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0) {
            found = nullptr;
        }
        const std::string user = found != nullptr ? found->pw_name : "user";
        return {"HOME=" + home_,       "PATH=" + bin_ + ":/usr/local/bin:/usr/bin:/bin",
                "TERM=xterm-256color", "LANG=C.UTF-8",
                "USER=" + user,        "LOGNAME=" + user,
                "SHELL=/bin/bash",     "PWD=" + home_};
    }

private:
    TemporaryDirectory directory_;
    std::string home_;
    std::string bin_;
    std::string program_;
};

// The words quoted for sh, each as one argument.
std::string quoted_for_sh(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += " '";
        for (const char character : word) {
            text += character == '\'' ? std::string("'\\''") : std::string(1, character);
        }
        text += "'";
    }
    return text;
}

// The launch as `way` starts the program installed in `user`'s home, with the launch's arguments.
void start_as(const UserStart& way, const UserHome& user, Launch& launch)
{
    launch.environment = user.environment();
    std::string directory = user.home();
    std::string named = user.program(); // as the command names it
    std::string path = user.program();  // as execve is given it: a shell finds a name through PATH
    if (way.named_by == "name") {
        named = "tablecopy";
    } else if (way.named_by == "relative") {
        directory = user.bin();
        named = path = "./tablecopy";
    } else if (way.named_by == "parent") {
        directory = std::filesystem::path(user.bin()).parent_path().string();
        named = path = "bin/tablecopy";
    } else if (way.named_by != "absolute") {
        ADD_FAILURE() << way.name << ": no way to name the program: " << way.named_by;
    }
    launch.directory = directory;
    if (way.through == "direct") {
        launch.program = path;
        launch.argv0 = named;
        return;
    }
    std::vector<std::string> shell;
    if (way.through == "sh") {
        shell = {"/bin/sh", "-c"};
    } else if (way.through == "bash") {
        shell = {"/bin/bash", "-c"};
    } else if (way.through == "login-bash") {
        shell = {"/bin/bash", "-l", "-c"};
    } else {
        ADD_FAILURE() << way.name << ": no way to start the program: " << way.through;
        return;
    }
    launch.program = shell.front();
    shell.erase(shell.begin());
    shell.push_back(quoted_for_sh({named}).substr(1) + quoted_for_sh(launch.args));
    launch.args = shell;
    launch.filtered = false;
}

// prefix0suffix, prefix1suffix, ...: many distinct arguments or environment entries.
std::vector<std::string> numbered(std::string_view prefix, int count, std::string_view suffix = "")
{
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(count));
    for (int number = 0; number < count; ++number) {
        strings.push_back(std::string(prefix) + std::to_string(number) + std::string(suffix));
    }
    return strings;
}

std::vector<Condition> conditions()
{
    constexpr int many_arguments = 1000;
    constexpr std::size_t long_argument_size = 100 * kibibyte;
    constexpr int many_variables = 2000;
    constexpr rlim_t small_address_space = 8 * kibibyte * kibibyte;
    constexpr rlim_t small_stack = 64 * kibibyte;
    constexpr const char* loader_opens_files =
        "a dynamic program's loader must open its shared libraries, and dies with exit 127 when it cannot";
    constexpr const char* loader_prints =
        "a dynamic program's loader obeys LD_DEBUG, LD_SHOW_AUXV and LD_TRACE_LOADED_OBJECTS, and prints";
    constexpr const char* shadow_memory =
        "the sanitizer runtime reserves terabytes of address space for its shadow memory";
    constexpr const char* emulator_opens_files = "qemu-user opens files of its own and does not start without any";
    constexpr const char* emulator_address_space = "qemu-user reserves far more than 8 MiB of address space";
    constexpr const char* emulator_is_dynamic =
        "qemu-user is itself a dynamic program: its own loader obeys these variables and prints";
    constexpr const char* node_is_dynamic =
        "Node, which runs the module, is a dynamic program: its own loader obeys these variables and prints";
    constexpr const char* started_by_path_on_wasi = "a WASI module is started by its runner, by path: no PATH finds it";
    constexpr const char* started_by_path_on_the_board = "QEMU loads the board's program by path: no PATH finds it";
    constexpr const char* no_shell_starts_it =
        "no shell here can start another machine's program: nothing registers qemu-user for it";
    const std::vector<Exception> limits_elsewhere{{Where::node, no_limits_on_wasi},
                                                  {Where::board, no_limits_on_the_board}};
    const std::vector<Exception> no_environment{{Where::board, no_environment_on_the_board}};
    std::vector<Condition> listed{
        {.name = "no_arguments", .launch = {}},
        {.name = "empty_arguments", .launch = {.args = {"", "", ""}}},
        {.name = "non_utf8_arguments", .launch = {.args = {"\xff\xfe", "\xc3\x28", "caf\xe9", "\x80"}}},
        {.name = "help_and_version", .launch = {.args = {"--help", "--version", "-h", "-V"}}},
        {.name = "mixed_arguments",
         .launch = {.args = {"-", "--", "-x", "--output=/tmp/x", "a b", "\t\n", "*", "$HOME", ";", "|"}}},
        {.name = "thousand_arguments", .launch = {.args = numbered("argument-", many_arguments)}},
        {.name = "long_argument", .launch = {.args = {std::string(long_argument_size, 'a')}}},
        {.name = "stdin_closed", .launch = {}, .input = Input::closed},
        {.name = "stdin_null_device", .launch = {}, .input = Input::null_device},
        {.name = "stdin_pipe_at_end", .launch = {}, .input = Input::empty_pipe},
        {.name = "stdout_closed", .launch = {.output = Sink::closed}},
        {.name = "stderr_closed", .launch = {.error = Sink::closed}},
        {.name = "stdout_full_device", .launch = {.output = Sink::full_device}},
        {.name = "stderr_full_device", .launch = {.error = Sink::full_device}},
        {.name = "all_standard_streams_closed",
         .launch = {.output = Sink::closed, .error = Sink::closed},
         .input = Input::closed},
        {.name = "empty_environment",
         .launch = {.environment = std::vector<std::string>{}},
         .exceptions = no_environment},
        {.name = "two_thousand_variables",
         .launch = {.environment = numbered("TABLECOPY_TEST_", many_variables, "=value")},
         .exceptions = no_environment},
        {.name = "loader_variables",
         .launch = {.environment = std::vector<std::string>{"LD_DEBUG=all", "LD_SHOW_AUXV=1",
                                                            "LD_TRACE_LOADED_OBJECTS=1", "LD_LIBRARY_PATH=/nowhere"}},
         .exceptions = {{Where::dynamic_build, loader_prints},
                        {Where::qemu, emulator_is_dynamic},
                        {Where::node, node_is_dynamic},
                        {Where::board, no_environment_on_the_board}}},
        {.name = "no_file_descriptors_allowed",
         .launch = {.limits = {{RLIMIT_NOFILE, 0}}},
         .exceptions = {{Where::dynamic_build, loader_opens_files},
                        {Where::qemu, emulator_opens_files},
                        {Where::node, no_limits_on_wasi},
                        {Where::board, no_limits_on_the_board}}},
        {.name = "address_space_8_mib",
         .launch = {.limits = {{RLIMIT_AS, small_address_space}}},
         .exceptions = {{Where::sanitized_build, shadow_memory},
                        {Where::qemu, emulator_address_space},
                        {Where::node, no_limits_on_wasi},
                        {Where::board, no_limits_on_the_board}}},
        {.name = "stack_64_kib", .launch = {.limits = {{RLIMIT_STACK, small_stack}}}, .exceptions = limits_elsewhere},
        {.name = "file_size_zero", .launch = {.limits = {{RLIMIT_FSIZE, 0}}}, .exceptions = limits_elsewhere},
        {.name = "random_arguments", .random_arguments = true},
    };
    const std::vector<Exception> started_directly{{Where::node, started_by_path_on_wasi},
                                                  {Where::board, started_by_path_on_the_board}};
    const std::vector<Exception> started_by_a_shell{{Where::qemu, no_shell_starts_it},
                                                    {Where::node, started_by_path_on_wasi},
                                                    {Where::board, started_by_path_on_the_board}};
    for (const UserStart& way : user_starts) {
        listed.push_back({.name = std::string(way.name) + "_as_a_user",
                          .exceptions = way.through == "direct" ? started_directly : started_by_a_shell,
                          .start = way,
                          .random_arguments = true});
    }
    return listed;
}

// Names the condition in test listings, in place of the bytes of the whole value.
void PrintTo(const Condition& condition, std::ostream* out)
{
    *out << condition.name;
}

class Conditions : public testing::TestWithParam<Condition> {};

TEST_P(Conditions, ExitsZeroWritingNothing)
{
    const Condition& condition = GetParam();
    if (const char* reason = reason_to_skip(condition.exceptions)) {
        GTEST_SKIP() << reason;
    }
    Launch launch = condition.launch;
    if ((launch.output == Sink::full_device || launch.error == Sink::full_device) &&
        !std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "this system has no /dev/full";
    }
    if (condition.random_arguments) {
        launch.args = random_arguments();
        std::cout << "random arguments from seed " << seed_of_the_arguments()
                  << " (TABLECOPY_TEST_SEED=" << seed_of_the_arguments() << " draws them again)\n";
        RecordProperty("seed", std::to_string(seed_of_the_arguments()));
    }
    std::optional<UserHome> user;
    Counted cost = Counted::the_program_alone;
    if (condition.start) {
        user.emplace();
        start_as(*condition.start, *user, launch);
        if (condition.start->through != "direct") {
            cost = Counted::a_shell_too;
        }
    }
    std::optional<Descriptor> input;
    switch (condition.input) {
    case Input::inherited: break;
    case Input::closed: launch.input = closed_descriptor; break;
    case Input::null_device:
        input.emplace(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_GE(input->get(), 0) << std::strerror(errno);
        launch.input = input->get();
        break;
    case Input::empty_pipe: {
        const std::array<int, 2> ends = open_pipe();
        ASSERT_GE(ends[0], 0);
        close(ends[1]);
        input.emplace(ends[0]);
        launch.input = input->get();
        break;
    }
    }
    expect_clean(run(launch), launch, cost);
}

INSTANTIATE_TEST_SUITE_P(Runs, Conditions, testing::ValuesIn(conditions()),
                         [](const testing::TestParamInfo<Condition>& run_info) { return run_info.param.name; });

// ---- Conditions that need a check afterwards, or a directory of their own ---------------------------------

constexpr std::string_view data_in_the_pipe = "data the program must leave in the pipe\n";

// The read end of a pipe holding `data`, its write end closed; -1, with the failure recorded, if that fails.
int pipe_holding(std::string_view data)
{
    const std::array<int, 2> ends = open_pipe();
    if (ends[0] < 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return -1;
    }
    const Descriptor write_end(ends[1]);
    EXPECT_EQ(write(write_end.get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
    return ends[0];
}

// A new file at `path` holding `contents`, open for reading and writing at offset `offset`; -1, with the failure
// recorded, if that fails.
int file_holding(const std::string& path, std::string_view contents, off_t offset)
{
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0) {
        ADD_FAILURE() << path << ": " << std::strerror(errno);
        return -1;
    }
    EXPECT_EQ(write(file, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    EXPECT_EQ(lseek(file, offset, SEEK_SET), offset);
    return file;
}

// All that is left to read, from the descriptor's offset on (of a pipe, once its write end is closed).
std::string read_all(int descriptor)
{
    constexpr std::size_t chunk_size = 256;
    std::string text;
    std::array<char, chunk_size> chunk{};
    for (;;) {
        const ssize_t count = read(descriptor, chunk.data(), chunk.size());
        if (count <= 0) {
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(count));
    }
}

// The file status flags of a descriptor: they belong to the open file description, which the program shares.
int status_flags(int descriptor)
{
    return fcntl(descriptor, F_GETFL);
}

TEST(StandardInput, DataWaitingInAPipeIsLeftUnread)
{
    const Descriptor read_end(pipe_holding(data_in_the_pipe));
    ASSERT_GE(read_end.get(), 0);
    expect_clean_run({.input = read_end.get()});
    EXPECT_EQ(read_all(read_end.get()), data_in_the_pipe);
}

TEST(StandardInput, RegularFileOffsetStaysAtZero)
{
    const TemporaryDirectory directory;
    const Descriptor file(file_holding(directory.path() + "/input", "4.48 3.06 0.2 2.08 3.88 3.36\n", 0));
    ASSERT_GE(file.get(), 0);
    expect_clean_run({.input = file.get()});
    EXPECT_EQ(lseek(file.get(), 0, SEEK_CUR), 0) << "the program moved the offset it shares with the test";
}

std::vector<Exception> no_working_directory()
{
    return {{Where::node, no_directory_on_wasi}, {Where::board, no_directory_on_the_board}};
}

TEST(WorkingDirectory, DeletedBeforeTheProgramStarts)
{
    if (const char* reason = reason_to_skip(no_working_directory())) {
        GTEST_SKIP() << reason;
    }
    const TemporaryDirectory directory;
    const std::string path = directory.path() + "/gone";
    // Made and removed in the child, so that every run of the launch meets the same.
    expect_clean_run({.in_child = [&path] {
        return mkdir(path.c_str(), S_IRWXU) == 0 && chdir(path.c_str()) == 0 && rmdir(path.c_str()) == 0;
    }});
}

// Root may read any directory: it drops that power first, so that for every user the program starts in a
// directory it may enter (mode --x------) but not read.
bool give_up_reading_any_directory()
{
    if (geteuid() != 0) {
        return true;
    }
#ifdef __linux__
    // Capabilities left out of the bounding set are gone from the program that execve starts. Dropping them needs
    // CAP_SETPCAP, which root in some containers lacks.
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) == 0 && prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) == 0;
#else
    errno = ENOTSUP;
    return false;
#endif
}

TEST(WorkingDirectory, NotReadable)
{
    if (const char* reason = reason_to_skip(no_working_directory())) {
        GTEST_SKIP() << reason;
    }
    const TemporaryDirectory directory;
    const std::string path = directory.path() + "/locked";
    ASSERT_EQ(mkdir(path.c_str(), S_IXUSR), 0) << std::strerror(errno);
    const auto enter_unreadable = [&path] { return chdir(path.c_str()) == 0 && give_up_reading_any_directory(); };

    // A child tries the set-up first: where this process cannot arrange it, the test says why instead of failing.
    const int arranged = exit_status_of_probe([&enter_unreadable] { return enter_unreadable() ? 0 : 1; });
    if (arranged != 0 && geteuid() == 0) {
        GTEST_SKIP() << "root here cannot give up CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH (dropping them needs "
                        "CAP_SETPCAP), so no directory is unreadable to it";
    }
    ASSERT_EQ(arranged, 0) << "the test could not enter " << path;
    expect_clean_run({.in_child = enter_unreadable});
}

TEST(Concurrency, TwoHundredRunsAtOnce)
{
    // Through a launcher each run is a whole emulator or Node process: a quarter as many keep a shared machine
    // from taking longer than a run may.
    const rlim_t wanted_runs = runner_kind == "native" ? 200 : 50;
    constexpr rlim_t descriptors_per_run = 3; // the read ends of its standard output and error, the filter's listener
    constexpr rlim_t descriptors_kept = 16;   // the test's own, with room to spare
    rlimit descriptors{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &descriptors), 0);
    const rlim_t allowed_runs =
        descriptors.rlim_cur > descriptors_kept ? (descriptors.rlim_cur - descriptors_kept) / descriptors_per_run : 1;
    const rlim_t simultaneous_runs = std::min(wanted_runs, allowed_runs);
    RecordProperty("simultaneous_runs", std::to_string(simultaneous_runs));

    std::vector<Running> runs;
    runs.reserve(simultaneous_runs);
    for (rlim_t number = 0; number < simultaneous_runs; ++number) {
        runs.push_back(start({}));
    }
    for (const Running& running : runs) {
        expect_clean(finish(running), {});
    }
}

// ---- Descriptors beyond the standard streams ---------------------------------------------------------------

TEST(Descriptors, AnInheritedFileAndPipeAreLeftAsTheyWere)
{
    const TemporaryDirectory directory;
    constexpr std::string_view contents = "written before the run\n";
    constexpr off_t offset = 8;
    const Descriptor file(file_holding(directory.path() + "/inherited", contents, offset));
    ASSERT_GE(file.get(), 0);
    const Descriptor read_end(pipe_holding(data_in_the_pipe));
    ASSERT_GE(read_end.get(), 0);
    const std::array<int, 3> flags_before{status_flags(STDIN_FILENO), status_flags(file.get()),
                                          status_flags(read_end.get())};

    expect_clean_run({.inherited = {file.get(), read_end.get()}});

    EXPECT_EQ((std::array<int, 3>{status_flags(STDIN_FILENO), status_flags(file.get()), status_flags(read_end.get())}),
              flags_before)
        << "the program changed the file status flags of a descriptor it inherited";
    EXPECT_EQ(lseek(file.get(), 0, SEEK_CUR), offset) << "the program moved the inherited file's offset";
    ASSERT_EQ(lseek(file.get(), 0, SEEK_SET), 0);
    EXPECT_EQ(read_all(file.get()), contents) << "the program changed the inherited file";
    EXPECT_EQ(read_all(read_end.get()), data_in_the_pipe) << "the program took data from the inherited pipe";
}

TEST(Descriptors, OnlyTheGivenOnesReachTheProgram)
{
    if (std::string_view(TABLECOPY_PROBE_PROGRAM).empty()) {
        GTEST_SKIP() << "the program is not a process of this machine's here, so no probe lists its descriptors";
    }
    if (holds(Where::qemu)) {
        GTEST_SKIP() << "qemu-user keeps descriptors of its own open, which the probe would list too";
    }
    // One of the harness's own, open across exec as ctest's log is for the tests.
    const Descriptor harness_own(open("/dev/null", O_RDONLY));
    ASSERT_GE(harness_own.get(), 0) << std::strerror(errno);
    const Descriptor inherited(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const Outcome outcome = run({.args = {"descriptors"},
                                 .inherited = {inherited.get()},
                                 .program = TABLECOPY_PROBE_PROGRAM,
                                 .filtered = false});
    ASSERT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.output, "0 1 2 3 ") << "the probe found descriptors the run did not give it";
}

// ---- The kernel's hold on every run -----------------------------------------------------------------------

// A misstep of the probe's, and the call the filter must stop it at.
struct Misstep {
    std::string name{};
    std::string refused_call{}; // how the refused call's name and first argument begin
    bool with_inherited_descriptor = false;
    std::string path{}; // the path the refused call names, where the harness read it
};

void PrintTo(const Misstep& misstep, std::ostream* out)
{
    *out << misstep.name;
}

class Filter : public testing::TestWithParam<Misstep> {};

TEST_P(Filter, StopsTheProgramAtACallOutsideItsStartUpAndNamesIt)
{
    if (!runs_are_filtered()) {
        if (audits_required) {
            FAIL() << "required here (TABLECOPY_REQUIRE_AUDITS), but runs are not held by a filter: "
                   << why_runs_are_not_filtered();
        }
        GTEST_SKIP() << "runs are not held by a filter here: " << why_runs_are_not_filtered();
    }
    const Misstep& misstep = GetParam();
    const TemporaryDirectory directory;
    const std::string created = directory.path() + "/created";
    const std::array<int, 2> ends = open_pipe();
    ASSERT_GE(ends[0], 0);
    const Descriptor read_end(ends[0]);
    const Descriptor write_end(ends[1]);
    Launch launch{.args = {misstep.name, created}, .program = TABLECOPY_PROBE_PROGRAM};
    if (misstep.with_inherited_descriptor) {
        launch.inherited = {write_end.get()};
    }
    const int input_flags = status_flags(STDIN_FILENO);

    const Outcome outcome = run(launch);
    if (refused_calls_are_named()) {
        EXPECT_EQ(outcome.failure.substr(0, outcome.failure.find(": ") + 2 + misstep.refused_call.size()),
                  "the program made a system call outside its start-up's, and was stopped: " + misstep.refused_call);
        EXPECT_NE(outcome.failure.find(misstep.path), std::string::npos) << outcome.failure;
    } else {
        EXPECT_NE(outcome.failure, "") << why_refused_calls_are_not_named();
    }
    EXPECT_FALSE(std::filesystem::exists(created)) << "the filter let the probe create a file";
    EXPECT_EQ(status_flags(STDIN_FILENO), input_flags) << "the filter let the probe change standard input";
}

// 32-bit systems' C libraries call fcntl64, which takes 64-bit file offsets.
#ifdef SYS_fcntl64
constexpr std::string_view fcntl_call = "fcntl64";
#else
constexpr std::string_view fcntl_call = "fcntl";
#endif

INSTANTIATE_TEST_SUITE_P(Missteps, Filter,
                         testing::Values(Misstep{"write-stdout", "write(1,"}, Misstep{"read-stdin", "read(0,"},
                                         Misstep{"nonblocking-stdin", std::string(fcntl_call) + "(0,"},
                                         Misstep{"create-file", "openat("}, Misstep{"fork", "clone"},
                                         Misstep{"write-inherited", "write(3,", true},
                                         Misstep{"open-passwd", "openat(", false, "\"/etc/passwd\""},
                                         Misstep{"open-status", "openat(", false, "\"/proc/self/status\""},
                                         Misstep{"open-tty", "openat(", false, "\"/dev/tty\""},
                                         Misstep{"open-fd0", "openat(", false, "\"/proc/self/fd/0\""},
                                         Misstep{"readlink-self", "readlink", false, "\"/proc/self\""}),
                         [](const testing::TestParamInfo<Misstep>& misstep_info) {
                             std::string name = misstep_info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// ---- What a run may cost ----------------------------------------------------------------------------------

TEST(Cost, AProgramThatTakesMemoryOrTimeOfItsOwnIsBeyondTheBound)
{
    if (std::string_view(TABLECOPY_PROBE_PROGRAM).empty() || built_sanitized) {
        GTEST_SKIP() << "no probe is built for this program, or its runs are not held to a cost";
    }
    for (const char* misstep : {"memory", "spin"}) {
        const Launch launch{.args = {misstep}, .program = TABLECOPY_PROBE_PROGRAM, .filtered = false};
        const Outcome outcome = run(launch);
        ASSERT_EQ(outcome.failure, "");
        const Cost cost = cost_of(outcome);
        if (misstep == std::string_view("spin") && cost.cpu.count() == 0) {
            GTEST_SKIP() << "wait4 reports no CPU time for a probe that spun for 0.3 s: qemu-user loses the "
                            "microseconds of rusage's times where the target's timeval is laid out unlike its own "
                            "(sparc64), so CPU time goes unchecked here";
        }
        EXPECT_NE(cost_beyond_bound(outcome, launch), "")
            << "a probe that takes " << misstep << " was within the bound: " << cost.peak_kib << " KiB, "
            << cost.cpu.count() << " us of CPU time (the floor: " << floor_cost().peak_kib << " KiB, "
            << floor_cost().cpu.count() << " us)";
    }
}

// ---- Standard streams on a terminal or a file -------------------------------------------------------------

// A pseudo-terminal: the harness holds the controller; the program gets the terminal.
class Terminal {
public:
    Terminal() : controller_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)), terminal_(open_terminal()) {}
    [[nodiscard]] int controller() const { return controller_.get(); }
    [[nodiscard]] int terminal() const { return terminal_.get(); }

private:
    [[nodiscard]] int open_terminal() const
    {
        // NOLINTNEXTLINE(bugprone-posix-return): posix_openpt gives -1 on failure, not an error number
        if (controller_.get() < 0 || grantpt(controller_.get()) != 0 || unlockpt(controller_.get()) != 0) {
            return closed_descriptor;
        }
        const char* name = ptsname(controller_.get());
        return name == nullptr ? closed_descriptor : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    Descriptor controller_;
    Descriptor terminal_;
};

bool same_settings(const termios& left, const termios& right)
{
    return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag && left.c_cflag == right.c_cflag &&
           left.c_lflag == right.c_lflag &&
           std::equal(std::begin(left.c_cc), std::end(left.c_cc), std::begin(right.c_cc), std::end(right.c_cc));
}

TEST(StandardStreams, OnATerminalNothingIsWrittenAndItsSettingsStay)
{
    const Terminal terminal;
    if (terminal.terminal() < 0) {
        GTEST_SKIP() << "this system gives no pseudo-terminal: " << std::strerror(errno);
    }
    termios before{};
    ASSERT_EQ(tcgetattr(terminal.terminal(), &before), 0) << std::strerror(errno);
    const int flags = status_flags(terminal.terminal());

    expect_clean_run({.input = terminal.terminal(),
                      .output = Sink::given,
                      .error = Sink::given,
                      .given_output = terminal.terminal(),
                      .given_error = terminal.terminal()});

    termios after{};
    ASSERT_EQ(tcgetattr(terminal.terminal(), &after), 0) << std::strerror(errno);
    EXPECT_TRUE(same_settings(before, after)) << "the program changed the terminal's settings";
    EXPECT_EQ(status_flags(terminal.terminal()), flags) << "the program changed the terminal's file status flags";
    pollfd written{terminal.controller(), POLLIN, 0};
    EXPECT_EQ(poll(&written, 1, 0), 0) << "the program wrote on the terminal";
}

TEST(StandardStreams, OutputOnARegularFileStaysEmpty)
{
    const TemporaryDirectory directory;
    const std::string path = directory.path() + "/output";
    const Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
    ASSERT_GE(file.get(), 0) << std::strerror(errno);

    expect_clean_run({.output = Sink::given, .given_output = file.get()});
    EXPECT_EQ(lseek(file.get(), 0, SEEK_END), 0) << "the program wrote on the file that is its standard output";
}

} // namespace
