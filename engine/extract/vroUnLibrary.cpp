/*
 * Implements the shared run of the library-backed extractors. StartRun resets the per-run state
 * and pre-scans the first volume. ProcessData opens a window in which the data callback counts
 * progress and feeds the test CRC. A callback that catches an exception parks it in pending_, and
 * RethrowPending raises it once the library call has returned. Each volume is pre-scanned at most
 * once per run, whether it is reached at the start or through the volume callback.
 */
#include "engine/extract/vroUnLibrary.h"

#include <cstring>

namespace vro {

void TUnLibrary::StartRun() {
    pending_ = nullptr;
    skipping_ = true;
    // Kept so that a password retry can set VolumeNumber back to the volume where this run began.
    firstVolumeNumber_ = VolumeNumber;
    scannedVolumes_.clear();
    PreScan(ArchiveFile());
    // The pre-scan has just filled ArchiveTotal. The unpacked remainder is tracked apart so the
    // archive counter can be refilled from it later.
    ArchiveRemaining = ArchiveTotal;
    unpackedRemaining_ = ArchiveUnpackedTotal;
}

void TUnLibrary::PreScan(const std::string& volume) {
    // insert reports whether the name was new, so a volume reached again, for example after a
    // reopen, is not scanned twice.
    if (scannedVolumes_.insert(volume).second) ScanVolume(volume);
}

void TUnLibrary::RethrowPending() {
    if (!pending_) return;
    std::exception_ptr e = pending_;
    // Cleared before the rethrow so a later call does not raise the same exception again.
    pending_ = nullptr;
    std::rethrow_exception(e);
}

void TUnLibrary::StartData(int64_t size) {
    StartEntryProgress(size, ArchiveTotal);
    entrySize_ = size;
}

int32_t TUnLibrary::ProcessData(const std::function<int32_t()>& process) {
    skipping_ = false;
    const int32_t result = process();
    skipping_ = true;
    return result;
}

int32_t TUnLibrary::DataReceived(const uint8_t* data, int32_t size) {
    // Data of an entry that is not being extracted is accepted and dropped. Only the cancel and
    // error paths return 0.
    if (skipping_) return 1;
    if (Cancel()) return 0;
    try {
        // Once the countdown from ArchiveTotal runs out, progress is reported and the counter is
        // refilled with the unpacked bytes still outstanding.
        if (ArchiveRemaining <= 0) {
            Progress();
            ArchiveRemaining = unpackedRemaining_;
        }
        EntryRemaining -= size;
        ArchiveRemaining -= size;
        unpackedRemaining_ -= size;
        ProgressTick(entrySize_ - EntryRemaining, entrySize_, false, ArchiveTotal);
        if (Testing())
            WriteBlock(&Output(), nullptr, true, size, crc32, false, const_cast<uint8_t*>(data));
        return 1;
    } catch (...) {
        pending_ = std::current_exception();
        return 0;
    }
}

int32_t TUnLibrary::NextVolumeWanted(char* volumeName, int32_t) {
    try {
        std::string name = volumeName;
        if (!RequestNextVolume(name, VolumeNumber)) return 0;
        // A name that would not fit the library's buffer together with its terminating NUL
        // declines the volume instead of being copied.
        if (name.size() >= volumeNameSize_) return 0;
        std::memcpy(volumeName, name.c_str(), name.size() + 1);
        EntryInfo.VolumeName = name;
        PreScan(name);
        return 1;
    } catch (...) {
        pending_ = std::current_exception();
        return 0;
    }
}

int32_t TUnLibrary::EngineCode(int32_t result) const {
    for (const TResultCode& code : codes_)
        if (code.Library == result) return code.Engine;
    return 0;
}

void TUnLibrary::RaiseResult(int32_t result, int32_t otherwise) {
    const int32_t code = EngineCode(result);
    // Falls back to otherwise when the result has no entry in codes_.
    RaiseError(code ? code : otherwise, ArchiveFile());
}

bool TUnLibrary::SinglePlainName() const {
    return FileSpec().size() == 1 && FileSpec()[0].find('*') == std::string::npos;
}

bool TUnLibrary::PasswordStep(const std::string& name,
                              const std::function<TAttempt(bool again)>& attempt) {
    if (!OnGetPassword || PasswordAttempts <= 0) return false;
    size_t candidate = 0;
    bool again = false;
    for (int tries = 0; tries < PasswordAttempts; ++tries) {
        // The password already in use goes first; when it is empty, the next stored candidate is
        // taken before the host is asked.
        if (Password.empty() && candidate < Passwords().size()) Password = Passwords()[candidate++];
        if (Password.empty()) {
            bool tryAgain = true;
            BuildOutputName(name);
            OnGetPassword(*this, OutputName, Password, tryAgain);
            if (!tryAgain) return false;
            // An empty answer while tryAgain is still set uses up a try without calling attempt.
            if (Password.empty()) continue;
        }
        const TAttempt outcome = attempt(again);
        if (outcome == TAttempt::Passed) return true;
        // Forgetting a rejected password lets the next try take another candidate or ask the host
        // again.
        Password.clear();
        if (outcome == TAttempt::Stopped) return false;
        // Every later attempt is told that the entry's data was consumed, so the caller can read
        // the archive again up to it.
        again = true;
    }
    return false;
}

} // namespace vro
