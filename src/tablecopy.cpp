// Moves the fixed value table through a static cursor into a work array, then exits 0 writing nothing.
#include "tablecopy.hpp"

#include <cstdlib>

namespace {

constexpr std::int32_t first_position = 1;
constexpr std::int32_t end_position = first_position + static_cast<std::int32_t>(value_count);

} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the cursor is static state by design
static std::int32_t next_index = first_position;

// The moves of a call that finds the cursor anywhere, each checked against the table. Kept out of line, so that the
// one call the program makes, which never needs them, runs only the few instructions of its unchecked moves.
[[gnu::noinline]] static void fill_checked(std::span<volatile float, value_count> work_values) noexcept
{
    for (volatile float& value : work_values) {
        const bool in_table = next_index >= first_position && next_index < end_position;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index): in_table bounds the index
        value = in_table ? initial_values[static_cast<std::size_t>(next_index - first_position)] : 0.0F;
        // Stopping at the end keeps a repeated call from walking the cursor on towards overflow.
        if (next_index < end_position) {
            ++next_index;
        }
    }
}

void fill_work_values(std::span<volatile float, value_count> work_values) noexcept
{
    // The one call the program makes finds the cursor at the table's start, where every move lies within the table:
    // the moves need no check then, and the cursor goes past them in one step.
    if (next_index == first_position) {
        auto work_value = work_values.begin();
        for (const float value : initial_values) {
            *work_value++ = value;
        }
        next_index = end_position;
        return;
    }
    fill_checked(work_values);
}

std::int32_t current_next_index() noexcept
{
    return next_index;
}

// Flattened, so that the moves run inline: left to itself, clang inlines no call that a call to exit follows.
[[gnu::flatten]] void main_program() noexcept
{
    // A plain array, so that a debugger stopped at exit shows and indexes it directly; volatile, so that the moves
    // into it happen in every build, not only where the optimizer keeps what nothing reads.
    volatile float work_values[value_count]; // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
    fill_work_values(work_values);
    // exit, not _Exit: exit handlers run and buffered streams are flushed.
    std::exit(EXIT_SUCCESS);
}
