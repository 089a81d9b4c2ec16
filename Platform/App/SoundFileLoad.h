#pragma once

#include <string>

struct Mix_Chunk;

// The sound file decoded for the open audio device once it has passed SoundFileCheck; none
// for a missing, spoilt or undecodable file, and none with one line on stderr for a file out
// of bounds.
Mix_Chunk* loadCheckedSound(const std::string& path);
