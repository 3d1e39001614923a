// Runs the built program under the conditions a Windows process can meet and checks that every run exits 0
// writing nothing.
#include "windows_process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using windows_process::Input;
using windows_process::Launch;
using windows_process::Outcome;

// Hands launch settings to windows_process::run and puts each Outcome through the one shared check
// below. The parameterized suite does so once for every row of conditions(), while the pipe test
// also compares what was left unread. The version test starts nothing: it loads the version
// resource from the program's file and compares its numeric and text forms with the version the
// build passed in.
void expect_clean(const Outcome& outcome)
{
    // ASSERT leaves only this function, so after a failed run the exit code and output are not
    // compared, but the caller carries on.
    ASSERT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.exit_code, 0U);
    EXPECT_EQ(outcome.output, "") << "the program wrote on standard output";
    EXPECT_EQ(outcome.error, "") << "the program wrote on standard error";
}

struct Condition {
    std::string name{};
    Launch launch{};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Condition's namespace.
void PrintTo(const Condition& condition, std::ostream* out)
{
    *out << condition.name;
}

std::vector<std::wstring> numbered(std::wstring_view prefix, int count)
{
    std::vector<std::wstring> strings;
    for (int number = 0; number < count; ++number) {
        strings.push_back(std::wstring(prefix) + std::to_wstring(number));
    }
    return strings;
}

std::vector<Condition> conditions()
{
    constexpr int many_arguments = 1000;
    // Each name becomes part of a test name, so it must be unique and hold only letters, digits
    // and underscores.
    return {
        {.name = "no_arguments", .launch = {}},
        {.name = "thousand_arguments", .launch = {.args = numbered(L"argument-", many_arguments)}},
        {.name = "non_ascii_arguments",
         .launch = {.args = {L"caf\u00e9", L"\u65e5\u672c\u8a9e", L"\u0434\u0430", L"\U0001F600", L"\u00a0"}}},
        {.name = "arguments_to_quote",
         .launch = {.args = {L"", L"a b", L"\"quoted\"", L"trailing\\", L"\\\\server\\share", L"--help", L"/?"}}},
        {.name = "stdin_null_device", .launch = {.input = Input::null_device}},
        {.name = "stdin_absent", .launch = {.input = Input::absent}},
        {.name = "empty_environment", .launch = {.environment = std::vector<std::wstring>{}}},
    };
}

class Conditions : public testing::TestWithParam<Condition> {};

TEST_P(Conditions, ExitsZeroWritingNothing)
{
    expect_clean(windows_process::run(GetParam().launch));
}

INSTANTIATE_TEST_SUITE_P(Runs, Conditions, testing::ValuesIn(conditions()),
                         [](const testing::TestParamInfo<Condition>& run_info) { return run_info.param.name; });

TEST(StandardInput, DataWaitingInAPipeIsLeftUnread)
{
    constexpr std::string_view waiting = "data the program must leave in the pipe\r\n";
    const Outcome outcome = windows_process::run({.input = Input::pipe, .piped_input = std::string(waiting)});
    expect_clean(outcome);
    // Had the program consumed even one byte, this text would be shorter.
    EXPECT_EQ(outcome.input_left, waiting);
}

// What Explorer's Details tab and Get-Item show of the program's file, read the way they read it.
TEST(VersionResource, NamesTheVersionBuilt)
{
    const std::wstring program = windows_process::program();
    // The empty wide literal joins the macro's narrow one into a wide string, so the macro must
    // expand to a string literal.
    const std::wstring version = L"" TABLECOPY_VERSION; // the build's, from VERSION
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &unused);
    ASSERT_NE(size, 0U) << "the program has no version resource";
    std::vector<std::byte> resource(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, resource.data()));
    void* value = nullptr;
    UINT length = 0;
    // The returned pointer points into resource, which must outlive every use of it.
    ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    // Each DWORD packs two 16-bit parts: 1.2.3 is stored as 0x00010002 and 0x00030000. The last
    // low word is not compared.
    EXPECT_EQ(std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." +
                  std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"." +
                  std::to_wstring(HIWORD(fixed->dwProductVersionLS)),
              version);
    for (const wchar_t* name : {L"ProductVersion", L"FileVersion"}) {
        ASSERT_TRUE(VerQueryValueW(resource.data(), (std::wstring(L"\\StringFileInfo\\040904B0\\") + name).c_str(),
                                   &value, &length))
            << "the resource names no "
            << (name == std::wstring_view(L"FileVersion") ? "FileVersion" : "ProductVersion");
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), version);
    }
}

} // namespace
