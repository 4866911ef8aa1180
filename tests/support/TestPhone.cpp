/*
 * Makes a unique temporary folder, opens a non-durable simulated phone from a profile in its
 * "phone" subfolder and installs it; the destructor closes the phone and then deletes the whole
 * folder.
 */
#include "tests/support/TestPhone.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

TestPhone::TestPhone(std::string_view profile, platform::DWORD startTick) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zlvn-phone-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary phone folder");
    folder_ = pattern;
    std::string error;
    platform::sim::SimPhone::Options options;
    options.virtualTime = true;
    options.durable = false;
    options.startTick = startTick;
    options.createProfile = std::string(profile);
    options.announceCreation = false;  // every test makes a phone; that is no news
    phone_ = platform::sim::SimPhone::Open(folder_ / "phone", options, &error);
    if (!phone_) {
        std::error_code ec;
        // A throwing constructor runs no destructor, so the folder is removed here.
        std::filesystem::remove_all(folder_, ec);
        throw std::runtime_error("test phone: " + error);
    }
    phone_->Install();
}

TestPhone::~TestPhone() {
    phone_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}
