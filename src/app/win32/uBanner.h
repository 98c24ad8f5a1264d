#pragma once
#include <windows.h>

#include <string>

// Paints the 650 x 68 banner across the top of the main window: five icons with
// their captions over the click zones, and the product line with the vendor's
// web address at the right end. activePage is highlighted (-1: none).
void PaintBanner(HDC dc, const RECT& client, const std::string& productLine, const std::string& webAddress,
                 int activePage);
