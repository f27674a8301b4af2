/*
 * Applies the filter records of RAR 2.9 data to blocks of the decoded window before those bytes
 * are handed on. Add parses a record's bit fields into a pending filter (program index, absolute
 * start, length, seven registers) and identifies a new program's code by its size and CRC-32
 * against a short list of built-in routines. WriteOut is called as the window fills and at the
 * entry's end. It walks the pending list in order, copies each complete block into scratch memory,
 * runs it and any chained filters through Run, and writes the result in place of the raw bytes.
 * Known programs and each program's last length persist across records until a record names
 * program 0.
 */
#include "extlibs/unrar/RarV29Filters.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace unrar {

namespace {

// Add refuses a record once this many filters are pending.
constexpr size_t kMaxFilters = 1024;
constexpr uint32_t kMemorySize = 0x40000; // the machine's memory; a block fits in it
constexpr uint32_t kMaxGlobalData = 0x2000;
// Upper bound on the Delta filter's channel count, checked in Run.
constexpr uint32_t kMaxChannels = 1024;

// A built-in routine recognised by its program code's byte size and zlib CRC-32 (seed 0).
struct TStandardProgram {
    uint32_t Size;
    uint32_t Crc;
    TRarV29Filters::TKind Kind;
};
constexpr TStandardProgram kStandardPrograms[] = {
    {53, 0xAD576887, TRarV29Filters::TKind::E8},     {57, 0x3CD7E57E, TRarV29Filters::TKind::E8E9},
    {29, 0x0E06077D, TRarV29Filters::TKind::Delta},  {149, 0x1C2C5DC8, TRarV29Filters::TKind::Rgb},
    {216, 0xBC85E701, TRarV29Filters::TKind::Audio},
};

// A number of the filter records: 4, 8 (or a negative 8), 16 or 32 bits.
uint32_t ReadNumber(TRarBitReader& in) {
    // The top two bits of the peeked word pick the form. For example, head 0x2C00 gives (0x2C00 >>
    // 10) & 0xF = 11 after 6 bits, and head 0x4014 has bits 13 to 10 clear, so it yields
    // 0xFFFFFF05 after 14 bits.
    const uint32_t head = in.Peek16();
    switch (head & 0xC000) {
    case 0: in.Skip(6); return (head >> 10) & 0xF;
    case 0x4000:
        if ((head & 0x3C00) == 0) {
            in.Skip(14);
            return 0xFFFFFF00 | ((head >> 2) & 0xFF);
        }
        in.Skip(10);
        return (head >> 6) & 0xFF;
    case 0x8000: in.Skip(2); return in.Read(16);
    default: {
        in.Skip(2);
        const uint32_t high = in.Read(16);
        return high << 16 | in.Read(16);
    }
    }
}

// p[3] is cast so that shifting it into bit 31 stays unsigned; the other bytes promote to int and
// fit.
uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// x86 CALL (and JMP) targets were made absolute; make them relative again.
void UndoCalls(uint8_t* data, uint32_t size, uint32_t fileOffset, bool jumps) {
    // Only operands in two ranges are rewritten. A negative address not below minus the offset
    // gets kFileSize added; for example, offset 0x100 and stored 0xFFFFFF80 give 0x00FFFF80. An
    // address in [0, kFileSize) has the offset subtracted; for example, stored 0x500 becomes
    // 0x400. Any other value stays.
    constexpr uint32_t kFileSize = 0x1000000;
    // An opcode byte is considered only if all four operand bytes lie before size.
    for (uint32_t at = 0; at + 4 < size;) {
        const uint8_t byte = data[at++];
        if (byte != 0xE8 && !(jumps && byte == 0xE9)) continue;
        // The operand's position in the file: the block's file offset plus the index just after
        // the opcode.
        const uint32_t offset = at + fileOffset;
        const uint32_t address = Le32(data + at);
        if (address & 0x80000000) {
            if (((address + offset) & 0x80000000) == 0) PutLe32(data + at, address + kFileSize);
        } else if ((address - kFileSize) & 0x80000000) {
            PutLe32(data + at, address - offset);
        }
        // Skipping the operand keeps its bytes from being scanned as opcodes.
        at += 4;
    }
}

// Each channel's bytes were stored together as differences.
void UndoDelta(uint8_t* memory, uint32_t size, uint32_t channels) {
    // The input is memory[0, size) and the output goes to memory[size, 2 * size). The input is
    // read in order, all of channel 0 first, each output being the channel's previous output minus
    // the input byte. For example, inputs 0xFF then 0xFE in one channel give 1, then 3.
    uint32_t from = 0;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        uint8_t previous = 0;
        for (uint32_t at = size + channel; at < 2 * size; at += channels)
            memory[at] = previous = static_cast<uint8_t>(previous - memory[from++]);
    }
}

// Pixels of three bytes predicted from their left, upper and upper-left
// neighbours (a Paeth choice), green added back into red and blue.
void UndoRgb(uint8_t* memory, uint32_t size, uint32_t width, uint32_t redAt) {
    // The input is read in order from the first half; the prediction uses bytes already written to
    // the second half. width is the row stride in bytes, so upper is one row up.
    const uint8_t* source = memory;
    uint8_t* dest = memory + size;
    for (uint32_t channel = 0; channel < 3; ++channel) {
        uint32_t previous = 0;
        for (uint32_t i = channel; i < size; i += 3) {
            uint32_t predicted = previous;
            // Until a full row plus one pixel has passed, upperLeft would lie before dest, so only
            // the left neighbour predicts.
            if (i >= width + 3) {
                const uint32_t upper = dest[i - width], upperLeft = dest[i - width - 3];
                predicted = previous + upper - upperLeft;
                const int pa = std::abs(static_cast<int>(predicted - previous));
                const int pb = std::abs(static_cast<int>(predicted - upper));
                const int pc = std::abs(static_cast<int>(predicted - upperLeft));
                // Whichever neighbour is closest to left + upper - upperLeft wins, with ties going
                // to the left neighbour, then to upper.
                predicted = pa <= pb && pa <= pc ? previous : pb <= pc ? upper : upperLeft;
            }
            dest[i] = static_cast<uint8_t>(predicted - *source++);
            previous = dest[i];
        }
    }
    // redAt (at most 2, as Run checks) is the first red byte; green, the next byte, is added to it
    // and to the byte after.
    for (uint32_t i = redAt; i + 2 < size; i += 3) {
        dest[i] = static_cast<uint8_t>(dest[i] + dest[i + 1]);
        dest[i + 2] = static_cast<uint8_t>(dest[i + 2] + dest[i + 1]);
    }
}

// Sound samples predicted per channel by an adaptive linear filter.
void UndoAudio(uint8_t* memory, uint32_t size, uint32_t channels) {
    // Works like the RAR 2.0 decoder's predictor, but with three weights per channel and no
    // cross-channel term. Input comes from the first half and output goes to the second.
    const uint8_t* source = memory;
    uint8_t* dest = memory + size;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        uint32_t previous = 0, dif[7] = {};
        int previousDelta = 0, d1 = 0, d2 = 0, d3 = 0, k[3] = {};
        for (uint32_t i = channel, count = 0; i < size; i += channels, ++count) {
            d3 = d2;
            d2 = previousDelta - d1;
            d1 = previousDelta;
            uint32_t predicted =
                8 * previous + static_cast<uint32_t>(k[0] * d1 + k[1] * d2 + k[2] * d3);
            // Only bits 3 to 10 survive the mask, so the unsigned shift of a wrapped negative sum
            // gives the same byte as a signed shift.
            predicted = (predicted >> 3) & 0xFF;
            const uint32_t current = *source++;
            predicted -= current;
            dest[i] = static_cast<uint8_t>(predicted);
            previousDelta = static_cast<int8_t>(predicted - previous);
            previous = predicted & 0xFF;
            const int d = static_cast<int8_t>(current) * 8;
            const int terms[3] = {d1, d2, d3};
            dif[0] += static_cast<uint32_t>(std::abs(d));
            for (int t = 0; t < 3; ++t) {
                dif[1 + 2 * t] += static_cast<uint32_t>(std::abs(d - terms[t]));
                dif[2 + 2 * t] += static_cast<uint32_t>(std::abs(d + terms[t]));
            }
            // count starts at 0, so a channel's weights adapt on its first sample and then every
            // 32 samples. An odd best lowers a weight (no lower than -17) and an even best raises
            // it (no higher than 16).
            if ((count & 0x1F) != 0) continue;
            uint32_t least = dif[0];
            int best = 0;
            dif[0] = 0;
            for (int j = 1; j < 7; ++j) {
                if (dif[j] < least) {
                    least = dif[j];
                    best = j;
                }
                dif[j] = 0;
            }
            if (best > 0) {
                int& coefficient = k[(best - 1) / 2];
                if (best % 2 == 1 && coefficient >= -16) --coefficient;
                if (best % 2 == 0 && coefficient < 16) ++coefficient;
            }
        }
    }
}

} // namespace

// Add calls this when a record names program 0, which clears known programs, their lengths and
// pending filters.
void TRarV29Filters::Reset() {
    programs_.clear();
    lastLengths_.clear();
    pending_.clear();
    lastProgram_ = 0;
}

TDecodeResult TRarV29Filters::Add(uint8_t firstByte, const std::vector<uint8_t>& record,
                                  uint64_t position) {
    TRarBitReader in(record.data(), record.size());
    size_t program = lastProgram_;
    // Flag 0x80: an explicit program number, stored plus one. Without it the record reuses the
    // previous program.
    if (firstByte & 0x80) {
        program = ReadNumber(in);
        if (program == 0)
            Reset();
        else
            --program;
    }
    // program equal to programs_.size() means a new program whose code follows in this record.
    if (program > programs_.size() || pending_.size() >= kMaxFilters) return TDecodeResult::BadData;
    lastProgram_ = program;
    const bool newProgram = program == programs_.size();
    if (newProgram) lastLengths_.push_back(0);

    TPending filter{program, 0, 0, {}};
    uint32_t start = ReadNumber(in);
    if (firstByte & 0x40) start += 258;
    // An absolute window position: the record's position plus the offset, plus 258 under flag
    // 0x40. For example, 1000 + 5 + 258 = 1263.
    filter.Start = position + start;
    if (firstByte & 0x20) {
        filter.Length = ReadNumber(in);
        lastLengths_[program] = filter.Length;
    } else {
        filter.Length = lastLengths_[program];
    }
    // Set before the masked registers, so mask bit 4 can override it.
    filter.Registers[4] = filter.Length;
    if (firstByte & 0x10) {
        const uint32_t mask = in.Read(7);
        for (int i = 0; i < 7; ++i)
            if (mask & (1u << i)) filter.Registers[i] = ReadNumber(in);
    }
    if (newProgram) {
        const uint32_t size = ReadNumber(in);
        // The code has to fit in the record's remaining bytes.
        if (size == 0 || size >= 0x10000 || size > in.BytesLeft()) return TDecodeResult::BadData;
        std::vector<uint8_t> code(size);
        for (uint8_t& byte : code)
            byte = static_cast<uint8_t>(in.Read(8));
        const uint32_t crc = static_cast<uint32_t>(crc32(0, code.data(), size));
        const TStandardProgram* found = nullptr;
        for (const TStandardProgram& p : kStandardPrograms)
            if (p.Size == size && p.Crc == crc) found = &p;
        // Code matching no built-in routine is reported as unsupported, not as bad data.
        if (!found) return TDecodeResult::Unsupported;
        programs_.push_back(found->Kind);
    }
    if (firstByte & 0x08) {
        // Data for the program's memory: the standard programs take none.
        const uint32_t size = ReadNumber(in);
        if (size > kMaxGlobalData) return TDecodeResult::BadData;
        for (uint32_t i = 0; i < size; ++i)
            in.Skip(8);
    }
    // Any field that read past the record's bytes shows up here, and the filter is not queued.
    if (in.Overrun()) return TDecodeResult::BadData;
    pending_.push_back(filter);
    return TDecodeResult::Ok;
}

// Runs one filter over memory[0, Length); its output is memory[outAt, outAt + outSize).
bool TRarV29Filters::Run(const TPending& filter, std::vector<uint8_t>& memory, size_t& outAt,
                         uint32_t& outSize, uint64_t fileOffset) const {
    const uint32_t size = filter.Length;
    const auto& r = filter.Registers;
    outAt = 0;
    outSize = size;
    // E8 and E8E9 work in place, so outAt stays 0. The others write to the second half, so their
    // input is limited to half the memory and outAt becomes size.
    switch (programs_[filter.Program]) {
    case TKind::E8:
    case TKind::E8E9:
        if (size > kMemorySize) return false;
        UndoCalls(memory.data(), size, static_cast<uint32_t>(fileOffset),
                  programs_[filter.Program] == TKind::E8E9);
        return true;
    case TKind::Delta:
        if (size > kMemorySize / 2 || r[0] == 0 || r[0] > kMaxChannels) return false;
        UndoDelta(memory.data(), size, r[0]);
        break;
    case TKind::Rgb:
        // r[0] below 3 would make the width r[0] - 3 wrap around.
        if (size > kMemorySize / 2 || size < 3 || r[0] < 3 || r[0] - 3 > size || r[1] > 2)
            return false;
        UndoRgb(memory.data(), size, r[0] - 3, r[1]);
        break;
    case TKind::Audio:
        if (size > kMemorySize / 2 || r[0] == 0 || r[0] > 128) return false;
        UndoAudio(memory.data(), size, r[0]);
        break;
    }
    outAt = size;
    return true;
}

TDecodeResult TRarV29Filters::WriteOut(TRarWindow& window) {
    const uint64_t end = window.Position();
    std::vector<uint8_t> memory;
    size_t i = 0;
    while (i < pending_.size()) {
        const TPending& filter = pending_[i];
        // The bytes of this filter's block were already delivered unfiltered, so the filter is
        // dropped.
        if (filter.Start < window.Written()) {
            pending_.erase(pending_.begin() + static_cast<ptrdiff_t>(i)); // its block is gone
            continue;
        }
        // A block starting past the decoded data is left pending for a later call.
        if (filter.Start >= end) {
            ++i;
            continue;
        }
        // Raw bytes before the block go out first.
        window.WriteTo(filter.Start);
        const uint64_t blockEnd = filter.Start + filter.Length;
        // Returning here leaves this and later filters pending. Nothing at or past the block's
        // start is written until the block is complete.
        if (blockEnd > end) return TDecodeResult::Ok; // the block is not complete yet
        memory.assign(kMemorySize + 4, 0);
        if (filter.Length > kMemorySize) return TDecodeResult::BadData;
        window.Read(filter.Start, memory.data(), filter.Length);
        size_t outAt;
        uint32_t outSize;
        // The delivered byte count serves as the file offset of the block's first byte.
        if (!Run(filter, memory, outAt, outSize, window.Delivered())) return TDecodeResult::BadData;
        // Filters for the same block apply in turn, each to the last one's output.
        size_t next = i + 1;
        // A filter chains only if it starts at the same position and its length equals the
        // previous output's size.
        while (next < pending_.size() && pending_[next].Start == filter.Start &&
               pending_[next].Length == outSize) {
            // The output is copied out before memory is cleared, because the next filter reads its
            // input from memory[0].
            std::vector<uint8_t> input(memory.begin() + static_cast<ptrdiff_t>(outAt),
                                       memory.begin() + static_cast<ptrdiff_t>(outAt + outSize));
            std::fill(memory.begin(), memory.end(), 0);
            std::copy(input.begin(), input.end(), memory.begin());
            if (!Run(pending_[next], memory, outAt, outSize, window.Delivered()))
                return TDecodeResult::BadData;
            ++next;
        }
        // The filtered bytes are handed on in place of the block's raw bytes, up to blockEnd.
        window.WriteFiltered(memory.data() + outAt, outSize, blockEnd);
        pending_.erase(pending_.begin() + static_cast<ptrdiff_t>(i),
                       pending_.begin() + static_cast<ptrdiff_t>(next));
    }
    // Bytes after the last applied block, up to the decoded end, are written raw.
    window.WriteTo(end);
    return TDecodeResult::Ok;
}

} // namespace unrar
