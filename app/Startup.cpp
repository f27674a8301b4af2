// The instance link over wxWidgets' IPC classes. The protocol has two steps on a
// connection: a request "query" answered with kInstanceAnswer (or "0" while
// "Reuse Windows" is off), then an execute carrying the encoded parameters, which
// returns only when the window has handled them.
#include "app/Startup.h"

#include <wx/ipc.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>

#include "app/CommandLine.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

// The server accepts a connection only when the client names this topic, and HandOver connects
// with it, so both sides must keep the same value.
constexpr const char* kTopic = "brindle";
constexpr const char* kQueryItem = "query";

// Both the lock and the socket live here: XDG_RUNTIME_DIR when it is set, non-empty and an
// existing folder, otherwise the system temporary folder.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::is_directory(runtime)) return runtime;
    return fs::temp_directory_path().string();
}

// The display is part of the name: one window per user per display.
std::string DisplayTag() {
    // An unset or empty DISPLAY gives the tag "none", so starts without a display still share one
    // instance.
    const char* display = std::getenv("DISPLAY");
    std::string tag = display && *display ? display : "none";
    // Slashes and colons would break the socket name or add path parts, so each becomes '_'; for
    // example ":1.0" gives "_1.0".
    for (char& c : tag)
        if (c == '/' || c == ':') c = '_';
    return tag;
}

// The server creates one of these per accepted connection. It keeps a reference to the link, so
// every answer uses the window's callbacks as they stand at that moment.
class TInstanceConnection : public wxConnection {
public:
    explicit TInstanceConnection(TInstanceLink& link) : link_(link) {}

    const void* OnRequest(const wxString&, const wxString& item, size_t* size,
                          wxIPCFormat) override {
        // Only the item "query" can get kInstanceAnswer, and only when AcceptsCommandLines is set
        // and returns true. Every other case answers "0", which HandOver treats as Declined.
        answer_ = item == kQueryItem && link_.AcceptsCommandLines && link_.AcceptsCommandLines()
                      ? kInstanceAnswer
                      : "0";
        *size = answer_.size() + 1;
        // The answer is kept in a member, not a local, so the pointer handed back stays valid
        // after return. The size above counts the terminating NUL, so the client can read it as a
        // C string.
        return answer_.c_str();
    }

    bool OnExec(const wxString&, const wxString& data) override {
        // DecodeArguments undoes the client's EncodeArguments. A payload it cannot decode returns
        // false before the window is touched.
        const auto params = DecodeArguments(data.utf8_string());
        if (!params) return false;
        // The window is activated even when the list is empty, so a bare second start just brings
        // it forward.
        if (link_.OnActivate) link_.OnActivate();
        // The command line is passed on only when it holds parameters and a handler is set.
        if (!params->empty() && link_.OnOpenCommandLine) link_.OnOpenCommandLine(*params);
        return true;
    }

private:
    TInstanceLink& link_;
    std::string answer_;
};

class TInstanceServer : public wxServer {
public:
    explicit TInstanceServer(TInstanceLink& link) : link_(link) {}
    // A connection with any other topic is refused by returning nullptr.
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
        return topic == kTopic ? new TInstanceConnection(link_) : nullptr;
    }

private:
    TInstanceLink& link_;
};

} // namespace

// For example, runtime folder "/run/user/1000", user id "u" and DISPLAY ":0" give
// "/run/user/1000/brindle-u-_0.socket".
std::string InstanceSocketPath() {
    return RuntimeFolder() + "/brindle-" + wxGetUserId().utf8_string() + "-" + DisplayTag() +
           ".socket";
}

TInstanceLink::TInstanceLink() = default;
TInstanceLink::~TInstanceLink() = default;

TInstanceLink::THandOver TInstanceLink::HandOver(const std::vector<std::string>& params) {
    const std::string socket = InstanceSocketPath();
    // The checker is kept in the object because it holds the lock for the rest of the process.
    // Serve depends on it, so HandOver must run first.
    checker_ = std::make_unique<wxSingleInstanceChecker>();
    // The lock is named after the socket file plus ".lock", in the same folder. If the checker
    // cannot be made, or no other process holds the lock, this process carries on as the instance.
    if (!checker_->Create(wxString::FromUTF8(fs::path(socket).filename().string() + ".lock"),
                          wxString::FromUTF8(RuntimeFolder())) ||
        !checker_->IsAnotherRunning())
        return THandOver::NoInstance;
    wxClient client;
    // The instance may be between taking the lock and listening: a few tries.
    std::unique_ptr<wxConnectionBase> connection;
    // With 20 tries 50 ms apart, the client waits about one second for a new instance to start
    // listening.
    for (int attempt = 0; attempt < 20 && !connection; ++attempt) {
        connection.reset(client.MakeConnection("localhost", wxString::FromUTF8(socket), kTopic));
        if (!connection) wxMilliSleep(50);
    }
    if (!connection) return THandOver::Declined;
    // The query must come before the execute. A missing answer, or anything but kInstanceAnswer
    // (including "0"), means Declined, and the parameters are never sent.
    const void* answer = connection->Request(kQueryItem);
    if (!answer || std::string(static_cast<const char*>(answer)) != kInstanceAnswer)
        return THandOver::Declined;
    // All parameters travel as one encoded string, and the result of the execute decides between
    // HandedOver and Declined.
    const bool handled = connection->Execute(wxString::FromUTF8(EncodeArguments(params)));
    connection->Disconnect();
    return handled ? THandOver::HandedOver : THandOver::Declined;
}

bool TInstanceLink::Serve() {
    // Serve works only after HandOver has created the checker and this process holds the lock.
    // Otherwise it does not listen, and the window works alone.
    if (!checker_ || checker_->IsAnotherRunning()) return false;
    // We hold the lock, so a socket file left behind is a dead instance's.
    const std::string socket = InstanceSocketPath();
    std::error_code ignored;
    // The removal error is ignored because most of the time there is no old socket to remove.
    fs::remove(socket, ignored);
    server_ = std::make_unique<TInstanceServer>(*this);
    if (server_->Create(wxString::FromUTF8(socket))) return true;
    // The server is dropped when the socket cannot be made, so a failed server is never kept.
    server_.reset();
    return false;
}

// The order matters: "Current Tip" is a 1-based position in this table.
const std::array<const char*, 26> kTips{
    "The Tip of the Day dialog box is normally displayed when you start Brindle but are not "
    "automatically opening a Zip file. You can change this option so tips are never displayed, "
    "or always displayed when Brindle is started.",
    "If you turn the Tip of the Day off and later want to restore it, select \"Tip of the Day\" "
    "from the Brindle Help pull-down menu, then select from the combo box at the bottom of the "
    "dialog box.",
    "Brindle's toolbar buttons look much better if your display is in high-color mode. ",
    "For a Brief Tutorial on Brindle, select \"Brief Tutorial\" from the Brindle Help pull-down "
    "menu.",
    "Brindle completely supports the ZIP format and both internet file formats: XXE and UUE. It "
    "can also read and extract from the following: RAR, ARJ, LHA, CAB, ARC, ACE, ZOO, GZIP and "
    "TAR.",
    "For quick zipping and unzipping, you can right-click on a file listed in Explorer and choose "
    "\"Compress to Zip + options\" or \"Extract to...\" from Explorer's context menu.",
    "You can unzip all the files from a Zip without leaving Explorer. Right click on the Zip file "
    "and select \"Extract to...\" from the pop-up menu.",
    "You can create Zip files in the Explorer: right click in the Contents pane, then select "
    "\"New\" and \"Brindle File\".  An empty Zip file will be created in the current folder.",
    "You can directly add selected files to a Zip while in Explorer with complete control of "
    "options. Right click on any file (or highlighted group of files) and select \"Compress to "
    "Zip + options.\" from the pop-up menu",
    "For answers to Frequently Asked Questions (FAQ), select Frequently Asked Questions from the "
    "Brindle Help pull-down menu.",
    "To display details about the open Zip file (for example, the date the Zip file was last "
    "modified or the name of the folder containing the Zip file), click on the Brindle status "
    "line or select \"Properties\" from the Brindle file menu.",
    "You can interrupt an archive operation by clicking anywhere in the Brindle window. This will "
    "activate the \"Operation Interrupted\" dialog box.",
    "You can quickly extract files from a Zip file by dragging the files from Brindle to any "
    "folder or Explorer window (or even to the desktop).",
    "You can quickly add files to a Zip file by dragging the files from any folder or Explorer "
    "window to Brindle.",
    "Brindle supports Zip files that span multiple disks, so you can store a single file on more "
    "than one diskette.",
    "If you need to send files to a user who may not have an unzip utility, try \"Brindle's "
    "Self-Extractor\". The self-extractor makes files that unzip themselves. First create a zip "
    "file, then select \"Make .EXE\" from the Actions menu.",
    "You can open files with a single click like Active Desktop by choosing \"As a Web Page\" from "
    "the View menu.",
    "Add a reminder of the contents of your ZIP file to the file itself (like a Postit Note). "
    "Select \"Comments\" from the Actions menu.",
    "If you have lots of files in a ZIP it might be easier to find the one(s) you want by listing "
    "them in a different order.  Click on the labels at the top of the column to arrange the "
    "contents by that category or choose Arrange Icons under the View menu.",
    "Quickly select similar files using \"Find File(s)\" under the Edit menu.",
    "If you can't remember where you put your Zip files, you can use the Favorite Zip Folders "
    "feature to find them. Select \"Favorite Zip Folders\" from the Brindle File menu.",
    "If you usually use the same folder when opening, extracting or adding files, specify those "
    "folders in the Folder tab in the Options -> Configuration dialog box.",
    "Columns can be arranged in any order you prefer. Just drag the column you want to move and "
    "drop it where you like.",
    "Zip files opened with Brindle are added to Start menus's Document list. To quickly open Zips "
    "that you have recently worked with, select \"Documents\" from the Start menu.",
    "You can easly print a list of files in Zip by selecting \"Print file listing\" and \"...to "
    "Printer\" from the File menu.",
    "Test the integrity of ZIP archives once you have created them to ensure that the data is "
    "correctly stored and that errors will not occur on extraction. Choose \"Test\" under the "
    "Actions menu.",
};

const char* TipText(int32_t currentTip) {
    // Zero, negative values and values past 26 all fall back to the first tip. For example, 27
    // gives tip 1 and 26 gives the last one.
    if (currentTip < 1 || currentTip > static_cast<int32_t>(kTips.size())) currentTip = 1;
    return kTips[static_cast<size_t>(currentTip - 1)];
}

} // namespace brindle
