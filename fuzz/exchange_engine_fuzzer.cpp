// The exchange engine against its literal form, which rereads the rules at every position,
// on any mapper and target in both directions: the same result, the same output bytes, the
// same exchange count and the same message.
//
// Input: one byte whose lowest bit is the direction, two bytes of the mapper's length (low
// byte first), the mapper, and the rest is the target.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange_engine.h"
#include "fake_window.h"
#include "literal_exchange_engine.h"

namespace {

struct Run {
    int result;
    std::string output;
    int exchanges;
    std::vector<ShownMessageBox> messageBoxes;
};

using Engine = int (*)(int, OutputBuffer&, const char*, const char*, const char*);

// Exact-size copies, so that the sanitizer catches a read past either end.
Run RunEngine(Engine engine, int direction, const std::string& mapper, const std::string& target) {
    ResetFakeWindow();
    std::vector<char> mapperText(mapper.begin(), mapper.end());
    mapperText.push_back('\0');
    char* targetBytes = static_cast<char*>(std::malloc(target.size() + 1));
    std::memcpy(targetBytes, target.data(), target.size());
    OutputBuffer output{nullptr, nullptr};
    int result =
        engine(direction, output, targetBytes, targetBytes + target.size(), mapperText.data());
    Run run{result, std::string(output.start, output.end), exchangeCount, fakeWindow.messageBoxes};
    std::free(output.start);
    std::free(targetBytes);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int direction = data[0] & 1;
    const size_t mapperLength = std::min<size_t>(data[1] | data[2] << 8, size - 3);
    const std::string mapper(reinterpret_cast<const char*>(data) + 3, mapperLength);
    const std::string target(reinterpret_cast<const char*>(data) + 3 + mapperLength,
                             size - 3 - mapperLength);

    Run fast = RunEngine(ExchangeEngine, direction, mapper, target);
    Run literal = RunEngine(LiteralExchangeEngine, direction, mapper, target);
    if (fast.result != literal.result || fast.output != literal.output ||
        fast.messageBoxes.size() != literal.messageBoxes.size()) {
        std::abort();
    }
    for (size_t i = 0; i < fast.messageBoxes.size(); ++i) {
        if (fast.messageBoxes[i].text != literal.messageBoxes[i].text) std::abort();
    }
    // After a failure the count is not used, so it is compared only after a success.
    if (fast.result == 1 && fast.exchanges != literal.exchanges) std::abort();
    return 0;
}
