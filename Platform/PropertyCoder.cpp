/*
 * Looks keys up in two separate maps, so one key can name both a rect and a string; an unknown key
 * leaves the caller's rect untouched and reads as an empty string.
 */
#include "Platform/PropertyCoder.h"

bool PropertyCoder::decodeRect(const std::string& key, Rect& rect) const
{
    auto found = m_rects.find(key);
    if (found == m_rects.end())
        return false;
    rect = found->second;
    return true;
}

std::string PropertyCoder::decodeString(const std::string& key) const
{
    auto found = m_strings.find(key);
    return found == m_strings.end() ? std::string() : found->second;
}
