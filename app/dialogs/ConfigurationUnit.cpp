/*
 * Builds the six-page configuration dialog from a copy of the settings and writes the controls
 * back into a caller's settings with Store. Each check box made by AddCheck is recorded in checks_
 * with its member pointer and inversion flag, so Store writes all of them in one loop; radios,
 * edits and format boxes are kept in named members and written one by one. The toolbar button mask
 * works differently: the "Select Buttons" dialog writes it into the copy straight away, and Store
 * takes it from there. UpdateDependentControls reads controls from both the View and Toolbar
 * pages, so the constructor calls it only after every page exists.
 */
#include "app/dialogs/ConfigurationUnit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

#include "app/ShellCommands.h"
#include "app/dialogs/ConfigurationLogic.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/SelButtUnit.h"

namespace brindle {

namespace {
constexpr int kGap = 6;

// The file kinds of the "Associated Archives" flags, in their order.
const char* const kFormatCaptions[] = {
    "&ZIP archives", "&RAR archives",       "&CAB archives",        "&ARJ archives",
    "&LZH archives", "ARC archives",        "AC&E archives",        "ZOO archives",
    "&TAR archives", "GZ compressed files", "UUE compressed files", "XXE compressed files"};

// The content sizer gets a 10-pixel margin inside an outer sizer that becomes the page's sizer;
// returning the content lets callers add rows to it directly.
wxSizer* Padded(wxWindow* page, wxSizer* content) {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(content, 1, wxEXPAND | wxALL, 10);
    page->SetSizer(outer);
    return content;
}
} // namespace

// The settings are copied into settings_, so nothing reaches the caller's settings until it calls
// Store.
TConfigurationForm::TConfigurationForm(wxWindow* parent, const TSettings& settings)
    : wxDialog(parent, wxID_ANY, "Configuration", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "TConfigurationForm"),
      settings_(settings) {
    auto* book =
        new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "PageControl1");
    // Page order here is tab order; the View page is selected first.
    book->AddPage(BuildViewPage(book), "View", true);
    book->AddPage(BuildToolbarPage(book), "Toolbar");
    book->AddPage(BuildFoldersPage(book), "Folders");
    book->AddPage(BuildLocationsPage(book), "Program Locations");
    book->AddPage(BuildMiscPage(book), "Miscellaneous");
    book->AddPage(BuildFormatsPage(book), "File Formats");

    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK);
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    auto* help = new wxButton(this, wxID_HELP);
    buttons->AddButton(help);
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(book, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    ok->SetDefault();
    help->Bind(wxEVT_BUTTON, &TConfigurationForm::HelpClick, this);
    // This must follow all Build calls, because it reads controls from both the View and Toolbar
    // pages.
    UpdateDependentControls();
    PlaceOverOwner(*this);
}

// The box is ticked when the setting is nonzero, flipped when inverted; for example, an inverted
// setting of 0 shows ticked. The record lets Store undo the same flip.
wxCheckBox* TConfigurationForm::AddCheck(wxWindow* page, wxSizer* sizer, const char* name,
                                         const char* caption, int32_t TSettings::*setting,
                                         bool inverted) {
    auto* box = new wxCheckBox(page, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, name);
    box->SetValue((settings_.*setting != 0) != inverted);
    sizer->Add(box, 0, wxBOTTOM, kGap);
    // Every check made here is written back by Store, so a check needs no member of its own unless
    // another control depends on it.
    checks_.push_back({box, setting, inverted});
    return box;
}

wxRadioBox* TConfigurationForm::AddRadio(wxWindow* page, wxSizer* sizer, const char* name,
                                         const char* caption, const std::vector<const char*>& items,
                                         int selection) {
    wxArrayString choices;
    for (const char* item : items)
        choices.Add(item);
    // One column stacks the items vertically.
    auto* radio = new wxRadioBox(page, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, choices,
                                 1, wxRA_SPECIFY_COLS, wxDefaultValidator, name);
    // A stored value outside the item range shows as the nearest item, and Store then writes that
    // item's index back.
    radio->SetSelection(std::clamp(selection, 0, static_cast<int>(items.size()) - 1));
    sizer->Add(radio, 0, wxEXPAND | wxBOTTOM, kGap);
    return radio;
}

wxTextCtrl* TConfigurationForm::AddBrowseRow(wxWindow* page, wxSizer* sizer, const char* name,
                                             const std::string& value,
                                             void (TConfigurationForm::*browse)()) {
    auto* edit = new wxTextCtrl(page, wxID_ANY, ToWx(value), wxDefaultPosition,
                                wxSize(FromDIP(300), -1), 0, wxDefaultValidator, name);
    auto* button = new wxButton(page, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT, wxDefaultValidator, std::string(name) + "Browse");
    // The member-function pointer lets each row run its own browse handler on this dialog.
    button->Bind(wxEVT_BUTTON, [this, browse](wxCommandEvent&) { (this->*browse)(); });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(edit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
    row->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxBOTTOM, kGap);
    return edit;
}

wxPanel* TConfigurationForm::BuildViewPage(wxNotebook* book) {
    auto* page =
        new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ViewPage");
    auto* columns = static_cast<wxBoxSizer*>(Padded(page, new wxBoxSizer(wxHORIZONTAL)));
    auto* left = new wxBoxSizer(wxVERTICAL);
    AddCheck(page, left, "CheckBox7", "View &Toolbar", &TSettings::ViewToolbar);
    AddCheck(page, left, "CheckBox8", "View &StatusBar", &TSettings::ViewStatusLine);
    viewFolders_ =
        AddCheck(page, left, "CheckBox15", "View &Archive Folders bar", &TSettings::ViewFolders);
    // Stored list styles 0 to 3 are mapped to the three items by ViewStyleItem; Store maps them
    // back with ViewStyleValue.
    viewStyle_ = AddRadio(page, left, "RadioGroup1", " Filelist View Style ",
                          {"Large Icons", "List", "Details"}, ViewStyleItem(settings_.ListStyle));
    auto* right = new wxBoxSizer(wxVERTICAL);
    AddCheck(page, right, "CheckBox1", "&Full row select", &TSettings::FullRow);
    AddCheck(page, right, "CheckBox2", "&Grid lines", &TSettings::GridLines);
    AddCheck(page, right, "CheckBox6", "As &Web page (single click)", &TSettings::AsWebPage);
    displayStyle_ =
        AddRadio(page, right, "RadioGroup5", " Viewing style ",
                 {"Classic style ", "Explorer style (with folders)"}, settings_.ExplorerStyle);
    // Switching styles enables or disables the archive-folders check.
    displayStyle_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { UpdateDependentControls(); });
    columns->Add(left, 1, wxRIGHT, 12);
    columns->Add(right, 1);
    return page;
}

wxPanel* TConfigurationForm::BuildToolbarPage(wxNotebook* book) {
    auto* page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                             "ToolbarPage");
    auto* columns = static_cast<wxBoxSizer*>(Padded(page, new wxBoxSizer(wxHORIZONTAL)));
    auto* left = new wxBoxSizer(wxVERTICAL);
    AddCheck(page, left, "CheckBox3", "Show button &text", &TSettings::ShowToolbarText);
    AddCheck(page, left, "CheckBox4", "Show tool &tips", &TSettings::ToolbarTips);
    AddCheck(page, left, "CheckBox5", "&Flat toolbar buttons", &TSettings::FlatButtons);
    largeButtons_ = AddCheck(page, left, "CheckBox13", "&Large buttons", &TSettings::LargeButtons);
    // Ticking large buttons enables "Select Buttons...".
    largeButtons_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateDependentControls(); });
    selectButtons_ = new wxButton(page, wxID_ANY, "&Select Buttons...", wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "CorelButton7");
    selectButtons_->Bind(wxEVT_BUTTON, &TConfigurationForm::SelectButtonsClick, this);
    left->Add(selectButtons_, 0, wxTOP, kGap);
    auto* right = new wxBoxSizer(wxVERTICAL);
    align_ = AddRadio(page, right, "RadioGroup4", "Toolbar aligment ",
                      {"Align &Left", "Align &Right", "Align &Top", "Align &Bottom"},
                      settings_.AlignToolbar);
    columns->Add(left, 1, wxRIGHT, 12);
    columns->Add(right, 1);
    return page;
}

wxPanel* TConfigurationForm::BuildFoldersPage(wxNotebook* book) {
    auto* page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                             "FoldersPage");
    auto* rows = Padded(page, new wxBoxSizer(wxVERTICAL));
    // Each call adds a captioned box as a new row of the page and returns it so a browse row can
    // go inside.
    auto boxed = [&](const char* caption) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, page, caption);
        rows->Add(box, 0, wxEXPAND | wxBOTTOM, kGap);
        return box;
    };
    // Folder settings are shown without their final '/'; Store adds it back with StoredFolder.
    temp_ = AddBrowseRow(page, boxed(" &Temp folder "), "Edit1", ShownFolder(settings_.Temp),
                         &TConfigurationForm::BrowseTemp);
    checkout_ = AddBrowseRow(page, boxed(" Checkout &base folder "), "Edit971",
                             ShownFolder(settings_.CheckoutBaseFolder),
                             &TConfigurationForm::BrowseCheckout);
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    auto* startupColumn = new wxBoxSizer(wxVERTICAL);
    // Item 2, "&Folder:", is the one that uses the edit below it.
    startup_ = AddRadio(page, startupColumn, "RadioGroup2", " Start-up base folder ",
                        {"S&ystem default", "&Last open archive", "&Folder:"},
                        settings_.StartupBaseFolder);
    startupFolder_ =
        AddBrowseRow(page, startupColumn, "Edit972", ShownFolder(settings_.StartupFolder),
                     &TConfigurationForm::BrowseStartup);
    auto* addColumn = new wxBoxSizer(wxVERTICAL);
    addFolder_ =
        AddRadio(page, addColumn, "RadioGroup3", " Add folder ",
                 {"O&pen  archive folder", "Last a&dd folder", "Folde&r:"}, settings_.AddFolder);
    addFromFolder_ = AddBrowseRow(page, addColumn, "Edit973", ShownFolder(settings_.AddFromFolder),
                                  &TConfigurationForm::BrowseAddFolder);
    lower->Add(startupColumn, 1, wxRIGHT, 12);
    lower->Add(addColumn, 1);
    rows->Add(lower, 0, wxEXPAND);
    extractFolder_ =
        AddRadio(page, rows, "RadioGroup6", " Extract folder ",
                 {"Extract to ./archive ", "Extract to last extracting folder"}, settings_.Efolder);
    // Typing a folder chooses the "Folder:" radio of its group.
    startupFolder_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { startup_->SetSelection(2); });
    addFromFolder_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { addFolder_->SetSelection(2); });
    return page;
}

wxPanel* TConfigurationForm::BuildLocationsPage(wxNotebook* book) {
    auto* page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                             "LocationsPage");
    auto* rows = Padded(page, new wxBoxSizer(wxVERTICAL));
    rows->Add(new wxStaticText(page, wxID_ANY, "&Viewer:"), 0, wxBOTTOM, 2);
    viewer_ =
        AddBrowseRow(page, rows, "Edit2", settings_.Viewer, &TConfigurationForm::BrowseViewer);
    rows->Add(new wxStaticText(page, wxID_ANY, "Optional virus scanner\n&Scan program:"), 0,
              wxTOP | wxBOTTOM, 2);
    scanProgram_ = AddBrowseRow(page, rows, "VSProgram", settings_.VirusScanProgram,
                                &TConfigurationForm::BrowseScanner);
    rows->Add(new wxStaticText(page, wxID_ANY, "&Parameters: "), 0, wxBOTTOM, 2);
    scanParams_ =
        new wxTextCtrl(page, wxID_ANY, ToWx(settings_.VirusScanParameters), wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, "VSParams");
    rows->Add(scanParams_, 0, wxEXPAND);
    return page;
}

wxPanel* TConfigurationForm::BuildMiscPage(wxNotebook* book) {
    auto* page =
        new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "MiscPage");
    auto* rows = Padded(page, new wxBoxSizer(wxVERTICAL));
    AddCheck(page, rows, "CheckBox9", "Show A&dd when creating new archives...",
             &TSettings::AutoAdd);
    AddCheck(page, rows, "CheckBox10", "A&llow all down case file names",
             &TSettings::DownCaseFileNames);
    AddCheck(page, rows, "CheckBox11",
             "Automatically &show the \"Open Archive\" dialog box at start-up",
             &TSettings::ShowOpenOnStartup);
    AddCheck(page, rows, "cshowview", "Prompt when &View button is pushed",
             &TSettings::ShowViewDialog);
    AddCheck(page, rows, "APInstallation", "Show \"Automatic &Package Installation\" form",
             &TSettings::AutomaticPackageInstallation);
    AddCheck(page, rows, "ShellExtensions", "Use &Explorer Shell Extensions",
             &TSettings::UseExplorerShellExtensions);
    AddCheck(page, rows, "CheckBox12",
             "&Automatically open next volume if it is in the same directory",
             &TSettings::AutoVolume);
    AddCheck(page, rows, "Associate",
             "&Show \"Associate\" window if archives not associated with Brindle",
             &TSettings::CheckForZipAssociation, true);
    AddCheck(page, rows, "CheckBox14", "&Reuse Brindle Windows", &TSettings::ReuseWindows);
    return page;
}

wxPanel* TConfigurationForm::BuildFormatsPage(wxNotebook* book) {
    auto* page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                             "FormatsPage");
    auto* box = new wxStaticBoxSizer(wxVERTICAL, page, " Associate Brindle with ");
    Padded(page, new wxBoxSizer(wxVERTICAL))->Add(box, 0, wxEXPAND);
    // Two columns, with a vertical gap of kGap and a horizontal gap of 24 pixels.
    auto* grid = new wxGridSizer(2, kGap, 24);
    for (size_t i = 0; i < std::size(kFormatCaptions); ++i) {
        // The checks are children of the static box, named "A1" to "A12" in caption order.
        auto* check =
            new wxCheckBox(box->GetStaticBox(), wxID_ANY, kFormatCaptions[i], wxDefaultPosition,
                           wxDefaultSize, 0, wxDefaultValidator, "A" + std::to_string(i + 1));
        const std::string& flags = settings_.AssociatedArchives;
        // Character i of the stored flags ticks box i only when it is '1'; a shorter string leaves
        // the remaining boxes unticked.
        check->SetValue(i < flags.size() && flags[i] == '1');
        grid->Add(check);
        formats_.push_back(check);
    }
    box->Add(grid, 0, wxALL, kGap);
    return page;
}

// The archive-folders bar exists only in the Explorer style, and the button
// choice only for large buttons, which are the ones the mask selects.
void TConfigurationForm::UpdateDependentControls() {
    viewFolders_->Enable(displayStyle_->GetSelection() == 1);
    selectButtons_->Enable(largeButtons_->GetValue());
}

// The chooser opens at the edit's current text; true means a folder was chosen and written into
// the edit.
bool TConfigurationForm::BrowseFolder(wxTextCtrl* edit, const char* caption) {
    wxDirDialog browser(this, caption, edit->GetValue());
    if (browser.ShowModal() != wxID_OK) return false;
    edit->SetValue(browser.GetPath());
    return true;
}

void TConfigurationForm::BrowseTemp() {
    BrowseFolder(temp_, "Temporay folder");
}

void TConfigurationForm::BrowseCheckout() {
    BrowseFolder(checkout_, "Checkout base folder");
}

void TConfigurationForm::BrowseStartup() {
    // Choosing a folder also selects the "Folder:" item, as typing does.
    if (BrowseFolder(startupFolder_, "Start-up base folder")) startup_->SetSelection(2);
}

void TConfigurationForm::BrowseAddFolder() {
    if (BrowseFolder(addFromFolder_, "Add folder")) addFolder_->SetSelection(2);
}

void TConfigurationForm::BrowseViewer() {
    // The current viewer path is offered as the default file name.
    wxFileDialog open(this, "Browse", "", viewer_->GetValue(), "Programs|*", wxFD_OPEN);
    if (open.ShowModal() == wxID_OK) viewer_->SetValue(open.GetPath());
}

// The scanner's browser starts in its current program's folder, else in the
// file system's root; a known scanner brings its parameters.
void TConfigurationForm::BrowseScanner() {
    const std::string current = scanProgram_->GetValue().utf8_string();
    // "/opt/av/SCAN.EXE" opens in "/opt/av"; an empty or bare file name has no parent and falls
    // back to "/".
    const std::string folder = std::filesystem::path(current).parent_path().string();
    wxFileDialog open(this, "Browse", ToWx(folder.empty() ? "/" : folder), "", "Programs|*",
                      wxFD_OPEN);
    if (open.ShowModal() != wxID_OK) return;
    scanProgram_->SetValue(open.GetPath());
    // Picking "/opt/av/SCAN.EXE" fills the parameters with "*.* /s"; an unknown program leaves the
    // current parameters untouched.
    if (auto preset = VirusScanPreset(open.GetPath().utf8_string()))
        scanParams_->SetValue(ToWx(*preset));
}

void TConfigurationForm::SelectButtonsClick(wxCommandEvent&) {
    // The selector starts from the copy's mask, and only OK replaces it, so Cancel keeps the
    // earlier choice.
    TSelButtForm select(this, settings_.Buttons);
    if (select.ShowModal() == wxID_OK) settings_.Buttons = select.Mask();
}

void TConfigurationForm::HelpClick(wxCommandEvent&) {
    OpenHelpPage(this, "configuration.html");
}

// The caller's settings are written from the controls; values with no control here remain as they
// were.
void TConfigurationForm::Store(TSettings& settings) const {
    for (const TCheck& c : checks_)
        settings.*c.Setting = c.Box->GetValue() != c.Inverted ? 1 : 0;
    settings.ListStyle = ViewStyleValue(viewStyle_->GetSelection());
    settings.ExplorerStyle = displayStyle_->GetSelection();
    settings.AlignToolbar = align_->GetSelection();
    // The mask comes from the copy, where SelectButtonsClick put it, since no control holds it.
    settings.Buttons = settings_.Buttons;
    // Folders gain a final '/', and an empty edit stays empty.
    settings.Temp = StoredFolder(temp_->GetValue().utf8_string());
    settings.CheckoutBaseFolder = StoredFolder(checkout_->GetValue().utf8_string());
    settings.StartupBaseFolder = startup_->GetSelection();
    settings.StartupFolder = StoredFolder(startupFolder_->GetValue().utf8_string());
    settings.AddFolder = addFolder_->GetSelection();
    settings.AddFromFolder = StoredFolder(addFromFolder_->GetValue().utf8_string());
    settings.Efolder = extractFolder_->GetSelection();
    // Program paths and parameters are stored exactly as typed.
    settings.Viewer = viewer_->GetValue().utf8_string();
    settings.VirusScanProgram = scanProgram_->GetValue().utf8_string();
    settings.VirusScanParameters = scanParams_->GetValue().utf8_string();
    // The flags are rebuilt from scratch, one character per format check, so the stored string
    // always has twelve characters after this.
    settings.AssociatedArchives.clear();
    for (const wxCheckBox* f : formats_)
        settings.AssociatedArchives += f->GetValue() ? '1' : '0';
}

} // namespace brindle
