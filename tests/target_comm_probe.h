// Points the link's loader discovery at another address than the broadcast
// the program always uses, so that a test's responder on this machine gets
// the requests (and a test can give an address that is no address).
#pragma once
#include <string>

#include "target_comm.h"

class TargetCommProbe {
public:
    static void SetDiscoveryAddress(TargetComm& comm, const std::string& address) {
        comm.discoveryAddress_ = address;
    }
};
