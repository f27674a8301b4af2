// The dialogs' matching of a user's name pattern (extract, delete, file filter and
// find): "?" is any one character, "*" any run; letters a-z match either case.
// Unlike a shell glob, "ab*" does not match "ab" and "*.*" needs a "." followed by
// at least one character, while "*" alone matches every name.
#pragma once

#include <string>

namespace brindle {

bool NameMatches(const std::string& pattern, const std::string& name);

} // namespace brindle
