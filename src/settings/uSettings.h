#pragma once
// The user's preferences. One object per process, reached through Settings().
// Fields are false or zero until Load runs.
class TSettings {
public:
  bool AutorunStartup = false;
  bool AutoLog = false;
  bool ScanOnStartup = false;
  double LastCheck = 0;  // days since 1899-12-30; 0: never checked
  bool AutoUpdate = false;
  bool UseProxy = false;

  // Reads every preference; a preference that is not stored takes its default.
  void Load();
};

TSettings& Settings();
