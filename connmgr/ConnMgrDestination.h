#pragma once
// One data connection of the phone as the connection manager's registry keys define it.
#include <cstdint>
#include <string>

#include "core/Object.h"

class TZLVNConnMgrDestination : public TZLVNBase {
  public:
    int32_t Index = 0;           // position in the connection manager's list
    std::string ConnectionGUID;  // braced, as the registry stores it
    std::string DestId;          // braced, as the registry stores it
    std::string Name;            // the connection's key name, which the user sees
};
