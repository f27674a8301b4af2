// The PPM text model of RAR 3 (PPMd variant H with its range coder): blocks of
// an entry coded byte by byte from the statistics of the preceding bytes' contexts,
// up to an order and within a memory size the block's first byte sets. The model
// lives in one heap of 12-byte units addressed by offsets; when the heap runs
// out the model starts again, exactly as the archiver's does, so both keep the
// same statistics.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "extlibs/unrar/RarBits.h"

namespace unrar {

class TRarPpmModel {
public:
    // How far the range decoder reads past what it has decoded, so past a
    // block's data before its last byte is out.
    static constexpr size_t kLookahead = 8;

    // Reads a block's parameters (the byte whose top bit announced the block,
    // then the memory size and escape byte when flagged) and starts the range
    // decoder. False when the block cannot be decoded (no model to continue).
    bool StartBlock(TRarBitReader& in, int& escape);
    // The next byte, or -1 for damaged data.
    int DecodeByte(TRarBitReader& in);

private:
    static constexpr int kIndexes = 38;

    int DecodeSymbol(TRarBitReader& in);

    // The allocator of the model's heap.
    void InitAllocator();
    void InsertNode(uint32_t node, int index);
    uint32_t RemoveNode(int index);
    void SplitBlock(uint32_t block, int oldIndex, int newIndex);
    void GlueFreeBlocks();
    uint32_t AllocUnitsRare(int index);
    uint32_t AllocUnits(int units);
    uint32_t AllocContext();
    uint32_t ExpandUnits(uint32_t old, int oldUnits);
    uint32_t ShrinkUnits(uint32_t old, int oldUnits, int newUnits);
    void FreeUnits(uint32_t block, int units);

    // The model.
    void StartModel(int maxOrder);
    void RestartModel();
    void Rescale(uint32_t context);
    uint32_t CreateSuccessors(bool skip, uint32_t state);
    void UpdateModel();
    bool DecodeFirst(uint32_t context);
    void DecodeBinary(uint32_t context);
    bool DecodeAfterEscape(uint32_t context);
    void ClearMask();

    // The range decoder.
    void StartDecoder(TRarBitReader& in);
    uint32_t Count(uint32_t scale) { return (code_ - low_) / (range_ /= scale); }
    uint32_t ShiftCount(int shift) { return (code_ - low_) / (range_ >>= shift); }
    void Decode() {
        low_ += range_ * lowCount_;
        range_ *= highCount_ - lowCount_;
    }
    bool Normalize(TRarBitReader& in);

    // Field access within the heap: a context is NumStats (2 bytes), SummFreq
    // (2), Stats (4), Suffix (4); a state is Symbol, Freq, Successor (4); a
    // context of one state holds it in place of SummFreq and Stats.
    uint32_t Get16(uint32_t at) const;
    uint32_t Get32(uint32_t at) const;
    void Set16(uint32_t at, uint32_t value);
    void Set32(uint32_t at, uint32_t value);
    uint32_t NumStats(uint32_t c) const { return Get16(c); }
    void SetNumStats(uint32_t c, uint32_t v) { Set16(c, v); }
    uint32_t SummFreq(uint32_t c) const { return Get16(c + 2); }
    void SetSummFreq(uint32_t c, uint32_t v) { Set16(c + 2, v); }
    uint32_t Stats(uint32_t c) const { return Get32(c + 4); }
    void SetStats(uint32_t c, uint32_t v) { Set32(c + 4, v); }
    uint32_t Suffix(uint32_t c) const { return Get32(c + 8); }
    void SetSuffix(uint32_t c, uint32_t v) { Set32(c + 8, v); }
    static uint32_t OneState(uint32_t c) { return c + 2; }
    uint8_t& Symbol(uint32_t s) { return heap_[s]; }
    uint8_t& Freq(uint32_t s) { return heap_[s + 1]; }
    uint32_t Successor(uint32_t s) const { return Get32(s + 2); }
    void SetSuccessor(uint32_t s, uint32_t v) { Set32(s + 2, v); }
    void SwapStates(uint32_t a, uint32_t b);
    void CopyState(uint32_t to, uint32_t from);
    bool IsContext(uint32_t c) const { return c > text_ && c + 12 <= heapEnd_; }

    struct TSee {
        uint16_t Summ = 0;
        uint8_t Shift = 0;
        uint8_t Count = 0;
        void Init(int value);
        uint32_t Mean();
        void Update();
    };

    std::vector<uint8_t> heap_;
    uint32_t size_ = 0;  // of the model's memory, 0 before the first block
    bool valid_ = false; // a model was started and no decoding failed since
    uint32_t heapEnd_ = 0, text_ = 0, unitsStart_ = 0, fakeUnitsStart_ = 0;
    uint32_t loUnit_ = 0, hiUnit_ = 0;
    int glueCount_ = 0;
    std::array<uint8_t, kIndexes> indexToUnits_{};
    std::array<uint8_t, 128> unitsToIndex_{};
    std::array<uint32_t, kIndexes> freeList_{};

    uint32_t minContext_ = 0, maxContext_ = 0, foundState_ = 0;
    int numMasked_ = 0, initEsc_ = 0, orderFall_ = 0, maxOrder_ = 0, runLength_ = 0;
    int initRL_ = 0;
    uint32_t prevSuccess_ = 0, hiBitsFlag_ = 0;
    uint8_t escCount_ = 0;
    std::array<uint8_t, 256> charMask_{}, ns2Index_{}, ns2BsIndex_{}, hb2Flag_{};
    std::array<std::array<TSee, 16>, 25> see_{};
    TSee dummySee_;
    std::array<std::array<uint16_t, 64>, 128> binSumm_{};

    uint32_t low_ = 0, code_ = 0, range_ = 0;
    uint32_t lowCount_ = 0, highCount_ = 0, scale_ = 0;
};

} // namespace unrar
