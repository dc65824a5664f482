// SPDX-License-Identifier: GPL-3.0-or-later
// Comment file loading: any bytes in a file read back whole, and split into
// lines that join again to the same text with its line ends made LF.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static const std::string name = "/tmp/school-quiz-fuzz-" + std::to_string(::getpid()) + ".txn";
    if (FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    try {
        if (platform::ReadTextFile(name) != bytes) std::abort();
    } catch (const platform::Error&) {
        if (bytes.size() <= platform::kMaxTextFileSize) std::abort();
    }

    std::string normalized;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            normalized.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            normalized.push_back(bytes[i]);
        }
    }
    if (!normalized.empty() && normalized.back() == '\n') normalized.pop_back();
    std::string joined;
    const auto lines = platform::SplitLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
    if (lines.empty() != bytes.empty()) std::abort();
    if (joined != normalized) std::abort();
    return 0;
}
