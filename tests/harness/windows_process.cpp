// Starts the program under test with CreateProcessW, its standard handles on NUL, nothing or pipes.
#include "windows_process.hpp"

#include <windows.h>

#include <array>
#include <string_view>

namespace windows_process {
namespace {

// Runs one program to its end, feeding its standard input as the launch asks, and collects its
// exit code, output, error text and unread input in an Outcome. Arguments and environment are
// first flattened into the single strings CreateProcessW takes. The order in `run` matters: input
// is written before the child exists, the test's copies of the writing ends are closed once it has
// started, and the pipes are read only after it has exited. When a step fails, `run` returns early
// with `failure` set, and the Handle destructors close what was opened.
constexpr std::string_view program_path = TABLECOPY_PROGRAM;
// Bounds what a run can carry: piped input is written before anything reads it, and output is
// drained only after exit, so each stream has to fit in its pipe's buffer.
constexpr DWORD pipe_size = 64 * 1024;
constexpr DWORD exit_timeout_ms = TABLECOPY_RUN_TIME_LIMIT * 1000; // tests/audits/init.sh's run_time_limit

// Closes the handle it owns.
class Handle {
public:
    Handle() = default;
    // Folds INVALID_HANDLE_VALUE into null, so that null is the one empty state `reset` has to
    // test.
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&&) = delete;
    Handle& operator=(Handle&&) = delete;
    ~Handle() { reset(); }
    void reset()
    {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
    }
    [[nodiscard]] HANDLE get() const { return handle_; }
    // For calls that return a handle through a pointer. The old value is overwritten without being
    // closed, so the Handle must be empty at that point.
    HANDLE* out() { return &handle_; }

private:
    HANDLE handle_ = nullptr;
};

std::wstring widened(std::string_view text)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so the byte count is room enough; the
    // resize below trims the rest. A two-byte "é" leaves one unit of two.
    std::wstring wide(text.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length));
    return wide;
}

// One argument quoted so that the C runtime's parser gives it back unchanged: backslashes are literal except
// before a quote, where each must be doubled.
void append_quoted(std::wstring& line, std::wstring_view argument)
{
    // An empty argument must still be quoted, as "", or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        // With one backslash before a quote, 2 * 1 + 1 = 3 are written: two stand for the
        // backslash and the third escapes the quote. Before another character the run is copied as
        // it is.
        line.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += character;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args)
{
    std::wstring line;
    append_quoted(line, program);
    for (const std::wstring& argument : args) {
        line += L' ';
        append_quoted(line, argument);
    }
    return line;
}

// "NAME=value\0NAME=value\0\0"; two nulls for an empty environment.
std::wstring environment_block(const std::vector<std::wstring>& variables)
{
    std::wstring block;
    for (const std::wstring& variable : variables) {
        block += variable;
        block += L'\0';
    }
    // Ends the block after the last variable's own null: A=1 alone gives A=1\0\0.
    block += L'\0';
    if (variables.empty()) {
        block += L'\0';
    }
    return block;
}

// Everything left in a pipe whose writing end is closed.
std::string drain(HANDLE read_end)
{
    std::string text;
    std::array<char, 4096> chunk{};
    DWORD count = 0;
    // At the end of the data ReadFile fails with a broken pipe, which ends the loop. Were a
    // writing end still open, it would wait instead.
    while (ReadFile(read_end, chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr) != 0 && count > 0) {
        text.append(chunk.data(), count);
    }
    return text;
}

std::string last_error(std::string_view what)
{
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}

} // namespace

std::wstring program()
{
    return widened(program_path);
}

Outcome run(const Launch& launch)
{
    Outcome outcome;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

    // The child's ends are inherited; the test's ends are not.
    Handle input_read;
    Handle input_write;
    switch (launch.input) {
    case Input::null_device:
        *input_read.out() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, stored here past the constructor's
        // check, so it is nulled by hand to keep the destructor from closing it.
        if (input_read.get() == INVALID_HANDLE_VALUE) {
            *input_read.out() = nullptr;
            outcome.failure = last_error("opening NUL");
            return outcome;
        }
        break;
    case Input::absent: break;
    case Input::pipe: {
        if (CreatePipe(input_read.out(), input_write.out(), &inheritable, pipe_size) == 0 ||
            SetHandleInformation(input_write.get(), HANDLE_FLAG_INHERIT, 0) == 0) {
            outcome.failure = last_error("CreatePipe for standard input");
            return outcome;
        }
        DWORD written = 0;
        if (WriteFile(input_write.get(), launch.piped_input.data(), static_cast<DWORD>(launch.piped_input.size()),
                      &written, nullptr) == 0 ||
            written != launch.piped_input.size()) {
            outcome.failure = last_error("writing to standard input");
            return outcome;
        }
        break;
    }
    }
    Handle output_read;
    Handle output_write;
    Handle error_read;
    Handle error_write;
    if (CreatePipe(output_read.out(), output_write.out(), &inheritable, pipe_size) == 0 ||
        CreatePipe(error_read.out(), error_write.out(), &inheritable, pipe_size) == 0 ||
        SetHandleInformation(output_read.get(), HANDLE_FLAG_INHERIT, 0) == 0 ||
        SetHandleInformation(error_read.get(), HANDLE_FLAG_INHERIT, 0) == 0) {
        outcome.failure = last_error("CreatePipe for standard output and error");
        return outcome;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read.get();
    startup.hStdOutput = output_write.get();
    startup.hStdError = error_write.get();

    const std::wstring program = windows_process::program();
    std::wstring line = command_line(program, launch.args);
    std::wstring environment = environment_block(launch.environment.value_or(std::vector<std::wstring>{}));
    PROCESS_INFORMATION process{};
    // A launch without an environment passes null, and the child inherits the test's; one with an
    // empty list gets an empty block. The command line is passed as a writable buffer because
    // CreateProcessW may modify it.
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       launch.environment ? environment.data() : nullptr, nullptr, &startup, &process) == 0) {
        outcome.failure = last_error("CreateProcessW");
        return outcome;
    }
    // Both handles belong to the caller, so they are owned from here on and closed on each return
    // below.
    const Handle process_handle(process.hProcess);
    const Handle thread_handle(process.hThread);
    // Only the child holds the writing ends now, so that reading ends where the child's output does.
    output_write.reset();
    error_write.reset();

    // The input's writing end is still open during this wait, so a child that reads past the piped
    // input blocks until the time limit rather than seeing the end of its input.
    if (WaitForSingleObject(process_handle.get(), exit_timeout_ms) != WAIT_OBJECT_0) {
        TerminateProcess(process_handle.get(), 1);
        outcome.failure = "the program did not end within a minute (blocked writing, or reading standard input?)";
        return outcome;
    }
    DWORD exit_code = 0;
    GetExitCodeProcess(process_handle.get(), &exit_code);
    outcome.exit_code = exit_code;
    outcome.output = drain(output_read.get());
    outcome.error = drain(error_read.get());
    if (launch.input == Input::pipe) {
        // The child's copy of the reading end is gone with it; the test's own copy reads what is left.
        input_write.reset();
        outcome.input_left = drain(input_read.get());
    }
    return outcome;
}

} // namespace windows_process
