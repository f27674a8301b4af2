#include "engine/formats/vroArcHeader.h"

namespace vro {

namespace {

// Folders nest as deep as the file allows; a prefix deeper than this is hostile.
constexpr size_t kMaxFolderDepth = 256;

// The header at pos: its two leading bytes, then as many more as its method's
// header holds.
EArcRead ReadHeader(const TReadAt& readAt, int64_t pos, TArcHeader& h) {
    constexpr int kLead = TArcHeader::kCloseSize;
    uint8_t b[TArcHeader::kSize] = {};
    if (!readAt(pos, b, kLead)) return EArcRead::Broken;
    if (TArcHeader::EndsChain(b, kLead)) return EArcRead::End;
    if (b[0] != TArcHeader::kMarker) return EArcRead::Broken;
    if (TArcHeader::Parse(b, kLead, h)) return EArcRead::Ok; // a folder's end, 1A 1F
    // Parse has set the header's size from its method.
    if (!readAt(pos + kLead, b + kLead, h.Size - kLead) || !TArcHeader::Parse(b, h.Size, h))
        return EArcRead::Broken;
    return EArcRead::Ok;
}

} // namespace

EArcRead TArcChain::Read(const TReadAt& readAt, int64_t pos, TArcEntry& entry) {
    for (;;) {
        entry = {};
        const EArcRead read = ReadHeader(readAt, pos, entry);
        if (read != EArcRead::Ok) return read;
        if (pak_ || entry.Method != TArcHeader::kFolderClose) break;
        if (!folders_.empty()) folders_.pop_back();
        pos += entry.Size;
    }
    entry.Position = pos;
    entry.DataStart = pos + entry.Size;
    entry.Folder = !pak_ && entry.Method == TArcHeader::kFolderOpen;
    entry.Path.clear();
    for (const std::string& f : folders_)
        entry.Path += f + "\\";
    entry.Path += entry.Name;
    if (!entry.Folder) {
        entry.Next = entry.DataStart + entry.PackedSize;
        return EArcRead::Ok;
    }
    if (folders_.size() >= kMaxFolderDepth) return EArcRead::TooDeep;
    folders_.push_back(entry.Name);
    entry.Next = entry.DataStart;
    return EArcRead::Ok;
}

} // namespace vro
