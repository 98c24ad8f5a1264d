#pragma once
#include "inventory/uCollector.h"

class TServiceCollection : public TCollector {
public:
  void Collect() override;
};

TServiceCollection& ServiceCollection();
