// Runs the built program under the conditions a process can meet and checks that every run exits 0 writing nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Forks and executes the program in an arranged environment, then judges the wait status and the
// text it wrote. A Launch goes into start, which prepares the pipes and the child and gives back a
// Running; finish drains the pipes, reaps the child and returns the Outcome that expect_clean
// checks. Most tests go through run, which joins the two halves, while the concurrency test keeps
// them apart so that many children are pending together. The table in conditions() feeds one
// parameterized test, and the tests after it cover cases that need a file, a directory or a look
// at what remains afterwards.
constexpr std::string_view program_path = TABLECOPY_PROGRAM;
constexpr bool built_static = TABLECOPY_STATIC_BUILD;
constexpr bool built_sanitized = TABLECOPY_SANITIZED_BUILD;

// Negative on purpose: poll ignores such an entry, and the checks before close skip it.
constexpr int closed_descriptor = -1;
constexpr int setup_failed_status = 125; // the child could not arrange its conditions before exec
constexpr int exec_failed_status = 127;
constexpr rlim_t kibibyte = 1024;

// The table names the kind of input rather than a descriptor, because the descriptor is opened
// only when the test runs.
enum class Input { inherited, closed, null_device, empty_pipe };
enum class Sink { captured, closed, full_device };

struct Limit {
    int resource;
    rlim_t value;
};

// One run of the program: its arguments, environment, standard streams, limits and any last step in the child.
struct Launch {
    std::vector<std::string> args{};
    // An engaged but empty vector is different from none: it gives the program an environment with
    // no entries.
    std::optional<std::vector<std::string>> environment{}; // none: the test's own
    int input = STDIN_FILENO;                              // descriptor given as standard input, or closed_descriptor
    Sink output = Sink::captured;
    Sink error = Sink::captured;
    std::vector<Limit> limits{};
    // The standard streams are already in place when this runs, so anything it prints lands in the
    // captured output.
    std::function<bool()> in_child{}; // runs after fork, before the limits and exec; false fails the run
};

struct Outcome {
    int wait_status = 0;
    std::string output;
    std::string error;
};

// Holds a child not yet reaped and two open descriptors. Pass it to finish exactly once, which
// closes the descriptors and collects the status.
struct Running {
    pid_t pid = -1;
    int output = closed_descriptor; // read ends of the captured streams
    int error = closed_descriptor;
};

// Owns one descriptor and closes it at the end of the scope. It can be neither copied nor moved,
// so no two objects close the same number. A negative value is accepted, which lets a caller store
// the result of open first and check get() afterwards.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor()
    {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    [[nodiscard]] int get() const { return descriptor_; }

private:
    int descriptor_;
};

// Builds the null-terminated array execve expects: two strings give three pointers. The pointers
// refer to the strings' own buffers, so the vector passed in must stay alive and unchanged while
// they are used.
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
    // EBADF means the target was closed already, which is the state asked for.
    if (source == closed_descriptor) {
        return close(target) == 0 || errno == EBADF;
    }
    // The copy dup2 makes does not carry close-on-exec, so the target survives exec although the
    // pipes and devices were opened with O_CLOEXEC.
    return source == target || dup2(source, target) == target;
}

Running start(const Launch& launch)
{
    std::vector<std::string> argv_strings{std::string(program_path)};
    argv_strings.insert(argv_strings.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv = pointers_to(argv_strings);
    std::vector<std::string> environment_strings = launch.environment.value_or(std::vector<std::string>{});
    std::vector<char*> environment = pointers_to(environment_strings);
    // With an empty environment this array holds just the terminating null pointer.
    char** envp = launch.environment ? environment.data() : environ;

    // Every write to /dev/full fails with ENOSPC. The parent's descriptor is closed when start
    // returns; the child has its own by then.
    const Descriptor full_device(open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (full_device.get() < 0) {
        ADD_FAILURE() << "/dev/full: " << std::strerror(errno);
    }
    // A stream that is not captured keeps -1 here, and finish then treats it as already ended.
    std::array<int, 2> output_pipe{closed_descriptor, closed_descriptor};
    std::array<int, 2> error_pipe{closed_descriptor, closed_descriptor};
    // Close-on-exec matters when several runs overlap: a program that inherited another run's
    // write end would hold that pipe open and delay its end of file.
    if (launch.output == Sink::captured && pipe2(output_pipe.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    }
    if (launch.error == Sink::captured && pipe2(error_pipe.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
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

    // The argument and environment arrays are built before the fork, so the child only has to use
    // them.
    const pid_t pid = fork();
    if (pid == 0) {
        // The first failure stops the chain, and later steps are skipped through ready.
        bool ready = place(launch.input, STDIN_FILENO) && place(output, STDOUT_FILENO) && place(error, STDERR_FILENO);
        ready = ready && (!launch.in_child || launch.in_child());
        // Limits come last because they would hinder the steps above: with RLIMIT_NOFILE at 0,
        // dup2 could no longer place a stream.
        for (const Limit& limit : launch.limits) {
            // Soft and hard limits are set alike, so an unprivileged program cannot raise the
            // limit again.
            const rlimit value{limit.value, limit.value};
            ready = ready && setrlimit(limit.resource, &value) == 0;
        }
        if (!ready) {
            // _exit skips exit handlers and the flushing of stdio buffers copied from the test
            // process, whose text would otherwise appear in the captured output.
            _exit(setup_failed_status);
        }
        // execve returns only when it fails, so reaching the next line means the program never
        // started.
        execve(argv_strings.front().c_str(), argv.data(), envp);
        _exit(exec_failed_status);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
    // The parent must give up its write ends, or the pipes would never reach end of file and
    // finish would wait forever.
    for (const int write_end : {output_pipe[1], error_pipe[1]}) {
        if (write_end >= 0) {
            close(write_end);
        }
    }
    return Running{pid, output_pipe[0], error_pipe[0]};
}

// Reads both captured streams to their end, then reaps the child.
Outcome finish(const Running& running)
{
    Outcome outcome;
    // Both pipes are watched together. Reading one to its end first could deadlock with a child
    // blocked on the other, full one.
    std::array<pollfd, 2> streams{pollfd{running.output, POLLIN, 0}, pollfd{running.error, POLLIN, 0}};
    const std::array<std::string*, 2> texts{&outcome.output, &outcome.error};
    constexpr std::size_t chunk_size = 4096;
    std::array<char, chunk_size> chunk{};
    // Runs until both entries are -1; when neither stream is captured, the body is skipped and
    // only the reaping remains.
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
            // Reading a stream that has no event could block while the other has data waiting. A
            // hang-up sets revents even though just POLLIN was asked for.
            if (stream.fd < 0 || stream.revents == 0) {
                continue;
            }
            const ssize_t count = read(stream.fd, chunk.data(), chunk.size());
            if (count > 0) {
                texts.at(index)->append(chunk.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                // A count of 0 means every write end is closed. A read error other than EINTR ends
                // the stream as well, so the loop cannot spin on it.
                close(stream.fd);
                stream.fd = -1; // poll skips negative descriptors
            }
        }
    }
    // After a failed fork the pid is -1, which waitpid would take to mean any child, and it could
    // reap another run's.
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

// Turns the raw status into words, so a failed comparison reads "killed by signal Segmentation
// fault" instead of a bare number. The two reserved statuses get their own text.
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

void expect_clean(const Outcome& outcome)
{
    // These are EXPECT checks, so a run that crashes after printing reports its status and its
    // output together.
    EXPECT_EQ(describe(outcome.wait_status), "exit status 0");
    EXPECT_EQ(outcome.output, "") << "the program wrote on standard output";
    EXPECT_EQ(outcome.error, "") << "the program wrote on standard error";
}

// A fresh directory that is removed again, with its mode restored first so that removal works.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string; path_ is
        // set only once the directory exists.
        std::string pattern = (std::filesystem::temp_directory_path() / "tablecopy-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        } else {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        }
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    TemporaryDirectory(TemporaryDirectory&&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;
    ~TemporaryDirectory()
    {
        // The overloads taking an error code report failures there instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

// ---- The table of conditions, each run alone -------------------------------------------------------------

struct Condition {
    std::string name{};
    Launch launch{};
    Input input = Input::inherited;
    // Serves as flag and message at once: null means no restriction, any text is shown as the
    // reason for skipping.
    const char* dynamic_build_fails = nullptr;   // why a dynamically linked program cannot meet the condition
    const char* sanitized_build_fails = nullptr; // why a sanitized program cannot meet it
};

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
    // 100 * 1024 = 102400 bytes, under the 128 KiB that Linux allows a single argument with 4 KiB
    // pages.
    constexpr std::size_t long_argument_size = 100 * kibibyte;
    constexpr int many_variables = 2000;
    // 8 * 1024 * 1024 = 8388608 bytes, the 8 MiB of the row's name.
    constexpr rlim_t small_address_space = 8 * kibibyte * kibibyte;
    constexpr rlim_t small_stack = 64 * kibibyte;
    constexpr const char* loader_opens_files =
        "a dynamic program's loader must open its shared libraries, and dies with exit 127 when it cannot";
    constexpr const char* loader_prints =
        "a dynamic program's loader obeys LD_DEBUG, LD_SHOW_AUXV and LD_TRACE_LOADED_OBJECTS, and prints";
    constexpr const char* shadow_memory =
        "the sanitizer runtime reserves terabytes of address space for its shadow memory";
    // Rows state only what differs from the defaults. Names must be unique and made of letters,
    // digits and underscores, since they become test names. Capture still works under the tightest
    // limits: a descriptor limit of 0 does not close streams already open, and the file size limit
    // does not apply to pipes.
    return {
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
        {.name = "empty_environment", .launch = {.environment = std::vector<std::string>{}}},
        {.name = "two_thousand_variables",
         .launch = {.environment = numbered("TABLECOPY_TEST_", many_variables, "=value")}},
        {.name = "loader_variables",
         .launch = {.environment = std::vector<std::string>{"LD_DEBUG=all", "LD_SHOW_AUXV=1",
                                                            "LD_TRACE_LOADED_OBJECTS=1", "LD_LIBRARY_PATH=/nowhere"}},
         .dynamic_build_fails = loader_prints},
        {.name = "no_file_descriptors_allowed",
         .launch = {.limits = {{RLIMIT_NOFILE, 0}}},
         .dynamic_build_fails = loader_opens_files},
        {.name = "address_space_8_mib",
         .launch = {.limits = {{RLIMIT_AS, small_address_space}}},
         .sanitized_build_fails = shadow_memory},
        {.name = "stack_64_kib", .launch = {.limits = {{RLIMIT_STACK, small_stack}}}},
        {.name = "file_size_zero", .launch = {.limits = {{RLIMIT_FSIZE, 0}}}},
    };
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
    // A row is skipped only when it carries a reason and the build is of the kind named:
    // no_file_descriptors_allowed runs in a static build and is skipped in a dynamic one.
    if (condition.dynamic_build_fails != nullptr && !built_static) {
        GTEST_SKIP() << "needs the static build: " << condition.dynamic_build_fails;
    }
    if (condition.sanitized_build_fails != nullptr && built_sanitized) {
        GTEST_SKIP() << "needs a build without sanitizers: " << condition.sanitized_build_fails;
    }
    // The parameter is const, so the descriptor opened below goes into a copy.
    Launch launch = condition.launch;
    // Declared outside the switch so that the descriptor stays open until the run at the end has
    // finished.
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
        std::array<int, 2> ends{};
        ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
        // With no writer left, a read on the other end reports end of file at once instead of
        // waiting.
        close(ends[1]);
        input.emplace(ends[0]);
        launch.input = input->get();
        break;
    }
    }
    expect_clean(run(launch));
}

// The lambda replaces the index in the test name, giving
// Runs/Conditions.ExitsZeroWritingNothing/stdin_closed.
INSTANTIATE_TEST_SUITE_P(Runs, Conditions, testing::ValuesIn(conditions()),
                         [](const testing::TestParamInfo<Condition>& run_info) { return run_info.param.name; });

// ---- Conditions that need a check afterwards, or a directory of their own ---------------------------------

TEST(StandardInput, DataWaitingInAPipeIsLeftUnread)
{
    constexpr std::string_view waiting = "data the program must leave in the pipe\n";
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    const Descriptor read_end(ends[0]);
    {
        // This inner scope closes the write end before the run. If the program did drain the pipe,
        // the read below would then return 0 rather than block.
        const Descriptor write_end(ends[1]);
        ASSERT_EQ(write(write_end.get(), waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));
    }
    expect_clean(run({.input = read_end.get()}));

    // One byte more than expected, 41 for a text of 40, so surplus data would show too. Had the
    // program read one byte, count would be 39.
    std::string left(waiting.size() + 1, '\0');
    const ssize_t count = read(read_end.get(), left.data(), left.size());
    ASSERT_GE(count, 0);
    left.resize(static_cast<std::size_t>(count));
    EXPECT_EQ(left, waiting);
}

TEST(StandardInput, RegularFileOffsetStaysAtZero)
{
    const TemporaryDirectory directory;
    const std::string path = directory.path() + "/input";
    const Descriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
    ASSERT_GE(file.get(), 0) << std::strerror(errno);
    constexpr std::string_view contents = "4.48 3.06 0.2 2.08 3.88 3.36\n";
    ASSERT_EQ(write(file.get(), contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    // Writing left the offset at the end, 29 bytes in. Without the rewind, a program that read its
    // input would get nothing, the offset would not move and the test could not notice.
    ASSERT_EQ(lseek(file.get(), 0, SEEK_SET), 0);

    expect_clean(run({.input = file.get()}));
    // Descriptors duplicated by fork and dup2 share one file offset, so a read in the child would
    // show here. Seeking by 0 from the current position only queries it.
    EXPECT_EQ(lseek(file.get(), 0, SEEK_CUR), 0) << "the program moved the offset it shares with the test";
}

TEST(WorkingDirectory, DeletedBeforeTheProgramStarts)
{
    const TemporaryDirectory directory;
    const std::string path = directory.path() + "/gone";
    ASSERT_EQ(mkdir(path.c_str(), S_IRWXU), 0) << std::strerror(errno);
    // Runs in the child, so the test's own working directory stays as it is. The child must enter
    // before removing, as nothing would be left to enter otherwise. The exec comes after this
    // step, so the program path has to be absolute.
    expect_clean(run({.in_child = [&path] { return chdir(path.c_str()) == 0 && rmdir(path.c_str()) == 0; }}));
}

TEST(WorkingDirectory, NotReadable)
{
    const TemporaryDirectory directory;
    const std::string path = directory.path() + "/locked";
    ASSERT_EQ(mkdir(path.c_str(), 0), 0) << std::strerror(errno);
    // The directory is entered before the capabilities are dropped. Removing one from the bounding
    // set leaves the child's current set alone and takes effect at execve, when root's
    // capabilities are masked by it; the test process keeps its own.
    expect_clean(run({.in_child = [&path] {
        if (chdir(path.c_str()) != 0) {
            return false;
        }
        // Root may read any directory; without these capabilities the program meets the mode like anyone else.
        return geteuid() != 0 ||
               (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) == 0 && prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) == 0);
    }}));
}

TEST(Concurrency, TwoHundredRunsAtOnce)
{
    // Each pending run keeps two read ends open, so 200 runs need 400 descriptors in the test
    // process, which its limit must allow.
    constexpr int simultaneous_runs = 200;
    std::vector<Running> runs;
    runs.reserve(simultaneous_runs);
    for (int number = 0; number < simultaneous_runs; ++number) {
        runs.push_back(start({}));
    }
    // The order in which children exit does not matter: each one's status is kept until finish
    // reaps it by pid.
    for (const Running& running : runs) {
        expect_clean(finish(running));
    }
}

} // namespace
