// Small pieces shared by the catalogue walks of the DOS-era formats (ARC/PAK, ARJ,
// BH, ZOO, HA, MsGZ, ACE): zero-terminated texts read from the file, clearing the
// entry record, reporting an entry by the common directory rule, and the volume
// numbering of the multi-volume walks (ARJ, ACE).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/vroHelpers.h"
#include "engine/base/vroMethodNames.h"
#include "engine/catalogue/vroVireo.h"
#include "engine/formats/vroStoredNames.h"

namespace vro::walk {

// Reads a zero-terminated text of at most maxLength bytes starting at pos (a
// longer one is cut there); pos moves past its zero byte. False when the file ends
// before the zero byte.
inline bool ReadZeroTerminated(TVireo& v, int64_t& pos, size_t maxLength, std::string& text) {
    text.clear();
    char chunk[256];
    for (;;) {
        const int64_t got = v.ReadSomeAt(pos, chunk, sizeof chunk);
        if (got <= 0) return false;
        const std::string_view part(chunk, static_cast<size_t>(got));
        const size_t zero = part.find('\0');
        const size_t take = zero == std::string_view::npos ? part.size() : zero;
        if (text.size() < maxLength)
            text.append(part.substr(0, std::min(take, maxLength - text.size())));
        if (zero != std::string_view::npos) {
            pos += static_cast<int64_t>(zero) + 1;
            return true;
        }
        pos += got;
    }
}

// Reports the current entry by the rule every walk of this family shares with the
// ZIP central directory: a directory is shown only with ShowBlankDirs, then without
// the FileSpec test and without counting it (its name gets the trailing "\" the
// entry record promises); any other entry is counted when its name matches.
inline void ReportByDirectoryRule(TVireo& v, int64_t offset, bool isDirectory) {
    if (isDirectory) {
        if (!v.ShowBlankDirs) return;
        v.EntryInfo.FileName = AddTrailingBackslash(v.EntryInfo.FileName);
        v.ReportEntry(offset, false);
        return;
    }
    if (v.Matches(v.EntryInfo.FileName)) v.ReportEntry(offset);
}

// Prepares the volume numbering of a multi-volume walk: numbered from the volume
// opened (so a second run starts over), with the volume letter in the case of the
// archive's own extension. Volume names are derived from the letter, and on a
// case-sensitive file system "x.ace" is followed by "x.c00", "X.ARJ" by "X.A01".
inline void StartVolumeNumbering(TVireo& v) {
    const TVolumeNumbering n = VolumeNumbering(v.ArcType(), v.ArchiveFile());
    v.VolumeNumber = n.Number;
    v.VolumeLetter = n.Letter;
    const std::string ext = std::filesystem::path(v.ArchiveFile()).extension().string();
    if (ext.size() > 1 && std::isalpha(static_cast<unsigned char>(ext[1]))) {
        const std::string letter(1, v.VolumeLetter);
        const bool lower = ext[1] >= 'a' && ext[1] <= 'z';
        v.VolumeLetter = (lower ? LowerCase(letter) : UpperCase(letter))[0];
    }
}

// Clears the per-entry fields a format may leave unset, so nothing of the previous
// entry shows through: a field a format does not store reads 0.
inline void ResetEntry(TEntryInfo& e) {
    e.FileName.clear();
    e.PackedSize = e.UnpackedSize = 0;
    e.Ratio = 0;
    e.CRC = 0;
    e.DateTime = 0;
    e.Encrypted = false;
    e.MethodCode = 0;
    e.MethodName.clear();
    e.DeflateOption = 0;
    e.VersionMadeBy = e.VersionNeeded = 0;
    e.InternalAttr = 0;
    e.ExternalAttr = 0;
}

} // namespace vro::walk
