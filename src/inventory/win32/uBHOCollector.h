#pragma once
#include "inventory/uCollector.h"

class TBHOCollection : public TCollector {
public:
  void Collect() override;
};

TBHOCollection& BHOCollection();
