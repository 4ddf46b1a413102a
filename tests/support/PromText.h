#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace oru::test {

// A Prometheus text exposition read back: each sample by its name and labels as written on the page,
// values decoded. Problems lists every line that breaks the format (a sample of a family with no TYPE
// line before it, a malformed name, label or value, a histogram whose buckets are not cumulative or
// whose +Inf bucket differs from its count).
struct TPromText {
    struct TSample {
        std::string Name;
        std::map<std::string, std::string> Labels; // unescaped
        double Value = 0;
    };
    std::vector<TSample> Samples;
    std::map<std::string, std::string> Types; // family -> counter, gauge, histogram, ...
    std::vector<std::string> Problems;

    // The value of the one sample with this name and these labels; NaN when there is none.
    double Value(const std::string& name, const std::map<std::string, std::string>& labels = {}) const;
};

TPromText ParsePromText(const std::string& text);

} // namespace oru::test
