// The ZIP service's numbered messages (its string resource) and the error its own
// file work raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zipservice {

// Message identifiers used by the directory list and the comment writer.
enum : int32_t {
    ZS_NoZipFile = 10102,
    ZS_NoMemory = 10103,
    ZS_SeekError = 10201,
    ZS_UnknownListError = 10202,
    ZS_StructureWarning = 10203,
    ZS_GarbageWarning = 10204,
    DS_NoInFile = 11001,
    DS_FileOpen = 11002,
    DS_NotaDrive = 11003,
    DS_DriveNoMount = 11004,
    DS_FailedSeek = 11008,
    DS_NoWrite = 11010,
    DS_EOCBadRead = 11011,
    DS_CEHBadRead = 11013,
    DS_CEHWrongSig = 11015,
    DS_CENameLen = 11017,
    DS_CECommentLen = 11022,
    DS_NoTempFile = 11027,
    DS_EOCBadWrite = 11030,
    DS_NoValidZip = 11036,
    DS_FirstInSet = 11037,
    DS_NotLastInSet = 11038,
    DS_FirstFileOnHD = 11045,
};

// Message identifiers of the directory maintenance: span, rename and the
// self-extractor conversion.
enum : int32_t {
    ZS_CopyingMsg = 10105,
    ZS_CopySfxHeader = 10140,
    ZS_RenameSpanned = 10141,
    ZS_ProcessingMsg = 10142,
    ZS_RenamedToMsg = 10143,
    ZS_SfxStringsTooLong = 10801,
    ZS_NoSfxStub = 10802,
    ZS_InputNotZip = 10803,
    ZS_SfxStubHasNoIcon = 10804,
    ZS_SfxIconRefused = 10805,
    ZS_NoExeSpecified = 10901,
    ZS_InputNotExe = 10902,
    ZS_UnknownSfx = 10903,
    DS_NoVolume = 11005,
    DS_Canceled = 11007,
    DS_NoOutFile = 11009,
    DS_LOHBadRead = 11012,
    DS_LOHWrongSig = 11014,
    DS_LONameLen = 11016,
    DS_LOExtraLen = 11018,
    DS_CEExtraLen = 11019,
    DS_DataDesc = 11020,
    DS_DataCopy = 11021,
    DS_EOCCommentLen = 11023,
    DS_ErrorUnknown = 11024,
    DS_NoUnattSpan = 11025,
    DS_EntryLost = 11026,
    DS_LOHBadWrite = 11028,
    DS_CEHBadWrite = 11029,
    DS_ExtWrongSig = 11031,
    DS_NoDiskSpace = 11032,
    DS_InsertDisk = 11033,
    DS_InsertVolume = 11034,
    DS_InDrive = 11035,
    DS_AskDeleteFile = 11039,
    DS_AskPrevFile = 11040,
    DS_SfxCannotSpan = 11041,
    DS_InsertAVolume = 11046,
    DS_CentralDirectory = 11047,
};

// The text of a message identifier; for an identifier the resource lacks, the
// text that says so.
std::string LoadZipStr(int32_t id);

// A failure of the component's own file work: the identifier, whether it is to be
// shown, and the text with its argument formatted in ("%d", "%.1d" or "%s").
class EMarlin : public std::runtime_error {
public:
    EMarlin(int32_t id, bool display);
    EMarlin(int32_t id, int32_t arg, bool display);
    EMarlin(int32_t id, const std::string& arg, bool display);

    int32_t Id() const { return id_; }
    bool Display() const { return display_; }

private:
    int32_t id_;
    bool display_;
};

} // namespace zipservice
