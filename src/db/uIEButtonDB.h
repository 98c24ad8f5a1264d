#pragma once
#include <string>
#include <string_view>

#include "db/uBaseDB.h"

// Browser toolbar buttons: description, verdict letter, class identifier without
// braces, tab-separated. Looked up with FindItem, also for ActiveX components.
class TIEButtonDB : public TBaseDB {
public:
  void LoadFromFile(const std::string& fileName) override;
  std::unique_ptr<TBaseDB> NewEmpty() const override { return std::make_unique<TIEButtonDB>(); }
};

// A record for a line of three or more fields; an empty line or one with fewer
// fields gives nothing and no message (it would have no class identifier).
bool ParseIEButtonLine(int lineNumber, std::string_view line, TRecordDraft& record, std::string& message);

extern TIEButtonDB IEButtonDB;  // "dbase.nb5"
