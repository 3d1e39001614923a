// Checks the moves and the cursor in process, and that main_program ends the process through exit with status 0.
#include "tablecopy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using Bits = std::array<std::uint32_t, value_count>;
using Values = std::array<float, value_count>;

// The table as binary32 bit patterns, positions 1 to 6.
constexpr Bits table_bits{0x408F5C29, 0x4043D70A, 0x3E4CCCCD, 0x40051EB8, 0x407851EC, 0x40570A3D};
constexpr Bits all_positive_zero{};

// A value the moves never produce, so that a position left unwritten shows.
Values unwritten()
{
    Values values{};
    values.fill(std::numeric_limits<float>::quiet_NaN());
    return values;
}

TEST(FillWorkValues, FirstCallCopiesTheTableBitForBitThenFurtherCallsGiveZerosAndKeepTheCursorAtSeven)
{
    ASSERT_EQ(current_next_index(), 1) << "the cursor must start at position 1";

    Values work_values = unwritten();
    fill_work_values(work_values);
    EXPECT_EQ(std::bit_cast<Bits>(work_values), table_bits);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(work_values[2]), 0x3E4CCCCDU);
    EXPECT_EQ(current_next_index(), 7);

    // The cursor is past the table now: every move reads nothing and gives +0.0f, sign bit clear.
    for (int further_call = 1; further_call <= 3; ++further_call) {
        SCOPED_TRACE(testing::Message() << "further call " << further_call);
        work_values = unwritten();
        fill_work_values(work_values);
        EXPECT_EQ(std::bit_cast<Bits>(work_values), all_positive_zero);
        EXPECT_EQ(current_next_index(), 7);
    }
}

// Runs as an exit handler: it shows that the process ended through exit, and where the cursor stood then.
// A failure to register or print it shows as a mismatch of the expected text.
void report_cursor_at_exit()
{
    static_cast<void>(std::fprintf(stderr, "next_index %d\n", static_cast<int>(current_next_index())));
}

TEST(MainProgramDeathTest, EndsThroughExitWithStatusZeroAfterSixMovesWritingNothing)
{
    // The call runs in a forked child. Death tests run before every other test, so the cursor is still at 1; the
    // child is forked rather than started afresh, which an emulator could not do without binfmt_misc.
    ASSERT_EQ(current_next_index(), 1);
    EXPECT_EXIT(
        {
            static_cast<void>(std::atexit(report_cursor_at_exit));
            main_program();
        },
        testing::ExitedWithCode(0), "^next_index 7\n$");
}

} // namespace
