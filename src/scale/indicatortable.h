#pragma once
// The table of common indicators (indicators.txt, built into the programs)
// and the frame shapes the simulator sends for each. Plain C++ without Qt,
// so that indicator-sim reads the same rows as the scale settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace wb::scale::table {

struct IndicatorRow {
    std::string name;
    std::string caption;  // UTF-8, as written
    std::string before;   // bytes, escapes resolved
    std::string after;
    int digits = 6;
    std::string line;
    std::string unit;
    int decimalDigit = 0;
    int checkSum = 0;
    std::string frame;      // template, escapes resolved
    std::string testFrame;  // bytes
    double testWeight = 0;
};

// \r \n \t \\ \xNN; any other backslash stands for itself.
inline std::string unescape(const std::string& s) {
    std::string out;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char k = s[i + 1];
            if (k == 'r') { out += '\r'; ++i; continue; }
            if (k == 'n') { out += '\n'; ++i; continue; }
            if (k == 't') { out += '\t'; ++i; continue; }
            if (k == '\\') { out += '\\'; ++i; continue; }
            if (k == 'x' && i + 3 < s.size() && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
                out += char(hex(s[i + 2]) * 16 + hex(s[i + 3]));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

inline bool parseInt(const std::string& s, int lo, int hi, int& v) {
    char* end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || !end || *end != '\0' || n < lo || n > hi) return false;
    v = int(n);
    return true;
}

// The rows of the table text; a malformed row is reported in *error (with its
// line number) and the whole table refused, so a bad edit shows at once.
inline std::vector<IndicatorRow> parseTable(const std::string& text, std::string* error) {
    std::vector<IndicatorRow> rows;
    size_t pos = 0;
    int lineNo = 0;
    bool header = true;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> f;
        size_t a = 0;
        for (;;) {
            const size_t b = line.find('|', a);
            f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
            if (b == std::string::npos) break;
            a = b + 1;
        }
        auto bad = [&](const char* why) {
            if (error) *error = "indicators table, line " + std::to_string(lineNo) + ": " + why;
            return std::vector<IndicatorRow>{};
        };
        if (f.size() != 12) return bad("12 fields expected");
        IndicatorRow r;
        r.name = f[0];
        r.caption = f[1];
        r.before = unescape(f[2]);
        r.after = unescape(f[3]);
        if (!parseInt(f[4], 0, 32767, r.digits)) return bad("digits");
        r.line = f[5];
        r.unit = f[6];
        if (!parseInt(f[7], 0, 99, r.decimalDigit)) return bad("decimal");
        if (!parseInt(f[8], 0, 99, r.checkSum)) return bad("checksum");
        r.frame = unescape(f[9]);
        r.testFrame = unescape(f[10]);
        char* end = nullptr;
        r.testWeight = std::strtod(f[11].c_str(), &end);
        if (f[11].empty() || !end || *end != '\0') return bad("weight");
        if (r.name.empty() || (r.before.empty() && r.after.empty())) return bad("name and a marker are needed");
        rows.push_back(std::move(r));
    }
    if (error) error->clear();
    return rows;
}

// Two upper-case hexadecimal digits of the exclusive-or of the bytes.
inline std::string xorSum(const std::string& bytes) {
    unsigned x = 0;
    for (const char c : bytes) x ^= static_cast<unsigned char>(c);
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", x & 0xffu);
    return buf;
}

// Decimal places the frame gives the weight n: {_9.2} two, {D3} three.
inline int framePlaces(const std::string& tmpl) {
    int places = 0;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != '{') continue;
        const size_t e = tmpl.find('}', i);
        if (e == std::string::npos) break;
        const std::string f = tmpl.substr(i + 1, e - i - 1);
        const size_t dot = f.find('.');
        if (dot != std::string::npos) places = std::max(places, std::atoi(f.c_str() + dot + 1));
        if (f.size() == 2 && f[0] == 'D') places = std::max(places, f[1] - '0');
        i = e;
    }
    return places;
}

// The frame for weight n, counted in the last place the frame shows (n 12635
// in a frame with two decimals is 126.35). "" when the template is malformed.
inline std::string renderFrame(const std::string& tmpl, long n) {
    std::string out;
    const unsigned long a = static_cast<unsigned long>(std::labs(n));
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != '{') {
            out += tmpl[i];
            continue;
        }
        const size_t e = tmpl.find('}', i);
        if (e == std::string::npos) return {};
        std::string f = tmpl.substr(i + 1, e - i - 1);
        i = e;
        if (f == "+") { out += n < 0 ? '-' : '+'; continue; }
        if (f == "-") { out += n < 0 ? '-' : ' '; continue; }
        if (f == "X") { out += xorSum(out); continue; }
        if (f.size() == 2 && f[0] == 'D' && f[1] >= '0' && f[1] <= '9') { out += f[1]; continue; }
        bool sign = false;
        if (!f.empty() && f[0] == 's') { sign = true; f.erase(0, 1); }
        if (f.empty() || (f[0] != '0' && f[0] != '_')) return {};
        const bool zeros = f[0] == '0';
        int width = 0, places = 0;
        const size_t dot = f.find('.');
        if (!parseInt(f.substr(1, dot == std::string::npos ? std::string::npos : dot - 1), 1, 40, width)) return {};
        if (dot != std::string::npos && !parseInt(f.substr(dot + 1), 0, 9, places)) return {};
        const double v = double(sign && n < 0 ? -double(a) : double(a)) / std::pow(10.0, places);
        char buf[64];
        std::snprintf(buf, sizeof buf, zeros ? "%0*.*f" : "%*.*f", width, places, v);
        out += buf;
    }
    return out;
}

}  // namespace wb::scale::table
