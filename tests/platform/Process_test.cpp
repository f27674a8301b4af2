// Guards how a started program's fate is judged: a failure within the grace
// time is reported, a program that keeps running counts as started.
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace std::chrono_literals;

TEST(StartProgram, JudgesWhatHappensWithinTheGraceTime) {
    const struct {
        std::vector<std::string> Args;
        bool Started;
    } kCases[] = {
        {{"sh", "-c", "exit 0"}, true},
        {{"sh", "-c", "exit 3"}, false}, // a launcher that found no handler
        {{"no-such-program-anywhere"}, false},
        {{"sh", "-c", "sleep 3; exit 1"}, true}, // still running when the time is up
    };
    for (const auto& c : kCases) {
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::StartProgram(c.Args, 500ms), c.Started) << c.Args.back();
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s) << c.Args.back();
    }
}

TEST(StartProgram, ThenJudgesWithoutHoldingTheCallerUp) {
    std::promise<bool> answer;
    const auto begun = std::chrono::steady_clock::now();
    platform::StartProgramThen(
        {"sh", "-c", "sleep 0.5; exit 3"}, [&](bool started) { answer.set_value(started); }, 2s);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 300ms);
    EXPECT_FALSE(answer.get_future().get());
}
