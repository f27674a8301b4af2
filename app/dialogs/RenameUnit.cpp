/*
 * Renames the archive file itself on disk and keeps its extension. SplitArchiveName cuts the name
 * at the first dot. The form shows the old base and extension and lets the user edit only the
 * base. RenameArchiveFile checks the new base, builds the target in the same folder and moves the
 * file using error codes, not exceptions. The OK handler closes only after a move succeeds and
 * keeps the new path for the caller.
 */
#include "app/dialogs/RenameUnit.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"

namespace fs = std::filesystem;

namespace brindle {

namespace names = dialog_names;

TArchiveNameParts SplitArchiveName(const std::string& fileName) {
    // The cut is at the first dot, so "backup.tar.gz" gives the base "backup" and the extension
    // ".tar.gz". A name such as ".zip" gives an empty base.
    const size_t dot = fileName.find('.');
    if (dot == std::string::npos) return {fileName, ""};
    return {fileName.substr(0, dot), fileName.substr(dot)};
}

TArchiveRenameResult RenameArchiveFile(const std::string& path, const std::string& newBase) {
    // An empty base, a '/', "." or ".." is refused before the disk is touched.
    if (newBase.empty() || newBase.find('/') != std::string::npos || newBase == "." ||
        newBase == "..")
        return {false, {}, "\"" + newBase + "\" is not a file name."};
    const fs::path from(path);
    const fs::path to =
        from.parent_path() / (newBase + SplitArchiveName(from.filename().string()).Extension);
    std::error_code ec;
    // An error while checking also counts as the archive not existing.
    if (!fs::exists(from, ec)) return {false, {}, "The archive " + path + " does not exist."};
    // An unchanged name succeeds without touching the disk.
    if (to == from) return {true, to.string(), {}};
    // symlink_status makes even a dangling link at the target count as taken. Refusing any
    // existing target keeps fs::rename from replacing a file.
    if (fs::exists(fs::symlink_status(to, ec)))
        return {false, {}, "There is already a file " + to.string() + "."};
    fs::rename(from, to, ec);
    if (ec) return {false, {}, "The archive could not be renamed: " + ec.message() + "."};
    return {true, to.string(), {}};
}

TRenameForm::TRenameForm(wxWindow* parent, const std::string& archivePath)
    : wxDialog(parent, wxID_ANY, "Rename"), archivePath_(archivePath) {
    const TArchiveNameParts parts = SplitArchiveName(fs::path(archivePath).filename().string());
    edit1_ = new wxTextCtrl(this, wxID_ANY, ToWx(parts.Base), wxDefaultPosition,
                            wxSize(FromDIP(220), -1), 0, wxDefaultValidator, names::kNewBase);
    // The grid has three columns: label, base and extension. Only the middle column grows.
    auto* grid = new wxFlexGridSizer(3, wxSize(6, 8));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "From:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, ToWx(parts.Base), wxDefaultPosition, wxDefaultSize,
                               0, names::kOldBase),
              0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, ToWx(parts.Extension), wxDefaultPosition,
                               wxDefaultSize, 0, names::kOldExtension),
              0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(edit1_, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, ToWx(parts.Extension), wxDefaultPosition,
                               wxDefaultSize, 0, names::kNewExtension),
              0, wxALIGN_CENTER_VERTICAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    ok->SetDefault();
    edit1_->SetFocus();
    edit1_->SelectAll();
    ok->Bind(wxEVT_BUTTON, &TRenameForm::OKClick, this);
    PlaceOverOwner(*this);
}

// A refused or failed move is said and the dialog stays open, so the window never
// goes on to show a path that does not exist.
void TRenameForm::OKClick(wxCommandEvent&) {
    const TArchiveRenameResult result =
        RenameArchiveFile(archivePath_, edit1_->GetValue().utf8_string());
    if (!result.Renamed) {
        BrindleMessage(this, result.Error, wxOK | wxICON_ERROR);
        return;
    }
    // The new path is kept so the caller can reopen the archive under its new name.
    newPath_ = result.NewPath;
    EndModal(wxID_OK);
}

} // namespace brindle
