#pragma once
// Secrets kept by the system's data protection (CryptProtectData). For the
// current user: only a program running as this user on this machine can read
// them back. For the machine: a program of any account on this machine can
// read them back, so what is protected so must itself be kept where only those
// meant to read it can (a registry key of administrators, say); on another
// machine it cannot be read at all.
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

// The protected form of bytes for this machine, bound to `entropy` (a fixed
// text of the caller's, so that another program's machine secret does not
// read back as ours); nothing when the system refuses or the bytes are empty.
std::optional<std::vector<std::uint8_t>> ProtectForMachine(std::string_view bytes, std::string_view entropy);

// The bytes back; nothing when the data was made on another machine, with
// another entropy, or is damaged.
std::optional<std::string> UnprotectForMachine(const std::vector<std::uint8_t>& data, std::string_view entropy);
