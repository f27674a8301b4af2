#include "extlibs/unrar/RarDecoders.h"

namespace unrar {

TDecodeResult TRarUnpacker::Unpack(int version, const std::vector<uint8_t>& packed, uint64_t size,
                                   bool solid, const TRarSink* sink) {
    TRarBitReader in(packed.data(), packed.size());
    window_.StartEntry(size, sink, solid);
    TDecodeResult result;
    switch (version) {
    case 15: result = v15_.Decode(in, window_, solid); break;
    case 20:
    case 26: result = v20_.Decode(in, window_, solid); break;
    case 29:
    case 36: result = v29_.Decode(in, window_, solid); break;
    default: return TDecodeResult::Unsupported;
    }
    if (window_.Failed()) return TDecodeResult::SinkFailed;
    if (result == TDecodeResult::Ok && window_.Delivered() != size) return TDecodeResult::BadData;
    return result;
}

} // namespace unrar
