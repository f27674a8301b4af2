/*
 * Turns a format's raw method value into the name shown in a listing's Method column. MethodName
 * picks a per-format helper or an inline table by archive type. Most tables go through Indexed, so
 * any value outside a list reads "Unknown". Some formats check special values first: a directory
 * mark, ZIP's deflate option, or the GZIP family's two-byte magic.
 */
#include "engine/base/vroMethodNames.h"

#include <array>

namespace vro {

namespace {

// Looks up the name at position method, so in ARJ's table method 3 gives "2nd Fast". Negative or
// too-large values give "Unknown", so callers may pass any raw value unchecked.
std::string Indexed(int32_t method, std::initializer_list<const char*> names) {
    if (method < 0 || method >= static_cast<int32_t>(names.size())) return "Unknown";
    return names.begin()[method];
}

std::string ZipMethod(int32_t method, bool isDirectory, uint8_t deflateOption) {
    // For method 8 the name comes from deflateOption: 6, 4 and 2 pick the S, F and X names, and
    // every other value, 0 included, gives "DeflateN".
    if (method == 8) {
        switch (deflateOption) {
        case 6: return "DeflateS";
        case 4: return "DeflateF";
        case 2: return "DeflateX";
        default: return "DeflateN";
        }
    }
    // An AES entry's headers give 99; its real method is inside the AES extra field.
    if (method == 99) return "AES";
    // The range check comes before Indexed so that a directory whose method is out of range gets
    // "Dir" rather than Indexed's "Unknown".
    if (method >= 0 && method <= 7)
        return Indexed(method, {"Stored", "Shrunk", "Reduce-1", "Reduce-2", "Reduce-3", "Reduce-4",
                                "Imploded", "Tokened"});
    return isDirectory ? "Dir" : "Unknown";
}

std::string ArcMethod(int32_t method) {
    // 30 is tested before the table, which has only 13 entries and would give "Unknown"; position
    // 0 of the table is itself "Unknown".
    if (method == 30) return "Dir";
    return Indexed(method,
                   {"Unknown", "Stored", "Stored", "Packed", "Squeezed", "crunched", "crunched",
                    "crunched", "Crunched", "Squashed", "Pack10", "Pack11", "Pack12"});
}

std::string GZipMethod(int32_t method, uint16_t magic) {
    // The method decides first; only values other than 0, 8 and 144 fall back to the two-byte
    // magic.
    switch (method) {
    case 0: return "Stored";
    case 8: return "Deflate";
    case 144: return "LzwMAGIC";
    }
    if (magic == 0x1E1F) return "PackMAGIC";
    if (magic == 0xA01F) return "LzhMAGIC";
    return "Unknown";
}

std::string HaMethod(int32_t method) {
    switch (method) {
    case 0: return "Cpy";
    case 1: return "Asc";
    case 2: return "HSC";
    case 14: return "Dir";
    case 15: return "Special";
    }
    // Values without a case give an empty name, not "Unknown".
    return "";
}

std::string LhaMethod(int32_t digit) {
    if (digit == '0') return "Stored";
    // digit is the method character, so '3' gives "Frozen-3".
    if (digit >= '1' && digit <= '6') return "Frozen-" + std::string(1, static_cast<char>(digit));
    return "Unknown";
}

std::string RarMethod(int32_t method, bool isDirectory) {
    // Subtracting '0' turns the character into an index, so '3' gives "Normal".
    if (method >= '0' && method <= '5')
        return Indexed(method - '0', {"Stored", "Fastest", "Fast", "Normal", "Good", "Best"});
    return isDirectory ? "Dir" : "Unknown";
}

} // namespace

std::string MethodName(TArcType type, int32_t method, bool isDirectory, uint8_t deflateOption,
                       uint16_t gzipMagic) {
    switch (type) {
    case atZip:
    case atZipExe:
    case atJar:
    case atZipMV: return ZipMethod(method, isDirectory, deflateOption);
    case atArc:
    case atArcExe: return ArcMethod(method);
    case atArj:
    case atArjExe:
        if (method >= 0 && method <= 4)
            return Indexed(method, {"Stored", "Most", "2nd Most", "2nd Fast", "Fastest"});
        return isDirectory ? "Dir" : "Unknown";
    case atBh:
    case atBhExe:
        // 8 is tested first because the three-name table only reaches 2.
        if (method == 8) return "Deflate";
        return Indexed(method, {"Stored", "Fused", "Deflate"});
    // Only the low four bits are indexed, so higher bits never change the name; 4 to 15 give
    // "Unknown".
    case atCab: return Indexed(method & 0x0F, {"Stored", "MsZIP", "Quantum", "Lzx"});
    case atGZip: return GZipMethod(method, gzipMagic);
    case atHa: return HaMethod(method & 0x0F);
    case atLha:
    case atLhaExe:
    case atLzh:
    case atLzhExe: return LhaMethod(method);
    case atPak:
    case atPakExe:
        return Indexed(method,
                       {"Unknown", "Stored", "Stored", "RLE", "Squeezed", "FIXEDLEN", "FIXEDLEN",
                        "FIXEDLEN", "VARIBLE", "VARIBLE", "Crushed", "Distill"});
    case atRar:
    case atRarExe: return RarMethod(method, isDirectory);
    case atACE: return Indexed(method, {"Fastest", "Fast", "Normal", "Good", "Best", "Lzw"});
    case atTar: return "Tarred";
    case atZoo: return Indexed(method, {"Stored", "Fastest", "Greatest"});
    default: return "Unknown";
    }
}

} // namespace vro
