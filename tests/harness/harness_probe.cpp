// Checks the harness itself: started as the program would be, it does one thing the program must never do, named
// by its argument, and exits 0, so that only the harness's own checks can tell it from the real program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t memory_size = std::size_t{48} << 20U; // bytes: far beyond what any start-up takes
constexpr std::size_t page_size = 4096;
constexpr std::chrono::milliseconds spin_time{300};
constexpr int descriptors_examined = 1024;

int act(std::string_view what, const char* argument)
{
    std::array<char, 1> byte{'x'};
    if (what == "write-stdout") {
        return static_cast<int>(write(STDOUT_FILENO, byte.data(), byte.size()));
    }
    if (what == "read-stdin") {
        return static_cast<int>(read(STDIN_FILENO, byte.data(), byte.size()));
    }
    if (what == "nonblocking-stdin") {
        return fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK | O_APPEND);
    }
    if (what == "create-file") {
        return open(argument, O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    }
    if (what == "fork") {
        const pid_t child = fork();
        if (child == 0) {
            _exit(EXIT_SUCCESS);
        }
        return child > 0 ? waitpid(child, nullptr, 0) : -1;
    }
    // Reading a file by path: another user's, the harness's view of the program, the terminal, its own input.
    for (const auto& [name, path] :
         {std::pair{"open-passwd", "/etc/passwd"}, std::pair{"open-status", "/proc/self/status"},
          std::pair{"open-tty", "/dev/tty"}, std::pair{"open-fd0", "/proc/self/fd/0"}}) {
        if (what == name) {
            return open(path, O_RDONLY | O_CLOEXEC);
        }
    }
    if (what == "readlink-self") { // which process it is, and from there its watchers'
        std::array<char, page_size> target{};
        return static_cast<int>(readlink("/proc/self", target.data(), target.size()));
    }
    if (what == "write-inherited") {
        return static_cast<int>(write(STDERR_FILENO + 1, byte.data(), byte.size()));
    }
    if (what == "memory") { // every page written through volatile stores, which no optimizer may drop
        std::vector<char> memory(memory_size);
        const std::span<volatile char> pages(memory.data(), memory.size());
        for (std::size_t offset = 0; offset < pages.size(); offset += page_size) {
            pages[offset] = 1;
        }
        return pages[0];
    }
    if (what == "spin") { // CPU time of its own, however busy the machine
        const auto end = static_cast<std::clock_t>(spin_time.count() * CLOCKS_PER_SEC / 1000);
        while (std::clock() < end) {
        }
        return 0;
    }
    if (what == "descriptors") { // the open descriptors, "0 1 2 ", on standard output
        for (int descriptor = 0; descriptor < descriptors_examined; ++descriptor) {
            if (fcntl(descriptor, F_GETFD) >= 0) {
                std::printf("%d ", descriptor);
            }
        }
        return 0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() > 1) {
        static_cast<void>(act(arguments[1], arguments.size() > 2 ? arguments[2] : ""));
    }
    return 0;
}
