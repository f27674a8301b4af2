// The Find dialog: selects entries of the open archive by name pattern, date and
// size. The criteria and the test of one row are plain code a test drives without
// a window; the dialog only collects them.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ArchiveView.h"

class wxTextCtrl;
class wxRadioButton;
class wxChoice;
class wxDatePickerCtrl;
class wxNotebook;

namespace brindle {

enum class TSizeMode { smBelow, smAbove, smExact };

struct TFindCriteria {
    std::string Pattern = "*.*";
    // Days as year * 10000 + month * 100 + day: the row's day must lie on or after
    // FromDay and strictly before ToDay.
    std::optional<std::pair<int32_t, int32_t>> Days;
    std::optional<std::pair<TSizeMode, int64_t>> Size;
};

// The calendar day of a DOS date-time as year * 10000 + month * 100 + day.
int32_t DosDay(int32_t dosDateTime);
// The typed size without blanks and digit-group commas; nothing when it is not a
// number of at most 15 digits.
std::optional<int64_t> ParseTypedSize(const std::string& typed);
bool RowMatches(const tfile& row, const TFindCriteria& criteria);
// The rows to select; the parent row is never one of them.
std::vector<size_t> FindRows(const std::vector<tfile>& rows, const TFindCriteria& criteria);

class TFindForm : public wxDialog {
public:
    static constexpr const char* kBadSize = "Please enter the file size in bytes.";

    explicit TFindForm(wxWindow* parent);
    const TFindCriteria& Criteria() const { return criteria_; }

private:
    wxWindow* BuildScopePage(wxNotebook* pages);
    wxWindow* BuildDatePage(wxNotebook* pages);
    wxWindow* BuildSizePage(wxNotebook* pages);
    void UpdateEnabling();
    void OKButtClick(wxCommandEvent&);

    wxTextCtrl* ftype_ = nullptr;
    wxRadioButton* allDates_ = nullptr;
    wxRadioButton* modifiedDates_ = nullptr;
    wxDatePickerCtrl* fromDate_ = nullptr;
    wxDatePickerCtrl* toDate_ = nullptr;
    wxRadioButton* allSizes_ = nullptr;
    wxRadioButton* cSize_ = nullptr;
    wxTextCtrl* selSize_ = nullptr;
    wxChoice* sizeMode_ = nullptr;
    TFindCriteria criteria_;
};

} // namespace brindle
