#pragma once
// The system's cryptography (CNG, bcrypt.dll) where the program needs it:
// HMAC-SHA256 and random bytes. Nothing here keeps a secret; the caller does.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Bytes of an HMAC-SHA256.
inline constexpr std::size_t kHmacSha256Bytes = 32;

// HMAC-SHA256 of the parts, one after the other, under `key`; nothing when
// the system refuses.
std::optional<std::string> HmacSha256(std::string_view key, std::span<const std::string_view> parts);

// `count` bytes of the system's preferred random number generator; nothing
// when it refuses.
std::optional<std::string> SystemRandomBytes(std::size_t count);
