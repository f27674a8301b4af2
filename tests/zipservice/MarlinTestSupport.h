// What the ZIP service's tests read back from an archive they made or changed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PeerTools.h"
#include "zipservice/Marlin.h"

namespace testing_support {

// Every entry as "name:CRC", in directory order, as the service lists them.
inline std::vector<std::string> NamesAndCrcs(const std::string& zip) {
    zipservice::TMarlin m;
    m.SetZipFileName(zip);
    std::vector<std::string> names;
    for (const zipservice::ZipDirEntry& e : m.DirEntries())
        names.push_back(e.FileName + ":" + std::to_string(e.CRC32));
    return names;
}

// The archive tests sound with each peer that is installed.
inline void ExpectPeersAccept(const std::string& zip) {
    EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq '" + zip + "'")) << zip;
    EXPECT_TRUE(AcceptedByPeerIfInstalled("7z", "t '" + zip + "'")) << zip;
}

} // namespace testing_support
