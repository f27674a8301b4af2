// The JAR writer: a ZIP archive under the name Java tools expect. It writes the
// same format as TZip and adds no manifest.
#pragma once

#include "engine/write/vroZipIT.h"

namespace vro {

class TJar : public TZip {
public:
    TJar();
};

} // namespace vro
