// Starts the program under test as a Windows process with its three standard handles set, and collects what it
// leaves behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace windows_process {

enum class Input { null_device, absent, pipe };

struct Launch {
    std::vector<std::wstring> args{};
    std::optional<std::vector<std::wstring>> environment{}; // none: the test's own; empty: an empty block
    Input input = Input::null_device;
    std::string piped_input{}; // with Input::pipe: waiting in the pipe before the program starts
};

struct Outcome {
    std::string failure{}; // what the test could not do; empty when the program ran and ended
    std::uint32_t exit_code = 0;
    std::string output{};
    std::string error{};
    std::string input_left{}; // with Input::pipe: what was still in the pipe afterwards
};

Outcome run(const Launch& launch);

std::wstring program(); // the program under test's path, as Windows names it

} // namespace windows_process
