#pragma once
// The fixture of the interface tests: a test phone of a chosen profile with the options
// object, the logger (every detail level captured) and the registry recorder created as
// start-up creates them, and an interface list that is not yet initialised. Leaves no
// program-wide object behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Questions.h"
#include "core/RegistryHelpers.h"
#include "interfaces/Interfaces.h"
#include "platform/Text.h"
#include "platform/sim/device/DeviceServices.h"
#include "platform/sim/device/SimLibraries.h"
#include "platform/sim/net/NetServices.h"
#include "platform/sim/net/PhoneNetwork.h"
#include "settings/OptionCatalog.h"
#include "settings/Options.h"
#include "settings/RegistryRecorder.h"
#include "tests/support/TestSupport.h"

// The protected steps of the list, for the tests that drive one of them alone.
class TTestInterfaces : public TZLVNInterfaces {
  public:
    using TZLVNInterfaces::Append;
    using TZLVNInterfaces::FetchDeviceList;
    using TZLVNInterfaces::Order;
};

struct TLoggedLine {
    std::string Text;
    int Kind = 0;
    int Detail = 0;
};

class InterfacesPhone {
  public:
    explicit InterfacesPhone(const std::string& profile = "generic") : phone(profile) {
        CreateOptions();
        Options()->GetOption(OptLogLevel)->SetInteger(3);
        CreateLogger();
        Logger()->SetSink([this](const std::u16string& text, const std::u16string&, uint8_t kind,
                                 int32_t detail) {
            Lines.push_back({platform::Narrow(text), kind, detail});
        });
        CreateRegistryRecorder();
        RegistryRecorder()->Persist = false;
        list = std::make_unique<TTestInterfaces>();
    }
    ~InterfacesPhone() {
        list.reset();
        DestroyRegistryRecorder();
        DestroyLogger();
        DestroyOptions();
    }

    static TZLVNOption* Option(const TZLVNOptionDef& row) { return Options()->GetOption(row); }

    // Init with its fatal report turned into a result, as start-up runs it.
    bool InitList() {
        list->Init();
        const bool ok = !list->Failed;
        list->ClearFailed();
        return ok;
    }

    bool Logged(const std::string& text) const {
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const TLoggedLine& l) { return l.Text == text; });
    }
    // The texts logged since `from`, in order.
    std::vector<std::string> TextsSince(size_t from) const {
        std::vector<std::string> texts;
        for (size_t i = from; i < Lines.size(); ++i) texts.push_back(Lines[i].Text);
        return texts;
    }

    platform::sim::net::PhoneNetwork& Net() { return phone.Phone().Net().Network(); }
    platform::sim::device::DeviceWorld& World() { return phone.Phone().Device().World(); }
    size_t OpenDeviceLists() { return phone.Phone().Device().Libraries().OpenDeviceListsForTesting(); }

    TestPhone phone;
    std::vector<TLoggedLine> Lines;
    std::unique_ptr<TTestInterfaces> list;
};

// Records each question and answers with a fixed result.
class TFakeQuestions : public TZLVNQuestionService {
  public:
    TFakeQuestions() { SetQuestionService(this); }
    ~TFakeQuestions() override { SetQuestionService(nullptr); }
    int Ask(const TZLVNQuestion& question) override {
        Asked.push_back(question);
        return Answer;
    }
    std::vector<TZLVNQuestion> Asked;
    int Answer = 0;
};
