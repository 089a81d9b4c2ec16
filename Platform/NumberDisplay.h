#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Anything that shows a whole number: the score and ships panels.
class NumberDisplay {
public:
    virtual ~NumberDisplay() = default;
    virtual void setIntValue(int32_t value) = 0;
};

// Keeps every value it was asked to show, for tests and the simulator.
class DisplayRecorder : public NumberDisplay {
public:
    void setIntValue(int32_t value) override { m_values.push_back(value); }
    const std::vector<int32_t>& values() const { return m_values; }
    std::optional<int32_t> lastValue() const
    {
        return m_values.empty() ? std::nullopt : std::optional<int32_t>(m_values.back());
    }
    void clear() { m_values.clear(); }

private:
    std::vector<int32_t> m_values;
};
