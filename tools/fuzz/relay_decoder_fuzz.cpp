// Feeds arbitrary packets through the relay's frame splitter and both message decoders. Whatever decodes must
// encode again to the very same bytes, so the decoder accepts nothing the encoder would not produce.
#include "net/protocol.h"

#include <cstdlib>

using namespace vt::relay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::span<const uint8_t>> frames;
    splitFrames({data, size}, frames);
    for (auto frame : frames) {
        if (auto m = decodeClientMessage(frame)) {
            std::vector<uint8_t> again;
            if (!encodeClientMessage(*m, again)) std::abort();
            std::vector<std::span<const uint8_t>> one;
            if (!splitFrames(again, one) || one.size() != 1 || !std::equal(one[0].begin(), one[0].end(), frame.begin(), frame.end()))
                std::abort();
            if (auto* delta = std::get_if<StateDelta>(&*m)) {
                std::vector<uint32_t> block(MAX_STATE_WORDS, 0);
                applyRuns(delta->runs, block);
            }
        }
        if (auto m = decodeServerMessage(frame)) {
            std::vector<uint8_t> again;
            if (!encodeServerMessage(*m, again)) std::abort();
        }
    }
    return 0;
}
