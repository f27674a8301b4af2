/*
 * Extracts the open archive into a new or empty folder and builds a folder of desktop launchers
 * for the extracted files. RunCheckOutCommand shows TCheckOut, whose OK accepts only a choice that
 * CheckOutRefusal lets through. It then creates the folder and stores both folders in the form's
 * CheckOut record. Next it extracts "*.*" with folder names, writes launchers through
 * MakeLaunchers and opens the launcher folder. OfferCheckOutRemoval later uses that record to
 * offer deleting both folders.
 */
#include "app/dialogs/CheckOutUnit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/BrndUnit.h"
#include "app/ShellCommands.h"
#include "app/ShellIntegration.h"
#include "app/ViewTexts.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/MsgUnit.h"
#include "platform/Process.h"
#include "platform/SharedLibrary.h"
#include "platform/XdgDirs.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

// Launcher folders are named this prefix plus the group name, e.g. group "Tools" gives
// "brindle-checkout-Tools".
constexpr const char* kGroupPrefix = "brindle-checkout-";
constexpr const char* kRemovalQuestion = "You were using checkout feature. \rDo you want now to "
                                         "delete that folder and coresponding program group?";
const char* const kDocumentExtensions[] = {".hlp", ".exe", ".com", ".txt", ".doc", ".wri"};

// A name for a desktop file's key or a file name: control characters (which
// would start a new key) and "/" become "_".
std::string PlainName(std::string name) {
    // The c >= 0 test leaves bytes at or above 0x80 alone where char is signed, so multi-byte
    // UTF-8 names keep their letters. For example, "a/b" becomes "a_b".
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || (c >= 0 && c < ' '); }, '_');
    return name;
}

bool IsExecutable(const fs::path& file) {
    std::error_code ec;
    // Only the owner-execute bit is tested.
    return (fs::status(file, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// A program runs itself; anything else opens with the desktop's program for it.
std::string LauncherFor(const fs::path& file) {
    const std::string name = PlainName(file.filename().string());
    if (IsExecutable(file)) return TShellIntegration(file.string()).LauncherText(name, name, {});
    return TShellIntegration("xdg-open").LauncherText(name, name, {file.string()});
}

// Regular files below folder, at any depth, sorted by path so launchers are made in a fixed order.
// Any iteration or status error ends the walk, keeping what was found so far.
std::vector<fs::path> FilesBelow(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::string CheckOutBaseFolder(const TSettings& settings) {
    std::string base = settings.CheckoutBaseFolder;
    // An empty setting falls back to the home folder. A trailing "/" is then ensured so a name can
    // be appended.
    if (base.empty()) base = platform::HomeFolder();
    if (base.back() != '/') base += '/';
    return base;
}

TCheckOutChoice ProposeCheckOut(const TSettings& settings, const std::string& archive) {
    TCheckOutChoice choice;
    // For example, archive "/data/tools.zip" with base "/home/u/" proposes folder "/home/u/tools"
    // and group "tools".
    choice.GroupName = fs::path(archive).stem().string();
    choice.Folder = CheckOutBaseFolder(settings) + choice.GroupName;
    return choice;
}

std::string CheckOutRefusal(const TCheckOutChoice& choice) {
    if (choice.Folder.empty()) return "Enter the folder to extract to.";
    if (choice.GroupName.empty()) return "Enter a name for the program group.";
    std::error_code ec;
    // A folder that does not exist yet, or exists and is empty, is accepted.
    if (fs::exists(choice.Folder, ec) && !fs::is_empty(choice.Folder, ec))
        return "The folder " + choice.Folder +
               " is not empty.\rCheckOut removes its folder again when the archive closes, so it "
               "needs a new or empty folder.";
    return {};
}

std::string ProgramGroupFolder(const std::string& groupName) {
    return TShellIntegration::ApplicationsFolder() + "/" + kGroupPrefix + PlainName(groupName);
}

bool IsProgramOrDocument(const std::string& file) {
    const std::string ext = Lower(fs::path(file).extension().string());
    return std::find(std::begin(kDocumentExtensions), std::end(kDocumentExtensions), ext) !=
               std::end(kDocumentExtensions) ||
           IsExecutable(file);
}

// Returns how many launchers exist after each file's step. A launcher already present under the
// same name is kept as it is and still counted.
int32_t MakeLaunchers(const TCheckOutChoice& choice, const std::string& groupFolder) {
    std::error_code ec;
    fs::create_directories(groupFolder, ec);
    const bool limited = choice.DocOnly || choice.MaxIcons > 0;
    int32_t made = 0;
    for (const fs::path& file : FilesBelow(choice.Folder)) {
        // With MaxIcons above 0, the walk stops once that many launchers are counted.
        if (limited && made >= choice.MaxIcons) break;
        if (choice.DocOnly && !IsProgramOrDocument(file.string())) continue;
        const fs::path link =
            fs::path(groupFolder) / (PlainName(file.filename().string()) + ".desktop");
        if (!fs::exists(link, ec)) std::ofstream(link, std::ios::binary) << LauncherFor(file);
        made += fs::exists(link, ec) ? 1 : 0;
    }
    return made;
}

// The record is cleared whether or not the user agrees, so the question comes at most once per
// checkout.
void OfferCheckOutRemoval(TMainForm& form, TCheckOutRecord& record) {
    std::error_code ec;
    if (record.Active() && fs::exists(record.Folder, ec) &&
        form.ShowCenteredMessage(kRemovalQuestion, wxYES_NO | wxICON_INFORMATION) == wxID_YES) {
        fs::remove_all(record.Folder, ec);
        fs::remove_all(record.GroupFolder, ec);
    }
    record = {};
}

// ---------------------------------------------------------------------------
// The dialog

TCheckOut::TCheckOut(wxWindow* parent, const TSettings& settings, const std::string& archive)
    : wxDialog(parent, wxID_ANY, "CheckOut", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "TCheckOut") {
    const TCheckOutChoice proposed = ProposeCheckOut(settings, archive);
    // Every edit gets the same width and a control name.
    const auto edit = [this](const char* name, const std::string& value) {
        return new wxTextCtrl(this, wxID_ANY, ToWx(value), wxDefaultPosition,
                              wxSize(FromDIP(300), -1), 0, wxDefaultValidator, name);
    };
    FolderName = edit("FolderName", proposed.Folder);
    GroupName = edit("GroupName", proposed.GroupName);
    MaxIcons = edit("MaxIcons", std::to_string(proposed.MaxIcons));
    DocOnly = new wxCheckBox(this, wxID_ANY, "&Create icons for programs and documents only",
                             wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "DocOnly");
    DocOnly->SetValue(proposed.DocOnly);

    auto* info = new wxStaticText(
        this, wxID_ANY,
        "All files will be extracted to the specified folder, and a program group will be built.",
        wxDefaultPosition, wxDefaultSize, 0, "InfoL");
    info->Wrap(FromDIP(420));
    auto* grid = new wxFlexGridSizer(2, wxSize(FromDIP(8), FromDIP(6)));
    for (auto [label, control] :
         {std::pair{"&Folder:", FolderName}, std::pair{"&Group name:", GroupName},
          std::pair{"&Maximum icons:", MaxIcons}}) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    }
    grid->AddGrowableCol(1);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* help = new wxButton(this, wxID_HELP, "&Help");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, FromDIP(6));
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, FromDIP(6));
    buttons->Add(help);
    const int gap = FromDIP(12);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(info, 0, wxALL, gap);
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    top->Add(DocOnly, 0, wxALL, gap);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizerAndFit(top);
    ok->SetDefault();
    ok->Bind(wxEVT_BUTTON, &TCheckOut::OKClick, this);
    help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenHelpPage(this, "index.html"); });
    PlaceOverOwner(*this);
    FolderName->SetFocus();
}

TCheckOutChoice TCheckOut::Choice() const {
    TCheckOutChoice choice;
    choice.Folder = FolderName->GetValue().utf8_string();
    // Trailing slashes are dropped but a lone "/" is kept, e.g. "/home/u/tools//" becomes
    // "/home/u/tools".
    while (choice.Folder.size() > 1 && choice.Folder.back() == '/')
        choice.Folder.pop_back();
    choice.GroupName = GroupName->GetValue().utf8_string();
    long icons = 0; // an empty or unreadable count is 0
    MaxIcons->GetValue().ToLong(&icons);
    // Negative counts become 0.
    choice.MaxIcons = static_cast<int32_t>(std::clamp<long>(icons, 0, INT32_MAX));
    choice.DocOnly = DocOnly->GetValue();
    return choice;
}

// The choice is checked when OK is pressed. A refusal shows its text and the dialog stays open.
void TCheckOut::OKClick(wxCommandEvent&) {
    const std::string refusal = CheckOutRefusal(Choice());
    if (!refusal.empty()) {
        BrindleMessage(this, refusal, wxOK | wxICON_ERROR);
        return;
    }
    EndModal(wxID_OK);
}

// ---------------------------------------------------------------------------
// The command

void RunCheckOutCommand(TMainForm& form) {
    TArchiveView& view = form.Model();
    if (!view.IsOpen()) return;
    TCheckOutChoice choice;
    {
        TCheckOut dialog(&form, form.Settings(), view.ArchiveName);
        if (dialog.ShowModal() != wxID_OK) return;
        choice = dialog.Choice();
    }
    form.EnableViewLastOutput();
    form.Output().Clear();
    std::error_code ec;
    fs::create_directories(choice.Folder, ec);
    if (ec) {
        form.ShowError(choice.Folder + ": " + ec.message());
        return;
    }
    // The record is filled before extracting, so OfferCheckOutRemoval covers the folder even if
    // the extraction stops part way.
    form.CheckOut() = {choice.Folder, ProgramGroupFolder(choice.GroupName)};
    TExtractRequest request;
    request.Specs = {"*.*"};
    request.Destination = choice.Folder;
    request.UseFolderNames = true;
    request.Overwrite = true;
    form.RunOperation([&] { return form.Operations().Extract(request); });
    const std::string group = form.CheckOut().GroupFolder;
    // Launchers are made from whatever files the folder holds after RunOperation, whatever its
    // result.
    MakeLaunchers(choice, group);
    platform::StartProgram({"xdg-open", group});
}

} // namespace brindle
