// The engine's writers in one table: which writer makes each kind of archive, the
// method it is given, the names the kind goes by, and what the kind can hold. The
// converter, brindle-cli add/delete and the window choose their writer here, so a
// new writer joins all of them with one row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/vroTypes.h"
#include "engine/component/vroCompBase.h"

namespace vro {

struct TWriterKind {
    const char* Name;          // the kind's short name ("zip", "tgz", "lzh"...)
    const char* Extensions[2]; // the first is given to an output named without one
    TCompressMethod Method;
    std::optional<TOutArcType> OutType; // the converter's name for the kind
    bool KeepsOldEntries;               // updates an existing archive (else starts afresh)
    bool Enciphers;                     // takes a password
    std::unique_ptr<TCompBase> (*Make)();
};

// The kind the converter's output type stands for.
const TWriterKind* FindWriter(TOutArcType type);

// The kind named by its short name ("tgz"), or nullptr.
const TWriterKind* FindWriterNamed(std::string_view name);

// The kind an archive's name stands for, by its longest known ending in any case
// (".tar.gz" before ".gz"); nullptr when none matches.
const TWriterKind* FindWriterForName(const std::string& archive);

// A writer of the kind, with its method set and its output named archive. A
// compressed TAR is built as the plain TAR innerTar and compressed into archive
// at the end; UU and XX take the file to encode as their ArchiveFile afterwards.
std::unique_ptr<TCompBase> MakeWriter(const TWriterKind& kind, const std::string& archive,
                                      const std::string& innerTar = {});

} // namespace vro
