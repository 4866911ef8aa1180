// zlvn_bundlegen FILE: writes the program's driver bundle with its one item "SOED", the
// vendor Wi-Fi driver cabinet. The simulated phone's installer takes any cabinet (a file
// that starts with "MSCF"); this one stands for the vendor's driver package.
//
// Layout (little-endian): "ZLVNBIN10", the item count, then per item a word whose low byte
// is the item's key, and, each byte XOR the key, the name's length word, the name, the
// data's length word and the data.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string Word(uint32_t value, uint8_t key) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(((value >> (8 * i)) & 0xFF) ^ key));
    return bytes;
}

std::string Item(const std::string& name, const std::string& data, uint8_t key) {
    std::string bytes = Word(0xA5C3E100u | key, 0);
    bytes += Word(static_cast<uint32_t>(name.size()), key);
    for (char c : name) bytes.push_back(static_cast<char>(c ^ key));
    bytes += Word(static_cast<uint32_t>(data.size()), key);
    for (char c : data) bytes.push_back(static_cast<char>(c ^ key));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::string cabinet = std::string("MSCF\0\0\0\0", 8) + "Samsung i9xx Wi-Fi driver 0.3.15 (simulated)";
    const std::string bundle = "ZLVNBIN10" + Word(1, 0) + Item("SOED", cabinet, 0x5A);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << bundle;
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
