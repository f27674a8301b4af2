/*
 * Provides the shared machinery of the archive components. TReadWriteObj moves blocks between a
 * buffer and a chosen source or destination, applying the cipher, the CRC registers and optional
 * LF-to-CR LF translation. TZipCommon adds include and exclude masks, cancellation, and error
 * reporting through OnError, where fatal errors are also thrown as EVroError. It also handles the
 * event-driven requests for the next volume of a split archive or the next disk of a spanned one.
 * RunGuarded wraps a run so that its finish step runs whether the work completes or throws.
 */
#include "engine/component/vroBase.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "engine/base/vroDates.h"
#include "engine/base/vroMasks.h"
#include "engine/codecs/vroCrc.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"

namespace vro {

// ---------------------------------------------------------------------------
// Block input and output

TReadWriteObj::TReadWriteObj() {
    // The three public block callbacks forward to the Do* members, and each lambda captures this,
    // so it always calls into the object that built it.
    ReadBlock = [this](auto* file, auto* stream, int64_t count, TCrcKind crc, bool decrypt,
                       uint8_t* buffer) {
        return DoReadBlock(file, stream, count, crc, decrypt, buffer);
    };
    WriteBlock = [this](auto* file, auto* stream, bool addCrc, int64_t count, TCrcKind crc,
                        bool crypt, uint8_t* buffer) {
        return DoWriteBlock(file, stream, addCrc, count, crc, crypt, buffer);
    };
    EncryptBlock = [this](auto* file, auto* stream, bool addCrc, int64_t count, TCrcKind crc,
                          bool crypt, uint8_t* buffer) {
        return DoEncryptBlock(file, stream, addCrc, count, crc, crypt, buffer);
    };
}

void TReadWriteObj::AddCrc(TCrcKind crc, const uint8_t* data, int64_t n) {
    // Only the crc32 and crc16 kinds update a register; any other kind leaves both untouched.
    if (crc == crc32)
        CrcRegister = Crc32Update(CrcRegister, data, static_cast<size_t>(n));
    else if (crc == crc16)
        Crc16Register = Crc16Update(Crc16Register, data, static_cast<size_t>(n));
}

// bsMemory has no stream and gives null, which DoReadBlock reports as -1 and WriteOut raises as
// E_WRITE.
platform::TStream* TReadWriteObj::Select(TBlockSource source, platform::TStream* file,
                                         platform::TStream* stream) const {
    switch (source) {
    case bsArchiveFile: return file;
    case bsStreamSlot1: return StreamSlot1;
    case bsCallerStream: return stream;
    case bsStreamSlot3: return StreamSlot3;
    case bsMemory: break;
    }
    return nullptr;
}

int64_t TReadWriteObj::DoReadBlock(platform::TStream* file, platform::TStream* stream,
                                   int64_t count, TCrcKind crc, bool decrypt, uint8_t* buffer) {
    int64_t got;
    if (InputSource == bsMemory) {
        // Copies at most what remains, and a negative count copies nothing: 100 asked with 40 left
        // gives 40 and leaves 0.
        got = std::clamp<int64_t>(count, 0, InputMemoryRemaining);
        if (got > 0) std::copy_n(InputMemory, got, buffer);
        InputMemory += got;
        InputMemoryRemaining -= got;
    } else {
        platform::TStream* in = Select(InputSource, file, stream);
        if (!in) return -1;
        got = 0;
        // Reads until count bytes arrive or the stream returns 0, so a short result means end of
        // input and -1 a read error.
        while (got < count) {
            const int64_t n = in->Read(buffer + got, count - got);
            if (n < 0) return -1;
            if (n == 0) break;
            got += n;
        }
    }
    // Deciphering comes before the CRC update, so the CRC covers the plain bytes.
    if (decrypt && cipher_ && got > 0) cipher_->Decrypt(buffer, static_cast<size_t>(got));
    AddCrc(crc, buffer, got);
    return got;
}

int64_t TReadWriteObj::DoWriteBlock(platform::TStream* file, platform::TStream* stream, bool addCrc,
                                    int64_t count, TCrcKind crc, bool crypt, uint8_t* buffer) {
    if (crypt && cipher_) cipher_->Decrypt(buffer, static_cast<size_t>(count));
    return WriteOut(file, stream, addCrc, count, crc, buffer);
}

int64_t TReadWriteObj::DoEncryptBlock(platform::TStream* file, platform::TStream* stream,
                                      bool addCrc, int64_t count, TCrcKind crc, bool crypt,
                                      uint8_t* buffer) {
    // The CRC covers the plain bytes, so take it before they are enciphered.
    if (addCrc) AddCrc(crc, buffer, count);
    if (crypt && cipher_) cipher_->Encrypt(buffer, static_cast<size_t>(count));
    return WriteOut(file, stream, false, count, crc, buffer);
}

int64_t TReadWriteObj::WriteOut(platform::TStream* file, platform::TStream* stream, bool addCrc,
                                int64_t count, TCrcKind crc, const uint8_t* buffer) {
    // A null stream makes RaiseError throw, so the writes below only ever run with a real stream.
    platform::TStream* out = Select(OutputMode, file, stream);
    if (!out) RaiseError(E_WRITE);
    if (AsciiTranslation)
        WriteTranslated(out, buffer, count);
    else
        WriteAll(out, buffer, count);
    // The CRC covers the buffer as given, not the translated bytes written out.
    if (addCrc) AddCrc(crc, buffer, count);
    return count;
}

// Writes runs of bytes between lone line feeds, and CR LF in place of each lone
// LF. A CR at the end of the previous block still pairs with an LF opening this one.
void TReadWriteObj::WriteTranslated(platform::TStream* out, const uint8_t* buffer, int64_t count) {
    static constexpr uint8_t kCrLf[2] = {'\r', '\n'};
    int64_t runStart = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (buffer[i] != '\n') continue;
        // Example: "a\nb\r\n" writes "a", then CR LF, then "b\r\n" unchanged. An LF at position 0
        // pairs with a CR only if the previous block ended in one.
        const bool pairedWithCr = i > 0 ? buffer[i - 1] == '\r' : lastWrittenWasCr_;
        if (pairedWithCr) continue;
        WriteAll(out, buffer + runStart, i - runStart);
        WriteAll(out, kCrLf, 2);
        runStart = i + 1;
    }
    WriteAll(out, buffer + runStart, count - runStart);
    // An empty block keeps the flag from the block before it.
    if (count > 0) lastWrittenWasCr_ = buffer[count - 1] == '\r';
}

void TReadWriteObj::WriteAll(platform::TStream* out, const uint8_t* data, int64_t n) {
    // A short write counts as failure and throws E_WRITE; a count of zero or less writes nothing.
    if (n > 0 && out->Write(data, n) != n) RaiseError(E_WRITE);
}

// ---------------------------------------------------------------------------
// Component base

TZipCommon::TZipCommon() = default;

// Masks are normalized before they are stored, so SpecMatch always compares against the normalized
// form.
void TZipCommon::SetFileSpec(std::vector<std::string> list) {
    NormalizeSpecList(list);
    fileSpec_ = std::move(list);
}

void TZipCommon::SetExcludeSpec(std::vector<std::string> list) {
    NormalizeSpecList(list);
    excludeSpec_ = std::move(list);
}

bool TZipCommon::SpecMatch(const std::string& name, bool namesOnly) const {
    auto matches = [&](const std::string& mask, bool flag) {
        return WildcardMatch(mask, name, flag);
    };
    // A name must match at least one include mask, with namesOnly passed on, and no exclude mask,
    // which is always matched with false. An empty include list matches nothing.
    if (!std::any_of(fileSpec_.begin(), fileSpec_.end(),
                     [&](const std::string& m) { return matches(m, namesOnly); }))
        return false;
    return std::none_of(excludeSpec_.begin(), excludeSpec_.end(),
                        [&](const std::string& m) { return matches(m, false); });
}

void TZipCommon::SetCancel(bool value) {
    cancel_ = value;
    // Pending host messages are processed right after the flag changes.
    platform::ProcessMessages();
}

// ActiveIsCancelled reads this pointer, so error reports during this run are silenced only once
// this component is cancelled.
void TZipCommon::BeginRun() {
    ActiveComponent = this;
    cancel_ = false;
}

// Returns true only when work completes. An EVroError is swallowed and a bad_alloc is reported as
// E_OUTOFMEMORY; any other exception, including one thrown by that report, runs finish and is
// rethrown. Either way, finish runs once.
bool TZipCommon::RunGuarded(const std::function<void()>& work,
                            const std::function<void()>& finish) {
    bool completed = false;
    try {
        try {
            work();
            completed = true;
        } catch (const EVroError&) {
            // Reported through OnError when it was raised.
        } catch (const std::bad_alloc&) {
            ReportError(E_OUTOFMEMORY, ArchiveFile());
        }
    } catch (...) {
        if (finish) finish();
        throw;
    }
    if (finish) finish();
    return completed;
}

bool TZipCommon::ActiveIsCancelled() const {
    return ActiveComponent && ActiveComponent->Cancel();
}

void TZipCommon::RaiseError(int32_t code, const std::string& fn, const std::string& msgEx,
                            const std::string& volumeId) {
    // While the active component is cancelled, OnError is skipped, but the error is still thrown.
    if (OnError && !ActiveIsCancelled()) OnError(*this, fn, msgEx, volumeId, code);
    throw EVroError(code, fn, msgEx, volumeId);
}

// Stored names use "\" and host paths "/"; either separates the name part.
static std::string NamePart(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void TZipCommon::ReportError(int32_t code, const std::string& fn, const std::string& msgEx,
                             const std::string& volumeId) {
    // Only the part after the last "\", "/" or ":" is reported: "dir\a.zip" gives "a.zip".
    // RaiseError passes the name unchanged.
    if (OnError && !ActiveIsCancelled()) OnError(*this, NamePart(fn), msgEx, volumeId, code);
}

void TZipCommon::ReportCaught(const EVroError& e) {
    if (OnError && !ActiveIsCancelled()) OnError(*this, e.FileName, e.MsgEx, e.VolumeID, e.Code);
}

TDateTime TZipCommon::DosToDateTime(uint32_t dosDateTime) const {
    return DosDateTimeToDate(dosDateTime);
}

void TZipCommon::Progress() {
    platform::ProcessMessages();
    if (OnProgress) OnProgress(*this, ProgressByFile, ProgressByArchive);
}

// ---------------------------------------------------------------------------
// Multi-volume sets

std::string TZipCommon::VolumeFileName(const std::string& name, int32_t number) const {
    // Worked cases: the stem loses its last extension, or nothing if it has no dot. Numbers 0 to 9
    // get VolumeLetter and a leading "0"; larger numbers get the letter alone. Once the member
    // VolumeNumber, not the argument, reaches 100, the suffix is the bare number.
    if (name.empty() || number < 0) return {};
    const std::filesystem::path path(name);
    std::string stem = path.filename().string();
    stem = stem.substr(0, stem.rfind('.'));
    std::string suffix;
    if (number <= 9)
        suffix = std::string(".") + VolumeLetter + "0" + std::to_string(number);
    else if (VolumeNumber >= 100)
        suffix = "." + std::to_string(number);
    else
        suffix = std::string(".") + VolumeLetter + std::to_string(number);
    return (path.parent_path() / (stem + suffix)).string();
}

bool TZipCommon::RequestNextVolume(std::string& name, int32_t number) {
    auto fail = [this] {
        ReadPosition = ArchiveSize + 1; // past the end: the walk stops here
        return false;
    };
    // More than 999 volumes, or an empty name, is reported through OnError without throwing, and
    // then fails. Without an OnNextVolume handler, the request fails silently.
    if (number > 999) return ReportError(E_MAXVOLUMES), fail();
    if (name.empty()) return ReportError(E_INVALIDFILENAME), fail();
    if (!OnNextVolume) return fail();

    // A bare name is made absolute against the current directory before the handler sees it.
    if (!std::filesystem::path(name).has_parent_path())
        name = (std::filesystem::path(platform::CurrentDirectory()) / name).string();
    // The handler may change the name, and it is asked again until the file exists. cancel starts
    // true, so a handler that never clears it stops the request.
    for (;;) {
        bool cancel = true;
        OnNextVolume(*this, name, std::to_string(number), platform::FileExists(name), cancel);
        if (cancel) return fail();
        if (platform::FileExists(name)) break;
    }
    // VolumeNumber rises only after a volume is found, and OpenNextVolume uses it for the next
    // name.
    ++VolumeNumber;
    return true;
}

bool TZipCommon::OpenNextVolume() {
    if (!OnNextVolume) return false;
    // The next name is built from the volume open now, or from the archive itself before any
    // switch.
    const std::string current = EntryInfo.VolumeName.empty() ? ArchiveFile() : EntryInfo.VolumeName;
    std::string name = VolumeFileName(current, VolumeNumber);
    const int32_t number = VolumeNumber;
    if (!RequestNextVolume(name, number)) return false;
    if (!ArcFile.Close()) RaiseError(E_CLOSE, name, {}, std::to_string(number));
    // If the new volume fails to open, the archive file is reopened so ArcFile stays open, and
    // then E_FREAD is thrown.
    if (!ArcFile.Open(name, platform::FileMode::Read)) {
        ArcFile.Open(ArchiveFile(), platform::FileMode::Read);
        RaiseError(E_FREAD, name);
    }
    ArchiveSize = ArcFile.Size();
    EntryInfo.VolumeName = name;
    return true;
}

// ---------------------------------------------------------------------------
// Spanned ZIP sets: one disk per removable volume, labelled "PKBACK# nnn".

void TZipCommon::ReopenOnCurrentDisk() {
    // Close and reopen read whatever disk is now in the drive; a failed RefreshDisk counts as a
    // user abort. The label and disk number then come from DiskManager.
    if (ArcFile.IsOpen() && !ArcFile.Close()) RaiseError(E_CLOSE, ArchiveFile());
    if (!ArcFile.Open(ArchiveFile(), platform::FileMode::Read)) RaiseError(E_FREAD, ArchiveFile());
    ArchiveSize = ArcFile.Size();
    if (!RefreshDisk()) RaiseError(E_USERABORT);
    EntryInfo.VolumeName = DiskManager().VolumeLabel();
    CurrentDisk = DiskManager().VolumeNumber();
}

bool TZipCommon::ObtainLastDisk() {
    if (!RefreshDisk()) return false;
    // A fixed disk holds the central directory on disk 0. On removable media with a handler,
    // OnGetZipLastDisk is asked and the archive reloaded until zfEndRecord is set, with arcType_
    // restored afterwards. Either way, reading restarts at the central directory's offset.
    if (!DiskManager().IsRemovable()) {
        ZipEnd.CentralDisk = 0;
    } else if (OnGetZipLastDisk) {
        const TArcType typeBefore = arcType_;
        while (!(ZipFlags & zfEndRecord)) {
            bool cancel = true;
            OnGetZipLastDisk(*this, cancel);
            if (cancel) return false;
            const std::string same = ArchiveFile();
            SetArchiveFile(same);
        }
        arcType_ = typeBefore;
    }
    ReadPosition = StartOffset = ZipEnd.CentralOffset;
    ReopenOnCurrentDisk();
    return true;
}

bool TZipCommon::ObtainFirstDisk() {
    // With zfLocalHeaders set, no first disk is asked for; the disk already in the drive is
    // reopened.
    if (ZipFlags & zfLocalHeaders) {
        ReopenOnCurrentDisk();
        return true;
    }
    if (!OnGetZipFirstDisk) RaiseError(E_REQUIREDEVENT);
    // Asks and reopens until the disk numbered 1 is in the drive; a cancel returns false, and a
    // missing handler throws E_REQUIREDEVENT.
    do {
        bool cancel = true;
        OnGetZipFirstDisk(*this, cancel);
        if (cancel) return false;
        const std::string same = ArchiveFile();
        SetArchiveFile(same);
        ReopenOnCurrentDisk();
    } while (CurrentDisk != 1);
    return true;
}

void TZipCommon::ObtainNextDisk(int32_t wanted) {
    if (!RefreshDisk()) RaiseError(E_USERABORT);
    // Loops until the drive holds the wanted disk. A missing handler throws E_REQUIREDEVENT, and a
    // cancel sets cancel_ before throwing E_USERABORT, so later checks also see the run as
    // cancelled.
    while (DiskManager().VolumeNumber() != wanted) {
        if (!OnGetZipNextDisk) RaiseError(E_REQUIREDEVENT);
        bool cancel = true;
        OnGetZipNextDisk(*this, std::to_string(wanted), cancel);
        if (cancel) {
            cancel_ = true;
            RaiseError(E_USERABORT);
        }
        if (!RefreshDisk()) RaiseError(E_USERABORT);
    }
    ReopenOnCurrentDisk();
}

} // namespace vro
