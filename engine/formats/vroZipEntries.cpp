/*
 * Reads one ZIP central or local header into a TZipEntryHeader through a TReadAt. Both readers
 * first read the fixed part and check its signature, then read the name, extra field and comment
 * that follow it in that order. Only after that do they copy the parsed fixed fields, apply the
 * ZIP64 sizes from the extra field and decode the name. The first failing step is returned as an
 * EZipHeaderRead value and leaves h partly filled. ApplyZip64Extra runs after Sizes is set from
 * the classic fields, because it replaces only the values that hold the overflow marker.
 */
#include "engine/formats/vroZipEntries.h"

namespace vro {

namespace {

// The MS-DOS directory bit of the external attributes.
constexpr uint32_t kDirectoryAttr = 0x10;

// Reads the name, extra field and comment that follow a fixed part of `fixedSize`
// bytes, and sets Next after them.
EZipHeaderRead ReadVariableParts(const TReadAt& readAt, int fixedSize, uint16_t nameLength,
                                 uint16_t extraLength, uint16_t commentLength, TZipEntryHeader& h) {
    // The buffers are sized before reading so that readAt fills them in place; a zero length asks
    // for zero bytes.
    h.StoredName.resize(nameLength);
    h.Extra.resize(extraLength);
    h.Comment.resize(commentLength);
    int64_t pos = h.Position + fixedSize;
    if (!readAt(pos, h.StoredName.data(), nameLength)) return EZipHeaderRead::NameCut;
    pos += nameLength;
    if (!readAt(pos, h.Extra.data(), extraLength)) return EZipHeaderRead::ExtraCut;
    pos += extraLength;
    if (!readAt(pos, h.Comment.data(), commentLength)) return EZipHeaderRead::CommentCut;
    // For example, a central header at 1000 with a 46-byte fixed part, a 10-byte name, no extra
    // field and a 4-byte comment gives Next = 1060.
    h.Next = pos + commentLength;
    return EZipHeaderRead::Ok;
}

// Reads the fixed part of `size` bytes at pos and checks its signature.
EZipHeaderRead ReadFixedPart(const TReadAt& readAt, int64_t pos, int size, uint32_t signature,
                             TZipEntryHeader& h) {
    // Resets every field so that nothing is left over from a header read earlier into the same h.
    h = {};
    h.Position = pos;
    if (!readAt(pos, h.Fixed.data(), size)) return EZipHeaderRead::Cut;
    if (GetLE32(h.Fixed.data()) != signature) return EZipHeaderRead::WrongSignature;
    return EZipHeaderRead::Ok;
}

} // namespace

bool TZipEntryHeader::IsDirectory() const {
    // A decoded name uses backslash separators, so a trailing backslash marks a directory even
    // without the attribute.
    return (ExternalAttr & kDirectoryAttr) || (!Name.empty() && Name.back() == '\\');
}

EZipHeaderRead ReadZipCentralHeader(const TReadAt& readAt, int64_t pos, TZipEntryHeader& h) {
    EZipHeaderRead read = ReadFixedPart(readAt, pos, TZipCentralHeader::kSize, kZipCentralSig, h);
    if (read != EZipHeaderRead::Ok) return read;
    const TZipCentralHeader c = TZipCentralHeader::Parse(h.Fixed.data());
    read = ReadVariableParts(readAt, TZipCentralHeader::kSize, c.NameLength, c.ExtraLength,
                             c.CommentLength, h);
    if (read != EZipHeaderRead::Ok) return read;
    h.VersionMadeBy = c.VersionMadeBy, h.VersionNeeded = c.VersionNeeded;
    h.Flags = c.Flags, h.Method = c.Method, h.DosDateTime = c.DosDateTime, h.Crc = c.Crc;
    h.DiskStart = c.DiskStart, h.InternalAttr = c.InternalAttr, h.ExternalAttr = c.ExternalAttr;
    h.Sizes = {c.UnpackedSize, c.PackedSize, c.LocalOffset};
    ApplyZip64Extra(h.Extra, false, h.Sizes);
    h.Name =
        ZipEntryName(h.StoredName, h.Flags, h.Extra, static_cast<uint8_t>(c.VersionMadeBy >> 8));
    return EZipHeaderRead::Ok;
}

EZipHeaderRead ReadZipLocalHeader(const TReadAt& readAt, int64_t pos, uint8_t host,
                                  TZipEntryHeader& h) {
    EZipHeaderRead read = ReadFixedPart(readAt, pos, TZipLocalHeader::kSize, kZipLocalSig, h);
    if (read != EZipHeaderRead::Ok) return read;
    const TZipLocalHeader l = TZipLocalHeader::Parse(h.Fixed.data());
    // A local header has no comment, so its length is passed as 0 and Next falls right after the
    // extra field.
    read = ReadVariableParts(readAt, TZipLocalHeader::kSize, l.NameLength, l.ExtraLength, 0, h);
    if (read != EZipHeaderRead::Ok) return read;
    h.VersionMadeBy = h.VersionNeeded = l.VersionNeeded;
    h.Flags = l.Flags, h.Method = l.Method, h.DosDateTime = l.DosDateTime, h.Crc = l.Crc;
    // A local header holds no offset of its own, so LocalOffset is 0 and the ZIP64 field is read
    // without it.
    h.Sizes = {l.UnpackedSize, l.PackedSize, 0};
    ApplyZip64Extra(h.Extra, true, h.Sizes);
    h.Name = ZipEntryName(h.StoredName, h.Flags, h.Extra, host);
    return EZipHeaderRead::Ok;
}

} // namespace vro
