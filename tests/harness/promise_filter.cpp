// The seccomp filter of promise_filter.hpp, built with libseccomp from tests/facts/allowed_calls.
#include "promise_filter.hpp"

#include <seccomp.h>

#include <fcntl.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>

namespace promise_filter {
namespace {

constexpr unsigned text_limit = 4096; // arguments below this are shown in decimal, as numbers; above, as addresses
constexpr std::size_t path_limit = 4096;
constexpr scmp_datum_t low_word = 0xFFFFFFFF;

// ---- The list ------------------------------------------------------------------------------------------------

// A constraint on one argument, as the list writes it.
enum class Kind { equal, flags, path_self, path_loader, path_empty, fd_loader };

struct Constraint {
    Kind kind = Kind::equal;
    unsigned argument = 0;
    scmp_datum_t mask = 0; // flags: the flags judged; equal: the bits compared
    scmp_datum_t value = 0;
};

bool on_path(const Constraint& constraint)
{
    return constraint.kind == Kind::path_self || constraint.kind == Kind::path_loader ||
           constraint.kind == Kind::path_empty;
}

struct Row {
    std::vector<std::string> calls{};
    bool dynamic_only = false;
    std::vector<Constraint> constraints{};
};

bool applies(const Row& row, Profile profile)
{
    return !row.dynamic_only || profile == Profile::dynamic_program;
}

bool on_path(const Row& row)
{
    return std::any_of(row.constraints.begin(), row.constraints.end(),
                       [](const Constraint& constraint) { return on_path(constraint); });
}

bool names(const Row& row, const std::string& call)
{
    return std::find(row.calls.begin(), row.calls.end(), call) != row.calls.end();
}

// The constraints as the rows below make them. A negative number is an int: it is compared in the low word, which
// every architecture passes the same.
constexpr Constraint equals(unsigned argument, long long number)
{
    const scmp_datum_t mask = number < 0 ? low_word : ~scmp_datum_t{0};
    return {.kind = Kind::equal, .argument = argument, .mask = mask, .value = static_cast<scmp_datum_t>(number) & mask};
}

constexpr Constraint flags_are(unsigned argument, scmp_datum_t judged, scmp_datum_t set)
{
    return {.kind = Kind::flags, .argument = argument, .mask = judged, .value = set};
}

constexpr Constraint argument_is(unsigned argument, Kind kind)
{
    return {.kind = kind, .argument = argument};
}

// The list, as the build wrote it from tests/facts/allowed_calls with the list's one reader (allowed_calls.awk), which
// refuses a word it does not know: the flags are this machine's own, by their names.
#include "allowed_calls.inc"

// ---- The loader's files ----------------------------------------------------------------------------------------

// Its cache and preload file, the libraries the program needs (as ldd lists them, in an empty environment, so that
// nothing preloaded into the tests counts), and the directories of those libraries.
struct LoaderFiles {
    std::vector<std::string> files{"/etc/ld.so.cache", "/etc/ld.so.preload"};
    std::vector<std::string> directories{};
};

LoaderFiles list_loader_files(const std::string& program)
{
    LoaderFiles loader;
    std::array<int, 2> ends{-1, -1};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        return loader;
    }
    posix_spawn_file_actions_t actions{};
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string ldd = "ldd";
    std::string path = program;
    std::array<char*, 3> arguments{ldd.data(), path.data(), nullptr};
    std::array<char*, 1> no_environment{nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, ldd.c_str(), &actions, nullptr, arguments.data(), no_environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string listing;
    std::array<char, path_limit> chunk{};
    for (ssize_t count = 0; spawned == 0 && (count = read(ends[0], chunk.data(), chunk.size())) != 0;) {
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            break;
        }
        listing.append(chunk.data(), static_cast<std::size_t>(count));
    }
    close(ends[0]);
    if (spawned == 0) {
        waitpid(pid, nullptr, 0);
    }
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        const std::size_t arrow = text.find(" => /");
        const std::size_t end = text.find(" (0x");
        if (arrow == std::string::npos || end == std::string::npos || end < arrow) {
            continue;
        }
        const std::string file = text.substr(arrow + 4, end - arrow - 4);
        loader.files.push_back(file);
        const std::string directory = file.substr(0, file.rfind('/') + 1);
        if (std::find(loader.directories.begin(), loader.directories.end(), directory) == loader.directories.end()) {
            loader.directories.push_back(directory);
        }
    }
    return loader;
}

std::map<std::string, LoaderFiles>& loader_files_of()
{
    static std::map<std::string, LoaderFiles> known;
    return known;
}

const LoaderFiles& loader_files(const std::string& program)
{
    auto& known = loader_files_of();
    const auto found = known.find(program);
    return found != known.end() ? found->second : known.emplace(program, list_loader_files(program)).first->second;
}

// Whether a path names one of the loader's files, or their directories or what is under them, by its plain
// spelling: nothing that could lead elsewhere (.., ., or an empty component).
bool loader_may_open(const std::string& path, const LoaderFiles& loader)
{
    if (std::find(loader.files.begin(), loader.files.end(), path) != loader.files.end()) {
        return true;
    }
    const bool plain = path.find("/../") == std::string::npos && path.find("/./") == std::string::npos &&
                       path.find("//") == std::string::npos && !path.ends_with("/..") && !path.ends_with("/.");
    return plain &&
           std::any_of(loader.directories.begin(), loader.directories.end(), [&path](const std::string& directory) {
               return path.starts_with(directory) || path + "/" == directory;
           });
}

// ---- The rules ---------------------------------------------------------------------------------------------

using Comparisons = std::vector<scmp_arg_cmp>;

scmp_datum_t datum(const void* pointer)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the filter compares the pointer's address
    return static_cast<scmp_datum_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

scmp_datum_t datum(int number)
{
    return static_cast<scmp_datum_t>(number);
}

scmp_arg_cmp equal(unsigned argument, scmp_datum_t value)
{
    return {argument, SCMP_CMP_EQ, value, 0};
}

scmp_arg_cmp masked(unsigned argument, scmp_datum_t mask, scmp_datum_t value)
{
    return {argument, SCMP_CMP_MASKED_EQ, mask, value};
}

// The rules of one filter; calls this machine does not have are left out.
class Rules {
public:
    explicit Rules(std::uint32_t refusal) : context_(seccomp_init(refusal)) {}

    void allow(const std::string& name, const Comparisons& comparisons = {})
    {
        const int number = seccomp_syscall_resolve_name(name.c_str());
        if (number < 0) { // not a call of this machine (or a multiplexed one it lacks)
            return;
        }
        if (seccomp_rule_add_array(context_, SCMP_ACT_ALLOW, number, static_cast<unsigned>(comparisons.size()),
                                   comparisons.data()) != 0) {
            complete_ = false;
        }
    }

    [[nodiscard]] bool complete() const { return context_ != nullptr && complete_; }
    [[nodiscard]] scmp_filter_ctx context() const { return context_; }

private:
    scmp_filter_ctx context_;
    bool complete_ = true;
};

// The list's rows as rules: each constraint the kernel can judge, a descriptor of the loader's as one rule for each
// such descriptor. A row that judges a path is left to the harness where calls can be handed over; elsewhere only
// the rest of it is held.
void allow_listed(Rules& rules, const Allowance& allowance, Mode mode)
{
    for (const Row& row : listed_rows()) {
        if (!applies(row, allowance.profile) || (mode == Mode::name && on_path(row))) {
            continue;
        }
        Comparisons comparisons;
        bool on_loader_descriptor = false;
        unsigned descriptor_argument = 0;
        for (const Constraint& constraint : row.constraints) {
            switch (constraint.kind) {
            case Kind::equal:
                comparisons.push_back(constraint.mask == ~scmp_datum_t{0}
                                          ? equal(constraint.argument, constraint.value)
                                          : masked(constraint.argument, constraint.mask, constraint.value));
                break;
            case Kind::flags:
                comparisons.push_back(masked(constraint.argument, constraint.mask, constraint.value));
                break;
            case Kind::fd_loader:
                on_loader_descriptor = true;
                descriptor_argument = constraint.argument;
                break;
            case Kind::path_self:
            case Kind::path_loader:
            case Kind::path_empty: break;
            }
        }
        for (const std::string& call : row.calls) {
            if (!on_loader_descriptor) {
                rules.allow(call, comparisons);
                continue;
            }
            for (const int descriptor : allowance.loader_descriptors) {
                Comparisons with_descriptor = comparisons;
                with_descriptor.push_back(equal(descriptor_argument, datum(descriptor)));
                rules.allow(call, with_descriptor);
            }
        }
    }
}

// The harness's own last steps, by the exact pointers and descriptors only it holds.
void allow_child_steps(Rules& rules, const ChildSteps& steps)
{
    rules.allow("execve", {equal(0, datum(steps.program_path))});
    rules.allow("write", {equal(0, datum(steps.report_descriptor))});
    rules.allow("read", {equal(0, datum(steps.go_descriptor))});
    for (const auto& [resource, limit] : steps.limits) {
        rules.allow("prlimit64", {equal(0, 0), equal(1, datum(resource)), equal(2, datum(limit)), equal(3, 0)});
    }
}

// ---- Judging a handed-over call ------------------------------------------------------------------------------

// The string at `address` in the child, or nothing when it cannot be read or is longer than a path may be.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a process and an address in it, as process_vm_readv has them
std::optional<std::string> read_string(pid_t pid, std::uint64_t address)
{
    std::string text;
    std::array<char, path_limit> chunk{};
    while (text.size() < path_limit) {
        const std::size_t to_page_end = path_limit - static_cast<std::size_t>(address % path_limit);
        // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): the child's address
        iovec remote{reinterpret_cast<void*>(address), to_page_end};
        iovec local{chunk.data(), to_page_end};
        const ssize_t count = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (count <= 0) {
            return std::nullopt;
        }
        const auto* end = static_cast<const char*>(std::memchr(chunk.data(), 0, static_cast<std::size_t>(count)));
        if (end != nullptr) {
            return text.append(chunk.data(), static_cast<std::size_t>(end - chunk.data()));
        }
        text.append(chunk.data(), static_cast<std::size_t>(count));
        address += static_cast<std::uint64_t>(count);
    }
    return std::nullopt;
}

constexpr std::size_t argument_count = std::size(seccomp_data{}.args);

struct HandedCall {
    std::string name{};
    std::array<std::uint64_t, argument_count> arguments{};
    std::map<unsigned, std::optional<std::string>> paths{}; // read from the child, by argument
};

bool holds(const Constraint& constraint, const HandedCall& call, const Allowance& allowance)
{
    const std::uint64_t argument = call.arguments.at(constraint.argument);
    const auto path = [&]() -> std::optional<std::string> {
        const auto found = call.paths.find(constraint.argument);
        return found == call.paths.end() ? std::nullopt : found->second;
    };
    switch (constraint.kind) {
    case Kind::equal:
    case Kind::flags: return (argument & constraint.mask) == constraint.value;
    case Kind::fd_loader:
        return argument <= low_word &&
               std::find(allowance.loader_descriptors.begin(), allowance.loader_descriptors.end(),
                         static_cast<int>(argument)) != allowance.loader_descriptors.end();
    case Kind::path_self: return path() == "/proc/self/exe";
    case Kind::path_empty: return path() == "";
    case Kind::path_loader: {
        const std::optional<std::string> text = path();
        return text && loader_may_open(*text, loader_files(allowance.program));
    }
    }
    return false;
}

// "openat(AT_FDCWD, "/etc/passwd", 0x80000)": numbers in decimal, addresses in hexadecimal, paths as read, up to
// the last argument that is not zero.
std::string describe(const HandedCall& call)
{
    std::size_t shown = call.arguments.size();
    while (shown > 0 && call.arguments.at(shown - 1) == 0) {
        --shown;
    }
    std::string text = call.name + "(";
    for (std::size_t index = 0; index < shown; ++index) {
        text += index == 0 ? "" : ", ";
        const auto path = call.paths.find(static_cast<unsigned>(index));
        if (path != call.paths.end() && path->second) {
            text += "\"" + *path->second + "\"";
            continue;
        }
        const std::uint64_t argument = call.arguments.at(index);
        std::array<char, sizeof "0x0123456789abcdef"> number{};
        static_cast<void>(std::snprintf(number.data(), number.size(), argument < text_limit ? "%llu" : "%#llx",
                                        static_cast<unsigned long long>(argument)));
        text += number.data();
    }
    return text + ")";
}

// ---- Whether a filter loads here ---------------------------------------------------------------------------

// What the probe child reports: its listener's number, or why it could not load the filter.
enum class Report : int { listener, failed };

struct Probed {
    Mode mode = Mode::none;
    std::string why_not_named{};
};

std::string error_text(int error_number)
{
    return std::strerror(error_number);
}

// Whether a child can load a filter that stops calls, unnamed: the status it exits with.
bool can_stop()
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(load({}, Mode::stop, {}) == -1 ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS;
}

// A child loads a naming filter, tells its listener's number and waits; the parent tries to take the listener.
Probed probe()
{
    std::array<int, 2> report{-1, -1};
    std::array<int, 2> go_pipe{-1, -1};
    if (pipe2(report.data(), O_CLOEXEC) != 0 || pipe2(go_pipe.data(), O_CLOEXEC) != 0) {
        return {Mode::none, "the harness could not make a pipe: " + error_text(errno)};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        close(go_pipe[1]); // so that the parent's closing its end is the go-ahead
        const int listener = load({}, Mode::name, {.report_descriptor = report[1], .go_descriptor = go_pipe[0]});
        const std::array<int, 2> message{static_cast<int>(listener >= 0 ? Report::listener : Report::failed),
                                         listener >= 0 ? listener : errno};
        char byte = 0;
        if (write(report[1], message.data(), sizeof message) == sizeof message && listener >= 0) {
            const ssize_t went = read(go_pipe[0], &byte, 1); // the go-ahead, or the parent's end closed
            static_cast<void>(went);
        }
        _exit(EXIT_SUCCESS);
    }
    close(report[1]);
    close(go_pipe[0]);
    std::array<int, 2> message{-1, 0};
    const ssize_t count = pid > 0 ? read(report[0], message.data(), sizeof message) : -1;
    std::string why;
    if (count == sizeof message && message[0] == static_cast<int>(Report::listener)) {
        const int taken = take_descriptor(pid, message[1]);
        if (taken >= 0) {
            close(taken);
        } else {
            why = "the harness may not take its child's seccomp listener (pidfd_getfd: " + error_text(errno) + ")";
        }
    } else if (count == sizeof message) {
        why = "the kernel gives no seccomp listener (" + error_text(message[1]) + ")";
    } else {
        why = "the probe for a seccomp listener did not report";
    }
    close(go_pipe[1]);
    close(report[0]);
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    if (why.empty()) {
        return {Mode::name, ""};
    }
    if (can_stop()) {
        return {Mode::stop, why + ": a refused call ends the program with SIGSYS, unnamed, and no path is judged"};
    }
    return {Mode::none, why + ", and no seccomp filter loads here"};
}

const Probed& probed()
{
    static const Probed result = probe();
    return result;
}

} // namespace

Mode mode()
{
    return probed().mode;
}

const std::string& why_not_named()
{
    return probed().why_not_named;
}

void prepare(const Allowance& allowance)
{
    if (allowance.profile == Profile::dynamic_program) {
        loader_files(allowance.program);
    }
}

int load(const Allowance& allowance, Mode mode, const ChildSteps& steps)
{
    // In the child, just before exec: the rules are never released, since releasing closes the listener, a call
    // the filter would hold.
    Rules rules(mode == Mode::name ? SCMP_ACT_NOTIFY : SCMP_ACT_KILL_PROCESS);
    allow_listed(rules, allowance, mode);
    allow_child_steps(rules, steps);
    if (!rules.complete()) {
        errno = EINVAL;
        return -2;
    }
    const int loaded = seccomp_load(rules.context());
    if (loaded != 0) {
        errno = -loaded;
        return -2;
    }
    if (mode != Mode::name) {
        return -1;
    }
    const int listener = seccomp_notify_fd(rules.context());
    if (listener < 0) {
        errno = -listener;
        return -2;
    }
    return listener;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a process and one of its descriptors, as pidfd_getfd has them
int take_descriptor(pid_t child, int number)
{
    const auto pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) {
        return -1;
    }
    const auto taken = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, number, 0));
    const int saved = errno;
    close(pidfd);
    errno = saved;
    return taken;
}

std::string judge_handed_call(int listener, const Allowance& allowance)
{
    seccomp_notif* request = nullptr;
    seccomp_notif_resp* response = nullptr;
    if (seccomp_notify_alloc(&request, &response) != 0) {
        return "";
    }
    std::string refused;
    if (seccomp_notify_receive(listener, request) == 0) {
        const std::unique_ptr<char, decltype(&std::free)> name(
            seccomp_syscall_resolve_num_arch(request->data.arch, request->data.nr), &std::free);
        HandedCall call{.name = name ? name.get() : "system call " + std::to_string(request->data.nr)};
        std::copy(std::begin(request->data.args), std::end(request->data.args), call.arguments.begin());
        // Every argument any row reads as a path, read once. The child has one thread and may make no other, so
        // that what is read is what the call will use once it goes on.
        bool allowed = false;
        for (const Row& row : listed_rows()) {
            if (!names(row, call.name)) {
                continue;
            }
            for (const Constraint& constraint : row.constraints) {
                if (on_path(constraint) && !call.paths.contains(constraint.argument)) {
                    call.paths[constraint.argument] =
                        read_string(static_cast<pid_t>(request->pid), call.arguments.at(constraint.argument));
                }
            }
        }
        for (const Row& row : listed_rows()) {
            if (names(row, call.name) && applies(row, allowance.profile) &&
                std::all_of(row.constraints.begin(), row.constraints.end(),
                            [&](const Constraint& constraint) { return holds(constraint, call, allowance); })) {
                allowed = true;
                break;
            }
        }
        // The child may have ended, and its call with it, while the path was read.
        if (allowed && seccomp_notify_id_valid(listener, request->id) == 0) {
            response->id = request->id;
            response->error = 0;
            response->val = 0;
            response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            if (seccomp_notify_respond(listener, response) != 0) {
                refused = describe(call) + ", which the harness could not let go on";
            }
        } else if (!allowed) {
            refused = describe(call);
        }
    }
    seccomp_notify_free(request, response);
    return refused;
}

} // namespace promise_filter
