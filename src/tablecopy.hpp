// The value table, the moves that carry it into a work array, and the routine that is the program's body.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Fixed at build time and never written; positions 1 to value_count are elements 0 to value_count - 1. The
// tests hold each entry, bit for bit, to tests/facts/expected_values.
inline constexpr std::array initial_values{4.48F, 3.06F, 0.2F, 2.08F, 3.88F, 3.36F};
inline constexpr std::size_t value_count = initial_values.size();

// Sets work_values, position by position, to the table entry at the cursor and advances the cursor.
// Always value_count moves: a move whose source lies outside the table reads nothing and gives +0.0f, and the
// cursor stops at the position just past the table. The work array is volatile: every move is a store the
// optimizer must keep, though nothing in the program reads the array afterwards.
void fill_work_values(std::span<volatile float, value_count> work_values) noexcept;

// The cursor: the position in initial_values of the next entry to take (1 at start, one past the table after
// the moves).
[[nodiscard]] std::int32_t current_next_index() noexcept;

// Moves the table into a work array of its own, then ends the process with exit status 0.
[[noreturn]] void main_program() noexcept;
