#pragma once
// The traffic graph of the overview statistics page: the source's and the target's rates
// (in and out together) over the last three minutes, drawn behind the page's figures and
// fed by every status report of a running session. GUI thread only.
#include <cstdint>

#include "kit/RateGraph.h"

namespace kit {
class Panel;
}
struct TZLVNTCPIPStatistics;

class TTrafficGraph {
public:
    // Draws on `page` from now on (its paint hook); null detaches.
    void Attach(kit::Panel* page);
    // One report; a new session starts an empty graph.
    void Report(uint8_t state, const TZLVNTCPIPStatistics& source, const TZLVNTCPIPStatistics& target);
    const kit::RateGraph& Graph() const { return graph_; }

private:
    struct Counter {
        bool have = false;
        uint32_t bytes = 0;
    };
    // Bytes per second since the previous report; 0 for the first or a restarted counter.
    static double Rate(Counter& counter, const TZLVNTCPIPStatistics& stats, double seconds);

    kit::RateGraph graph_;
    kit::Panel* page_ = nullptr;
    Counter source_, target_;
    uint32_t lastTick_ = 0;
    bool haveTick_ = false;
    uint8_t lastState_ = 3;
};
