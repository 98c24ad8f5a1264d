#include "inventory/win32/uDebuggerPlaces.h"

void CollectDebuggerPlaces(TPlaceWalk& walk) {
  for (const auto& [id, valueName] :
       {std::pair{TPlaceId::Debugger, "Debugger"}, std::pair{TPlaceId::MonitorProcess, "MonitorProcess"}}) {
    walk.ForEachKey(id, [&](const TPlaceKey& key) {
      // Most programs' keys set only flags: one read each, the value absent.
      walk.ForEachSubKey(key, [&](const TPlaceKey& program, const std::string& exe) {
        auto read = [&](const TPlaceKey& at) {
          std::string error;
          const std::optional<std::string> started = walk.ReadCommandValue(at, valueName, error);
          if (!started) return;
          walk.AddItem(at, exe + " is started through " + *started, valueName, *started).ReadError = error;
        };
        read(program);
        // A program's key may hold filters, each a subkey naming one of its
        // paths with a debugger of its own (UseFilter).
        if (id == TPlaceId::Debugger)
          walk.ForEachSubKey(program, [&](const TPlaceKey& filter, const std::string&) { read(filter); });
      });
    });
  }
}
