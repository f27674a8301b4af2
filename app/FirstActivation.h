// The checks of the main window's first activation, once per run: whether the
// program should become the default of the flagged archive kinds (asking when
// the user has not turned the question off), then the tip of the day.
#pragma once

#include <string>
#include <vector>

#include "app/Settings.h"

class wxWindow;

namespace brindle {

// params: the command line the program was started with; programPath: the
// executable the desktop entry starts.
void RunFirstActivation(wxWindow* parent, TSettings& settings,
                        const std::vector<std::string>& params, const std::string& programPath);

} // namespace brindle
