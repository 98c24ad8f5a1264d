#pragma once
// Measures the main window's pages share, in design pixels.

// The margin between a page's edge and its controls, and between controls.
inline constexpr int kPageBorder = 8;
// The height of a page's progress bar and of the buttons beside it.
inline constexpr int kProgressBarHeight = 27;
