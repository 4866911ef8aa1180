/*
 * Opens an existing phone folder for a child test program and installs it, with every text key
 * translated to itself.
 */
#include "tests/support/ChildPhone.h"

#include <cstdio>

#include "platform/Text.h"

std::u16string ChildKeyTranslator::Translate(const std::string& key, bool) {
    std::u16string text = platform::Widen(key);
    // Only this key gets " %s" appended, so its argument still shows in the text.
    if (key == "status.waiting_for") text += u" %s";
    return text;
}

std::unique_ptr<ChildPhone> ChildPhone::Open(const std::string& folder) {
    platform::sim::SimPhone::Options options;
    options.virtualTime = true;
    options.durable = true;
    // The folder must exist already; a missing one makes Open fail.
    options.createIfMissing = false;
    options.startTick = 0x00010000;
    std::string error;
    std::unique_ptr<platform::sim::SimPhone> phone = platform::sim::SimPhone::Open(folder, options, &error);
    if (!phone) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    return std::unique_ptr<ChildPhone>(new ChildPhone(std::move(phone)));
}

ChildPhone::ChildPhone(std::unique_ptr<platform::sim::SimPhone> phone) : phone_(std::move(phone)) {
    phone_->Install();
    SetTranslator(&translator_);
}

ChildPhone::~ChildPhone() {
    // The translator goes before the phone closes, the reverse of construction.
    SetTranslator(nullptr);
    phone_.reset();
}
