// The unpacker of RAR 1.5-4 entries: hands one entry's packed bytes to the
// decoder of its unpack version and checks what came out.
//
// Why one object for all three decoders: in a solid archive an entry goes on
// from the history (and, from version 20 on, the tables) the previous entry
// left, so the window and each decoder's state must outlive an entry; a run
// keeps one unpacker for the whole archive.
//
// State: window_ (the shared 4 MiB history and the current entry's output
// position) and each decoder's own tables. Invariants: an entry succeeds only
// when its decoder ended cleanly, the sink took every piece, and exactly the
// entry's declared size was delivered; a non-solid entry starts its decoder and
// its window position afresh.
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
