/*
 * Maps each archive type to a newly made extractor, with self-extracting variants sharing their
 * plain format's extractor; the second overload also hands that extractor an archive already
 * detected elsewhere.
 */
#include "engine/extract/vroExtractors.h"

#include "engine/extract/vroUnZip.h"

namespace vro {

namespace {

// Only atJar gets TUnJar; atZip and atZipExe both get TUnZIP.
std::unique_ptr<TUnBase> MakeZipExtractor(TArcType type) {
    if (type == atJar) return std::make_unique<TUnJar>();
    return std::make_unique<TUnZIP>();
}

} // namespace

std::unique_ptr<TUnBase> MakeExtractor(TArcType type) {
    switch (type) {
    case atZip:
    case atZipExe:
    case atJar: return MakeZipExtractor(type);
    case atTar: return MakeTarExtractor();
    case atGZip: return MakeGZipExtractor();
    case atUue: return MakeUueExtractor();
    case atLha:
    case atLhaExe:
    case atLzh:
    case atLzhExe: return MakeLhaExtractor();
    case atArj:
    case atArjExe: return MakeArjExtractor();
    case atArc:
    case atArcExe: return MakeArcExtractor();
    case atZoo: return MakeZooExtractor();
    case atHa: return MakeHaExtractor();
    case atBh:
    case atBhExe: return MakeBhExtractor();
    case atCab: return MakeCabExtractor();
    case atRar:
    case atRarExe: return MakeRarExtractor();
    case atACE: return MakeAceExtractor();
    // Any type without its own case goes to the libarchive extractor when IsLibArchiveType accepts
    // it, otherwise nullptr.
    default: return IsLibArchiveType(type) ? MakeLibArchiveExtractor() : nullptr;
    }
}

std::unique_ptr<TUnBase> MakeExtractor(const TvroMain& detected) {
    std::unique_ptr<TUnBase> x = MakeExtractor(detected.ArcType());
    // Skipped for nullptr, so an unsupported type returns nullptr without adopting anything.
    if (x) x->AdoptArchive(detected);
    return x;
}

} // namespace vro
