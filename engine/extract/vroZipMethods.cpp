// The ZIP method dispatcher: one entry's packed data, by its method, into the
// entry's output. The decoders pull input through the run's EntryInput and push
// output through its WriteBlock, which computes the CRC the end-of-entry check
// compares.
#include "engine/extract/vroZipMethods.h"

#include <algorithm>

#include "engine/codecs/vroInflate.h"
#include "engine/codecs/vroLegacyZip.h"
#include "engine/codecs/vroZipPassword.h"
#include "engine/component/vroEntrySink.h"

namespace vro {

namespace {

constexpr uint16_t kEncryptedFlag = 0x0001;

enum ZipMethod : uint32_t {
    zmStored = 0,
    zmShrunk = 1,
    zmReduced1 = 2,
    zmReduced4 = 5,
    zmImploded = 6,
    zmDeflated = 8,
};

int32_t InflateErrorCode(TInflateResult r) {
    switch (r) {
    case TInflateResult::TooManyCodes: return E_BADLENGTHS;
    case TInflateResult::BadCodeLengthCode:
    case TInflateResult::LengthRunPastEnd:
    case TInflateResult::BadCodeLengths:
    case TInflateResult::BadDynamicCode: return E_INCOMPLETECODESET;
    default: return E_BADBLOCK;
    }
}

// Legacy streams that end early simply fail their CRC; the others have a message.
std::optional<int32_t> LegacyErrorCode(TLegacyResult r) {
    switch (r) {
    case TLegacyResult::BadCode: return E_BADBLOCK;
    case TLegacyResult::StackOverflow: return E_STACKOVERFLOW;
    case TLegacyResult::AmbiguousTree: return E_AMBIGUOUSTREE;
    default: return std::nullopt;
    }
}

} // namespace

TZipMethodDecoder::TZipMethodDecoder(TUnBase& run) : run_(run) {}
TZipMethodDecoder::~TZipMethodDecoder() = default;

bool TZipMethodDecoder::UnlockEntry(const TSelectedEntry& entry, uint32_t dosDateTime,
                                    const std::string& name) {
    if (!(entry.Flags & kEncryptedFlag)) return true;
    const TPasswordOutcome p = PasswordHandshake(entry, dosDateTime);
    if (p == TPasswordOutcome::Ready) return true;
    run_.ReportEnd(false, name);
    if (p == TPasswordOutcome::EndRun) throw ERunEnded(E_PASSWORDFAILED, name);
    return false;
}

bool TZipMethodDecoder::Decode(const TSelectedEntry& entry) {
    run_.CrcRegister = 0xFFFFFFFF;
    const bool encrypted = entry.Flags & kEncryptedFlag;
    const int64_t packed = std::max<int64_t>(
        0, encrypted ? entry.PackedSize - kZipEncryptionHeaderSize : entry.PackedSize);
    run_.StartEntryProgress(packed, run_.ArchiveTotal);
    const TCodecInput input = run_.EntryInput(encrypted, packed);
    const TEntrySink sink(run_, run_.Output(), crc32);
    const TCodecOutput& output = sink.Output();
    const uint64_t unpacked = static_cast<uint64_t>(std::max<int64_t>(0, entry.UnpackedSize));

    try {
        if (entry.Method == zmStored) {
            run_.CopyStored(encrypted, crc32);
        } else if (entry.Method == zmDeflated) {
            if (!inflater_) inflater_ = std::make_unique<TInflater>();
            const TInflateResult r = inflater_->Inflate(input, output);
            sink.RaiseIfFailed();
            if (r != TInflateResult::Done) run_.RaiseError(InflateErrorCode(r), run_.OutputName);
        } else if (entry.Method == zmShrunk || entry.Method == zmImploded ||
                   (entry.Method >= zmReduced1 && entry.Method <= zmReduced4)) {
            const TLegacyResult r = entry.Method == zmShrunk ? Unshrink(input, output, unpacked)
                                    : entry.Method == zmImploded
                                        ? Explode(input, output, entry.Flags, unpacked)
                                        : Expand(input, output, entry.Method - 1, unpacked);
            sink.RaiseIfFailed();
            if (const auto code = LegacyErrorCode(r)) run_.RaiseError(*code, run_.OutputName);
        } else {
            run_.RaiseError(E_UNSUPPORTEDMETHOD, run_.OutputName);
        }
    } catch (const ERunEnded&) {
        throw;
    } catch (const EVroError&) {
        return false; // reported when raised
    }
    return true;
}

// The component's password, then each candidate, then the host (a limited number
// of times). A password the host gave that works goes first in Passwords, so it
// opens the next entries too. EndRun follows "Password failed" after asking
// (SkipEntry instead when PasswordFailureEndsRun is off).
TZipMethodDecoder::TPasswordOutcome
TZipMethodDecoder::PasswordHandshake(const TSelectedEntry& entry, uint32_t dosDateTime) {
    TZipEncryptionHeader header;
    if (run_.ArcFile.Read(header.data(), header.size()) != static_cast<int64_t>(header.size()))
        return TPasswordOutcome::SkipEntry;
    auto matches = [&](const std::string& pw) {
        return ZipPasswordMatches(zipCipher_, header, entry.Flags, pw, dosDateTime, entry.CRC);
    };
    run_.InstallCipher(&zipCipher_);
    if (matches(run_.Password)) return TPasswordOutcome::Ready;
    for (const std::string& candidate : run_.Passwords()) {
        if (matches(candidate)) {
            run_.Password = candidate;
            return TPasswordOutcome::Ready;
        }
    }
    if (!run_.OnGetPassword) return TPasswordOutcome::SkipEntry;
    bool tryAgain = true;
    for (int32_t attempt = 0; attempt < run_.PasswordAttempts && tryAgain; ++attempt) {
        run_.OnGetPassword(run_, run_.OutputName, run_.Password, tryAgain);
        if (!tryAgain) break;
        if (matches(run_.Password)) {
            std::vector<std::string> list = run_.Passwords();
            list.insert(list.begin(), run_.Password);
            run_.SetPasswords(list);
            return TPasswordOutcome::Ready;
        }
        run_.Password.clear();
        run_.ReportError(E_INVALIDPASSWORD, run_.OutputName);
    }
    run_.ReportError(E_PASSWORDFAILED, run_.OutputName);
    return run_.PasswordFailureEndsRun ? TPasswordOutcome::EndRun : TPasswordOutcome::SkipEntry;
}

} // namespace vro
