/*
 * Fills the buffer with random bytes, first through getrandom on systems other than Windows, then
 * from std::random_device for whatever getrandom did not supply.
 */
#include "engine/codecs/vroSecureRandom.h"

#ifndef _WIN32 // the Windows self-extractor deciphers only; it has std::random_device
#include <sys/random.h>
#endif

#include <random>

namespace vro {

void FillSecureRandom(uint8_t* data, size_t n) {
    size_t done = 0;
#ifndef _WIN32
    while (done < n) {
        const ssize_t got = ::getrandom(data + done, n - done, 0);
        // A short read resumes at the first unfilled byte; an error or zero return ends the loop,
        // leaving the rest to the fallback.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
#endif
    if (done < n) {
        std::random_device device;
        for (; done < n; ++done)
            data[done] = static_cast<uint8_t>(device());
    }
}

} // namespace vro
