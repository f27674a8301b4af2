// What the configuration dialog and its small companions compute beyond their
// widgets: how settings are shown in controls and stored back from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brindle {

// The toolbar buttons in the order of the "Buttons" mask.
const std::vector<std::string>& ToolbarButtonNames();
inline constexpr const char* kDefaultButtonMask = "11100111100100";
// The mask of the ticked buttons; nothing ticked gives the default mask, since a
// toolbar without buttons could not be brought back from the toolbar itself.
std::string ButtonMask(const std::vector<bool>& ticked);
// Which buttons a mask shows (a missing character shows its button).
std::vector<bool> ButtonTicks(const std::string& mask);

// The file-list style radio: items "Large Icons", "List", "Details" stand for the
// stored values 0, 2 and 3; a stored 1 (small icons) shows as the first item.
int ViewStyleItem(int32_t listStyle);
int32_t ViewStyleValue(int item);

// A stored folder as its edit shows it: without the final separator, except for
// a root such as "/" that would be lost without it.
std::string ShownFolder(const std::string& stored);
// A folder as it is stored: with a final separator; an empty text stays empty.
std::string StoredFolder(const std::string& shown);

// The parameters a known virus scanner is started with, chosen by the program's
// file name (its letters in any case); nothing for an unknown program.
std::optional<std::string> VirusScanPreset(const std::string& programPath);

// The tip after current (1-based); after the last comes the first.
int32_t NextTip(int32_t current, int32_t count);

} // namespace brindle
