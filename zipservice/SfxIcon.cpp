// Icon replacement in a PE stub. The layouts, as the icon file format and the
// resource format lay them out:
//   .ico file        ICONDIR: reserved 0, type 1, image count (16-bit each), then
//                    16-byte entries: width, height, colours, reserved (bytes),
//                    planes, bit count (16-bit), image size, image offset (32-bit)
//   RT_GROUP_ICON    the same 6-byte head, then 14-byte entries: the first 12
//                    bytes of an .ico entry and the 16-bit id of an RT_ICON
//   RT_ICON          one image: a BITMAPINFOHEADER (40 bytes) with the colour
//                    table, XOR and AND bitmaps, or a PNG stream
// An image goes into the smallest free slot it fits; the slot's data entry takes
// the image's size and the group lists the new images only.
#include "zipservice/SfxIcon.h"

#include <algorithm>
#include <cstring>

#include "engine/base/vroBytes.h"
#include "platform/PeResources.h"
#include "platform/Stream.h"

namespace zipservice {

namespace {

using vro::GetLE16;
using vro::GetLE32;

constexpr size_t kDirHeaderSize = 6;
constexpr size_t kIcoEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
constexpr size_t kSharedEntryFields = 12; // width ... image size, alike in both
constexpr size_t kBitmapHeaderSize = 40;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct TIcoImage {
    const uint8_t* Entry; // the .ico entry's first 12 bytes
    const uint8_t* Bytes;
    uint32_t Size;
};

// Bytes a DIB icon image needs: header, colour table, XOR bitmap, AND mask.
uint64_t DibImageSize(const uint8_t* header) {
    const auto width = static_cast<uint64_t>(GetLE32(header + 4));
    const uint64_t height = GetLE32(header + 8) / 2;
    const uint32_t bits = GetLE16(header + 14);
    const uint32_t used = GetLE32(header + 32);
    const uint64_t colours = bits <= 8 ? (used ? used : 1u << bits) : used;
    const uint64_t xorStride = (width * bits + 31) / 32 * 4;
    const uint64_t andStride = (width + 31) / 32 * 4;
    return kBitmapHeaderSize + colours * 4 + (xorStride + andStride) * height;
}

// Why an image is not one the loader can draw as it is, or empty.
std::string ImageFault(const TIcoImage& image) {
    if (image.Size >= sizeof kPngSignature &&
        std::memcmp(image.Bytes, kPngSignature, sizeof kPngSignature) == 0)
        return {};
    if (image.Size < kBitmapHeaderSize || GetLE32(image.Bytes) != kBitmapHeaderSize)
        return "an image is neither a bitmap nor a PNG";
    const uint32_t width = image.Entry[0] ? image.Entry[0] : 256;
    const uint32_t height = image.Entry[1] ? image.Entry[1] : 256;
    const uint32_t bits = GetLE16(image.Bytes + 14);
    if (GetLE32(image.Bytes + 4) != width || GetLE32(image.Bytes + 8) != 2 * height ||
        GetLE16(image.Bytes + 12) != 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) ||
        GetLE32(image.Bytes + 16) != 0 /* BI_RGB */)
        return "an image's bitmap header does not match its directory entry";
    if (GetLE32(image.Bytes + 32) > 256 || DibImageSize(image.Bytes) > image.Size)
        return "an image is shorter than its bitmap needs";
    return {};
}

// The images of an .ico file, or the reason it is refused.
std::vector<TIcoImage> ParseIco(const std::vector<uint8_t>& ico, std::string& fault) {
    if (ico.size() < kDirHeaderSize || GetLE16(&ico[0]) != 0 || GetLE16(&ico[2]) != 1) {
        fault = "not an icon file";
        return {};
    }
    const size_t count = GetLE16(&ico[4]);
    if (count == 0 || kDirHeaderSize + count * kIcoEntrySize > ico.size()) {
        fault = "the icon file's directory is empty or cut short";
        return {};
    }
    std::vector<TIcoImage> images;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = &ico[kDirHeaderSize + i * kIcoEntrySize];
        const uint32_t size = GetLE32(entry + 8);
        const uint32_t offset = GetLE32(entry + 12);
        if (size == 0 || offset > ico.size() || size > ico.size() - offset) {
            fault = "an image lies outside the icon file";
            return {};
        }
        images.push_back({entry, &ico[offset], size});
        if (fault = ImageFault(images.back()); !fault.empty()) return {};
    }
    return images;
}

struct TIconGroup {
    platform::TPeResource Group;
    std::vector<platform::TPeResource> Slots; // in the group's order
};

// The stub's first icon group and the RT_ICON resources it lists, each checked
// to lie in the stub.
std::optional<TIconGroup> FindIconGroup(const std::vector<uint8_t>& stub) {
    platform::TMemoryStream file(stub.data(), stub.size());
    const auto groups = platform::FindPeResources(file, platform::kRtGroupIcon);
    if (groups.empty() || groups[0].Size < kDirHeaderSize) return std::nullopt;
    const uint8_t* group = &stub[static_cast<size_t>(groups[0].DataOffset)];
    const size_t count = GetLE16(group + 4);
    if (count == 0 || kDirHeaderSize + count * kGroupEntrySize > groups[0].Size)
        return std::nullopt;
    const auto icons = platform::FindPeResources(file, platform::kRtIcon);
    TIconGroup found{groups[0], {}};
    for (size_t i = 0; i < count; ++i) {
        const uint16_t id = GetLE16(group + kDirHeaderSize + i * kGroupEntrySize + 12);
        const auto icon = std::find_if(icons.begin(), icons.end(),
                                       [id](const platform::TPeResource& r) { return r.Id == id; });
        const bool listedTwice =
            std::any_of(found.Slots.begin(), found.Slots.end(),
                        [id](const platform::TPeResource& r) { return r.Id == id; });
        if (icon == icons.end() || listedTwice) return std::nullopt;
        found.Slots.push_back(*icon);
    }
    return found;
}

// For each image, smallest first, the smallest free slot it fits; an image
// without one leaves the result short.
std::vector<size_t> AssignSlots(const std::vector<TIcoImage>& images,
                                const std::vector<platform::TPeResource>& slots) {
    std::vector<size_t> order(images.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return images[a].Size < images[b].Size; });
    std::vector<bool> taken(slots.size());
    std::vector<size_t> slotOf(images.size());
    for (size_t image : order) {
        size_t best = slots.size();
        for (size_t s = 0; s < slots.size(); ++s)
            if (!taken[s] && slots[s].Size >= images[image].Size &&
                (best == slots.size() || slots[s].Size < slots[best].Size))
                best = s;
        if (best == slots.size()) return {};
        taken[best] = true;
        slotOf[image] = best;
    }
    return slotOf;
}

uint8_t* At(std::vector<uint8_t>& bytes, int64_t offset) {
    return &bytes[static_cast<size_t>(offset)];
}

} // namespace

std::optional<TIconRefusal> ReplaceStubIcon(std::vector<uint8_t>& stub,
                                            const std::vector<uint8_t>& ico) {
    const auto group = FindIconGroup(stub);
    if (!group) return TIconRefusal{true, "the self-extractor stub has no icon to replace"};
    std::string fault;
    const std::vector<TIcoImage> images = ParseIco(ico, fault);
    if (images.empty()) return TIconRefusal{false, fault};
    const std::vector<size_t> slotOf = AssignSlots(images, group->Slots);
    if (slotOf.empty())
        return TIconRefusal{false, "the icon has more or larger images than the stub has room "
                                   "for (" +
                                       std::to_string(group->Slots.size()) + " images)"};

    uint8_t* groupBytes = At(stub, group->Group.DataOffset);
    vro::PutLE16(groupBytes + 4, static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const platform::TPeResource& slot = group->Slots[slotOf[i]];
        uint8_t* data = At(stub, slot.DataOffset);
        std::memcpy(data, images[i].Bytes, images[i].Size);
        std::memset(data + images[i].Size, 0, slot.Size - images[i].Size);
        vro::PutLE32(At(stub, slot.EntryOffset) + 4, images[i].Size);
        uint8_t* entry = groupBytes + kDirHeaderSize + i * kGroupEntrySize;
        std::memcpy(entry, images[i].Entry, kSharedEntryFields);
        vro::PutLE16(entry + 12, static_cast<uint16_t>(slot.Id));
    }
    vro::PutLE32(At(stub, group->Group.EntryOffset) + 4,
                 static_cast<uint32_t>(kDirHeaderSize + images.size() * kGroupEntrySize));
    return std::nullopt;
}

std::vector<uint8_t> ReadStubIcon(const std::vector<uint8_t>& stub) {
    const auto group = FindIconGroup(stub);
    if (!group) return {};
    const uint8_t* groupBytes = &stub[static_cast<size_t>(group->Group.DataOffset)];
    const size_t count = group->Slots.size();
    std::vector<uint8_t> ico(kDirHeaderSize + count * kIcoEntrySize);
    std::memcpy(ico.data(), groupBytes, kDirHeaderSize);
    for (size_t i = 0; i < count; ++i) {
        const platform::TPeResource& slot = group->Slots[i];
        uint8_t* entry = &ico[kDirHeaderSize + i * kIcoEntrySize];
        std::memcpy(entry, groupBytes + kDirHeaderSize + i * kGroupEntrySize, kSharedEntryFields);
        vro::PutLE32(entry + 8, slot.Size);
        vro::PutLE32(entry + 12, static_cast<uint32_t>(ico.size()));
        const uint8_t* image = &stub[static_cast<size_t>(slot.DataOffset)];
        ico.insert(ico.end(), image, image + slot.Size);
    }
    return ico;
}

} // namespace zipservice
