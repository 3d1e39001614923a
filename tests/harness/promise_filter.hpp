// A seccomp filter that holds a child, from its exec on, to the system calls a C library's start-up makes (and, for
// a dynamic program, its loader's), as tests/facts/allowed_calls lists them, and stops it at any other call. The calls
// whose paths must be judged are handed to the harness, which reads the path in the child and lets the call go on
// only if the list allows it.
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
    stop, // a refused call ends the program with SIGSYS, unnamed, and paths go unjudged
    name, // a refused call, and every call whose path must be judged, is handed to the harness
};

// What a run may touch: the profile, the descriptors free at exec where the loader's files land, and the program,
// whose loader's files (its cache, preload file and libraries) are the only ones it may open.
struct Allowance {
    Profile profile = Profile::static_program;
    std::string program{};
    std::vector<int> loader_descriptors{};
};

// What the harness's own child still does once the filter is loaded, each step allowed by its exact arguments, so
// that the program after exec cannot take the same steps.
struct ChildSteps {
    const char* program_path = nullptr;                // execve(program_path, ...)
    int report_descriptor = -1;                        // write: the child's report to the parent
    int go_descriptor = -1;                            // read: the parent's go-ahead once it holds the listener
    std::vector<std::pair<int, const void*>> limits{}; // prlimit64(0, resource, limit, NULL)
};

// The mode on this machine, and why it is not `name` (empty when it is).
Mode mode();
const std::string& why_not_named();

// In the parent, before a run: reads what the allowance needs (the loader's files), so that the child reads
// nothing.
void prepare(const Allowance& allowance);

// In the child: loads the filter in the given mode. Returns the listener's descriptor in `name` mode, -1 in `stop`
// mode, and -2 with errno set when the filter could not be loaded.
int load(const Allowance& allowance, Mode mode, const ChildSteps& steps);

// In the parent: a duplicate of descriptor `number` of the child (its listener), or -1 with errno set.
int take_descriptor(pid_t child, int number);

// In the parent: receives one call handed over by the listener and judges it. Empty when there was none, or when
// the list allows it (it then goes on); otherwise the call named with its arguments, "openat(AT_FDCWD,
// "/etc/passwd", 0x80000)", and it stays stopped until the run is ended.
std::string judge_handed_call(int listener, const Allowance& allowance);

} // namespace promise_filter
