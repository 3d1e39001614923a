// Checks the moves and the cursor, and that main_program ends the process through exit with status 0.
#include "tablecopy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Bits = std::array<std::uint32_t, value_count>;
using Values = std::array<float, value_count>;

// The table as binary32 bit patterns, positions 1 to 6.
constexpr Bits table_bits{0x408F5C29, 0x4043D70A, 0x3E4CCCCD, 0x40051EB8, 0x407851EC, 0x40570A3D};
constexpr Bits all_positive_zero{};
constexpr std::int32_t fresh_cursor = 1;
constexpr std::int32_t cursor_past_the_table = 7;
// A value the moves never produce (a quiet NaN), so that a position left unwritten shows.
constexpr std::uint32_t unwritten_bits = 0x7FC00001;
constexpr int calls_checked = 4;

// The cursor as this test program found it when it was loaded, before any test ran.
const std::int32_t cursor_at_load = current_next_index();

// "0x408F5C29 ... 0x40570A3D cursor 7": the six patterns of a work array and the cursor after the call.
std::string line_of(const Bits& bits, std::int32_t cursor)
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

// From a fresh cursor: the first call copies the table bit for bit (position 3 is 0x3E4CCCCD) and leaves the cursor
// at 7; further calls find it past the table, read nothing, give +0.0f (sign bit clear) and leave it at 7.
std::string expected_report_of_calls(int calls)
{
    std::string report = "cursor " + std::to_string(fresh_cursor) + "\n" + line_of(table_bits, cursor_past_the_table);
    for (int call = 2; call <= calls; ++call) {
        report += line_of(all_positive_zero, cursor_past_the_table);
    }
    return report;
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

TEST(FillWorkValuesDeathTest, FirstCallCopiesTheTableBitForBitThenFurtherCallsGiveZerosAndKeepTheCursorAtSeven)
{
    // The child reports what it saw on standard error; the test compares the whole report.
    EXPECT_EXIT(
        {
            static_cast<void>(std::fputs(report_of_calls(calls_checked).c_str(), stderr));
            std::exit(EXIT_SUCCESS);
        },
        testing::ExitedWithCode(0), testing::Matcher<const std::string&>(expected_report_of_calls(calls_checked)));
}

TEST(MainProgramDeathTest, EndsThroughExitWithStatusZeroAfterSixMovesWritingNothing)
{
    EXPECT_EXIT(
        {
            if (current_next_index() != fresh_cursor) {
                std::abort();
            }
            static_cast<void>(std::atexit(report_cursor_at_exit));
            main_program();
        },
        testing::ExitedWithCode(0), testing::Matcher<const std::string&>("next_index 7\n"));
}

#else

// Without child processes the moves run here, once: a repetition of the test would meet a cursor already moved.
TEST(FillWorkValues, FirstCallCopiesTheTableBitForBitThenFurtherCallsGiveZerosAndKeepTheCursorAtSeven)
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
