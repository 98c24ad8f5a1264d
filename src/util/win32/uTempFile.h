#pragma once
// Unique file names in the system temporary folder, and writing a file that
// must not replace an existing one.
#include <functional>
#include <string>
#include <string_view>

// Draws a name from the system (prefix "~" in the temporary folder; the system
// leaves an empty placeholder file of that name with extension .tmp there) and
// replaces its extension by ".~nb", drawing again while a file of the resulting
// name exists. Empty when the system gives no name.
std::string GetUniqueTempFileName();

// The same loop over names from another source: `draw` returns a candidate
// path (empty when it has none), whose extension is replaced by `extension`.
std::string UniqueFileName(const std::function<std::string()>& draw, std::string_view extension);

// Creates the file, failing when it exists already, and writes the bytes.
// Raises ENbError "Cannot create file "<path>". <system reason>" when it
// cannot be created or written.
void WriteNewFile(const std::string& fileName, std::string_view bytes);
