// Catalogue walk of ZOO archives (Rahul Dhesi's zoo 1.x and 2.x). The archive
// header names the first directory entry; each entry names the next one, and an
// entry whose "next" is 0 ends the chain without being an entry itself. Because
// the chain is made of pointers, the walk only follows a pointer that leads
// further into the file: a chain that points back or at itself ends there.
// Entries marked deleted (zoo keeps them until the archive is packed) are passed
// over, as zoo's own listing does. The layout is in vroZooHeader.h.
#include "engine/base/vroBytes.h"
#include "engine/base/vroDates.h"
#include "engine/catalogue/vroWalkHelpers.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/formats/vroZooHeader.h"

namespace vro {

namespace {

class ZooWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override {
        atArchiveHeader_ = true;
        v.BlockSize = kZooBlockSize;
    }

    void Step(TVireo& v) override {
        const uint8_t* b = v.Block.data();
        const int64_t header = v.HeaderPosition();
        if (atArchiveHeader_) {
            atArchiveHeader_ = false;
            const uint32_t first = ZooFirstEntry(b);
            if (first == 0) return v.EndWalk();
            return MoveTo(v, header, first);
        }

        TZooEntry entry;
        const EZooRead read = ReadZooEntry(ReadAtOf(v), header, entry);
        if (read == EZooRead::End) return v.EndWalk();
        if (read != EZooRead::Ok) return Damaged(v);
        if (!entry.Deleted) Report(v, header, entry);
        MoveTo(v, header, entry.Next);
    }

    // An end entry may be shorter than a block: whatever is left must be one.
    void RanOut(TVireo& v) override {
        TZooEntry entry;
        if (atArchiveHeader_ || ReadZooEntry(ReadAtOf(v), v.Position, entry) != EZooRead::End)
            Damaged(v);
    }

private:
    static void MoveTo(TVireo& v, int64_t current, int64_t next) {
        if (!ZooPointerMovesOn(current, next)) return Damaged(v);
        v.Position = next;
    }

    // Damage ends the walk, said so; the entries before it stay listed.
    static void Damaged(TVireo& v) {
        v.ReportError(E_BADHEADER, v.ArchiveFile(), kZooChainBroken);
        v.EndWalk();
    }

    static void Report(TVireo& v, int64_t header, const TZooEntry& z) {
        TEntryInfo& e = v.EntryInfo;
        walk::ResetEntry(e);
        e.FileName = z.Name;
        v.NameRead(e.FileName);

        if (z.CommentLength > 0) {
            std::string comment(z.CommentLength, '\0');
            if (v.ReadAt(z.CommentPosition, comment.data(), z.CommentLength))
                v.FileComment = comment.substr(0, comment.find('\0'));
        }

        e.DateTime = DosDateTimeToDate(z.DosDateTime);
        e.VersionMadeBy = z.VersionMadeBy;
        e.VersionNeeded = z.VersionNeeded;
        v.SetSizes(z.PackedSize, z.UnpackedSize);
        e.CRC = z.Crc;
        e.MethodCode = z.Method;
        e.MethodName = MethodName(v.ArcType(), z.Method);
        walk::ReportByDirectoryRule(v, header, false);
    }

    bool atArchiveHeader_ = true;
};

} // namespace

std::unique_ptr<TCatalogueWalk> MakeZooWalk() {
    return std::make_unique<ZooWalk>();
}

} // namespace vro
