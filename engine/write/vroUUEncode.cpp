/*
 * Encodes one file as UU or XX text, optionally split over several volume files. Encode opens
 * ArchiveFile, and a single TLineEncoder reads it in 32 KiB blocks through ReadBlock, running
 * crc32 over it. Each volume is written through WriteReplacing and pulls lines from the encoder
 * until the volume's line budget is spent or the zero-length end line is produced. The encoder is
 * created outside the volume loop, so each volume continues exactly where the previous one
 * stopped.
 */
#include "engine/write/vroUUEncode.h"

#include <filesystem>
#include <vector>

#include "engine/codecs/vroUuCodec.h"

namespace vro {

namespace fs = std::filesystem;

namespace {

// The 64 characters of each encoding, value 0 first.
constexpr char kUuTable[] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
constexpr char kXxTable[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr const char* kEol = "\r\n";
constexpr int kLineBytes = 45;     // input bytes on a full line
// For example, KBytesPerVolume = 10 allows 160 lines per volume, with the three header lines
// included.
constexpr int kLinesPerKByte = 16; // a full line is 63 characters: 16 make about 1 KiB
constexpr int kHeaderLines = 3;    // counted against every volume's size
constexpr size_t kFlushAt = 32768;
constexpr int64_t kChunkSize = 32768;

} // namespace

// Takes the input in 32 KiB blocks through ReadBlock and hands out line after line.
class TUUEncode::TLineEncoder {
public:
    TLineEncoder(TUUEncode& owner, platform::TStream& in, const char* table)
        : owner_(owner), in_(in), table_(table), chunk_(kChunkSize) {}

    // Appends the next data line (the zero line at the end) and its line end;
    // returns the number of input bytes it holds.
    int AppendLine(std::string& text) {
        // Two spare zero bytes let the last group of a short line read past n. For example, n = 4
        // encodes bytes 0 to 5 as 8 characters, with bytes 4 and 5 zero.
        uint8_t bytes[kLineBytes + 2] = {};
        int n = 0;
        while (n < kLineBytes && Fill())
            bytes[n++] = chunk_[at_++];
        // The first character encodes the byte count. A full line is table_[45] plus 60
        // characters, 63 with the line end.
        text += table_[n];
        for (int i = 0; i < n; i += 3) {
            const uint8_t a = bytes[i], b = bytes[i + 1], c = bytes[i + 2];
            text += table_[a >> 2];
            text += table_[(a & 0x03) << 4 | b >> 4];
            text += table_[(b & 0x0F) << 2 | c >> 6];
            text += table_[c & 0x3F];
        }
        text += kEol;
        done_ += n;
        return n;
    }
    int64_t Done() const { return done_; }

private:
    bool Fill() {
        if (at_ < have_) return true;
        if (ended_) return false;
        // A negative result raises an error. Zero marks the input as ended, so later calls return
        // false without reading again.
        have_ = owner_.ReadBlock(&in_, nullptr, kChunkSize, crc32, false, chunk_.data());
        if (have_ < 0) owner_.RaiseError(E_FREAD, owner_.ArchiveFile());
        at_ = 0;
        ended_ = have_ == 0;
        return !ended_;
    }

    TUUEncode& owner_;
    platform::TStream& in_;
    const char* table_;
    std::vector<uint8_t> chunk_;
    int64_t have_ = 0, at_ = 0, done_ = 0;
    bool ended_ = false;
};

TUUEncode::TUUEncode() : TCompBase(atUue, ".uue", {cmUUEncode, cmXXEncode}, cmUUEncode) {}

void TUUEncode::SetArchiveFile(const std::string& value) {
    archiveFile_ = value;
}

void TUUEncode::SetOutFilename(const std::string& value) {
    // A "." clears the name, and DoCompress then rejects the empty name.
    if (value == ".") {
        outFilename_.clear();
        return;
    }
    // Only the final path component is checked for a dot. "notes" gets the extension, while
    // "notes.txt" is kept as given.
    const bool hasDot = fs::path(value).filename().string().find('.') != std::string::npos;
    // The method is read here, so it must be set before the name, as MakeWriter does.
    const std::string ext = CompressMethod() == cmXXEncode ? ".XXE" : DefaultExt();
    outFilename_ = hasDot || value.empty() ? value : value + ext;
}

void TUUEncode::DoCompress() {
    if (outFilename_.empty()) RaiseError(E_INVALIDFILENAME, "OutFile");
    // When AcceptExistingOutput declines, the run ends quietly without raising any events.
    if (!AcceptExistingOutput(outFilename_)) return;
    if (OnActivate) OnActivate(*this);
    if (OnElapsedTime) Timer().Start();
    std::string fn = outFilename_;
    try {
        if (BeginEntry(fn, 1)) {
            Encode(fn);
            if (OnEnd) OnEnd(*this, fn, true);
        }
    } catch (const EVroError&) {
        if (OnEnd) OnEnd(*this, fn, false);
        if (OnDeactivate) OnDeactivate(*this);
        throw;
    }
    Timer().Stop();
    if (OnDeactivate) OnDeactivate(*this);
    if (OnElapsedTime) OnElapsedTime(*this, Timer().ElapsedTime());
}

void TUUEncode::Encode(const std::string& output) {
    platform::TFileStream in(ArchiveFile(), platform::FileMode::Read);
    if (!in.IsOpen()) RaiseError(E_FOPEN, ArchiveFile());
    const bool xx = CompressMethod() == cmXXEncode;
    const char* table = xx ? kXxTable : kUuTable;
    const std::string name = fs::path(ArchiveFile()).filename().string();
    const int64_t size = in.Size();
    // Zero means no limit, so everything goes into one file.
    const int64_t maxLines = KBytesPerVolume > 0 ? int64_t{KBytesPerVolume} * kLinesPerKByte : 0;
    // Resets the register that the encoder's crc32 reads accumulate into.
    CrcRegister = 0xFFFFFFFF;
    TLineEncoder lines(*this, in, table);
    bool finished = false;
    for (int32_t volume = 0; !finished; ++volume) {
        // Volume 0 uses the given output name, and later volumes take theirs from UuVolumeName.
        const std::string path = volume == 0 ? output : UuVolumeName(output, volume);
        WriteReplacing(path, [&](platform::TFileStream& out) {
            std::string text;
            const auto flush = [&] {
                WriteBlock(&out, nullptr, false, static_cast<int64_t>(text.size()), crcNone, false,
                           reinterpret_cast<uint8_t*>(text.data()));
                text.clear();
            };
            if (volume == 0) {
                text += std::string(xx ? "XXEncode" : "UUEncode") +
                        " 2.51 (Brindle archive engine)" + kEol + kEol;
                if (WriteTableToFile)
                    text += std::string("table") + kEol + std::string(table, 32) + kEol +
                            std::string(table + 32, 32) + kEol;
            } else {
                text += "part " + std::to_string(volume) + kEol;
            }
            text += "begin 644 " + name + kEol;
            // count starts at the three header lines so that they count against the volume's
            // budget.
            for (int64_t count = kHeaderLines;;) {
                const int n = lines.AppendLine(text);
                ++count;
                FileProgress(lines.Done(), size);
                // Flushing mid-volume keeps the buffered text near 32 KiB.
                if (text.size() >= kFlushAt) flush();
                // n == 0 means the zero-length terminator line has just been appended, so "end"
                // and the byte total follow. The volume count is added only when there was more
                // than one volume.
                if (n == 0) {
                    text +=
                        std::string("end") + kEol + std::to_string(lines.Done()) + " bytes" + kEol;
                    if (volume > 0)
                        text += "encoded into " + std::to_string(volume + 1) + " file(s)" + kEol;
                    finished = true;
                    break;
                }
                // When the volume is full it closes without "end", and the next pass of the outer
                // loop opens a new volume with "part N" and the begin line again.
                if (maxLines > 0 && count >= maxLines) break;
            }
            flush();
        });
    }
}

} // namespace vro
