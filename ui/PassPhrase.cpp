#include "ui/PassPhrase.h"

#include <random>
#include <string_view>

namespace {

// 32 characters, so that a number modulo the size picks each one equally often.
constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";
static_assert(kAlphabet.size() == 32);

}  // namespace

std::string NewPassPhrase(const std::function<uint32_t()>& random) {
    std::random_device device;
    auto next = [&]() -> uint32_t { return random ? random() : device(); };
    std::string phrase;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) phrase += '-';
        for (int i = 0; i < 4; ++i) phrase += kAlphabet[next() % kAlphabet.size()];
    }
    return phrase;
}
