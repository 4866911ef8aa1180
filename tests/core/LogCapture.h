/*
 * Each received line is stored with its text and source narrowed and its kind and detail as int.
 * The defaulted equality and the stream operator let tests compare whole lines and print any
 * mismatch readably.
 */
#pragma once
// A logger sink that keeps every line it receives, for the tests of this folder.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "platform/Text.h"

struct CapturedLine {
    std::string Text;
    std::string Source;
    int Kind = 0;
    int Detail = 0;
    bool operator==(const CapturedLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CapturedLine& line) {
    return out << "{" << line.Source << ", " << line.Kind << ", " << line.Detail << ", \""
               << line.Text << "\"}";
}

class LogCapture {
  public:
    // The returned sink captures this, so the LogCapture must outlive every logger call made
    // through it, or the sink must be detached first.
    TZLVNLogSink Sink() {
        return [this](const std::u16string& text, const std::u16string& source, uint8_t kind,
                      int32_t detail) {
            Lines.push_back({platform::Narrow(text), platform::Narrow(source), kind, detail});
        };
    }
    std::vector<CapturedLine> Lines;
};
