#pragma once
// The vendor's web site, opened from the banner and shown on it.
inline constexpr char kVendorWebAddress[] = "www.nettlebane.com";
inline constexpr char kVendorHomePage[] = "http://www.nettlebane.com/";
