/*
 * Extracts TAR archives in two phases. Scan walks the header blocks from the start of the file: it
 * selects regular files, keeping each one's mode and date in members_ in step with
 * SelectedEntries, and it collects the matching directories and links. ExtractEntries then makes
 * the directories, copies each selected member's stored data and makes the links last. Records
 * that TTarNames takes are skipped together with their data. A directory or link is made only when
 * NoLinksBelow and the target checks keep it inside the extraction folder.
 */
#include "engine/extract/vroUnTar.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/base/vroHelpers.h"
#include "engine/base/vroOutputName.h"
#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroTarHeader.h"
#include "platform/FileSystem.h"

namespace vro {

namespace {

namespace fs = std::filesystem;

// Every member is given this attribute value; the TAR mode is applied afterwards as file
// permissions instead.
constexpr int32_t kNoStoredAttributes = 0x20;
constexpr uint32_t kPermissionBits = 0777; // setuid, setgid and sticky are never restored
// Always added, so that whatever mode is stored, the extracted file stays readable and writable by
// its owner.
constexpr uint32_t kOwnerReadWrite = 0600;

// Rounds up to whole blocks. With a 512-byte block, 0 stays 0, 1 becomes 512 and 700 becomes 1024.
int64_t RoundToBlocks(int64_t size) {
    return (size + tar::kBlockSize - 1) / tar::kBlockSize * tar::kBlockSize;
}

bool IsZeroBlock(const uint8_t* block) {
    return std::all_of(block, block + tar::kBlockSize, [](uint8_t b) { return b == 0; });
}

enum class TMemberKind { File, Directory, HardLink, SymLink, Special, Unsupported };

TMemberKind KindOf(char type) {
    switch (type) {
    case '1': return TMemberKind::HardLink;
    case '2': return TMemberKind::SymLink;
    case '3':
    case '4':
    case '6': return TMemberKind::Special; // devices and FIFOs
    case '5': return TMemberKind::Directory;
    case 'S': return TMemberKind::Unsupported; // GNU sparse: the data alone is not the file
    default: return TMemberKind::File;         // '0', NUL, '7' and unknown types, as tar does
    }
}

uint32_t MemberDosDateTime(const uint8_t* block) {
    const TTarNumber time = TarNumber(block + tar::kTime, tar::kTimeLength);
    // A time field with no digits gives the date 0 instead of a conversion of the Unix epoch.
    return time.Digits ? platform::UnixToDosDateTime(static_cast<std::time_t>(time.Value)) : 0;
}

// The stored name as the engine keeps it: "\" separators (the bytes are kept,
// today's writers store UTF-8).
std::string EngineName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

} // namespace

void TUnTAR::ExtractEntries() {
    // Emptied so that these lists hold only what this run's Scan finds.
    members_.clear();
    links_.clear();
    directories_.clear();
    Scan();
    ArchiveRemaining = ArchiveTotal;
    for (const std::string& dir : directories_)
        if (!Cancel()) MakeDirectory(dir);
    for (size_t i = 0; i < SelectedEntries.size() && !Cancel(); ++i)
        ExtractMember(SelectedEntries[i], members_[i]);
    // Links last: a link made earlier could redirect a later member's file.
    for (const TLink& link : links_)
        if (!Cancel()) MakeLink(link);
}

// Header after header from the start; the zero blocks at the end, a block that is
// no header or data said to run past the end of the file end the walk.
void TUnTAR::Scan() {
    TTarNames names;
    uint8_t block[tar::kBlockSize];
    int64_t pos = 0;
    bool stop = false;
    // A header needs a whole block. A shorter remainder is left to ReportCutHeaderAt after the
    // loop.
    while (!Cancel() && !stop && pos + tar::kBlockSize <= ArchiveSize) {
        if (ArcFile.Seek(pos, platform::SeekOrigin::Begin) != pos ||
            ArcFile.Read(block, sizeof block) != sizeof block)
            break;
        if (!TarChecksumMatches(block)) {
            // All-zero blocks mark the end of the archive, so only a non-zero block that fails the
            // checksum is reported.
            if (!IsZeroBlock(block)) ReportError(E_BADHEADER, ArchiveFile(), "header checksum");
            break;
        }
        const int64_t dataStart = pos + tar::kBlockSize;
        const char type = static_cast<char>(block[tar::kTypeFlag]);
        const int64_t recordSize = TarNumber(block + tar::kSize, tar::kSizeLength).Value;
        // Clips a record's data to what the file holds, and then to what Read actually returned,
        // so a short or failing read yields fewer bytes.
        const auto readData = [&](int64_t size) {
            std::string data(static_cast<size_t>(std::min(size, ArchiveSize - dataStart)), '\0');
            ArcFile.Seek(dataStart, platform::SeekOrigin::Begin);
            const int64_t got = ArcFile.Read(data.data(), static_cast<int64_t>(data.size()));
            data.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
            return data;
        };
        // A record that names takes produces no entry; the walk moves past its block-padded data
        // to the next header.
        if (names.TakeRecord(type, recordSize, readData)) {
            pos = dataStart + RoundToBlocks(recordSize);
            continue;
        }
        const std::string name = EngineName(names.TakeName(block));
        const std::string target = names.TakeLinkName(block);
        const int64_t size = names.TakeSize(block);
        if (name.empty()) break;
        // Compares against the bytes left after the header instead of adding dataStart and size,
        // which cannot overflow even for a huge stored size.
        if (size > ArchiveSize - dataStart) {
            ReportError(E_BADHEADER, name, "member data runs past the end of the archive");
            break;
        }
        // With 512-byte blocks, a header at 0 with 700 data bytes puts the next header at 512 +
        // 1024 = 1536.
        pos = dataStart + RoundToBlocks(size);

        const TMemberKind kind = KindOf(type);
        const uint32_t dosDate = MemberDosDateTime(block);
        if (kind == TMemberKind::Directory) {
            if (SpecMatch(name, false)) directories_.push_back(name);
        } else if (kind == TMemberKind::HardLink || kind == TMemberKind::SymLink) {
            if (SpecMatch(name, true))
                links_.push_back({name, target, kind == TMemberKind::SymLink});
        } else if (kind == TMemberKind::Unsupported) {
            if (SpecMatch(name, true)) ReportError(E_UNSUPPORTEDMETHOD, name, "sparse member");
        } else if (kind == TMemberKind::File) {
            // The header offset is derived back from pos: it is the position this iteration
            // started at, one block before the padded data. Stored data has equal packed and
            // unpacked sizes.
            const TSelectedEntry entry{0,
                                       0,
                                       pos - RoundToBlocks(size) - tar::kBlockSize,
                                       size,
                                       size,
                                       0,
                                       kNoStoredAttributes};
            const size_t before = SelectedEntries.size();
            stop = SelectEntry(name, entry, dosDate);
            // A member is recorded only when SelectEntry actually added an entry, which keeps
            // members_ aligned. SelectEntry's return value can end the walk.
            if (SelectedEntries.size() != before) {
                const auto mode =
                    static_cast<uint32_t>(TarNumber(block + tar::kMode, tar::kModeLength).Value);
                members_.push_back({name, mode, dosDate});
            }
        }
    }
    // A walk that ran out of whole blocks is checked for a cut header; a cancel or a stop by
    // selection skips the check.
    if (!Cancel() && !stop) ReportCutHeaderAt(pos);
}

// Less than a block left where the next header belongs: a header cut short, unless
// the rest is zeros (the end blocks themselves cut).
void TUnTAR::ReportCutHeaderAt(int64_t pos) {
    // Only a remainder shorter than one block counts. With nothing left there is nothing to check,
    // and a whole block would have been read as a header.
    if (pos >= ArchiveSize || pos + tar::kBlockSize <= ArchiveSize) return;
    // Zero-filled, so that checking the full block judges only the bytes actually read.
    uint8_t rest[tar::kBlockSize] = {};
    const int64_t count = ArchiveSize - pos;
    if (ArcFile.Seek(pos, platform::SeekOrigin::Begin) != pos || ArcFile.Read(rest, count) != count)
        return ReportError(E_FREAD, ArchiveFile());
    if (!IsZeroBlock(rest))
        ReportError(E_BADHEADER, ArchiveFile(), "a header is cut short by the end of the archive");
}

void TUnTAR::ExtractMember(const TSelectedEntry& entry, const TMember& member) {
    // A member's data starts one block after its header.
    if (ArcFile.Seek(entry.HeaderOffset + tar::kBlockSize, platform::SeekOrigin::Begin) !=
        entry.HeaderOffset + tar::kBlockSize)
        return ReportError(E_SEEK, ArchiveFile());
    std::string name = member.Name;
    BuildOutputName(name);
    // An entry that BeginEntry declines writes nothing.
    if (!BeginEntry(name, DosToDateTime(member.DosDateTime))) return;
    bool complete = false;
    WriteEntry(name, kNoStoredAttributes, member.DosDateTime, [&] {
        StartEntryProgress(entry.PackedSize, ArchiveTotal);
        // Copies EntryRemaining bytes from the current position without any CRC, since TAR stores
        // no checksum for member data.
        CopyStored(false, crcNone);
        // Bytes still owed after the copy mean the file ended inside the member's data.
        if (EntryRemaining > 0 && !Cancel())
            RaiseError(E_FREAD, name, "the archive ends inside the member");
        // complete is false after a cancel, so a partial file gets no permissions.
        return complete = !Cancel();
    });
    if (complete && !Testing()) {
        std::error_code ec;
        // Errors are dropped into ec. For example, a stored mode of 0444 becomes 0444 | 0600 =
        // 0644.
        fs::permissions(OutputName,
                        static_cast<fs::perms>((member.Mode & kPermissionBits) | kOwnerReadWrite),
                        ec);
    }
}

void TUnTAR::MakeDirectory(const std::string& name) {
    // Test runs create nothing, and with UseStoredDirs off, stored folders are not made.
    if (Testing() || !UseStoredDirs) return;
    BuildOutputName(name);
    // Refused when the built name is empty or a symbolic link lies on the path below ExtractDir.
    if (OutputName.empty() || !NoLinksBelow(ExtractDir, OutputName)) return;
    ForceDirectories(OutputName);
}

// A link is made only when what it points to lies inside the extraction folder,
// judged from where the link itself is placed; anything else is reported and
// skipped. No link is made through another link.
void TUnTAR::MakeLink(const TLink& link) {
    if (Testing()) return;
    BuildOutputName(link.Name);
    const std::string linkPath = OutputName;
    const auto refuse = [&](const char* why) { ReportError(E_INVALIDFILENAME, link.Name, why); };
    if (linkPath.empty() || linkPath.ends_with('/')) return refuse("no name to link");
    if (!NoLinksBelow(ExtractDir, linkPath)) return refuse("a symbolic link is in the way");
    std::error_code ec;
    // Uses symlink_status so that an existing dangling symbolic link also counts as being in the
    // way.
    if (fs::exists(fs::symlink_status(linkPath, ec))) return refuse("a file of that name exists");
    ForceDirectories(fs::path(linkPath).parent_path().string());

    const fs::path root = fs::path(ExtractDir).lexically_normal();
    if (link.Symbolic) {
        // An absolute target is refused without resolving it.
        if (link.Target.empty() || link.Target.front() == '/')
            return refuse("link target outside the folder");
        // Resolved lexically from the link's own folder. A link a/b pointing to ../c resolves to
        // ExtractDir/c, which is inside; ../../c starts with ".." and is refused.
        const fs::path resolved =
            (fs::path(linkPath).parent_path() / link.Target).lexically_normal();
        const fs::path inside = resolved.lexically_relative(root);
        // An empty result means no relative path from the root exists; a leading ".." means the
        // target climbs out of the folder.
        if (inside.empty() || *inside.begin() == "..")
            return refuse("link target outside the folder");
        // The link holds the stored target, not the resolved path.
        fs::create_symlink(link.Target, linkPath, ec);
    } else {
        // A hard link's target is an archive name, so it is mapped under ExtractDir the same way
        // member names are.
        const TOutputPath target = SafeOutputPath(ExtractDir, EngineName(link.Target), true);
        if (target.ClimbedOut || target.Path.empty() || !NoLinksBelow(ExtractDir, target.Path))
            return refuse("link target outside the folder");
        fs::create_hard_link(target.Path, linkPath, ec);
        // When a hard link cannot be made, the target's contents are copied in its place.
        if (ec) fs::copy_file(target.Path, linkPath, ec);
    }
    if (ec) ReportError(E_FOPEN, link.Name, ec.message());
}

std::unique_ptr<TUnBase> MakeTarExtractor() {
    return std::make_unique<TUnTAR>();
}

} // namespace vro
