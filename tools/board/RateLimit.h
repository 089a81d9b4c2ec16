#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// Submissions per address within the last minute: each one asked counts, taken or not.
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimit(int perMinute);

    // Counts the attempt; false when the address already made perMinute in the last minute.
    bool admit(const std::string& address, Clock::time_point now = Clock::now());
    // Seconds until the address may try again (at least 1).
    int retryAfter(const std::string& address, Clock::time_point now = Clock::now());

private:
    void forgetOld(Clock::time_point now);

    int m_perMinute;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<Clock::time_point>> m_recent;
    Clock::time_point m_lastSweep {};
};
