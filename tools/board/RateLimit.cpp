#include "tools/board/RateLimit.h"

namespace {

constexpr auto window = std::chrono::minutes(1);

}

RateLimit::RateLimit(int perMinute)
    : m_perMinute(perMinute)
{
}

void RateLimit::forgetOld(Clock::time_point now)
{
    // Addresses seen only long ago are forgotten, so that the table holds one minute's worth.
    if (now - m_lastSweep < window)
        return;
    m_lastSweep = now;
    for (auto it = m_recent.begin(); it != m_recent.end();) {
        if (it->second.empty() || now - it->second.back() >= window)
            it = m_recent.erase(it);
        else
            ++it;
    }
}

bool RateLimit::admit(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    forgetOld(now);
    auto& times = m_recent[address];
    while (!times.empty() && now - times.front() >= window)
        times.pop_front();
    if (static_cast<int>(times.size()) >= m_perMinute)
        return false;
    times.push_back(now);
    return true;
}

int RateLimit::retryAfter(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    auto found = m_recent.find(address);
    if (found == m_recent.end() || found->second.empty())
        return 1;
    auto left = std::chrono::duration_cast<std::chrono::seconds>(found->second.front() + window - now).count();
    return left < 1 ? 1 : static_cast<int>(left);
}
