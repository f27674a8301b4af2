// The base of the extractors that hand an archive to a library loaded at run
// time (RAR, ACE): the library opens the archive through a handle of its own,
// decodes, and calls back with each piece of an entry's data and for each next
// volume. What stays in the engine is the same for every such library: the
// password kept across runs, the pre-scan of each volume, progress and the test
// run's CRC from the data callback, the volume request, and the password step.
// A format adds its binding, its header loop and its pre-scan.
//
// Exceptions must not cross the library's frames: a callback parks what it
// catches, and the run rethrows it once the library call has returned.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <span>
#include <string>

#include "engine/base/vroLibraryBinding.h"
#include "engine/component/vroUnBase.h"

namespace vro {

// A library result and the engine's message for it.
struct TResultCode {
    int32_t Library;
    int32_t Engine;
};

class TUnLibrary : public TUnBase {
public:
    // The password in use; unlike the engine's, it survives runs and is cleared
    // only when the library rejects it.
    std::string Password;

    // The library's callbacks, reached through the format's active-run slot.
    int32_t DataReceived(const uint8_t* data, int32_t size);
    int32_t NextVolumeWanted(char* volumeName, int32_t mode);

protected:
    // volumeNameSize: the bytes the volume callback's buffer holds; codes: the
    // library's results that have an engine message.
    TUnLibrary(size_t volumeNameSize, std::span<const TResultCode> codes)
        : volumeNameSize_(volumeNameSize), codes_(codes) {}
    bool OpensArchive() const override { return false; }

    // Makes the extractor the one the library's C callbacks reach through slot,
    // for the length of a run: one run per library and thread can be active at a
    // time (each format keeps its slot per thread).
    class TActiveRun {
    public:
        TActiveRun(TUnLibrary*& slot, TUnLibrary* run) : slot_(slot) { slot_ = run; }
        ~TActiveRun() { slot_ = nullptr; }
        TActiveRun(const TActiveRun&) = delete;
        TActiveRun& operator=(const TActiveRun&) = delete;

    private:
        TUnLibrary*& slot_;
    };

    // Closes a library handle however the run leaves.
    class THandleGuard {
    public:
        using TCloseFn = int32_t(void* handle);
        THandleGuard(void*& handle, TCloseFn* close) : handle_(handle), close_(close) {}
        ~THandleGuard() {
            if (handle_) close_(handle_);
        }
        THandleGuard(const THandleGuard&) = delete;
        THandleGuard& operator=(const THandleGuard&) = delete;

    private:
        void*& handle_;
        TCloseFn* close_;
    };

    // The format's reading of one volume: selects its entries (SelectEntry).
    virtual void ScanVolume(const std::string& volume) = 0;

    // Forgets the last run and pre-scans the archive's first volume, which sets
    // the totals the progress counts down from.
    void StartRun();
    // The first volume the run read, for reading the archive again from there.
    int32_t FirstVolumeNumber() const { return firstVolumeNumber_; }

    // The entry whose data comes next: the progress counts its size bytes.
    void StartData(int64_t size);
    // The library call that passes the entry's data to the data callback; returns
    // the library's result. The caller keeps it before RethrowPending: an engine
    // error parked meanwhile fails only the entry, which the result then judges.
    int32_t ProcessData(const std::function<int32_t()>& process);
    // Throws what a callback parked, if anything.
    void RethrowPending();

    // The engine's message for a library result; 0 for a result without one.
    int32_t EngineCode(int32_t result) const;
    // Raises the engine's message for result, or otherwise when it has none.
    void RaiseResult(int32_t result, int32_t otherwise);

    // A single plain name (no "*") asks for one entry.
    bool SinglePlainName() const;

    // How one password fared on an enciphered entry.
    enum class TAttempt { Passed, Rejected, Stopped };
    // Up to PasswordAttempts passwords for the enciphered entry name: the one in
    // use, the candidates, then the host's answers. attempt tries Password on the
    // entry; again says an earlier attempt has consumed the entry's data, so the
    // archive must be read again up to it. A rejected password is forgotten; a
    // stopped attempt ends the step. False when no password worked.
    bool PasswordStep(const std::string& name, const std::function<TAttempt(bool again)>& attempt);

private:
    void PreScan(const std::string& volume);

    const size_t volumeNameSize_;
    const std::span<const TResultCode> codes_;
    bool skipping_ = true; // the entry being read is not extracted: data goes nowhere
    int64_t entrySize_ = 0;
    int64_t unpackedRemaining_ = 0;
    int32_t firstVolumeNumber_ = 0;
    std::set<std::string> scannedVolumes_;
    std::exception_ptr pending_; // raised inside a callback, rethrown after the library call
};

} // namespace vro
