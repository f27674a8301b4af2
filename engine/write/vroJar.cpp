#include "engine/write/vroJar.h"

namespace vro {

TJar::TJar() : TZip(atJar, ".jar") {}

} // namespace vro
