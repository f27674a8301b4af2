/*
 * Finds the rows of the open archive's list that pass a name mask, a modification day range and a
 * size test. On a successful OK the dialog gathers its three pages into a TFindCriteria.
 * RowMatches applies them to one row, and FindRows returns the indices of every match in row
 * order. The radio buttons only switch, through UpdateEnabling, which input controls are enabled.
 */
#include "app/dialogs/FindUnit.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/NameMask.h"

namespace brindle {

namespace names = dialog_names;

int32_t DosDay(int32_t dosDateTime) {
    // The DOS date is the high 16 bits: years since 1980 in bits 9 to 15, month in 5 to 8, day in
    // 0 to 4. The result is a yyyymmdd integer so days compare as numbers. The date word 0x5A21
    // gives 45 + 1980, month 1, day 1, so 20250101.
    const uint32_t date = uint32_t(dosDateTime) >> 16;
    const int32_t year = int32_t((date >> 9) & 0x7f) + 1980;
    return year * 10000 + int32_t((date >> 5) & 0x0f) * 100 + int32_t(date & 0x1f);
}

std::optional<int64_t> ParseTypedSize(const std::string& typed) {
    std::string digits;
    for (char c : typed) {
        // Spaces and commas count as grouping and are skipped; any other non-digit, a sign
        // included, makes the text unreadable.
        if (c == ' ' || c == ',') continue;
        if (c < '0' || c > '9') return std::nullopt;
        digits += c;
    }
    // At most 15 digits keeps stoll far from int64 overflow; an empty or separators-only text is
    // unreadable, and "1,024" gives 1024.
    if (digits.empty() || digits.size() > 15) return std::nullopt;
    return std::stoll(digits);
}

// The row's size text ("1,024", "1.024" or "1024"); folder rows carry words and
// never pass a size filter.
static std::optional<int64_t> RowSize(const tfile& row) {
    std::string digits;
    for (char c : row.SizeText) {
        // Both "," and "." are taken as grouping; 18 digits is the most that always fits in int64.
        if (c == ',' || c == '.') continue;
        if (c < '0' || c > '9') return std::nullopt;
        digits += c;
    }
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    return std::stoll(digits);
}

static bool SizePasses(int64_t size, TSizeMode mode, int64_t typed) {
    switch (mode) {
    // Below and Above include the typed size itself.
    case TSizeMode::smBelow: return size <= typed;
    case TSizeMode::smAbove: return size >= typed;
    case TSizeMode::smExact: return size == typed;
    }
    // Reached only for a value outside the three modes.
    return false;
}

bool RowMatches(const tfile& row, const TFindCriteria& criteria) {
    // The parent row never matches, whatever the mask.
    if (row.IsParentRow() || !NameMatches(criteria.Pattern, row.Name)) return false;
    if (criteria.Days) {
        const int32_t day = DosDay(row.FileDate);
        // A row passes when first <= day < second, all as yyyymmdd integers.
        if (day < criteria.Days->first || day >= criteria.Days->second) return false;
    }
    if (criteria.Size) {
        const std::optional<int64_t> size = RowSize(row);
        // A row without a readable size, such as a folder row, fails any size filter.
        if (!size || !SizePasses(*size, criteria.Size->first, criteria.Size->second)) return false;
    }
    return true;
}

std::vector<size_t> FindRows(const std::vector<tfile>& rows, const TFindCriteria& criteria) {
    std::vector<size_t> found;
    for (size_t i = 0; i < rows.size(); ++i)
        if (RowMatches(rows[i], criteria)) found.push_back(i);
    return found;
}

static int32_t DayOf(const wxDateTime& d) {
    // wxDateTime months count from 0, hence the +1: 5 March 2024 gives 20240305.
    return d.GetYear() * 10000 + (int32_t(d.GetMonth()) + 1) * 100 + d.GetDay();
}

TFindForm::TFindForm(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Find file(s)") {
    auto* pages = new wxNotebook(this, wxID_ANY);
    pages->AddPage(BuildScopePage(pages), "Scope", true);
    pages->AddPage(BuildDatePage(pages), "Date");
    pages->AddPage(BuildSizePage(pages), "Size");

    // The pages are built first because ftype_ and the radio buttons bound below are created
    // there.
    wxButton* ok = LayOutAboveOkCancel(*this, pages, "&OK", "&Cancel");
    ok->Bind(wxEVT_BUTTON, &TFindForm::OKButtClick, this);
    for (wxRadioButton* r : {allDates_, modifiedDates_, allSizes_, cSize_})
        r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateEnabling(); });
    // Called once so the range controls start disabled, matching the checked "All" buttons.
    UpdateEnabling();
    ftype_->SetFocus();
    PlaceOverOwner(*this);
}

wxWindow* TFindForm::BuildScopePage(wxNotebook* pages) {
    auto* page = new wxPanel(pages);
    ftype_ = new wxTextCtrl(page, wxID_ANY, "*.*", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, names::kFindType);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(page, wxID_ANY, "File &type:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             6);
    row->Add(ftype_, 1, wxALIGN_CENTER_VERTICAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxALL, 10);
    page->SetSizer(sizer);
    return page;
}

wxWindow* TFindForm::BuildDatePage(wxNotebook* pages) {
    auto* page = new wxPanel(pages);
    allDates_ = new wxRadioButton(page, wxID_ANY, "&All Dates", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP, wxDefaultValidator, names::kAllDates);
    modifiedDates_ =
        new wxRadioButton(page, wxID_ANY, "&Find Files created or modified ", wxDefaultPosition,
                          wxDefaultSize, 0, wxDefaultValidator, names::kModifiedDates);
    // The earliest day a DOS date-time can hold, up to today.
    fromDate_ = new wxDatePickerCtrl(page, wxID_ANY, wxDateTime(1, wxDateTime::Jan, 1980),
                                     wxDefaultPosition, wxDefaultSize, wxDP_DEFAULT,
                                     wxDefaultValidator, names::kDateFrom);
    toDate_ = new wxDatePickerCtrl(page, wxID_ANY, wxDateTime::Today(), wxDefaultPosition,
                                   wxDefaultSize, wxDP_DEFAULT, wxDefaultValidator, names::kDateTo);
    auto* range = new wxBoxSizer(wxHORIZONTAL);
    range->Add(new wxStaticText(page, wxID_ANY, "Between"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
               6);
    range->Add(fromDate_, 0, wxRIGHT, 6);
    range->Add(new wxStaticText(page, wxID_ANY, "and"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    range->Add(toDate_);
    allDates_->SetValue(true);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(allDates_, 0, wxALL, 8);
    sizer->Add(modifiedDates_, 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(range, 0, wxALL, 8);
    page->SetSizer(sizer);
    return page;
}

wxWindow* TFindForm::BuildSizePage(wxNotebook* pages) {
    auto* page = new wxPanel(pages);
    allSizes_ = new wxRadioButton(page, wxID_ANY, "&All sizes", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP, wxDefaultValidator, names::kAllSizes);
    cSize_ = new wxRadioButton(page, wxID_ANY, "&Find  file size in the range", wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, names::kCSize);
    // Up to 15 digits in groups of three.
    wxTextValidator digits(wxFILTER_INCLUDE_CHAR_LIST);
    // The validator blocks other keys while typing; ParseTypedSize still checks the text on OK.
    digits.SetCharIncludes("0123456789, ");
    selSize_ = new wxTextCtrl(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, digits,
                              names::kSelSize);
    // 19 characters hold 15 digits with four separators, as in "123,456,789,012,345".
    selSize_->SetMaxLength(19);
    const wxString modes[] = {"Below (<=)", "Above (>=)", "Exact (=)"};
    // The choice order must follow TSizeMode's values, since OKButtClick casts the selection to
    // it.
    sizeMode_ = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, modes, 0,
                             wxDefaultValidator, names::kSizeMode);
    sizeMode_->SetSelection(0);
    allSizes_->SetValue(true);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(selSize_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(new wxStaticText(page, wxID_ANY, "bytes"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(sizeMode_, 0, wxALIGN_CENTER_VERTICAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(allSizes_, 0, wxALL, 8);
    sizer->Add(cSize_, 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(row, 0, wxEXPAND | wxALL, 8);
    page->SetSizer(sizer);
    return page;
}

void TFindForm::UpdateEnabling() {
    fromDate_->Enable(modifiedDates_->GetValue());
    toDate_->Enable(modifiedDates_->GetValue());
    selSize_->Enable(cSize_->GetValue());
    sizeMode_->Enable(cSize_->GetValue());
}

// A size filter without a readable size is said at once instead of selecting
// nothing.
void TFindForm::OKButtClick(wxCommandEvent&) {
    TFindCriteria c;
    c.Pattern = ftype_->GetValue().utf8_string();
    if (modifiedDates_->GetValue())
        c.Days = std::make_pair(DayOf(fromDate_->GetValue()), DayOf(toDate_->GetValue()));
    if (cSize_->GetValue()) {
        const std::optional<int64_t> size = ParseTypedSize(selSize_->GetValue().utf8_string());
        if (!size) {
            BrindleMessage(this, kBadSize, wxOK | wxICON_ERROR);
            selSize_->SetFocus();
            // The dialog stays open with the focus on the size field.
            return;
        }
        c.Size = std::make_pair(TSizeMode(sizeMode_->GetSelection()), *size);
    }
    // criteria_ changes only here, once every input was read.
    criteria_ = c;
    EndModal(wxID_OK);
}

} // namespace brindle
