// The password dialog is the application's: it installs a hook that shows it
// modally, so the service, the CLI and the tests need no window. Without a hook
// every prompt reads as cancelled.
#pragma once

#include <functional>
#include <string>

namespace zipservice {

// True when the user confirmed; `Entry` then holds the text typed.
using TPasswordDialogHook =
    std::function<bool(const std::string& Title, const std::string& Prompt, std::string& Entry)>;

void SetPasswordDialogHook(TPasswordDialogHook hook);
bool ShowPasswordDialog(const std::string& title, const std::string& prompt, std::string& entry);

} // namespace zipservice
