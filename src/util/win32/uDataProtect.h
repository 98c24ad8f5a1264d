#pragma once
// Secrets kept for the current user by the system's data protection: only a
// program running as this user on this machine can read them back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The protected form of a text; nothing when the system refuses. Empty text
// protects to empty data (there is nothing to hide, and it reads back as empty).
std::optional<std::vector<std::uint8_t>> ProtectForUser(std::string_view text);

// The text back from its protected form; nothing when the data was not made for
// this user (another account or machine) or is damaged.
std::optional<std::string> UnprotectForUser(const std::vector<std::uint8_t>& data);
