// The ZIP method dispatcher: one entry's packed data, by its method, into the
// entry's output. The decoders pull input through the run's EntryInput and push
// output through its WriteBlock, which computes the CRC the end-of-entry check
// compares.
#include "engine/extract/vroZipMethods.h"

#include <algorithm>
#include <array>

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
                                    const std::string& name, std::span<const uint8_t> extra) {
    aes_.reset();
    cipherOverhead_ = 0;
    if (!(entry.Flags & kEncryptedFlag)) return true;
    TPasswordOutcome p = TPasswordOutcome::SkipEntry;
    if (entry.Method == kZipAesMethod) {
        aes_ = FindZipAesExtra(extra);
        if (aes_) cipherOverhead_ = static_cast<int64_t>(ZipAesOverhead(aes_->Strength));
        if (!aes_ || entry.PackedSize < cipherOverhead_)
            run_.ReportError(E_BADHEADER, name,
                             aes_ ? "the data is shorter than its AES salt, verifier and "
                                    "authentication code"
                                  : "the AES extra field is missing or malformed");
        else
            p = AesHandshake();
    } else {
        cipherOverhead_ = kZipEncryptionHeaderSize;
        p = TraditionalHandshake(entry, dosDateTime);
    }
    if (p == TPasswordOutcome::Ready) return true;
    run_.ReportEnd(false, name);
    if (p == TPasswordOutcome::EndRun) throw ERunEnded(E_PASSWORDFAILED, name);
    return false;
}

bool TZipMethodDecoder::Decode(const TSelectedEntry& entry) {
    run_.CrcRegister = 0xFFFFFFFF;
    const bool encrypted = entry.Flags & kEncryptedFlag;
    const uint32_t method = aes_ ? aes_->Method : entry.Method;
    const int64_t packed = std::max<int64_t>(0, entry.PackedSize - cipherOverhead_);
    run_.StartEntryProgress(packed, run_.ArchiveTotal);
    const TCodecInput input = run_.EntryInput(encrypted, packed);
    const TEntrySink sink(run_, run_.Output(), crc32);
    const TCodecOutput& output = sink.Output();
    const uint64_t unpacked = static_cast<uint64_t>(std::max<int64_t>(0, entry.UnpackedSize));

    try {
        if (method == zmStored) {
            run_.CopyStored(encrypted, crc32);
        } else if (method == zmDeflated) {
            if (!inflater_) inflater_ = std::make_unique<TInflater>();
            const TInflateResult r = inflater_->Inflate(input, output);
            sink.RaiseIfFailed();
            if (r != TInflateResult::Done) run_.RaiseError(InflateErrorCode(r), run_.OutputName);
        } else if (method == zmShrunk || method == zmImploded ||
                   (method >= zmReduced1 && method <= zmReduced4)) {
            const TLegacyResult r = method == zmShrunk ? Unshrink(input, output, unpacked)
                                    : method == zmImploded
                                        ? Explode(input, output, entry.Flags, unpacked)
                                        : Expand(input, output, method - 1, unpacked);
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
    return !aes_ || AuthenticationCodeMatches(input);
}

bool TZipMethodDecoder::CrcMatches(uint32_t crc) const {
    return (aes_ && !aes_->ChecksCrc()) || ~run_.CrcRegister == crc;
}

// The code covers every enciphered byte, also those a decoder did not need
// (bytes after the end of a deflate stream), so the rest is read first.
bool TZipMethodDecoder::AuthenticationCodeMatches(const TCodecInput& input) {
    std::array<uint8_t, 4096> rest;
    while (input(rest.data(), rest.size()) > 0) {}
    if (run_.Cancel()) return false;
    TZipAesMac stored;
    if (run_.ArcFile.Read(stored.data(), stored.size()) != static_cast<int64_t>(stored.size()))
        return false;
    const TZipAesMac computed = aesCipher_.AuthenticationCode();
    uint8_t difference = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        difference |= stored[i] ^ computed[i];
    return difference == 0;
}

TZipMethodDecoder::TPasswordOutcome
TZipMethodDecoder::TraditionalHandshake(const TSelectedEntry& entry, uint32_t dosDateTime) {
    TZipEncryptionHeader header;
    if (run_.ArcFile.Read(header.data(), header.size()) != static_cast<int64_t>(header.size()))
        return TPasswordOutcome::SkipEntry;
    run_.InstallCipher(&zipCipher_);
    return PasswordHandshake([&](const std::string& pw) {
        return ZipPasswordMatches(zipCipher_, header, entry.Flags, pw, dosDateTime, entry.CRC);
    });
}

// The salt and the verifier lead the entry's data; a password whose keys give
// the verifier leaves the cipher keyed for the data.
TZipMethodDecoder::TPasswordOutcome TZipMethodDecoder::AesHandshake() {
    const size_t saltSize = ZipAesSaltSize(aes_->Strength);
    std::array<uint8_t, kZipAesMaxSaltSize + kZipAesVerifierSize> lead;
    const int64_t leadSize = static_cast<int64_t>(saltSize + kZipAesVerifierSize);
    if (run_.ArcFile.Read(lead.data(), leadSize) != leadSize) return TPasswordOutcome::SkipEntry;
    const std::span<const uint8_t> salt(lead.data(), saltSize);
    const TZipAesVerifier verifier{lead[saltSize], lead[saltSize + 1]};
    run_.InstallCipher(&aesCipher_);
    return PasswordHandshake([&](const std::string& pw) {
        return !pw.empty() && aesCipher_.Init(pw, aes_->Strength, salt) == verifier;
    });
}

// The component's password, then each candidate, then the host (a limited number
// of times). A password the host gave that works goes first in Passwords, so it
// opens the next entries too. EndRun follows "Password failed" after asking
// (SkipEntry instead when PasswordFailureEndsRun is off).
TZipMethodDecoder::TPasswordOutcome
TZipMethodDecoder::PasswordHandshake(const std::function<bool(const std::string&)>& matches) {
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
