// One window per user and display: the first start becomes the instance and
// listens on a socket in the user's runtime folder; a later start asks it whether
// it takes command lines ("Reuse Windows") and, when it does, hands its command
// line over and ends. Also the table of tips shown at start-up.
#pragma once

#include <wx/ipc.h>
#include <wx/snglinst.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brindle {

// The answer of a running window that takes command lines.
inline constexpr const char* kInstanceAnswer = "255983";

// The socket and lock of this user's instance on this display.
std::string InstanceSocketPath();

class TInstanceLink {
public:
    enum class THandOver {
        NoInstance, // no window runs: this process becomes one
        HandedOver, // the running window took the command line: end now
        Declined    // a window runs but does not take command lines
    };

    TInstanceLink();
    ~TInstanceLink();

    // Client side: finds a running window and hands it the (absolute) parameters.
    THandOver HandOver(const std::vector<std::string>& params);

    // Server side: listens for later starts. False when another process holds the
    // instance (a window opened with "Reuse Windows" 0 elsewhere) or the socket
    // could not be made; the window then works alone.
    bool Serve();

    // The window's answers, set before Serve.
    std::function<bool()> AcceptsCommandLines;
    std::function<void()> OnActivate;
    std::function<void(const std::vector<std::string>&)> OnOpenCommandLine;

private:
    std::unique_ptr<wxSingleInstanceChecker> checker_;
    std::unique_ptr<wxServer> server_;
};

// The 26 tips, in order; "Current Tip" is the 1-based index of the next one.
extern const std::array<const char*, 26> kTips;
// The tip to show for a "Current Tip" value (out-of-range values start over at 1).
const char* TipText(int32_t currentTip);

} // namespace brindle
