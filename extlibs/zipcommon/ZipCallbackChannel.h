// The libraries' side of the callback protocol: fills a callback record, calls the
// caller's function with it and keeps the answer. Once the caller has answered
// "stop", Stopped() stays true for the rest of the command, and every engine
// component the library drives is cancelled by it (the engine checks between
// blocks of 32 KiB and between entries).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/libapi/vroZipDllApi.h"

namespace ziplibs {

class TZipCallbackChannel {
public:
    TZipCallbackChannel(TZipCallback callback, void* caller);

    // Sends one action; the caller's answer stays readable through Answer().
    // Returns false when the caller asked to stop (now or before).
    bool Send(TZipAction action, const std::string& text, int32_t a = 0, int32_t b = 0);
    const TZipCallbackRecord& Answer() const { return record_; }
    // The answer's text, up to its NUL.
    std::string AnswerText() const;
    bool Stopped() const { return stopped_; }

    // An engine error as a message (action 4): its text, the file, the detail.
    void EngineError(int32_t code, const std::string& fileName, const std::string& detail);

    // Progress of one file in percent, sent as the bytes done since the last call.
    void FilePercent(uint8_t percent, int64_t fileSize);
    void StartFile(const std::string& name, int64_t size);

private:
    TZipCallback callback_;
    void* caller_;
    TZipCallbackRecord record_{};
    bool stopped_ = false;
    int64_t fileBytesSent_ = 0;
};

// The file specifications of a command (null entries are left out).
template <typename TSpec> std::vector<std::string> SpecList(const TSpec* specs, int32_t count) {
    std::vector<std::string> list;
    for (int32_t i = 0; specs && i < count; ++i)
        if (specs[i].Spec) list.emplace_back(specs[i].Spec);
    return list;
}

// A record's count of sizes fits the 32-bit value field; larger ones are capped.
int32_t Clamp32(int64_t value);

} // namespace ziplibs
