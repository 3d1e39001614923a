// The seccomp filter of promise_filter.hpp, built with libseccomp.
#include "promise_filter.hpp"

#include <seccomp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace promise_filter {
namespace {

using Comparisons = std::vector<scmp_arg_cmp>;

constexpr scmp_datum_t arch_set_fs = 0x1002; // ARCH_SET_FS: set the thread pointer (x86-64's <asm/prctl.h>)
constexpr unsigned text_limit = 4096; // arguments below this are shown in decimal, as numbers; above, as addresses

// An argument equal to a value, or whose bits under a mask equal a value (libseccomp's macros are C's).
scmp_arg_cmp equal(unsigned argument, scmp_datum_t value)
{
    return {argument, SCMP_CMP_EQ, value, 0};
}

scmp_arg_cmp masked(unsigned argument, scmp_datum_t mask, scmp_datum_t value)
{
    return {argument, SCMP_CMP_MASKED_EQ, mask, value};
}

scmp_datum_t datum(const void* pointer)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the filter compares the pointer's address
    return static_cast<scmp_datum_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

scmp_datum_t datum(int number)
{
    return static_cast<scmp_datum_t>(number);
}

// The rules of one filter; calls this machine does not have are left out.
class Rules {
public:
    explicit Rules(std::uint32_t refusal) : context_(seccomp_init(refusal)) {}

    void allow(const char* name, const Comparisons& comparisons = {})
    {
        const int number = seccomp_syscall_resolve_name(name);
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

void allow_start_up(Rules& rules)
{
    for (const char* name :
         {"brk", "set_thread_area", "set_tid_address", "set_robust_list", "rseq", "mprotect", "munmap", "getrandom",
          "clock_gettime", "clock_gettime64", "readlink", "readlinkat", "exit", "exit_group"}) {
        rules.allow(name);
    }
    rules.allow("arch_prctl", {equal(0, arch_set_fs)});
    // Anonymous private memory only; a file is mapped only in the dynamic profile, by the loader's descriptors.
    for (const char* name : {"mmap", "mmap2"}) {
        rules.allow(name, {masked(3, MAP_SHARED | MAP_ANONYMOUS, MAP_ANONYMOUS)});
    }
    // Its own stack limit, read and never set.
    rules.allow("prlimit64", {equal(0, 0), equal(1, RLIMIT_STACK), equal(2, 0)});
    rules.allow("ugetrlimit", {equal(0, RLIMIT_STACK)});
    rules.allow("getrlimit", {equal(0, RLIMIT_STACK)});
}

// The loader: files opened read-only, never created or truncated, then read, examined, mapped privately and closed
// through the descriptors free at exec; never standard input, output or error, nor a descriptor inherited.
void allow_loader(Rules& rules, const std::vector<int>& loader_descriptors)
{
    rules.allow("openat", {masked(2, O_ACCMODE | O_CREAT | O_TRUNC, O_RDONLY)});
    rules.allow("access");
    rules.allow("faccessat");
    // The directories it searches when its cache cannot serve, examined by name.
    rules.allow("newfstatat", {equal(0, static_cast<scmp_datum_t>(AT_FDCWD))});
    for (const int descriptor : loader_descriptors) {
        for (const char* name : {"read", "pread64", "fstat", "fstat64", "newfstatat", "fstatat64", "statx", "close"}) {
            rules.allow(name, {equal(0, datum(descriptor))});
        }
        for (const char* name : {"mmap", "mmap2"}) {
            rules.allow(name, {masked(3, MAP_SHARED, 0), equal(4, datum(descriptor))});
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
        _exit(load(Profile::static_program, Mode::stop, {}) == -1 ? EXIT_SUCCESS : EXIT_FAILURE);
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
        const int listener =
            load(Profile::static_program, Mode::name, {.report_descriptor = report[1], .go_descriptor = go_pipe[0]});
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
        return {Mode::stop, why + ": a refused call ends the program with SIGSYS, unnamed"};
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

int load(Profile profile, Mode mode, const ChildSteps& steps)
{
    // In the child, just before exec: the rules are never released, since releasing closes the listener, a call
    // the filter would hold.
    Rules rules(mode == Mode::name ? SCMP_ACT_NOTIFY : SCMP_ACT_KILL_PROCESS);
    allow_start_up(rules);
    if (profile == Profile::dynamic_program) {
        allow_loader(rules, steps.loader_descriptors);
    }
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

std::string receive_refused_call(int listener)
{
    seccomp_notif* request = nullptr;
    seccomp_notif_resp* response = nullptr;
    if (seccomp_notify_alloc(&request, &response) != 0) {
        return "";
    }
    std::string call;
    if (seccomp_notify_receive(listener, request) == 0) {
        const std::unique_ptr<char, decltype(&std::free)> name(
            seccomp_syscall_resolve_num_arch(request->data.arch, request->data.nr), &std::free);
        call = name ? name.get() : "system call " + std::to_string(request->data.nr);
        // The arguments up to the last that is not zero: numbers in decimal, addresses in hexadecimal.
        const std::span arguments(request->data.args);
        std::size_t shown = arguments.size();
        while (shown > 0 && arguments[shown - 1] == 0) {
            --shown;
        }
        call += "(";
        for (std::size_t index = 0; index < shown; ++index) {
            const std::uint64_t argument = arguments[index];
            std::array<char, sizeof "0x0123456789abcdef"> text{};
            static_cast<void>(std::snprintf(text.data(), text.size(), argument < text_limit ? "%llu" : "%#llx",
                                            static_cast<unsigned long long>(argument)));
            call += (index == 0 ? "" : ", ") + std::string(text.data());
        }
        call += ")";
    }
    seccomp_notify_free(request, response);
    return call;
}

} // namespace promise_filter
