#pragma once
// Which addresses the program fetches or hands to the shell: only http:// and
// https:// ones. Texts from a server (an announcement's download address, a
// redirection) are hostile: a file:// address, a drive path or a command line
// must never reach the shell or the client.
#include <string_view>

// True for "http://" or "https://" (any case) followed by a host, with no
// blanks, control characters, quotation marks or backslashes anywhere.
bool IsWebAddress(std::string_view text);
