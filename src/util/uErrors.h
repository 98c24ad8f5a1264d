#pragma once
// The one error type the program raises where its behaviour calls for a raised
// error (a list index out of bounds, a registry value of the wrong type). Each
// is caught where that behaviour says it is caught.
#include <stdexcept>
#include <string>

class ENbError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Formats a message with one %d or one %s, as the program's fixed error texts have.
std::string FormatError(const char* format, long long number);
std::string FormatError(const char* format, const std::string& text);
