// Compiles one readable language source into a ".lang" file:
//   zlvn_langc <source.txt> <output.lang>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/langc/LangSource.h"

int main(int argc, char** argv) {
    // Exit code 2 means a wrong argument count; 1 covers read, parse and write failures.
    if (argc != 3) {
        std::cerr << "usage: zlvn_langc <source.txt> <output.lang>\n";
        return 2;
    }
    // Binary mode hands the bytes to the parser unchanged, carriage returns and byte order mark
    // included, since the parser deals with both.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<TLangSourceSection> sections;
    std::string error;
    if (!ParseLangSource(text, &sections, &error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    // The output is opened only after parsing succeeds, so a bad source leaves an existing output
    // file untouched.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    const std::string bytes = WriteLangFile(sections);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream bad, so the write does nothing and this check reports it
    // too.
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
