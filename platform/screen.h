// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The display scaling of the program: a scale factor that no screen can use
// is refused before the toolkit starts, and where the system's scaling
// would not let a window fit the screen, the program scales down.

#include <vector>

class QSize;

namespace platform::detail {

// The largest scale factor a screen can use; a factor must be above 0.
inline constexpr double kMaxScaleFactor = 4.0;

// Before the toolkit starts: a QT_SCALE_FACTOR outside (0, kMaxScaleFactor]
// (or not a number) is removed from the environment, with one line on the
// standard error stream.
void IgnoreUnusableScaleFactor();

// Before the first window is shown: where a window of `sizes` (client area
// with its frame, in logical pixels) would not fit the primary screen's
// available area at the screen's scaling, every window is scaled down until
// the largest fits.  Down to 100 % the toolkit's scale factor is lowered;
// below it (where even 100 % does not fit) the toolkit stays at 100 %, which
// it draws correctly, and the result is the scale that the layouts
// themselves must take (see ScaleLayout); 1 where they keep their size.
double FitScreen(const std::vector<QSize>& sizes);

}  // namespace platform::detail
