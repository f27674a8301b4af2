// A left-to-right walk: a "*" takes the segment up to the next "*" and finds it
// at its leftmost place; the last segment is checked against the name's end.
#include "app/dialogs/NameMask.h"

namespace brindle {

namespace {

std::string Upper(std::string text) {
    // Only ASCII a-z are folded. Other bytes, including UTF-8 sequences, must match exactly.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool SegmentAt(const std::string& name, size_t at, const std::string& segment) {
    // Fails when the segment would run past the name's end. A '?' in the segment accepts any one
    // byte.
    if (at + segment.size() > name.size()) return false;
    for (size_t k = 0; k < segment.size(); ++k)
        if (segment[k] != '?' && segment[k] != name[at + k]) return false;
    return true;
}

} // namespace

bool NameMatches(const std::string& patternText, const std::string& nameText) {
    std::string pattern = patternText;
    // Repeated erasing collapses each run of stars to one, so "a***b" becomes "a*b" and "**"
    // becomes "*".
    for (size_t at; (at = pattern.find("**")) != std::string::npos;)
        pattern.erase(at, 1);
    if (pattern == "*") return true;
    pattern = Upper(pattern);
    const std::string name = Upper(nameText);
    size_t i = 0, j = 0;
    while (i < name.size() && j < pattern.size()) {
        if (pattern[j] == '*') {
            const size_t next = pattern.find('*', j + 1);
            const std::string segment =
                pattern.substr(j + 1, next == std::string::npos ? std::string::npos : next - j - 1);
            if (next == std::string::npos)
                return segment.empty() || (name.size() >= segment.size() &&
                                           SegmentAt(name, name.size() - segment.size(), segment));
            size_t k = i;
            // Taking the leftmost place is enough, because the later segments are searched from
            // further along.
            while (k + segment.size() <= name.size() && !SegmentAt(name, k, segment))
                ++k;
            if (k + segment.size() > name.size()) return false;
            i = k + segment.size();
            j = next;
        } else if (pattern[j] == '?' || pattern[j] == name[i]) {
            ++i, ++j;
        } else {
            return false;
        }
    }
    // Both strings must be used up. "ab*" against "ab" stops with the star unread and fails.
    return i == name.size() && j == pattern.size();
}

} // namespace brindle
