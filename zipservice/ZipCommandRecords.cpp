/*
 * Builds the add, delete and extract command records from a TMarlin's properties. Each constructor
 * first copies the strings it needs into members, then points the record's char fields and spec
 * arrays at those copies. Options become the library's 0 or kTrue flags.
 */
#include "zipservice/ZipCommandRecords.h"

namespace zipservice {

namespace {

// The library's value for a set flag; Flag maps each boolean onto it or 0.
constexpr int32_t kTrue = -1;
constexpr size_t kAddPasswordLimit = 80;

int32_t Flag(bool on) {
    return on ? kTrue : 0;
}

// A record's string: the owned copy's characters (never null).
char* Text(std::string& owned) {
    // The pointer is into the member string, so it holds only while that string is neither resized
    // nor destroyed; every caller takes it after the string's final contents are set.
    return owned.data();
}

// Each record's Spec points into the matching string of specs, so specs must outlive the records
// and not change after.
template <typename TSpec> std::vector<TSpec> SpecRecords(std::vector<std::string>& specs) {
    std::vector<TSpec> records(specs.size());
    for (size_t i = 0; i < specs.size(); ++i)
        records[i].Spec = specs[i].c_str();
    return records;
}

} // namespace

std::string StoreSuffixList(AddStoreExts suffixes) {
    std::string list;
    // Walks the enumeration from assGIF to assEXE, so the list follows that order; each member
    // adds a dot, its suffix and a colon, and the last colon is dropped, e.g. suffixes gif and png
    // give ".gif:.png".
    for (int m = assGIF; m <= assEXE; ++m) {
        const auto member = static_cast<AddStoreSuffixEnum>(m);
        if (suffixes.Contains(member)) list += std::string(".") + AddStoreSuffix(member) + ":";
    }
    if (!list.empty()) list.pop_back();
    return list;
}

TZipCommandRecord::TZipCommandRecord(const TMarlin& m, const std::string& archive,
                                     TZipCallback callback, bool deleting)
    : password_(m.Password().substr(0, kAddPasswordLimit)),
      suffixes_(StoreSuffixList(m.AddStoreSuffixes)), archive_(archive), specs_(m.FSpecArgs),
      excludes_(m.FSpecArgsExcl) {
    const AddOpts& o = m.AddOptions;
    TZipCommand& c = command_;
    c.Caller = const_cast<TMarlin*>(&m);
    c.Version = kZipLibraryVersion;
    c.Callback = callback;
    c.Trace = Flag(m.Trace);
    // Pads the cut password with NULs to 81 bytes, so a full 80-character buffer plus terminator
    // is always there.
    password_.resize(kAddPasswordLimit + 1, '\0'); // the 81-byte buffer
    c.Password = Text(password_);
    c.StoreSuffixes = suffixes_.empty() ? nullptr : Text(suffixes_);
    c.Encrypt = Flag(o.Contains(AddEncrypt));
    c.EncryptAes = Flag(o.Contains(AddEncryptAes));
    c.System = Flag(o.Contains(AddHiddenFiles));
    // Inverted: directory entries are written only when AddSeparateDirs is set; likewise JunkDir
    // drops paths unless AddDirNames is set.
    c.NoDirEntries = o.Contains(AddSeparateDirs) ? 0 : kTrue;
    c.Verbose = Flag(m.Verbose || m.Trace);
    c.Quiet = kTrue;
    c.Level = m.AddCompLevel;
    c.JunkDir = o.Contains(AddDirNames) ? 0 : kTrue;
    c.Recurse = o.Contains(AddRecurseDirs) ? 0xFFFF : 0;
    c.Grow = kTrue;
    c.Force = Flag(o.Contains(AddForceDOS));
    c.Move = Flag(o.Contains(AddMove));
    c.Update = Flag(o.Contains(AddUpdate));
    // Update wins over Freshen: with both options set only Update reaches the library.
    c.Freshen = Flag(o.Contains(AddFreshen) && !o.Contains(AddUpdate));
    c.LatestTime = Flag(o.Contains(AddZipTime));
    c.FileSpecCount = static_cast<int32_t>(specs_.size());
    c.ZipFileName = Text(archive_);
    if (!m.TempDir.empty()) {
        tempDir_ = m.TempDir.ends_with('/') ? m.TempDir : m.TempDir + "/";
        c.TempPath = Text(tempDir_);
    }
    // As stored: the library writes the bytes it is given.
    comment_ = m.rawComment_;
    if (!comment_.empty()) c.ArchiveComment = Text(comment_);
    c.ArchiveFilesOnly = o.Contains(AddArchiveOnly) ? 1 : 0;
    c.ResetArchiveBit = o.Contains(AddResetArchive) ? 1 : 0;
    specRecords_ = SpecRecords<TZipFileSpec>(specs_);
    c.FileSpecs = specRecords_.data();
    for (std::string& e : excludes_)
        excludePointers_.push_back(Text(e));
    c.ExcludeCount = static_cast<int32_t>(excludePointers_.size());
    c.Excludes = excludePointers_.data();
    c.Seven = 7;
    // Delete reuses every field set above, then switches off growing, path junking, moving,
    // updating, freshening, encryption and recursion.
    if (!deleting) return;
    c.DeleteEntries = kTrue;
    c.Grow = 0;
    c.JunkDir = c.Move = c.Update = c.Freshen = c.Encrypt = c.EncryptAes = 0;
    c.Recurse = 0;
}

TUnzCommandRecord::TUnzCommandRecord(const TMarlin& m, const std::string& archive,
                                     TZipCallback callback)
    : password_(m.Password()), archive_(archive), specs_(m.FSpecArgs) {
    const ExtrOpts& o = m.ExtrOptions;
    TUnzCommand& c = command_;
    c.Caller = const_cast<TMarlin*>(&m);
    c.Version = kZipLibraryVersion;
    c.Callback = callback;
    c.Trace = Flag(m.Trace);
    c.Password = Text(password_);
    c.Test = Flag(o.Contains(ExtrTest));
    c.Quiet = kTrue;
    c.Verbose = Flag(m.Verbose || m.Trace);
    c.Update = Flag(o.Contains(ExtrUpdate));
    c.Freshen = Flag(o.Contains(ExtrFreshen) && !o.Contains(ExtrUpdate));
    c.DirNames = Flag(o.Contains(ExtrDirNames));
    c.Overwrite = Flag(o.Contains(ExtrOverWrite));
    c.FileSpecCount = static_cast<int32_t>(specs_.size());
    c.ZipFileName = Text(archive_);
    specRecords_ = SpecRecords<TUnzFileSpec>(specs_);
    c.FileSpecs = specRecords_.data();
    c.PasswordReqCount = static_cast<int32_t>(m.PasswordReqCount());
    c.Seven = 7;
}

} // namespace zipservice
