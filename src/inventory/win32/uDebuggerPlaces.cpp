#include "inventory/win32/uDebuggerPlaces.h"

void CollectDebuggerPlaces(TPlaceWalk& walk) {
  for (const auto& [id, valueName] :
       {std::pair{TPlaceId::Debugger, "Debugger"}, std::pair{TPlaceId::MonitorProcess, "MonitorProcess"}}) {
    walk.ForEachKey(id, [&](const TPlaceKey& key) {
      // Most programs' keys set only flags: one read each, the value absent.
      walk.ForEachSubKey(key, [&](const TPlaceKey& program, const std::string& exe) {
        std::string error;
        const std::optional<std::string> started = walk.ReadCommandValue(program, valueName, error);
        if (!started) return;
        walk.AddItem(program, exe + " is started through " + *started, valueName, *started).ReadError = error;
      });
    });
  }
}
