#include "Platform/Graphics/Geometry.h"

#include <charconv>
#include <cstdlib>
#include <vector>

namespace pf {
namespace {

// Shortest text that reads back to the same double ("1.5", "2", "-0.25").
std::string number(double v) {
    if (v == 0) v = 0;  // no "-0"
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The numbers of a "{…}" string in order, read as leniently as the platform
// does: braces, commas and spaces separate them; anything else ends parsing.
std::vector<double> numbers(const std::string& s, std::size_t want) {
    std::vector<double> out;
    const char* p = s.c_str();
    while (*p && out.size() < want) {
        if (*p == '{' || *p == '}' || *p == ',' || *p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) return {};
        out.push_back(v);
        p = end;
    }
    if (out.size() != want) return {};
    return out;
}

}  // namespace

std::string toString(Point p) { return "{" + number(p.x) + ", " + number(p.y) + "}"; }
std::string toString(Size s) { return "{" + number(s.width) + ", " + number(s.height) + "}"; }
std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

Point pointFromString(const std::string& s) {
    auto n = numbers(s, 2);
    return n.empty() ? Point{} : Point{n[0], n[1]};
}

Size sizeFromString(const std::string& s) {
    auto n = numbers(s, 2);
    return n.empty() ? Size{} : Size{n[0], n[1]};
}

Rect rectFromString(const std::string& s) {
    auto n = numbers(s, 4);
    return n.empty() ? Rect{} : Rect{n[0], n[1], n[2], n[3]};
}

}  // namespace pf
