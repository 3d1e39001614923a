// Moves the fixed value table through a static cursor into a work array, then exits 0 writing nothing.
#include "tablecopy.hpp"

#include <bit>
#include <cstdlib>

namespace {

// The binary32 pattern each table entry must have; the build stops if any entry differs.
constexpr std::array<std::uint32_t, value_count> initial_value_bits{0x408F5C29, 0x4043D70A, 0x3E4CCCCD,
                                                                    0x40051EB8, 0x407851EC, 0x40570A3D};
static_assert(std::bit_cast<std::array<std::uint32_t, value_count>>(initial_values) == initial_value_bits,
              "an entry of initial_values is not the binary32 value nearest its decimal");

constexpr std::int32_t first_position = 1;
constexpr std::int32_t end_position = first_position + static_cast<std::int32_t>(value_count);

} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the cursor is static state by design
static std::int32_t next_index = first_position;

void fill_work_values(std::span<volatile float, value_count> work_values) noexcept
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

std::int32_t current_next_index() noexcept
{
    return next_index;
}

void main_program() noexcept
{
    // A plain array, so that a debugger stopped at exit shows and indexes it directly; volatile, so that the six
    // moves into it happen in every build, not only where the optimizer keeps what nothing reads.
    volatile float work_values[value_count]; // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
    fill_work_values(work_values);
    // exit, not _Exit: exit handlers run and buffered streams are flushed.
    std::exit(EXIT_SUCCESS);
}
