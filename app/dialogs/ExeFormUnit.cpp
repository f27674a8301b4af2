/*
 * Lays out the self-extractor dialog and runs the Make EXE command. The constructor builds the
 * text fields with AddEdit and the option boxes with AddCheck, seeding them from the defaults in
 * choices_ and from ProposedExeName. OKClick copies every control back into choices_ before ending
 * the modal loop, so Choices is meaningful only after OK. RunMakeExeCommand shows the dialog over
 * an open ZIP archive and passes the choices to BuildExe. When the archive was replaced, it closes
 * the archive, opens the new program if the build succeeded, and then reports the error or offers
 * a test run.
 */
#include "app/dialogs/ExeFormUnit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/BrndUnit.h"
#include "app/ShellIntegration.h"
#include "app/dialogs/DialogSupport.h"
#include "platform/FileSystem.h"
#include "platform/SharedLibrary.h"

namespace brindle {

namespace {

// Length limits for the text fields. The archive-name field passes 0 instead, which AddEdit reads
// as no limit.
constexpr unsigned long kFolderChars = 128, kCaptionChars = 50, kCommandChars = 128;

} // namespace

// A caption over its field; the caption is made first so that its mnemonic
// moves to the field.
wxTextCtrl* TEXEForm::AddEdit(wxSizer& column, const char* caption, const char* name,
                              const std::string& text, unsigned long maxLength) {
    const int gap = FromDIP(10);
    column.Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(caption)), 0,
               wxLEFT | wxRIGHT | wxTOP, gap);
    auto* edit = new wxTextCtrl(this, wxID_ANY, ToWx(text), wxDefaultPosition,
                                wxSize(FromDIP(340), -1), 0, wxDefaultValidator, name);
    // A maxLength of 0 skips SetMaxLength, leaving the field unlimited.
    if (maxLength) edit->SetMaxLength(maxLength);
    column.Add(edit, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    return edit;
}

wxCheckBox* TEXEForm::AddCheck(wxStaticBoxSizer& group, const char* caption, const char* name,
                               long style) {
    // The box is parented to the group's static box, as wxStaticBoxSizer expects of the windows it
    // holds.
    auto* box = new wxCheckBox(group.GetStaticBox(), wxID_ANY, caption, wxDefaultPosition,
                               wxDefaultSize, style, wxDefaultValidator, name);
    group.Add(box, 0, wxALL, FromDIP(3));
    return box;
}

TEXEForm::TEXEForm(wxWindow* parent, const std::string& archive)
    : wxDialog(parent, wxID_ANY, "Brindle Self-Extractor") {
    const int gap = FromDIP(10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    archiveName_ = AddEdit(*top, "SFX Archive name:", "ArchiveName", ProposedExeName(archive), 0);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    // The initial text comes from choices_'s default, so the dialog and TExeChoices agree on
    // "%temp%".
    unZipTo_ =
        AddEdit(*top, "Default \"UnZip &To\" Folder:", "UnZIPTo", choices_.UnZipTo, kFolderChars);
    // The notes are indented by twice the gap so they sit under the field they explain.
    for (const char* note : {"%temp% --> users's TEMP= Folder",
                             "blank --> default directory will be current directory"})
        top->Add(new wxStaticText(this, wxID_ANY, note), 0, wxLEFT | wxRIGHT, gap * 2);
    caption_ = AddEdit(*top, "&Caption:", "Caption", "", kCaptionChars);
    commandLine_ =
        AddEdit(*top, "Co&mmand line after extracting:", "CommandLine", "", kCommandChars);

    auto* options = new wxStaticBoxSizer(wxVERTICAL, this);
    overwrite_ = AddCheck(*options, "Overwrite Files...", "CheckBox1",
                          wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);
    // Starts grayed, matching the Confirm default. wxCHK_ALLOW_3RD_STATE_FOR_USER lets clicks
    // cycle back to the grayed state.
    overwrite_->Set3StateValue(wxCHK_UNDETERMINED);
    showSuccess_ = AddCheck(*options, "Show success message...", "CheckBox3");
    // Ticked to match ShowSuccess's default of true.
    showSuccess_->SetValue(true);
    hideOverwrite_ = AddCheck(*options, "Hide OverwriteBox", "HideOverwrite");
    autoRun_ = AddCheck(*options, "Create AutoRun SFX (!!! Warning !!!)", "AutoRun");
    top->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);

    auto* ok = new wxButton(this, wxID_OK, "&OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "&Cancel");
    auto* help = new wxButton(this, wxID_HELP, "&Help");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, FromDIP(6));
    buttons->Add(cancel, 0, wxRIGHT, FromDIP(6));
    buttons->Add(help);
    top->Add(buttons, 0, wxEXPAND | wxALL, gap);
    SetSizerAndFit(top);
    // The fitted size becomes the minimum, so resizing can't squeeze the layout.
    SetMinSize(GetSize());
    ok->SetDefault();
    // Only OK and Help get handlers. Cancel ends the dialog through wxDialog's own wxID_CANCEL
    // handling, and OKClick calls EndModal itself.
    ok->Bind(wxEVT_BUTTON, &TEXEForm::OKClick, this);
    help->Bind(wxEVT_BUTTON, &TEXEForm::HelpClick, this);
    // Focus starts on the unzip-to folder, not on the proposed archive name.
    unZipTo_->SetFocus();
    PlaceOverOwner(*this);
}

void TEXEForm::OKClick(wxCommandEvent&) {
    choices_.ArchiveName = archiveName_->GetValue().utf8_string();
    choices_.UnZipTo = unZipTo_->GetValue().utf8_string();
    choices_.Caption = caption_->GetValue().utf8_string();
    choices_.CommandLine = commandLine_->GetValue().utf8_string();
    const wxCheckBoxState overwrite = overwrite_->Get3StateValue();
    // Checked means Always and cleared means Never; the grayed state means Confirm.
    // ApplyExeChoices maps these on to the service's modes.
    choices_.Overwrite = overwrite == wxCHK_CHECKED     ? TOverwriteChoice::Always
                         : overwrite == wxCHK_UNCHECKED ? TOverwriteChoice::Never
                                                        : TOverwriteChoice::Confirm;
    choices_.ShowSuccess = showSuccess_->GetValue();
    choices_.HideOverwrite = hideOverwrite_->GetValue();
    choices_.AutoRun = autoRun_->GetValue();
    EndModal(wxID_OK);
}

void TEXEForm::HelpClick(wxCommandEvent&) {
    const std::string error = OpenHelpPage(platform::ProgramFolder(), "index.html");
    // A non-empty return is the error text to show.
    if (!error.empty()) BrindleMessage(this, error, wxOK | wxICON_ERROR);
}

void RunMakeExeCommand(TMainForm& form) {
    TArchiveView& model = form.Model();
    // Archives that aren't ZIP return without a message.
    if (!model.IsOpen() || !model.IsZipKind()) return;
    const std::string archive = model.ArchiveName;
    TExeChoices choices;
    {
        TEXEForm dialog(&form, archive);
        if (dialog.ShowModal() != wxID_OK) return;
        choices = dialog.Choices();
    }
    TExeBuild build;
    {
        // The busy cursor lasts only as long as the build.
        wxBusyCursor hourglass;
        build = BuildExe(choices, archive, platform::ProgramFolder(), platform::TempDirectory());
    }
    // Once the archive is replaced, the open file no longer exists, so it is closed even when the
    // copy failed. Only a successful build opens the new program in its place.
    if (build.ArchiveReplaced) {
        form.CloseArchiveCommand();
        if (build.Built) form.OpenArchiveFile(choices.ArchiveName);
    }
    if (!build.Built) {
        BrindleMessage(&form, build.Error, wxOK | wxICON_ERROR);
        return;
    }
    const std::string question = "'" + choices.ArchiveName + "' has been created from \r'" +
                                 archive +
                                 "'.\rBefore distributing the EXE file, please be sure to test "
                                 "it in all target enviroments.\r\rDo you want to test it now?";
    // Yes hands the new file to the system's default handler.
    if (BrindleMessage(&form, question, wxYES_NO | wxICON_QUESTION) == wxID_YES)
        wxLaunchDefaultApplication(ToWx(choices.ArchiveName));
}

} // namespace brindle
