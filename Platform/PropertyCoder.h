#pragma once

#include "Platform/View.h"

#include <map>

// A coder over plain named values, as read from an interface file or set up by a test.
class PropertyCoder : public Coder {
public:
    void setRect(const std::string& key, const Rect& rect) { m_rects[key] = rect; }
    void setString(const std::string& key, std::string value) { m_strings[key] = std::move(value); }

    bool decodeRect(const std::string& key, Rect& rect) const override;
    std::string decodeString(const std::string& key) const override;

private:
    std::map<std::string, Rect> m_rects;
    std::map<std::string, std::string> m_strings;
};
