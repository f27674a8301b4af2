// What span, rename and the self-extractor conversion share inside TMarlin: the
// run wrapper that turns a caught error into the result code and message, and
// the busy mark. Included only by their implementation files.
#pragma once

#include <new>
#include <utility>

#include "zipservice/Marlin.h"

namespace zipservice {

// Sets a busy mark for one operation and clears it on every way out.
class TBusyMark {
public:
    explicit TBusyMark(bool& mark) : mark_(mark) { mark_ = true; }
    ~TBusyMark() { mark_ = false; }
    TBusyMark(const TBusyMark&) = delete;
    TBusyMark& operator=(const TBusyMark&) = delete;

private:
    bool& mark_;
};

// Runs a step when the scope ends, however it ends.
template <typename Step> class TAtExit {
public:
    explicit TAtExit(Step step) : step_(std::move(step)) {}
    ~TAtExit() { step_(); }
    TAtExit(const TAtExit&) = delete;
    TAtExit& operator=(const TAtExit&) = delete;

private:
    Step step_;
};

// Runs the work; 0 when it returns, else -7 for an EMarlin error (its message
// raised unless it is not to be shown, as after Cancel), -8 out of memory, -9
// anything else (message 11024 followed by its text).
template <typename Work> int32_t TMarlin::RunMaintenance(Work work) {
    try {
        work();
        return 0;
    } catch (const EMarlin& e) {
        if (e.Display())
            ReportCaught(e.Id(), e.what());
        else
            LastErrCode = e.Id(), LastMessage = e.what();
        return -7;
    } catch (const std::bad_alloc&) {
        ReportCaught(ZS_NoMemory, LoadZipStr(ZS_NoMemory));
        return -8;
    } catch (const std::exception& e) {
        ReportCaught(DS_ErrorUnknown, LoadZipStr(DS_ErrorUnknown) + e.what());
        return -9;
    }
}

} // namespace zipservice
