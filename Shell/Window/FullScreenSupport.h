#pragma once

// Whether the window system makes a window full screen when asked: an X server with no window
// manager (or one that does not know full screen) leaves the window as it was, and the window
// then covers the screen by its own geometry.
namespace FullScreenSupport {

bool windowSystemDoesIt();

}
