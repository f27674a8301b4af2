#include "engine/codecs/vroSecureRandom.h"

#include <sys/random.h>

#include <random>

namespace vro {

void FillSecureRandom(uint8_t* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::getrandom(data + done, n - done, 0);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    if (done < n) {
        std::random_device device;
        for (; done < n; ++done)
            data[done] = static_cast<uint8_t>(device());
    }
}

} // namespace vro
