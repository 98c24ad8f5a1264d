#pragma once
// The console scanner's report: one row per listed item, as a readable table, as
// CSV (RFC 4180: CR LF line ends, fields with a comma, quote or line break in
// double quotes, quotes doubled) or as JSON.
#include <string>
#include <vector>

#include "inventory/uCollector.h"

// The columns are the item fields that have a header (uItemFields: Status,
// Type, Name, File, Comments), their values as stored.
std::string FormatScanCsv(const std::vector<TUnitInfo>& items);
std::string FormatScanTable(const std::vector<TUnitInfo>& items);

// A JSON array of one object per listed item with a member for each item field
// that has a JSON key ("status", "kind", "name", "file", "comments" (the
// description as stored), "company", "version" and "classId"), in that order;
// LF line ends. Texts must be UTF-8: a byte that
// does not belong to a valid UTF-8 sequence becomes U+FFFD, so the output is
// always valid JSON.
std::string FormatScanJson(const std::vector<TUnitInfo>& items);
