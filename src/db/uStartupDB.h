#pragma once
#include <string>
#include <string_view>

#include "db/uBaseDB.h"

// Startup entries: value name, verdict letter, file name, description, tab-separated.
class TStartupDB : public TBaseDB {
public:
  void LoadFromFile(const std::string& fileName) override;
  std::unique_ptr<TBaseDB> NewEmpty() const override { return std::make_unique<TStartupDB>(); }
  // Every record, in list order, for exactly this (lower-case) file name whose
  // entry name occurs in the value name or contains it. Returns their number.
  int FindItems(std::string_view entryName, std::string_view fileName, TArrViruses& items) const;
  // Every record, in list order, for exactly this (lower-case) file name,
  // whatever its entry name: how items of places without a value name of
  // their own (a list entry, a class, a debugger) are judged.
  int FindFileItems(std::string_view fileName, TArrViruses& items) const;
};

// A record for one line, nothing for a blank or short line; a verdict field that
// is not one character gives the message "<line number>, <line>" instead.
bool ParseStartupLine(int lineNumber, std::string_view line, TRecordDraft& record, std::string& message);

extern TStartupDB StartupDB;  // "dbase.nb1"
