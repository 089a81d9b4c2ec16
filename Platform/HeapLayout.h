#pragma once

// How the program's heap holds large blocks: the field's pictures are megabytes each and come
// and go, decoded, copied and let go again.
namespace HeapLayout {

// Every block of 256 kB or more in a mapping of its own, given back to the system when it is
// freed. glibc would otherwise raise that threshold past the largest block freed so far (the
// title card's decoding frees 3.6 and 4.9 MB blocks), and from then on keep such blocks in a
// heap that seldom shrinks. Called first thing in main, before any picture is decoded; calling
// it again changes nothing.
void keepLargeBlocksApart();

}
