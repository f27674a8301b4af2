/*
 * Turns archive text into output that is safe to print: terminal-safe names, JSON string literals,
 * slash-separated entry names, fixed-width ISO dates, and engine error lines on stderr. Every
 * function returns a new string or prints it, and none keeps state between calls.
 */
#include "cli/Printer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/base/vroDates.h"
#include "engine/base/vroErrors.h"
#include "engine/base/vroHelpers.h"
#include "platform/Utf8.h"

namespace cli {

// Bytes below 0x20 and DEL become '?', so a stored name cannot move the cursor or send terminal
// control codes. Bytes 0x80 and above pass through unchanged, so UTF-8 names still print.
std::string SafeText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        const size_t length = platform::Utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

std::string DisplayName(const std::string& storedName) {
    return vro::ToSlashes(storedName);
}

std::string IsoDateTime(vro::TDateTime value) {
    int year, month, day, hour, minute, second;
    vro::DecodeDate(value, year, month, day, hour, minute, second);
    // The template fixes the separators, and put overwrites only the digit positions, filling each
    // field from its right end.
    std::string text = "0000-00-00T00:00:00";
    auto put = [&](size_t at, int number, int digits) {
        // A negative field prints as zeros, and a number wider than its field keeps only its low
        // digits, so year 12345 prints as 2345.
        number = std::max(number, 0);
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            text[at + i] = char('0' + number % 10);
    };
    put(0, year, 4), put(5, month, 2), put(8, day, 2);
    put(11, hour, 2), put(14, minute, 2), put(17, second, 2);
    return text;
}

// Numbered errors print their message and number; errors that carry only their
// own text (a library's failure) print that text.
void PrintEngineError(const std::string& fileName, const std::string& msgEx, int32_t code) {
    std::string text = vro::ErrorMessage(code);
    // A code with no message of its own prints msgEx alone. When both exist they combine as
    // "message (msgEx) [code]".
    if (text.empty())
        text = msgEx;
    else if (!msgEx.empty())
        text += " (" + msgEx + ")";
    // Code 0 adds no bracketed number.
    if (code != 0) text += " [" + std::to_string(code) + "]";
    const std::string where = fileName.empty() ? "" : SafeText(fileName) + ": ";
    std::fprintf(stderr, "brindle-cli: %s%s\n", where.c_str(), SafeText(text).c_str());
}

} // namespace cli
