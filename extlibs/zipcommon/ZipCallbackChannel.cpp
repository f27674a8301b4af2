/*
 * Fills one callback record per action, hands it to the caller's function and keeps that record so
 * the caller's answer can be read back from it. A non-zero return from the callback sets the stop
 * flag, and nothing clears it afterwards. File progress arrives as percentages and goes out as
 * byte steps counted from the file's start.
 */
#include "extlibs/zipcommon/ZipCallbackChannel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/base/vroErrors.h"

namespace ziplibs {

TZipCallbackChannel::TZipCallbackChannel(TZipCallback callback, void* caller)
    : callback_(callback), caller_(caller) {}

bool TZipCallbackChannel::Send(TZipAction action, const std::string& text, int32_t a, int32_t b) {
    // The record is cleared first so no field of the previous answer carries into this action.
    record_ = {};
    record_.Caller = caller_;
    record_.ActionCode = action;
    record_.ValueA = a;
    record_.ValueB = b;
    // One byte stays free, and the zeroed record keeps the text NUL-terminated.
    const size_t n = std::min(text.size(), sizeof record_.Text - 1);
    std::memcpy(record_.Text, text.data(), n);
    if (callback_ && callback_(&record_) != 0) stopped_ = true;
    return !stopped_;
}

std::string TZipCallbackChannel::AnswerText() const {
    return std::string(record_.Text, strnlen(record_.Text, sizeof record_.Text));
}

void TZipCallbackChannel::EngineError(int32_t code, const std::string& fileName,
                                      const std::string& detail) {
    std::string text = vro::ErrorMessage(code);
    if (!fileName.empty()) text += ": " + fileName;
    if (!detail.empty()) text += " (" + detail + ")";
    Send(zaMessage, text, code);
}

void TZipCallbackChannel::StartFile(const std::string& name, int64_t size) {
    fileBytesSent_ = 0;
    Send(zaFileStart, name, 0, Clamp32(size));
}

void TZipCallbackChannel::FilePercent(uint8_t percent, int64_t fileSize) {
    // Percent is capped at 100, and only growth is sent. For example, 50% of 1000 bytes after 300
    // already sent gives a step of 200.
    const int64_t done = fileSize * std::min<int>(percent, 100) / 100;
    if (done <= fileBytesSent_) return;
    const int64_t step = done - fileBytesSent_;
    fileBytesSent_ = done;
    Send(zaBytesDone, {}, 0, Clamp32(step));
}

// Negative values become 0.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace ziplibs
