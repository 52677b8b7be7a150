#pragma once

// A per-case time limit for fuzz loops: a case that runs past it (a hang in a decoder or a
// parser) ends the whole run with the case's name, instead of stalling the test suite for good.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace velto::test
{
class CaseWatchdog
{
public:
    explicit CaseWatchdog (std::chrono::milliseconds limit);
    ~CaseWatchdog();

    void start (std::string caseName);
    void finish();

private:
    const std::chrono::milliseconds limit;
    std::mutex lock;
    std::condition_variable changed;
    std::string current;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false, stopping = false;
    std::thread watcher;
};

// A count from the environment (the sanitizer run asks for more cases), else `fallback`.
int fuzzCases (const char* variable, int fallback);
} // namespace velto::test
