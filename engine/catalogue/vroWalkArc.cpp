// Catalogue walk of ARC and PAK archives (SEA ARC 5-7, PKPAK/PKARC, NoGate PAK).
// The layout is in vroArcHeader.h. The walk descends into a folder's nested chain
// instead of skipping it, so every position only grows and the walk always ends.
#include "engine/base/vroDates.h"
#include "engine/catalogue/vroWalkHelpers.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/formats/vroArcHeader.h"

namespace vro {

namespace {

constexpr uint32_t kFolderAttr = 0x10;
constexpr uint32_t kFileAttr = 0x20;

class ArcWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override {
        chain_ = TArcChain(v.ArcType() == atPak || v.ArcType() == atPakExe);
        v.BlockSize = TArcHeader::kSize;
    }

    void Step(TVireo& v) override {
        TArcEntry h;
        const EArcRead read = chain_.Read(ReadAtOf(v), v.HeaderPosition(), h);
        if (read != EArcRead::Ok) {
            if (read == EArcRead::Broken) Damaged(v);
            return v.EndWalk();
        }
        TEntryInfo& e = v.EntryInfo;
        walk::ResetEntry(e);
        v.NameRead(h.Name);
        e.FileName = h.Folder ? h.Path + "\\" : h.Path;
        e.DateTime = DosDateTimeToDate(h.DosDateTime);
        e.CRC = h.Crc;
        e.MethodCode = h.Method;
        e.MethodName = MethodName(v.ArcType(), h.Method, h.Folder);
        e.ExternalAttr = h.Folder ? kFolderAttr : kFileAttr;
        e.InternalAttr = static_cast<int16_t>(e.ExternalAttr);
        // A folder's data is the nested chain: its entries follow at once.
        if (h.Folder)
            v.SetSizes(0, 0);
        else
            v.SetSizes(h.PackedSize, h.UnpackedSize);
        walk::ReportByDirectoryRule(v, h.Position, h.Folder);
        v.Position = h.Next;
    }

    // The end mark (and the folder ends before it) is shorter than a header
    // block, so the loop usually stops in front of it.
    void RanOut(TVireo& v) override {
        TArcEntry h;
        if (chain_.Read(ReadAtOf(v), v.Position, h) != EArcRead::End) Damaged(v);
    }

private:
    static void Damaged(TVireo& v) { v.ReportError(E_BADHEADER, v.ArchiveFile(), kArcChainBroken); }

    TArcChain chain_{false};
};

} // namespace

std::unique_ptr<TCatalogueWalk> MakeArcWalk() {
    return std::make_unique<ArcWalk>();
}

} // namespace vro
