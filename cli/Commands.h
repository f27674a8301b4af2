// One function per brindle-cli command; each takes the arguments after its name.
#pragma once

#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// Returned by a command whose arguments do not parse; never an exit status.
inline constexpr int kUsageError = -1;

int RunType(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunTest(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunAdd(const std::vector<std::string>& args);
int RunDelete(const std::vector<std::string>& args);
int RunConvert(const std::vector<std::string>& args);
int RunRename(const std::vector<std::string>& args);
int RunSpan(const std::vector<std::string>& args);
int RunJoin(const std::vector<std::string>& args);
int RunSfx(const std::vector<std::string>& args);
int RunUnsfx(const std::vector<std::string>& args);

} // namespace cli
