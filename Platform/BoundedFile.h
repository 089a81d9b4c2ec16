#pragma once

#include <cstdint>
#include <string>

// One resource file read whole, with a limit: only a regular file (a FIFO or a device never
// blocks or streams into memory), never more than the limit, never an exception.
struct BoundedFile {
    enum class Outcome { Read, Missing, NotRegular, TooLarge, Unreadable };

    Outcome outcome = Outcome::Missing;
    std::string bytes;
    std::string reason; // why it could not be read, from the system
    // What the file was when it was opened: with these unchanged it is the same file.
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;

    // The outcome as the end of a message ("is not a regular file", ...); empty when read.
    std::string problem(int64_t limit) const;
};

// The file's identity and size without reading it: Read for a regular file within the
// limit, bytes left empty.
BoundedFile statBounded(const std::string& path, int64_t limit);
BoundedFile readBounded(const std::string& path, int64_t limit);

// A size for messages: "1 MB", "300 KB", "12 bytes".
std::string shownSize(int64_t bytes);

// Writes the bytes as the whole of a regular file, made if need be; a FIFO, a device or a
// folder is refused without blocking or writing. Empty when written, else why not (the
// system's words).
std::string writeRegularFile(const std::string& path, const std::string& bytes);
