// Checks the moves and the cursor, and that main_program ends the process through exit with status 0.
#include "tablecopy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

using Bits = std::array<std::uint32_t, value_count>;
using Values = std::array<float, value_count>;

// What the table must hold, as binary32 bit patterns in table order: tests/facts/expected_values, which the build hands
// over as TABLECOPY_EXPECTED_BITS. Its own count, not the program's: a table and an expectation that disagree in
// length fail, and no expected entry is left to default to zero.
constexpr auto expected_bits = std::to_array<std::uint32_t>({TABLECOPY_EXPECTED_BITS});
constexpr std::array<std::uint32_t, expected_bits.size()> expected_zeros{};
constexpr std::int32_t fresh_cursor = 1;
constexpr auto cursor_past_the_table = static_cast<std::int32_t>(expected_bits.size() + 1);
// A value the moves never produce (a quiet NaN), so that a position left unwritten shows.
constexpr std::uint32_t unwritten_bits = 0x7FC00001;
constexpr int calls_checked = 4;

// The cursor as this test program found it when it was loaded, before any test ran.
const std::int32_t cursor_at_load = current_next_index();

// "0x408F5C29 ... 0x40570A3D cursor 7": the patterns of a work array and the cursor after the call.
std::string line_of(std::span<const std::uint32_t> bits, std::int32_t cursor)
{
    std::string line;
    for (const std::uint32_t pattern : bits) {
        std::array<char, sizeof "0x12345678 "> text{};
        static_cast<void>(std::snprintf(text.data(), text.size(), "0x%08" PRIX32 " ", pattern));
        line += text.data();
    }
    return line + "cursor " + std::to_string(cursor) + "\n";
}

// The cursor, then a line for each of `calls` calls of the moves, as they happen in this process.
std::string report_of_calls(int calls)
{
    std::string report = "cursor " + std::to_string(current_next_index()) + "\n";
    for (int call = 1; call <= calls; ++call) {
        Values work_values{};
        work_values.fill(std::bit_cast<float>(unwritten_bits));
        fill_work_values(work_values);
        report += line_of(std::bit_cast<Bits>(work_values), current_next_index());
    }
    return report;
}

// From a fresh cursor: the first call copies the table bit for bit and leaves the cursor just past it; further calls
// find it there, read nothing, give +0.0f (sign bit clear) and leave it where it is.
std::string expected_report_of_calls(int calls)
{
    std::string report =
        "cursor " + std::to_string(fresh_cursor) + "\n" + line_of(expected_bits, cursor_past_the_table);
    for (int call = 2; call <= calls; ++call) {
        report += line_of(expected_zeros, cursor_past_the_table);
    }
    return report;
}

TEST(Table, HoldsAsManyEntriesAsExpected)
{
    EXPECT_EQ(value_count, expected_bits.size())
        << "the program's table and tests/facts/expected_values disagree in length: one of them was not changed";
}

TEST(Cursor, IsAtPositionOneWhenTheProgramIsLoaded)
{
    EXPECT_EQ(cursor_at_load, fresh_cursor);
}

// The cursor is process state that a first call changes for good. Every test that moves it does so in a child
// process of its own where GoogleTest can make one, so that this process's cursor never moves and each test,
// repeated or shuffled, meets the cursor a fresh process has.
#if GTEST_HAS_DEATH_TEST

// Runs as an exit handler: it shows that the process ended through exit, and where the cursor stood then.
// A failure to register or print it shows as a mismatch of the expected text.
void report_cursor_at_exit()
{
    static_cast<void>(std::fprintf(stderr, "next_index %d\n", static_cast<int>(current_next_index())));
}

TEST(FillWorkValuesDeathTest, FirstCallCopiesTheTableBitForBitThenFurtherCallsGiveZerosAndKeepTheCursorPastIt)
{
    // The child reports what it saw on standard error; the test compares the whole report.
    EXPECT_EXIT(
        {
            static_cast<void>(std::fputs(report_of_calls(calls_checked).c_str(), stderr));
            std::exit(EXIT_SUCCESS);
        },
        testing::ExitedWithCode(0), testing::Matcher<const std::string&>(expected_report_of_calls(calls_checked)));
}

TEST(MainProgramDeathTest, EndsThroughExitWithStatusZeroAfterMovingTheTableWritingNothing)
{
    EXPECT_EXIT(
        {
            if (current_next_index() != fresh_cursor) {
                std::abort();
            }
            static_cast<void>(std::atexit(report_cursor_at_exit));
            main_program();
        },
        testing::ExitedWithCode(0),
        testing::Matcher<const std::string&>("next_index " + std::to_string(cursor_past_the_table) + "\n"));
}

#else

// Without child processes the moves run here, once: a repetition of the test would meet a cursor already moved.
TEST(FillWorkValues, FirstCallCopiesTheTableBitForBitThenFurtherCallsGiveZerosAndKeepTheCursorPastIt)
{
    static bool moved_in_this_process = false;
    if (moved_in_this_process) {
        GTEST_SKIP() << "the cursor has moved in this process already; only its first run meets a fresh cursor";
    }
    moved_in_this_process = true;
    EXPECT_EQ(report_of_calls(calls_checked), expected_report_of_calls(calls_checked));
}

#endif

} // namespace
