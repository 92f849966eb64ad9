#include "platform/graphics/metafile/renderer/EmfArcs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>

namespace {

constexpr std::uint32_t EmrArc = 45, EmrChord = 46, EmrPie = 47, EmrArcTo = 55, EmrSetArcDirection = 57;
constexpr std::uint32_t Clockwise = 2;

struct Point {
    double x, y;
};

// An arc as its record gives it, in logical units.
struct RecordArc {
    double left, top, right, bottom;
    Point start, end;  // on the radials through these points
    bool clockwise;
};

std::int32_t I32At(const std::vector<std::uint8_t>& data, std::size_t at)
{
    std::int32_t value;
    std::memcpy(&value, data.data() + at, 4);
    return value;
}

std::vector<RecordArc> ReadArcs(const std::vector<std::uint8_t>& data)
{
    std::vector<RecordArc> arcs;
    bool clockwise = false;
    for (std::size_t at = 0; at + 8 <= data.size();) {
        const auto type = static_cast<std::uint32_t>(I32At(data, at));
        const auto size = static_cast<std::uint32_t>(I32At(data, at + 4));
        if (size < 8 || size % 4 != 0 || size > data.size() - at)
            break;
        if (type == EmrSetArcDirection && size >= 12) {
            clockwise = static_cast<std::uint32_t>(I32At(data, at + 8)) == Clockwise;
        } else if ((type == EmrArc || type == EmrChord || type == EmrPie || type == EmrArcTo) && size >= 40) {
            RecordArc arc{};
            arc.left = I32At(data, at + 8);
            arc.top = I32At(data, at + 12);
            arc.right = I32At(data, at + 16);
            arc.bottom = I32At(data, at + 20);
            arc.start = {static_cast<double>(I32At(data, at + 24)), static_cast<double>(I32At(data, at + 28))};
            arc.end = {static_cast<double>(I32At(data, at + 32)), static_cast<double>(I32At(data, at + 36))};
            arc.clockwise = clockwise;
            arcs.push_back(arc);
        }
        at += size;
    }
    return arcs;
}

// Where the radial through `through` meets the ellipse of the box.
Point OnEllipse(const RecordArc& arc, Point through)
{
    const double cx = (arc.left + arc.right) / 2, cy = (arc.top + arc.bottom) / 2;
    const double rx = std::abs(arc.right - arc.left) / 2, ry = std::abs(arc.bottom - arc.top) / 2;
    const double angle = std::atan2((through.y - cy) / ry, (through.x - cx) / rx);
    return {cx + rx * std::cos(angle), cy + ry * std::sin(angle)};
}

// An SVG arc command: where its flags stand, and its two ends.
struct SvgArc {
    std::size_t flags;  // offset of the large-arc flag; the sweep flag is 2 further
    Point from, to;
    double rx, ry;
};

std::optional<Point> ParsePoint(const char* text)
{
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    if (end == text || *end != ',')
        return std::nullopt;
    const char* second = end + 1;
    const double y = std::strtod(second, &end);
    if (end == second)
        return std::nullopt;
    return Point{x, y};
}

// The arc commands as libemf2svg writes them: "x,y A rx,ry 0 0 0 x,y".
std::vector<SvgArc> FindArcs(const std::string& svg)
{
    std::vector<SvgArc> arcs;
    static constexpr std::string_view ArcCommand = " A ";
    for (std::size_t at = svg.find(ArcCommand); at != std::string::npos; at = svg.find(ArcCommand, at + 1)) {
        const std::size_t previous = svg.rfind(' ', at - 1);
        if (previous == std::string::npos)
            return {};
        const auto from = ParsePoint(svg.c_str() + previous + 1);
        const auto radii = ParsePoint(svg.c_str() + at + ArcCommand.size());
        const std::size_t rotation = svg.find(' ', at + ArcCommand.size());
        if (!from || !radii || rotation == std::string::npos || svg.size() < rotation + 8 ||
            svg.compare(rotation, 3, " 0 ") != 0)
            return {};
        const std::size_t flags = rotation + 3;
        const auto to = ParsePoint(svg.c_str() + flags + 4);
        if (!to || (svg[flags] != '0' && svg[flags] != '1') || (svg[flags + 2] != '0' && svg[flags + 2] != '1'))
            return {};
        arcs.push_back({flags, *from, *to, radii->x, radii->y});
    }
    return arcs;
}

// Sign of the scale that takes logical `a` to `b` over SVG `c` to `d`;
// +1 where the difference is too small to tell.
double Direction(double a, double b, double c, double d)
{
    const double logical = b - a, drawn = d - c;
    return std::abs(logical) > 1e-6 && std::abs(drawn) > 1e-6 && (logical > 0) != (drawn > 0) ? -1 : 1;
}

// The flags of the arc that runs from the SVG arc's start to its end the
// way the record goes (in device space, which the SVG's is), or none.
std::optional<std::pair<bool, bool>> FlagsFor(const RecordArc& record, const SvgArc& arc)
{
    const double rx = std::abs(record.right - record.left) / 2, ry = std::abs(record.bottom - record.top) / 2;
    if (!(rx > 0 && ry > 0 && arc.rx > 0 && arc.ry > 0))
        return std::nullopt;
    const Point start = OnEllipse(record, record.start), end = OnEllipse(record, record.end);
    // The logical-to-SVG mapping is a scale per axis and a shift; the radii
    // give the scale's size, the two ends its sign and the shift.
    const double scaleX = arc.rx / rx * Direction(start.x, end.x, arc.from.x, arc.to.x);
    const double scaleY = arc.ry / ry * Direction(start.y, end.y, arc.from.y, arc.to.y);
    const double centreX = arc.from.x + ((record.left + record.right) / 2 - start.x) * scaleX;
    const double centreY = arc.from.y + ((record.top + record.bottom) / 2 - start.y) * scaleY;
    const double from = std::atan2((arc.from.y - centreY) / arc.ry, (arc.from.x - centreX) / arc.rx);
    const double to = std::atan2((arc.to.y - centreY) / arc.ry, (arc.to.x - centreX) / arc.rx);
    // Angles grow clockwise on a y-down picture.
    constexpr double Turn = 2 * std::numbers::pi;
    double clockwiseSweep = std::fmod(to - from + 2 * Turn, Turn);
    if (clockwiseSweep < 1e-9 || Turn - clockwiseSweep < 1e-9)
        return std::nullopt;  // a whole ellipse: one arc command cannot draw it
    const double sweep = record.clockwise ? clockwiseSweep : Turn - clockwiseSweep;
    return std::pair{sweep > std::numbers::pi, record.clockwise};
}

} // namespace

std::string MendArcSweeps(const std::vector<std::uint8_t>& emf, std::string svg)
{
    const std::vector<RecordArc> records = ReadArcs(emf);
    const std::vector<SvgArc> arcs = FindArcs(svg);
    if (records.empty() || records.size() != arcs.size())
        return svg;
    for (std::size_t i = 0; i < arcs.size(); ++i)
        if (const auto flags = FlagsFor(records[i], arcs[i])) {
            svg[arcs[i].flags] = flags->first ? '1' : '0';
            svg[arcs[i].flags + 2] = flags->second ? '1' : '0';
        }
    return svg;
}
