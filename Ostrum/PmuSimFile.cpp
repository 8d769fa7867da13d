/*
 * Turns the text of a simulated-PMU file into an ordered list of rules and picks the rule that
 * decides an open call. Parse splits each line into whitespace-separated words and reads type,
 * config and rate with the file-local helpers. It then reads the key=value options and checks
 * slice= against the rates and the running share before it keeps the rule. Load reads a whole file
 * and hands its text to Parse. Match walks the kept rules in file order, and RateIn gives the rate
 * a rule counts at in a given slice.
 */
#include "PmuSimFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Accepts only a whole string in the given base. Empty text, text with no digits, trailing
// characters or a value outside long long (errno set) all give false and leave value untouched.
bool ParseInt(const std::string& text, int base, int64_t& value)
{
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

// "-1", or items N or N-M separated by commas.
bool ParseList(const std::string& text, std::vector<int>& out)
{
    if (text.empty()) {
        return false;
    }
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        int64_t first = 0;
        int64_t last = 0;
        // Searching from index 1 skips a leading minus. So "-2" has no dash, parses as -2 and is
        // refused below, while "2-5" splits at index 1.
        const size_t dash = item.find('-', 1);
        if (item == "-1") {
            first = last = -1;
        } else if (dash == std::string::npos) {
            if (!ParseInt(item, 10, first) || first < 0) {
                return false;
            }
            last = first;
        } else {
            // A range may span at most 1<<20 ids past its first. So "0-3" adds 0,1,2,3, but "5-3"
            // and "0-2000000" are refused.
            if (!ParseInt(item.substr(0, dash), 10, first) || !ParseInt(item.substr(dash + 1), 10, last) ||
                first < 0 || last < first || last - first > 1 << 20) {
                return false;
            }
        }
        if (last > INT32_MAX) {
            return false;
        }
        // Items are appended, so a repeated cpu= or pid= option adds to the rule's list instead of
        // replacing it, and duplicates stay.
        for (int64_t n = first; n <= last; ++n) {
            out.push_back(static_cast<int>(n));
        }
    }
    // A trailing comma leaves an empty item that getline drops.
    if (text.back() == ',') {
        return false;
    }
    // Sorted for the binary search in Contains, so "8,0-3" becomes 0,1,2,3,8.
    std::sort(out.begin(), out.end());
    return true;
}

bool ParseRate(const std::string& text, double& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // NaN fails value >= 0 and infinity fails the 1e18 bound, so only finite non-negative values
    // pass; errno is not checked here.
    return end != text.c_str() && *end == '\0' && value >= 0 && value <= 1e18;
}

// A rate, or rates separated by commas (one per slice).
bool ParseRates(const std::string& text, std::vector<double>& rates)
{
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        double value = 0;
        // The size check comes before the push, so a 65th rate fails. An empty item between two
        // commas fails in ParseRate.
        if (!ParseRate(item, value) || rates.size() >= 64) {
            return false;
        }
        rates.push_back(value);
    }
    return !rates.empty() && text.back() != ',';
}

bool Contains(const std::vector<int>& sorted, int value)
{
    // An empty list stands for any argument, so a rule without cpu= or pid= matches every cpu or
    // pid.
    return sorted.empty() || std::binary_search(sorted.begin(), sorted.end(), value);
}

}  // namespace

bool PmuSimFile::Parse(const std::string& text, const std::string& name, std::string& error)
{
    // Rules are rebuilt on each call. Every physical line is counted, blank and comment lines
    // included, so the line number in an error matches the file.
    m_rules.clear();
    std::stringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        std::stringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word) {
            fields.push_back(word);
        }
        // Only a first word starting with '#' makes a comment line. A '#' word later in a line is
        // read as a field and fails as that field.
        if (fields.empty() || fields[0][0] == '#') {
            continue;
        }
        const std::string where = name + ":" + std::to_string(lineNo) + ": ";
        if (fields.size() < 3) {
            error = where + "expected '<type> <config> <rate> [cpu=<list>] [pid=<list>] [running=<fraction>]'";
            return false;
        }
        PmuSimRule rule;
        if (fields[0] != "*") {
            rule.anyType = false;
            // Keeping type within 0..UINT32_MAX makes the comparison with the uint32_t type in
            // Match exact.
            if (!ParseInt(fields[0], 10, rule.type) || rule.type < 0 || rule.type > UINT32_MAX) {
                error = where + "type '" + fields[0] + "' is not a decimal number or '*'";
                return false;
            }
        }
        if (fields[1] != "*") {
            rule.anyConfig = false;
            int64_t config = 0;
            // strtoull would accept a sign and wrap "-1" to all ones, so '-' and '+' are refused
            // first. "0x" alone is not taken as hex and fails as decimal at the 'x'.
            const bool hex = fields[1].size() > 2 && (fields[1].compare(0, 2, "0x") == 0 || fields[1].compare(0, 2, "0X") == 0);
            const std::string digits = hex ? fields[1].substr(2) : fields[1];
            bool ok = !digits.empty() && digits[0] != '-' && digits[0] != '+';
            if (ok) {
                errno = 0;
                char* end = nullptr;
                const unsigned long long parsed = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
                ok = errno == 0 && *end == '\0';
                config = static_cast<int64_t>(parsed);
            }
            if (!ok) {
                error = where + "config '" + fields[1] + "' is not 0x<hex>, a decimal number or '*'";
                return false;
            }
            rule.config = static_cast<uint64_t>(config);
        }
        if (!ParseRates(fields[2], rule.rates)) {
            error = where + "rate '" + fields[2] + "' is not a non-negative number or up to 64 of them separated by commas";
            return false;
        }
        for (double rate : rule.rates) {
            // rate becomes the mean of the slice rates: "100,300" gives 50 + 150 = 200.
            rule.rate += rate / static_cast<double>(rule.rates.size());
        }
        for (size_t i = 3; i < fields.size(); ++i) {
            const std::string& option = fields[i];
            const size_t eq = option.find('=');
            const std::string key = option.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : option.substr(eq + 1);
            // A word without '=', such as "cpu", falls through to the unknown-field error. A later
            // running= or slice= overwrites an earlier one.
            if (key == "cpu" && eq != std::string::npos) {
                if (!ParseList(value, rule.cpus)) {
                    error = where + "cpu list '" + value + "' is not a list such as 0-3,8 or -1";
                    return false;
                }
            } else if (key == "pid" && eq != std::string::npos) {
                if (!ParseList(value, rule.pids)) {
                    error = where + "pid list '" + value + "' is not a list of ids such as 1234,1240-1243 or -1";
                    return false;
                }
            } else if (key == "running" && eq != std::string::npos) {
                if (!ParseRate(value, rule.running) || rule.running <= 0 || rule.running > 1) {
                    error = where + "running '" + value + "' is not a fraction 0 < f <= 1";
                    return false;
                }
            } else if (key == "slice" && eq != std::string::npos) {
                int64_t slice = -1;
                if (!ParseInt(value, 10, slice) || slice < 0 || slice > 63) {
                    error = where + "slice '" + value + "' is not a slice number 0 to 63";
                    return false;
                }
                rule.slice = static_cast<int>(slice);
            } else {
                error = where + "unknown field '" + option + "' (accepted: cpu=, pid=, running=, slice=)";
                return false;
            }
        }
        if (rule.slice >= 0) {
            // A counter that runs in one slice runs at most that slice's share.
            const double share = 1.0 / static_cast<double>(std::max<size_t>(rule.rates.size(), 1));
            // With rates "100,300" the share is 0.5, so "slice=1 running=0.5" passes and "slice=2"
            // fails. A bare "slice=1" also fails, because running still defaults to 1.
            if (static_cast<size_t>(rule.slice) >= rule.rates.size() || rule.running > share + 1e-9) {
                error = where + "slice=" + std::to_string(rule.slice) + " needs a rate per slice up to it and running= at most 1/<slices>";
                return false;
            }
        }
        m_rules.push_back(rule);
    }
    return true;
}

bool PmuSimFile::Load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the simulated PMU file";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path, error);
}

double PmuSimRule::RateIn(int runningSlice) const
{
    // Slice -1, or no per-slice rates, gives the mean. Otherwise the slice wraps modulo the count,
    // so with rates 100,300 slice 3 counts at 300.
    if (runningSlice < 0 || rates.empty()) {
        return rate;
    }
    return rates[static_cast<size_t>(runningSlice) % rates.size()];
}

const PmuSimRule* PmuSimFile::Match(uint32_t type, uint64_t config, int pid, int cpu) const
{
    // The first rule that passes every check wins. The returned pointer points into m_rules, so it
    // is valid only until the next Parse or Load clears that vector.
    for (const PmuSimRule& rule : m_rules) {
        if (!rule.anyType && static_cast<uint64_t>(rule.type) != type) {
            continue;
        }
        // Configs are opened sign-extended from 32 bits; a rule written with
        // the 32-bit code matches either form.
        if (!rule.anyConfig && rule.config != config &&
            !(rule.config <= UINT32_MAX && rule.config == (config & 0xffffffffu))) {
            // So a rule for 0x80000010 matches a config of 0x80000010 or 0xffffffff80000010, and
            // in fact any config with those low 32 bits.
            continue;
        }
        if (!Contains(rule.cpus, cpu) || !Contains(rule.pids, pid)) {
            continue;
        }
        return &rule;
    }
    return nullptr;
}
