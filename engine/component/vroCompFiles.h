// What the steps of a writer's run share: the size copies go in, and the
// temporary files the new archive is written to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vro {

inline constexpr int64_t kWriterChunkSize = 32768;

// A new empty file in a folder; its name starts with "." so no gathering run
// takes it for a source. Empty when it cannot be made.
std::string MakeTempIn(std::filesystem::path dir);
// A new empty file beside target: same folder, so the final rename is atomic and
// never crosses file systems.
std::string MakeTempBeside(const std::string& target);
void RemoveQuietly(const std::string& path);

} // namespace vro
