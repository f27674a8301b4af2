// The archive converter dialog: turns any archive the engine reads into a BH,
// cabinet, LHA, ZIP, TAR or TAR+GZIP archive and logs every phase of the run.
// TConversion is the run with its log lines and questions, driven by tests
// through a host that answers for the user; TARCConvForm is its window, which
// shows the log and the progress and cancels a running conversion.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

#include "app/Settings.h"
#include "engine/write/vroArcToArc.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxListBox;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

namespace brindle {

// The output types the dialog offers, in the order of its type group.
inline constexpr int kConverterTypeCount = 6;
// The extension a converted archive of type gets (".BH", ".CAB", ...).
const char* ConvertedExtension(vro::TOutArcType type);
// path with its extension (".tar.gz" counting as one) replaced by the type's.
std::string WithConvertedExtension(const std::string& path, vro::TOutArcType type);

struct TConvertRequest {
    std::string Input, Output;
    vro::TOutArcType OutType = vro::tyZip;
    vro::TOutArcMethod Method = vro::amCreateNew;
    bool IntegrityCheck = true;
    int32_t SaveDir = 0; // 0 no folder names, 1 folder names kept
};

// What a conversion tells and asks the user.
class TConverterHost {
public:
    virtual ~TConverterHost() = default;
    virtual void Log(const std::string& line) = 0;
    virtual void Status(const std::string& text) = 0;
    virtual void Progress(int byFile, int byArchive) = 0;
    virtual void Message(const std::string& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
    // False when the user gave no password.
    virtual bool AskPassword(std::string& password) = 0;
    // Asks for a volume that was not found; false on Cancel.
    virtual bool AskVolume(const std::string& title, const std::string& prompt,
                           std::string& volume) = 0;
};

enum class TConvertOutcome { coConverted, coCancelled, coNotConverted };

class TConversion {
public:
    static constexpr const char* kRule =
        "############################################################################";
    static constexpr const char* kOk = "        --> OK";
    static constexpr const char* kFailed = "        --> Failed";

    explicit TConversion(TConverterHost& host);
    TConvertOutcome Run(const TConvertRequest& request);
    // Asks a running conversion to stop; it ends at the next step of its phase.
    void Cancel();
    bool Running() const { return running_; }

private:
    void WireExtract();
    void WireCompress(const TConvertRequest& request);
    void WireIntegrity(const TConvertRequest& request);
    void WireQuestions(const TConvertRequest& request);
    void Banner(const std::string& line);

    TConverterHost& host_;
    vro::TArc2Arc conv_;
    bool running_ = false;
};

class TARCConvForm : public wxDialog, private TConverterHost {
public:
    static constexpr const char* kConverted = "Archive successfully converted.";
    static constexpr const char* kDone = "Done...";
    static constexpr const char* kCanceled = "User canceled...";
    static constexpr const char* kNotConverted = "Not converted...";

    // openArchive: the archive open in the main window, empty when none is.
    TARCConvForm(wxWindow* parent, TSettings& settings, const std::string& openArchive);

private:
    void BuildControls();
    void LayoutControls();
    void BindHandlers();
    void UpdateOkButton(bool running = false);
    void InputBrowseClick(wxCommandEvent&);
    void OutputBrowseClick(wxCommandEvent&);
    void OutArcTypeClick(wxCommandEvent&);
    void OKButtClick(wxCommandEvent&);
    void CancelButtClick(wxCommandEvent&);
    TConvertRequest Request() const;
    void ShowRunning(bool running);

    void Log(const std::string& line) override;
    void Status(const std::string& text) override;
    void Progress(int byFile, int byArchive) override;
    void Message(const std::string& text) override;
    bool Confirm(const std::string& question) override;
    bool AskPassword(std::string& password) override;
    bool AskVolume(const std::string& title, const std::string& prompt,
                   std::string& volume) override;

    TSettings& settings_;
    TConversion conversion_;
    wxTextCtrl* input_ = nullptr;
    wxTextCtrl* output_ = nullptr;
    wxButton* inputBrowse_ = nullptr;
    wxButton* outputBrowse_ = nullptr;
    wxChoice* saveDirs_ = nullptr;
    wxStaticText* warningTitle_ = nullptr;
    wxStaticText* warning_ = nullptr;
    wxRadioBox* outType_ = nullptr;
    wxRadioBox* method_ = nullptr;
    wxCheckBox* integrity_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
    wxListBox* log_ = nullptr;
    wxGauge* fileProgress_ = nullptr;
    wxGauge* archiveProgress_ = nullptr;
    wxStaticText* status_ = nullptr;
};

} // namespace brindle
