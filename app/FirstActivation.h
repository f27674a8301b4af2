// The checks of the main window's first activation, once per run: the question
// whether the program should become the default of the flagged archive kinds,
// acting on the answer, then the tip of the day.
#pragma once

#include <string>
#include <vector>

#include "app/Settings.h"

class wxWindow;

namespace brindle {

// The association question's answer: Yes sets "Associate with Zip files" to 1
// (No to 0), the check box "Never display this message" sets "Check for Zip
// association".
struct TAssociationAnswer {
    bool Associate = false;
    bool NeverAgain = false;
};

TAssociationAnswer AskAssociation(wxWindow* parent);
// Shows the tip that "Current Tip" names and moves it on to the next.
void ShowTipOfTheDay(wxWindow* parent, TSettings& settings);

// params: the command line the program was started with.
void RunFirstActivation(wxWindow* parent, TSettings& settings,
                        const std::vector<std::string>& params, const std::string& programPath);

} // namespace brindle
