/*
 * Wraps another platform::Libraries and serves one library name from three lambdas that work on
 * its public fields. Every other name, handle and lookup is passed through to the wrapped object.
 * The list entry hands out the Devices vector, the change entry logs each request into Changes,
 * and the free entry settles Outstanding or BadFrees. Tests set ChangeResult and FailLists before
 * the code under test runs, then read the fields afterwards.
 */
#pragma once
// A radio library ("ossvcs.dll") with a device list the test writes, in front of the
// phone's other libraries. It counts the lists handed out and given back, so that a list
// freed twice or never freed shows up.
#include <memory>
#include <string>
#include <vector>

#include "platform/Libraries.h"
#include "platform/Text.h"

class TFakeRadioLibrary : public platform::Libraries {
  public:
    static constexpr platform::HMODULE kModule = 0x7700;

    explicit TFakeRadioLibrary(platform::Libraries& inner) : inner_(inner) {
        using namespace platform;
        list_ = std::make_unique<TypedProc<ListDevicesFn>>([this](WirelessDevice** list, DWORD) {
            *list = nullptr;
            if (FailLists > 0) {
                --FailLists;
                return DWORD(31);
            }
            // The links are rebuilt on each call because Add may have moved the vector's storage;
            // an empty vector is handed out as null and is not counted.
            Link();
            *list = Devices.empty() ? nullptr : Devices.data();
            if (*list) ++Outstanding;
            return DWORD(0);
        });
        change_ = std::make_unique<TypedProc<ChangeRadioStateFn>>(
            [this](WirelessDevice* device, DWORD state, DWORD save) {
                // Every request is logged, whether refused or not; the record's state changes only
                // when ChangeResult is zero.
                Changes.push_back({device->kind, state, save});
                if (ChangeResult == 0) device->state = state;
                return ChangeResult;
            });
        free_ = std::make_unique<TypedProc<FreeDevicesFn>>([this](WirelessDevice* list) {
            // Freeing when nothing is outstanding, or freeing any pointer other than the vector's
            // storage, counts as a bad free.
            if (Outstanding == 0 || list != Devices.data()) ++BadFrees;
            else --Outstanding;
        });
    }

    platform::HMODULE LoadLibrary(std::u16string_view name) override {
        return platform::Narrow(name) == "ossvcs.dll" ? kModule : inner_.LoadLibrary(name);
    }
    bool FreeLibrary(platform::HMODULE module) override {
        return module == kModule || inner_.FreeLibrary(module);
    }
    platform::FARPROC GetProcAddress(platform::HMODULE module, platform::DWORD ordinal) override {
        if (module != kModule) return inner_.GetProcAddress(module, ordinal);
        switch (ordinal) {
            // These entries point into this object, so callers must drop them before it is
            // destroyed.
            case platform::kOrdinalListDevices: return list_.get();
            case platform::kOrdinalChangeRadioState: return change_.get();
            case platform::kOrdinalFreeDevices: return free_.get();
            default: return nullptr;
        }
    }
    platform::FARPROC GetProcAddress(platform::HMODULE module, std::string_view name) override {
        return module == kModule ? nullptr : inner_.GetProcAddress(module, name);
    }

    // Adds a record; a null name stays null.
    void Add(const char16_t* name, platform::DWORD kind, platform::DWORD state) {
        platform::WirelessDevice device{};
        device.name = name;
        device.kind = kind;
        device.state = state;
        Devices.push_back(device);
    }

    struct Change {
        platform::DWORD kind, state, save;
        bool operator==(const Change&) const = default;
    };
    std::vector<platform::WirelessDevice> Devices;
    std::vector<Change> Changes;
    platform::DWORD ChangeResult = 0;
    int FailLists = 0;
    int Outstanding = 0;
    int BadFrees = 0;

  private:
    void Link() {
        for (size_t i = 0; i < Devices.size(); ++i)
            Devices[i].next = i + 1 < Devices.size() ? &Devices[i + 1] : nullptr;
    }

    platform::Libraries& inner_;
    std::unique_ptr<platform::ProcEntry> list_, change_, free_;
};
