#pragma once
// The phone a test child program opens, with the translator it runs under: a durable
// phone folder made beforehand, on virtual time from tick 0x10000, installed as
// platform::Sys(); texts are their keys ("status.waiting_for" keeps its argument), so
// the parent can match them without a language file.
//
//   auto child = ChildPhone::Open(folder);   // null: the reason is on stderr
//   if (!child) return 2;
//   ... child->Phone() ...
//   child.reset();                           // translator off, then the phone closes
#include <memory>
#include <string>

#include "core/Translator.h"
#include "platform/sim/SimPhone.h"

class ChildKeyTranslator : public TZLVNTranslator {
public:
    std::u16string Translate(const std::string& key, bool quiet) override;
};

class ChildPhone {
public:
    static std::unique_ptr<ChildPhone> Open(const std::string& folder);
    ~ChildPhone();
    ChildPhone(const ChildPhone&) = delete;
    ChildPhone& operator=(const ChildPhone&) = delete;

    platform::sim::SimPhone& Phone() { return *phone_; }

private:
    explicit ChildPhone(std::unique_ptr<platform::sim::SimPhone> phone);

    std::unique_ptr<platform::sim::SimPhone> phone_;
    ChildKeyTranslator translator_;
};
