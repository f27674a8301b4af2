// The decoder of UU- and XX-encoded texts: it writes every file the text
// carries, each named on its "begin" line, following the text over further volume
// files (".uue", ".uu1", ... or ".001", ".002", ...) when it was split.
#pragma once

#include <optional>

#include "engine/codecs/vroUuCodec.h"
#include "engine/component/vroUnBase.h"

namespace vro {

class TUUDecode : public TUnBase {
public:
    // How many lines are searched for the "begin" line.
    int32_t MaxHeaderLines = 100;

protected:
    void ExtractEntries() override;

private:
    bool OpenVolume(int32_t number);
    std::optional<TUuResult> ExtractFile(const TUuText& text, uint32_t dosDate, bool first);
};

} // namespace vro
