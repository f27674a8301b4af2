// The texts the archive view shows: digit grouping, the ratio text, dates, and
// the lower-casing used for comparing names and paths. No window needed.
#pragma once

#include <cstdint>
#include <string>

namespace brindle {

// Puts "," before every group of three characters counted from the right while
// characters remain before the group: "1234567" -> "1,234,567".
std::string FormatThousands(const std::string& digits);
std::string FormatThousands(int64_t value);

// "00%".."99%", "100%": the saving of packed against unpacked, rounded; a file that
// grew or has no bytes shows "00%".
std::string RatioText(int64_t unpacked, int64_t packed);

// Rounds bytes / 1024 to the nearest integer, halves to even.
int64_t KiloBytes(int64_t bytes);

// A DOS date-time as the system's short date, two spaces and its short time; empty
// for a value that is not a valid date (0, month 0, day 0...).
std::string DosDateTimeText(int32_t dosDateTime);

// Lower case for comparisons (A-Z; other characters as they are).
std::string Lower(std::string text);
bool SameText(const std::string& a, const std::string& b);

} // namespace brindle
