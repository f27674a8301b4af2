// UU- and XX-encoded text lists every encoded file it carries, one after
// another: each named by its "begin MODE NAME" line, sized as its decoded data
// (the text is decoded into a counter, following further volumes as the host
// grants them), packed as the text it took. The generic loop does not run.
#include "engine/base/vroDates.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/codecs/vroUuCodec.h"
#include "platform/Stream.h"

namespace vro {

namespace {

constexpr uint32_t kPlainFileAttr = 0x20;

class UueWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override {
        platform::TFileStream file(v.ArchiveFile(), platform::FileMode::Read);
        const TCodecInput input = [&](uint8_t* buffer, size_t capacity) -> size_t {
            const int64_t got = file.Read(buffer, static_cast<int64_t>(capacity));
            return got > 0 ? static_cast<size_t>(got) : 0;
        };
        TUuLineReader lines(input);
        int32_t volume = 0;
        TUuText text;
        text.ReadLine = [&](std::string& line) { return lines.Next(line); };
        text.NextVolume = [&] {
            std::string next = UuVolumeName(v.ArchiveFile(), ++volume);
            if (!v.RequestNextVolume(next, volume)) return false;
            file.Close();
            lines.Restart();
            return file.Open(next, platform::FileMode::Read);
        };
        text.Begin = [&](const std::string& found) {
            v.EntryInfo.FileName = found;
            return true;
        };
        const TCodecOutput count = [](const uint8_t*, size_t) { return true; };
        // The first file is listed whatever its decoding met; a later one only
        // when its "begin" line was found, and none after a file that did not end.
        TUuOutcome decoded = DecodeUuText(text, count);
        Report(v, decoded, lines.Consumed());
        while (decoded.Result == TUuResult::Done) {
            const uint64_t before = lines.Consumed();
            decoded = DecodeUuText(text, count);
            if (decoded.Result == TUuResult::NoBegin) break;
            Report(v, decoded, lines.Consumed() - before);
        }
    }
    void Step(TVireo&) override {}

private:
    static void Report(TVireo& v, const TUuOutcome& decoded, uint64_t textBytes) {
        TEntryInfo& e = v.EntryInfo;
        v.NameRead(e.FileName);
        e.DateTime = DosDateTimeToDate(v.ArchiveDate);
        const auto packed = static_cast<int64_t>(textBytes);
        const bool sized = decoded.Result == TUuResult::Done;
        v.SetSizes(packed, sized ? static_cast<int64_t>(decoded.Size) : packed);
        e.InternalAttr = kPlainFileAttr;
        e.ExternalAttr = kPlainFileAttr;
        v.ReportEntry(0);
    }
};

} // namespace

std::unique_ptr<TCatalogueWalk> MakeUueWalk() {
    return std::make_unique<UueWalk>();
}

} // namespace vro
