#pragma once
// The set of OS services the program runs on. A phone back end (the simulated phone,
// later a host back end) builds them and installs them once at start-up; engine code
// reaches them through Sys() or the wrappers below.
#include <string>

#include "platform/Types.h"

namespace platform {

class Registry;
class Clock;
class MessageLoop;
class Threads;
class Files;
class SystemInfo;
class Provisioning;
class Libraries;
class Power;
class MessageQueues;
class Led;
class Shell;
class Icmp;
class Resolver;
class Internet;
class IpHelper;
class DeviceIo;
class ConnMgr;
class ClientTable;

struct Services {
    Registry* registry = nullptr;
    Clock* clock = nullptr;
    MessageLoop* loop = nullptr;
    Threads* threads = nullptr;
    Files* files = nullptr;
    SystemInfo* system = nullptr;
    Provisioning* provisioning = nullptr;
    Libraries* libraries = nullptr;
    Power* power = nullptr;
    MessageQueues* queues = nullptr;
    Led* led = nullptr;
    Shell* shell = nullptr;
    Icmp* icmp = nullptr;
    Resolver* resolver = nullptr;
    Internet* internet = nullptr;
    IpHelper* ipHelper = nullptr;
    DeviceIo* deviceIo = nullptr;
    ConnMgr* connMgr = nullptr;
    ClientTable* clients = nullptr;
};

// The installed services. Installing replaces the previous set (tests install a fresh
// phone per case); the caller keeps the services alive while they are installed.
Services& Sys();
void Install(const Services& services);
// Forgets the installed set; its owner is about to destroy it.
void Uninstall();
bool IsInstalled();

// Wrappers for the calls engine code makes most.
DWORD GetTickCount();

}  // namespace platform
