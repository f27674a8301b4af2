// The UUEncode / XXEncode dialog: encodes one archive file as text, optionally
// split into volumes. The choices and the run are plain functions a test drives
// without a window; the dialog only gathers them.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxChoice;
class wxCheckBox;
class wxRadioBox;
class wxTextCtrl;

namespace brindle {

struct TUUEncodeRequest {
    std::string Source, Destination;
    bool XXEncode = false;
    int32_t KBytesPerVolume = 0; // 0: one output file
    bool WriteDecodeTable = false;
};

// One entry of the "S&panning size:" list: its caption and kilobytes per volume.
struct TVolumeSize {
    const char* Caption;
    int32_t KBytes;
};
extern const TVolumeSize kEncodeVolumeSizes[8];

// path with its extension replaced by ".uue" or ".xxe".
std::string EncodedName(const std::string& path, bool xxEncode);

// Whether the destination can be written: a file is created there once and
// removed again (an existing file is left as it is).
bool CanCreateFile(const std::string& path);

// Runs the encoder; on success outName is the first file written, else error
// holds the encoder's reason.
bool EncodeArchive(const TUUEncodeRequest& request, std::string& outName, std::string& error);

class TUUEncodeForm : public wxDialog {
public:
    TUUEncodeForm(wxWindow* parent, const std::string& source);

    // What OK accepted (valid after wxID_OK).
    const TUUEncodeRequest& Request() const { return request_; }

private:
    void MethodClick(wxCommandEvent&);
    void BrowseClick(wxCommandEvent&);
    void OKButtClick(wxCommandEvent&);

    TUUEncodeRequest request_;
    wxTextCtrl* destFile_ = nullptr;
    wxRadioBox* method_ = nullptr;
    wxChoice* spanningMode_ = nullptr;
    wxCheckBox* decodeTable_ = nullptr;
};

} // namespace brindle
