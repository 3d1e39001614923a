// Reads what a program's own process used, at the moment it exits: its peak resident memory and the minor page
// faults it took after its execve, with none of the launcher's counted. The program runs with no arguments, an
// empty environment and the standard streams on /dev/null, stopped by ptrace at its exec and at its exit. With
// --step, it is single-stepped from its exec to its exit, and the instructions it ran on this processor are counted
// too, a trap each (a string instruction's repeats each count, as the processor traps after each; the kernel's work
// in its calls does not).
// Usage: exit_memory [--step] PROGRAM
// Prints "PEAK_KIB MINOR_FAULTS", and with --step " INSTRUCTIONS".
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void give_up(const std::string& message)
{
    const std::string line = "exit_memory: " + message + "\n";
    static_cast<void>(std::fputs(line.c_str(), stderr)); // nothing more to do if even this fails
    std::exit(EXIT_FAILURE);
}

// ptrace and open are C's variadic functions: called through these alone. ptrace's data is a word passed as a
// pointer.
long trace(enum __ptrace_request request, pid_t pid, std::uintptr_t data = 0)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg,cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    return ptrace(request, pid, nullptr, reinterpret_cast<void*>(data));
}

int open_null(int flags)
{
    return open("/dev/null", flags); // NOLINT(cppcoreguidelines-pro-type-vararg)
}

// The "VmHWM:" line of /proc/PID/status, in KiB.
long peak_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        if (fields >> key && key == "VmHWM:" && fields >> value) {
            return value;
        }
    }
    give_up("no VmHWM in /proc/" + std::to_string(pid) + "/status");
}

// The minflt field (the tenth) of /proc/PID/stat, read after the command's name, which may hold spaces.
long minor_faults(pid_t pid)
{
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string text; // one line
    std::getline(stat_file, text);
    const std::size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) {
        give_up("no /proc/" + std::to_string(pid) + "/stat");
    }
    std::istringstream fields(text.substr(name_end + 1));
    std::string field;
    constexpr int fields_before_minflt = 7; // state ppid pgrp session tty_nr tpgid flags
    for (int skipped = 0; skipped < fields_before_minflt; ++skipped) {
        fields >> field;
    }
    long faults = -1;
    fields >> faults;
    return faults;
}

// Waits for the child's next stop or end.
int next_status(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        give_up("lost the program");
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::span<char*> args(argv, static_cast<std::size_t>(argc));
    const bool step = args.size() == 3 && std::string(args[1]) == "--step";
    if (step) {
        args = args.subspan(1);
    }
    if (args.size() != 2) {
        static_cast<void>(std::fputs("usage: exit_memory [--step] PROGRAM\n", stderr));
        return EXIT_FAILURE;
    }
    char* program = args[1];
    const pid_t pid = fork();
    if (pid < 0) {
        give_up("could not fork");
    }
    if (pid == 0) {
        const int null_input = open_null(O_RDONLY);
        const int null_output = open_null(O_WRONLY);
        if (null_input < 0 || null_output < 0 || dup2(null_input, STDIN_FILENO) < 0 ||
            dup2(null_output, STDOUT_FILENO) < 0 || dup2(null_output, STDERR_FILENO) < 0 ||
            trace(PTRACE_TRACEME, 0) != 0) {
            _exit(EXIT_FAILURE);
        }
        std::array<char*, 2> child_argv{program, nullptr};
        std::array<char*, 1> envp{nullptr};
        execve(program, child_argv.data(), envp.data());
        _exit(EXIT_FAILURE);
    }
    // A traced child stops with SIGTRAP once its execve has replaced it: from here the process is the program's.
    int status = next_status(pid);
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
        give_up(std::string("could not run ") + program);
    }
    const long faults_before = minor_faults(pid);
    if (trace(PTRACE_SETOPTIONS, pid, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0 ||
        trace(step ? PTRACE_SINGLESTEP : PTRACE_CONT, pid) != 0) {
        give_up("could not trace the program");
    }
    // The exit stop comes before the kernel frees the program's memory, so its peak is still there to read.
    constexpr int event_shift = 8; // waitpid's status holds a ptrace event in the byte above the stop signal
    constexpr int exit_event = SIGTRAP | (PTRACE_EVENT_EXIT << event_shift);
    // Each step runs one instruction and stops with SIGTRAP, but the last, whose call ends the program, which stops at
    // its exit.
    long steps = 0;
    for (status = next_status(pid); step && WIFSTOPPED(status) && status >> event_shift == SIGTRAP;
         status = next_status(pid)) {
        ++steps;
        if (trace(PTRACE_SINGLESTEP, pid) != 0) {
            give_up("could not step the program");
        }
    }
    const long instructions = steps + 1;
    if (!WIFSTOPPED(status) || (status >> event_shift) != exit_event) {
        give_up(std::string(program) + " stopped for something other than its exit");
    }
    const long peak = peak_kib(pid);
    const long faults = minor_faults(pid) - faults_before;
    if (trace(PTRACE_CONT, pid) != 0) {
        give_up("could not let the program end");
    }
    status = next_status(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        give_up(std::string(program) + " did not exit 0");
    }
    const std::string line =
        std::to_string(peak) + " " + std::to_string(faults) + (step ? " " + std::to_string(instructions) : "") + "\n";
    return std::fputs(line.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
