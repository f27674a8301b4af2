// What the engine asks of its host while a run is in progress. The GUI installs
// real handlers; the CLI and tests keep the defaults (no-ops / "Cancel").
#pragma once

#include <functional>
#include <string>

namespace platform {

// Lets pending window messages be processed. Called at coarse points of a run
// (progress steps, between entries, from the Cancel setter), never per byte.
void ProcessMessages();
void SetProcessMessagesHook(std::function<void()> hook);

// The retry prompt for an unreadable drive: error icon, Retry and Cancel buttons.
// Returns true for Retry. Without a host handler the answer is Cancel.
bool AskRetry(const std::string& text);
void SetAskRetryHook(std::function<bool(const std::string&)> hook);

// The request for a disk (OK and Cancel buttons): true for OK, once the user has
// put the disk in. Without a host handler the answer is Cancel.
bool AskForDisk(const std::string& text);
void SetAskForDiskHook(std::function<bool(const std::string&)> hook);

// A warning with Yes, No and Cancel, titled by the caller. Without a host handler
// the answer is Cancel.
enum class TAnswer { Yes, No, Cancel };
TAnswer AskYesNoCancel(const std::string& title, const std::string& text);
void SetAskYesNoCancelHook(std::function<TAnswer(const std::string&, const std::string&)> hook);

} // namespace platform
