#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The sound file decoded into the mixer's format, interleaved 16-bit stereo at the rate given,
// once it has passed SoundFileCheck; none for a missing, spoilt or undecodable file, and none
// with one line on stderr for a file out of bounds.
std::optional<std::vector<int16_t>> loadCheckedSound(const std::string& path, int rate);
