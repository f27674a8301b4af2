// Catalogue walk of BH (BlakHole) archives, the format the BH writer produces; the
// layout is in vroBhHeader.h. A header without an entry ends the walk.
#include "engine/base/vroDates.h"
#include "engine/catalogue/vroWalkHelpers.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/formats/vroBhHeader.h"

namespace vro {

namespace {

class BhWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override { v.BlockSize = TBhHeader::kSize; }

    void Step(TVireo& v) override {
        TBhEntry h;
        if (!ReadBhEntry(ReadAtOf(v), v.HeaderPosition(), h) || !h.HasEntry) return v.EndWalk();
        TEntryInfo& e = v.EntryInfo;
        walk::ResetEntry(e);
        e.FileName = h.Name;
        v.NameRead(e.FileName);
        e.DateTime = DosDateTimeToDate(h.DosDateTime);
        e.VersionMadeBy = h.VersionMadeBy;
        e.VersionNeeded = h.VersionNeeded;
        v.SetSizes(h.PackedSize, h.UnpackedSize);
        e.CRC = h.Crc;
        e.Encrypted = h.Flags & TBhHeader::kEncrypted;
        e.MethodCode = h.Method;
        e.MethodName = MethodName(v.ArcType(), h.Method);
        e.InternalAttr = static_cast<int16_t>(h.Attributes);
        e.ExternalAttr = h.Attributes;
        walk::ReportByDirectoryRule(v, h.Position, false);
        v.Position = h.Next;
    }
};

} // namespace

std::unique_ptr<TCatalogueWalk> MakeBhWalk() {
    return std::make_unique<BhWalk>();
}

} // namespace vro
