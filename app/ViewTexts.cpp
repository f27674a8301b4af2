/*
 * Builds the texts the archive view shows from raw values: grouped digits, the saving percentage,
 * kilobytes and DOS time stamps. It also compares names case-insensitively through the engine's
 * lower-casing helper. FormatThousands on an integer and RatioText both pass through the string
 * form of FormatThousands.
 */
#include "app/ViewTexts.h"

#include <cmath>
#include <ctime>

#include "engine/base/vroHelpers.h"

namespace brindle {

std::string FormatThousands(const std::string& digits) {
    std::string out = digits;
    // Commas go in from the rightmost group leftward, so the positions still to visit stay valid:
    // "1234567" gets a comma at 4 ("1234,567"), then at 1.
    for (int64_t at = static_cast<int64_t>(out.size()) - 3; at > 0; at -= 3)
        out.insert(static_cast<size_t>(at), ",");
    return out;
}

std::string FormatThousands(int64_t value) {
    return FormatThousands(std::to_string(value));
}

std::string RatioText(int64_t unpacked, int64_t packed) {
    if (unpacked < 1) return "00%";
    // Example: unpacked 1000 and packed 950 give 5, shown as "05%". Packed 0 gives 100, which
    // stays "100%".
    const double saving = (1.0 - static_cast<double>(packed) / static_cast<double>(unpacked)) * 100;
    const auto r = static_cast<int64_t>(std::nearbyint(saving));
    std::string text = r < 0 ? "00%" : FormatThousands(r) + "%";
    if (text.size() > 3) text = "100%";
    if (text.size() == 2) text = "0" + text;
    return text;
}

int64_t KiloBytes(int64_t bytes) {
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(bytes) / 1024.0));
}

std::string DosDateTimeText(int32_t dosDateTime) {
    const auto v = static_cast<uint32_t>(dosDateTime);
    // These are the standard DOS fields: day in bits 16-20, month in 21-24, years since 1980 from
    // bit 25, hour in 11-15, minute in 5-10, and seconds stored halved in bits 0-4.
    const int day = (v >> 16) & 0x1F, month = (v >> 21) & 0x0F, year = 1980 + (v >> 25);
    const int second = (v & 0x1F) * 2, minute = (v >> 5) & 0x3F, hour = (v >> 11) & 0x1F;
    if (day == 0 || month == 0 || month > 12 || hour > 23 || minute > 59 || second > 59) return {};
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
    t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second;
    char date[64], time[64];
    std::strftime(date, sizeof date, "%x", &t);
    std::strftime(time, sizeof time, "%H:%M", &t);
    return std::string(date) + "  " + time;
}

std::string Lower(std::string text) {
    return vro::LowerCase(std::move(text));
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

} // namespace brindle
