// The work folder of Virus Scan and Install: a new folder named "BR" and six
// random characters in the temporary folder, holding everything of the open
// archive with its folders for as long as the command runs.
#pragma once

#include <string>

namespace brindle {

class TMainForm;

class TWorkFolder {
public:
    // Creates the folder and extracts the open archive into it, the window
    // showing the progress; Extracted() tells whether the run went through.
    explicit TWorkFolder(TMainForm& form);
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    const std::string& Path() const { return path_; }
    bool Extracted() const { return extracted_; }

private:
    std::string path_;
    bool extracted_ = false;
};

} // namespace brindle
