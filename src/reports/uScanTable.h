#pragma once
// The console scanner's report: one row per listed item, as a readable table or
// as CSV (RFC 4180: CR LF line ends, fields with a comma, quote or line break in
// double quotes, quotes doubled).
#include <string>
#include <vector>

#include "inventory/uCollector.h"

struct TScanRow {
  std::string Status, Type, Name, File, Comments;
};

TScanRow ScanRowOf(const TUnitInfo& item);
std::string FormatScanCsv(const std::vector<TScanRow>& rows);
std::string FormatScanTable(const std::vector<TScanRow>& rows);
