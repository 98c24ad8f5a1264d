#pragma once
#include "inventory/uCollector.h"

class TActiveXCollector : public TCollector {
public:
  void Collect() override;
};

TActiveXCollector& ActiveXCollector();
