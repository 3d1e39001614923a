// A seccomp filter that holds a child, from its exec on, to the system calls a C library's start-up makes (and, for
// a dynamic program, its loader's), and stops it at any other call.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace promise_filter {

// What the program's start-up may do: a static program's C library alone, or a dynamic program's loader too.
enum class Profile { static_program, dynamic_program };

// How the kernel here holds a run, found once by trying it in a child.
enum class Mode {
    none, // no filter can be loaded: runs are not held
    stop, // a refused call ends the program with SIGSYS, unnamed
    name, // a refused call is handed to the harness, which names it and ends the run
};

// What the harness's own child still does once the filter is loaded, each step allowed by its exact arguments, so
// that the program after exec cannot take the same steps.
struct ChildSteps {
    const char* program_path = nullptr;                // execve(program_path, ...)
    int report_descriptor = -1;                        // write: the child's report to the parent
    int go_descriptor = -1;                            // read: the parent's go-ahead once it holds the listener
    std::vector<std::pair<int, const void*>> limits{}; // prlimit64(0, resource, limit, NULL)
    std::vector<int> loader_descriptors{};             // the numbers free at exec, where the loader's files land
};

// The mode on this machine, and why it is not `name` (empty when it is).
Mode mode();
const std::string& why_not_named();

// In the child: loads the filter in the given mode. Returns the listener's descriptor in `name` mode, -1 in `stop`
// mode, and -2 with errno set when the filter could not be loaded.
int load(Profile profile, Mode mode, const ChildSteps& steps);

// In the parent: a duplicate of descriptor `number` of the child (its listener), or -1 with errno set.
int take_descriptor(pid_t child, int number);

// In the parent: receives one refused call from the listener and names it with its arguments,
// "write(1, 0x7ffc4a3b, 5)"; empty when there was none to receive.
std::string receive_refused_call(int listener);

} // namespace promise_filter
