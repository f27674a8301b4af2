/*
 * Implements the root component's archive bookkeeping and its small helpers. Setting a path resets
 * the file counter and read position, runs detection on a freshly opened read stream, and stores
 * the result twice: once in a private snapshot and once in the public fields. Volume numbering is
 * then derived from the detected type and the file's extension. AdoptArchive copies another
 * component's snapshot instead of opening and detecting the file again.
 */
#include "engine/component/vroMain.h"

#include <cctype>
#include <filesystem>

#include "engine/base/vroErrors.h"
#include "engine/base/vroHelpers.h"

namespace vro {

// Out-of-range values such as -1 or 64 leave the current mask unchanged.
void TvroFileAttr::SetFileAttr(int value) {
    if (value >= 0 && value <= static_cast<int>(platform::faAnyFile))
        attr_ = static_cast<uint8_t>(value);
}

void TvroTimer::Start() {
    start_ = std::chrono::steady_clock::now();
    running_ = true;
    // Elapsed time reads 0 from Start until Stop is called.
    elapsed_ = 0;
}

void TvroTimer::Stop() {
    if (!running_) return;
    running_ = false;
    elapsed_ = std::chrono::duration<float>(std::chrono::steady_clock::now() - start_).count();
}

TTempFileStream::TTempFileStream() : name_(TemporaryFileName("vro")) {
    if (!Open(name_, platform::FileMode::ReadWrite)) throw EVroError(E_FOPEN, name_);
}

TTempFileStream::~TTempFileStream() {
    Close();
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the file is already gone.
    std::filesystem::remove(name_, ec);
}

TvroMain::TvroMain() = default;
TvroMain::~TvroMain() = default;

void TvroMain::SetArchiveFile(const std::string& value) {
    if (value.empty()) {
        archiveFile_.clear();
        // Only the path, type and active component are reset here; FileNum and ReadPosition keep
        // their values.
        ActiveComponent = nullptr;
        arcType_ = atNA;
        return;
    }
    FileNum = 0;
    ReadPosition = 1;
    archiveFile_ = value;
    // Detection must come first, because the numbering depends on arcType_.
    DetectType();
    DeriveVolumeNumbering();
}

void TvroMain::AdoptArchive(const TvroMain& detected) {
    FileNum = 0;
    archiveFile_ = detected.archiveFile_;
    disk_ = detected.disk_;
    // It copies the other component's snapshot, not its public fields, which a run may have moved.
    StoreDetection(detected.detection_, detected.detectedDate_);
    DeriveVolumeNumbering();
}

void TvroMain::SetArcType(TArcType) {
    // The requested type is discarded; the file's bytes decide.
    DetectType();
}

void TvroMain::DetectType() {
    TDetection d;
    if (!archiveFile_.empty()) {
        platform::TFileStream file(archiveFile_, platform::FileMode::Read);
        // A file that cannot be opened becomes atFileOpenErr instead of raising.
        d = file.IsOpen() ? DetectArchiveType(file, archiveFile_, zipCmntBufSize_, disk_)
                          : TDetection{.Type = atFileOpenErr};
    }
    uint32_t date;
    // Because of short-circuiting, the file date is read only for recognised types; every other
    // type gets kNoArchiveDate.
    const bool dated = IsRecognised(d.Type) && platform::FileDosDateTime(archiveFile_, date);
    StoreDetection(d, dated ? date : kNoArchiveDate);
}

// Kept apart from the public fields, which runs move (ReadPosition, ArchiveSize
// on a later volume), so that adopting a detection takes what detection found.
void TvroMain::StoreDetection(const TDetection& d, uint32_t archiveDate) {
    detection_ = d;
    detectedDate_ = archiveDate;
    arcType_ = d.Type;
    StartOffset = d.StartOffset;
    ReadPosition = d.ReadPosition;
    ArchiveSize = d.ArchiveSize;
    ArchiveDate = archiveDate;
    ZipFlags = d.ZipFlags;
    ZipOffsetShift = d.ZipOffsetShift;
    ZipEnd = d.ZipEnd;
    ZipCentral = d.ZipCentral;
    ZipLocal = d.ZipLocal;
}

void TvroMain::DeriveVolumeNumbering() {
    const TVolumeNumbering v = VolumeNumbering(arcType_, archiveFile_);
    VolumeLetter = v.Letter;
    VolumeNumber = v.Number;
}

TVolumeNumbering VolumeNumbering(TArcType type, const std::string& fileName) {
    char letter;
    const char* defaultExt;
    int32_t numberWithoutDigits = 0;
    switch (type) {
    case atACE: letter = 'C', defaultExt = "Ace"; break;
    // An ARJ set's first volume ends in "arj" with no digits and counts as 1; ACE and RAR without
    // digits count as 0.
    case atArj: letter = 'a', defaultExt = "Arj", numberWithoutDigits = 1; break;
    case atRar:
    case atRarExe: letter = 'r', defaultExt = "Rar"; break;
    default: return {'a', 0};
    }
    std::string ext = std::filesystem::path(fileName).extension().string();
    // extension() includes the dot, which substr(1) drops; a name with no extension falls back to
    // the type's default.
    ext = ext.empty() ? defaultExt : ext.substr(1);

    // The digits at the end of the extension number the volume ("a01", "c00").
    size_t firstDigit = ext.size();
    while (firstDigit > 0 && std::isdigit(static_cast<unsigned char>(ext[firstDigit - 1])))
        --firstDigit;
    if (firstDigit == ext.size()) return {letter, numberWithoutDigits};
    // At most nine digits are taken, so stoi stays within int range.
    const std::string digits = ext.substr(firstDigit, 9);
    // The letter is the extension's first character, not the type's letter. For "a01": firstDigit
    // is 1 and digits is "01", giving 'a' and 2.
    return {ext[0], std::stoi(digits) + 1};
}

} // namespace vro
