// zlib as the benchmarks' reference for raw DEFLATE (no zlib header or trailer,
// the form ZIP and our codecs use).
#pragma once

#include <zlib.h>

#include <cstdlib>

#include "bench/BenchSupport.h"

namespace bench {

// Compresses the whole buffer in one call into room of deflateBound, with
// zlib's default memory level and strategy.
inline Bytes ZlibDeflateRaw(int level, const Bytes& data) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace bench
