/*
 * Conversions between stored settings and the configuration controls, kept free of widgets: the
 * toolbar button mask and its ticks, the list-style radio items, folder text with or without the
 * final '/', scanner parameter presets and the tip counter.
 */
#include "app/dialogs/ConfigurationLogic.h"

#include <algorithm>

#include "engine/base/vroHelpers.h"

namespace brindle {

namespace {
constexpr char kSeparator = '/';

} // namespace

const std::vector<std::string>& ToolbarButtonNames() {
    static const std::vector<std::string> names = {
        "New",     "Open", "Favorites", "Properties", "Print",    "Add",  "Delete",
        "Extract", "View", "Scan",      "Test",       "CheckOut", "Help", "Exit"};
    return names;
}

// One character per tick, in ToolbarButtonNames order; for example, ticks {true,false,true} give
// "101", and all false gives kDefaultButtonMask.
std::string ButtonMask(const std::vector<bool>& ticked) {
    std::string mask;
    for (bool t : ticked)
        mask += t ? '1' : '0';
    if (mask.find('1') == std::string::npos) return kDefaultButtonMask;
    return mask;
}

// The result always has one entry per toolbar button, whatever the mask's length; a mask "0" hides
// only "New" and shows the other thirteen.
std::vector<bool> ButtonTicks(const std::string& mask) {
    std::vector<bool> ticks;
    for (size_t i = 0; i < ToolbarButtonNames().size(); ++i)
        ticks.push_back(i >= mask.size() || mask[i] == '1');
    return ticks;
}

// Stored 0 and 1 both give item 0, 2 gives 1, 3 gives 2; values outside the range are clamped to
// the first or last item.
int ViewStyleItem(int32_t listStyle) {
    return std::clamp(listStyle - 1, 0, 2);
}

// Any item other than 0 or 1 is stored as 3, so a stored 1 comes back as 0 after a round trip.
int32_t ViewStyleValue(int item) {
    return item == 0 ? 0 : item == 1 ? 2 : 3;
}

// "/tmp/" becomes "/tmp", while "/" stays "/" because only strings longer than one character lose
// the separator.
std::string ShownFolder(const std::string& stored) {
    if (stored.size() > 1 && stored.back() == kSeparator)
        return stored.substr(0, stored.size() - 1);
    return stored;
}

// "/tmp" becomes "/tmp/", and "/tmp/" and "" are returned as they are.
std::string StoredFolder(const std::string& shown) {
    if (shown.empty() || shown.back() == kSeparator) return shown;
    return shown + kSeparator;
}

std::optional<std::string> VirusScanPreset(const std::string& programPath) {
    struct TPreset {
        const char* Program;
        const char* Parameters;
    };
    static const TPreset presets[] = {{"SCAN95.EXE", "*.* /autoscan /nosplash"},
                                      {"SCAN32.EXE", "/autoscan /nosplash"},
                                      {"NAVW32.EXE", "*.* /s"},
                                      {"N32SCANW.EXE", "*.* /s"},
                                      {"NAVWNT.EXE", "*.* /s"},
                                      {"SCAN.EXE", "*.* /s"},
                                      {"TBSCAN.EXE", "*.* /nomem /all /sub"},
                                      {"F-PROT.EXE", "*.* lo nb nm"},
                                      {"AVPM.EXE", "*.* /noboot /nomem /list"}};
    // Both '/' and '\\' end a folder, so "C:\\AV\\scan.exe" and "/opt/av/scan.exe" both reduce to
    // the name "SCAN.EXE" before comparison.
    const size_t slash = programPath.find_last_of("/\\");
    const std::string name =
        vro::UpperCase(slash == std::string::npos ? programPath : programPath.substr(slash + 1));
    for (const TPreset& p : presets)
        if (name == p.Program) return p.Parameters;
    return std::nullopt;
}

// With count 5: 3 gives 4, 5 gives 1, and 0 or a negative value gives 1; with count 0 or less the
// result is always 1.
int32_t NextTip(int32_t current, int32_t count) {
    return current >= count || current < 1 ? 1 : current + 1;
}

} // namespace brindle
