// How the program ties itself into a freedesktop desktop: its desktop entry (the
// file type, the menu entry and the file-manager context actions in one), MIME
// definitions for the archive kinds the shared database may lack, the default
// application of each archive kind through xdg-mime (remembering the defaults it
// replaced, to give them back), the file-manager actions of Nautilus, Dolphin,
// Thunar and Nemo that call the program's switches, the "New" ZIP template, the
// desktop launchers, and the help pages opened with xdg-open. Every place comes
// from HOME and the XDG_* variables, so tests work in a throw-away tree.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace brindle {

inline constexpr const char* kDesktopId = "brindle.desktop";

// One position of the "Associated Archives" flags: its extensions and the MIME
// types they stand for.
struct TAssociationGroup {
    std::vector<std::string> Extensions;
    std::vector<std::string> MimeTypes;
};
extern const std::array<TAssociationGroup, 12> kAssociationGroups;
// Kinds the program lists that no flag covers; they are ours whenever we
// associate at all.
extern const std::vector<std::string> kUnflaggedMimeTypes;

// The MIME types the flags hand to the program (every type of each group whose
// flag is "1", and the unflagged ones), in table order.
std::vector<std::string> AssociatedMimeTypes(const std::string& flags);

class TShellIntegration {
public:
    // programPath: the executable every entry and action starts.
    explicit TShellIntegration(std::string programPath);

    // ---- File texts (no side effects) ------------------------------------------
    std::string DesktopEntryText(bool showInMenu) const;
    static std::string MimeDefinitionsXml();
    std::string LauncherText(const std::string& name, const std::string& comment,
                             const std::vector<std::string>& args) const;

    // ---- The whole integration ---------------------------------------------------
    // What --install-desktop does: desktop entry, MIME definitions, defaults for
    // the flagged kinds, file-manager actions, the "New" template, menu entry.
    // False when a step failed (the others still ran); Errors() says which.
    bool Install(const std::string& flags);
    // What --uninstall-desktop does: removes all of it and restores the defaults
    // it replaced.
    bool Uninstall();
    const std::vector<std::string>& Errors() const { return errors_; }

    // ---- Associations ------------------------------------------------------------
    // True when every type the flags name has our entry as its default.
    bool IsAssociated(const std::string& flags) const;
    // Makes our entry the default of the flagged types; a replaced default is kept
    // so that RestoreDefaults gives it back.
    bool Associate(const std::string& flags);
    bool RestoreDefaults();
    static std::string QueryDefault(const std::string& mimeType);

    // ---- Pieces the options and the configuration dialog switch -----------------
    bool InstallDesktopEntry(bool showInMenu);
    bool InstallMimeDefinitions();
    bool InstallFileManagerActions();
    void RemoveFileManagerActions();
    bool InstallTemplate();
    void RemoveTemplate();

    // "Include Brindle in the Start menu": our desktop entry shown in the menu.
    static bool StartMenuEntryShown();
    bool SetStartMenuEntry(bool shown);
    // "Include Brindle on the Desktop": a launcher in XDG_DESKTOP_DIR.
    static bool DesktopLauncherExists();
    bool SetDesktopLauncher(bool present);
    // "Create Shortcut": a launcher on the desktop that opens the archive; its path,
    // or empty when it could not be written.
    std::string CreateArchiveShortcut(const std::string& archive);

    // ---- Places --------------------------------------------------------------------
    static std::string ApplicationsFolder(); // $XDG_DATA_HOME/applications
    static std::string DesktopFolder();      // XDG_DESKTOP_DIR, else ~/Desktop
    static std::string TemplatesFolder();    // XDG_TEMPLATES_DIR, else ~/Templates
    static std::string TemplatePath();
    static std::string ThunarActionsPath(); // $XDG_CONFIG_HOME/Thunar/uca.xml
    // The file-manager action files this writes (Thunar's shared file aside).
    static std::vector<std::string> ActionFiles();
    static std::string CompressHelperPath();

private:
    bool Fail(const std::string& what);
    bool RunMimePackage(const std::string& verb);
    static std::string DesktopEntryPath();
    static std::string ReplacedDefaultsPath();

    std::string program_;
    std::vector<std::string> errors_;
};

// The file of a help page ("index.html", "tutor.html", "faq.html"; empty = index):
// the pages sit in "help" beside the program.
std::string HelpPagePath(const std::string& programFolder, const std::string& page);

} // namespace brindle
