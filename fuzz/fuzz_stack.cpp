// Stack source parser: any bytes give layers of one size or a ReadError, nothing else.

#include "FuzzChecks.h"
#include "image/StackFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const std::vector<core::Layer> layers =
            core::parseStackText(reinterpret_cast<const char *>(data), size);
        fuzzcheck::require(!layers.empty(), "a stack has a layer");
        for (const core::Layer &layer : layers) {
            fuzzcheck::wellFormed(layer);
            fuzzcheck::require(layer.rows == layers.front().rows && layer.cols == layers.front().cols,
                               "all layers have one size");
        }
    } catch (const core::ReadError &) {
    }
    return 0;
}
