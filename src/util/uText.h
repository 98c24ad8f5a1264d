#pragma once
#include <string>
#include <string_view>

// Lower-cases the ASCII letters A-Z only; every other byte stays as it is,
// whatever the code page.
std::string LowerCaseAscii(std::string_view text);
