/*
 * Reads a metrics page line by line into samples and family types, noting each fault as text and
 * reading on, so that a test sees them together. A sample's family is looked up among the types
 * read so far, which is why a TYPE line has to come first. Histograms are checked in a second
 * pass, once their buckets, sum and count have all been collected.
 */
#include "tests/support/PromText.h"

#include "protocol/Cp1252.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace oru::test {

namespace {

// Metric names may contain colons, label names may not; the flag tells them apart. The casts are
// needed because isdigit and isalnum are undefined for negative char values, which bytes above 127
// can be.
bool IsName(const std::string& name, bool colons)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (colons && c == ':')))
            return false;
    return true;
}

// The family a sample belongs to: histogram samples carry a suffix.
std::string FamilyOf(const std::string& name, const std::map<std::string, std::string>& types)
{
    // The suffix is cut only when the rest is a declared histogram: wait_bucket belongs to wait if
    // wait has that type, while a counter named jobs_count keeps its full name.
    for (const char* suffix : { "_bucket", "_sum", "_count" }) {
        const std::string s = suffix;
        if (name.size() > s.size() && name.ends_with(s)) {
            const std::string base = name.substr(0, name.size() - s.size());
            if (const auto it = types.find(base); it != types.end() && it->second == "histogram")
                return base;
        }
    }
    return name;
}

bool ParseValue(const std::string& text, double& value)
{
    if (text == "+Inf" || text == "-Inf" || text == "NaN") {
        value = text == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                              : (text[0] == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
        return true;
    }
    // The number must use up the whole text: for 12x strtod stops at the x, so end falls short and
    // the value is refused.
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// Reads {a="x",b="y"} from line at pos; false when malformed.
bool ParseLabels(const std::string& line, size_t& pos, std::map<std::string, std::string>& labels)
{
    ++pos; // '{'
    while (pos < line.size() && line[pos] != '}') {
        // The caller guarantees that pos stood on the opening brace. After success pos is just
        // behind the closing one; after a failure pos and labels may be half advanced, and the
        // caller discards the sample.
        const size_t eq = line.find('=', pos);
        if (eq == std::string::npos)
            return false;
        const std::string name = line.substr(pos, eq - pos);
        if (!IsName(name, false) || eq + 1 >= line.size() || line[eq + 1] != '"')
            return false;
        std::string value;
        size_t i = eq + 2;
        for (; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\') {
                if (++i >= line.size())
                    return false;
                const char e = line[i];
                if (e == 'n')
                    value += '\n';
                else if (e == '\\' || e == '"')
                    value += e;
                else
                    return false;
            } else {
                value += line[i];
            }
        }
        // Reaching the end of the line means the closing quote is missing; a label given twice is
        // refused as well.
        if (i >= line.size() || labels.count(name))
            return false;
        labels[name] = value;
        pos = i + 1;
        // A comma after the last pair is accepted, since the loop then meets the closing brace.
        if (pos < line.size() && line[pos] == ',')
            ++pos;
    }
    if (pos >= line.size())
        return false;
    ++pos; // '}'
    return true;
}

} // namespace

// The label sets must be equal, so a sample with an extra label does not match. Two matching
// samples give NaN just as none does, so a duplicate never passes for a value.
double TPromText::Value(const std::string& name, const std::map<std::string, std::string>& labels) const
{
    double found = std::numeric_limits<double>::quiet_NaN();
    int count = 0;
    for (const TSample& s : Samples)
        if (s.Name == name && s.Labels == labels) {
            found = s.Value;
            ++count;
        }
    return count == 1 ? found : std::numeric_limits<double>::quiet_NaN();
}

TPromText ParsePromText(const std::string& text)
{
    TPromText out;
    // An empty text is accepted; any other must end its last line.
    if (!text.empty() && !text.ends_with('\n'))
        out.Problems.push_back("the text does not end with a line feed");
    if (!IsUtf8(text))
        out.Problems.push_back("the text is not UTF-8");
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        if (line.starts_with('#')) {
            std::istringstream words(line);
            std::string hash, kind, name, type;
            words >> hash >> kind >> name;
            if (kind == "TYPE") {
                words >> type;
                static const char* known[] = { "counter", "gauge", "histogram", "summary", "untyped" };
                // A second TYPE line for the same family is a fault too. The type is stored even
                // then, so the samples that follow are not also reported as lacking one.
                bool ok = IsName(name, true) && !out.Types.count(name);
                ok = ok && std::find(std::begin(known), std::end(known), type) != std::end(known);
                if (!ok)
                    out.Problems.push_back("bad TYPE line: " + line);
                out.Types[name] = type;
            } else if (kind == "HELP" && !IsName(name, true)) {
                out.Problems.push_back("bad HELP line: " + line);
            }
            continue;
        }
        TPromText::TSample sample;
        size_t pos = 0;
        while (pos < line.size() && line[pos] != '{' && line[pos] != ' ')
            ++pos;
        sample.Name = line.substr(0, pos);
        bool ok = IsName(sample.Name, true);
        if (ok && pos < line.size() && line[pos] == '{')
            ok = ParseLabels(line, pos, sample.Labels);
        // One blank must follow the name or the closing brace. Once a check has failed ok stays
        // false, and the line is reported once and not stored.
        ok = ok && pos < line.size() && line[pos] == ' ';
        std::string valueText = ok ? line.substr(pos + 1) : std::string();
        if (const auto blank = valueText.find(' '); blank != std::string::npos)
            valueText = valueText.substr(0, blank); // a time stamp follows
        ok = ok && ParseValue(valueText, sample.Value);
        if (!ok) {
            out.Problems.push_back("bad sample line: " + line);
            continue;
        }
        const std::string family = FamilyOf(sample.Name, out.Types);
        const auto type = out.Types.find(family);
        // The counter test is written as not at least zero so that NaN, which fails every
        // comparison, is reported too.
        if (type == out.Types.end())
            out.Problems.push_back("sample before its TYPE line: " + line);
        else if (type->second == "counter" && !(sample.Value >= 0))
            out.Problems.push_back("negative counter: " + line);
        out.Samples.push_back(std::move(sample));
    }

    // Histograms: buckets cumulative in the order of their bounds, +Inf equal to the count.
    for (const auto& [family, type] : out.Types) {
        if (type != "histogram")
            continue;
        // Start values below any valid first bucket: a count of 0 passes against -1, and any bound
        // above negative infinity passes.
        double last = -1;
        double lastBound = -std::numeric_limits<double>::infinity();
        bool sawInf = false;
        for (const TPromText::TSample& s : out.Samples) {
            if (s.Name != family + "_bucket")
                continue;
            const auto le = s.Labels.find("le");
            double bound = 0;
            // Bounds must rise strictly, while counts may stay equal: bounds 1, 5 and +Inf with
            // counts 2, 3 and 3 pass.
            if (le == s.Labels.end() || !ParseValue(le->second, bound) || bound <= lastBound
                || s.Value < last)
                out.Problems.push_back("histogram " + family + ": buckets out of order or not cumulative");
            lastBound = bound;
            last = s.Value;
            sawInf = sawInf || std::isinf(bound);
        }
        // The count and sum are looked up without labels, and buckets are matched by name alone,
        // so this check expects histograms whose only label is le. After the loop last holds the
        // final bucket's count: 3 there and 4 here is reported, and so is a histogram with no
        // buckets, as sawInf stays false.
        const double count = out.Value(family + "_count");
        if (!sawInf || std::isnan(count) || count != last || std::isnan(out.Value(family + "_sum")))
            out.Problems.push_back("histogram " + family + ": no +Inf bucket equal to its count, or no sum");
    }
    return out;
}

} // namespace oru::test
