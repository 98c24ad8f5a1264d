#pragma once
// The text of the stored formats that hold single-byte text (database records,
// scan logs) and the program's UTF-8. The files are in the ANSI code page of
// the machine; the Windows programs install that conversion at start-up
// (UseAnsiStoredText in util/win32/uWideText). Without a codec (the host build,
// the maintainer's tool) the bytes are taken as they are. Plain ASCII never
// reaches the codec: it is the same in every one of these encodings.
#include <functional>
#include <string>
#include <string_view>

struct TStoredTextCodec {
  std::function<std::string(std::string_view stored)> ToUtf8;
  std::function<std::string(std::string_view utf8)> FromUtf8;
};

// Installs a codec (an empty one restores bytes-as-they-are) and returns the previous.
// Set once at start-up, before any thread that reads or writes these files runs.
TStoredTextCodec SetStoredTextCodec(TStoredTextCodec codec);

std::string StoredTextToUtf8(std::string_view stored);
// Whether StoredTextToUtf8 gives the stored bytes unchanged (no codec, or plain
// ASCII): a caller converting the lines of a text checks the whole text once.
bool StoredTextIsUtf8(std::string_view stored);
// The same, without a copy when nothing changes: the stored text itself, or the
// converted text held in `buffer`.
std::string_view StoredTextToUtf8(std::string_view stored, std::string& buffer);
// A character the stored encoding cannot hold is written as the codec's
// replacement ('?' for the ANSI code page).
std::string Utf8ToStoredText(std::string_view utf8);
