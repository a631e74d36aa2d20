#include "inspect/svg_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "inspect/engine_walk.h"

namespace {

// The map is drawn this many pixels across at most, beside a legend.
constexpr double kMapPixels = 1400.0;
constexpr double kPad = 20.0;
constexpr double kTitleHeight = 56.0;
constexpr double kLegendWidth = 300.0;
// Partition lines are drawn for the nodes this close to the root.
constexpr std::size_t kDrawnTreeLevels = 4;

struct Point {
    double x, y;
};
using Polygon = std::vector<Point>;

std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

struct View {
    double minX, minY, maxX, maxY, scale;

    double X(double x) const { return kPad + (x - minX) * scale; }
    double Y(double y) const { return kTitleHeight + (maxY - y) * scale; }
    double Width() const { return 2 * kPad + (maxX - minX) * scale + kLegendWidth; }
    double Height() const { return kTitleHeight + (maxY - minY) * scale + kPad; }
};

// `drawn` is false for a level whose lines lead to vertices that do not
// exist: only the title and the legend are drawn then.
View ViewOf(const InspectedLevel& level, bool drawn) {
    View view{1e9, 1e9, -1e9, -1e9, 1.0};
    if (!drawn) return {0, 0, 1, 1, 1.0};
    for (const LinedefRecord& line : level.linedefs) {
        for (const std::int16_t index : {line.startVertex, line.endVertex}) {
            const VertexRecord& v = level.vertexes[static_cast<std::size_t>(index)];
            view.minX = std::min<double>(view.minX, v.x);
            view.maxX = std::max<double>(view.maxX, v.x);
            view.minY = std::min<double>(view.minY, v.y);
            view.maxY = std::max<double>(view.maxY, v.y);
        }
    }
    if (level.linedefs.empty()) view = {0, 0, 1, 1, 1.0};
    view.scale = kMapPixels / std::max({view.maxX - view.minX, view.maxY - view.minY, 1.0});
    return view;
}

// Positive on the right of the node's partition line.
double SideOf(const NodeRecord& node, Point p) {
    return node.dy * (p.x - node.x) - node.dx * (p.y - node.y);
}

Polygon ClipToSide(const Polygon& polygon, const NodeRecord& node, int side) {
    Polygon kept;
    const double sign = side == 0 ? 1.0 : -1.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double sa = sign * SideOf(node, a), sb = sign * SideOf(node, b);
        if (sa >= 0) kept.push_back(a);
        if ((sa >= 0) != (sb >= 0)) {
            const double t = sa / (sa - sb);
            kept.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return kept;
}

Polygon ClipToBox(const Polygon& polygon, const BoundingBox& box) {
    // The four edges of the box as partition lines with the box on their right.
    const NodeRecord edges[4] = {{box.left, box.bottom, 0, 1, {}, {}, 0, 0},
                                 {box.left, box.top, 1, 0, {}, {}, 0, 0},
                                 {box.right, box.top, 0, -1, {}, {}, 0, 0},
                                 {box.right, box.bottom, -1, 0, {}, {}, 0, 0}};
    Polygon clipped = polygon;
    for (const NodeRecord& edge : edges) clipped = ClipToSide(clipped, edge, 0);
    return clipped;
}

// Where the partition line crosses the node's region.
std::vector<Point> Chord(const Polygon& polygon, const NodeRecord& node) {
    std::vector<Point> ends;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double sa = SideOf(node, a), sb = SideOf(node, b);
        if ((sa >= 0) != (sb >= 0)) {
            const double t = sa / (sa - sb);
            ends.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return ends;
}

std::string SectorColour(std::int32_t sector) {
    const double hue = std::fmod(sector * 137.508, 360.0);
    return Format("hsl(%.0f,55%%,78%%)", hue);
}

std::string PolygonPoints(const View& view, const Polygon& polygon) {
    std::string points;
    for (const Point& p : polygon) points += Format("%.1f,%.1f ", view.X(p.x), view.Y(p.y));
    return points;
}

struct Painter {
    const InspectedLevel& level;
    const LevelInspection& inspection;
    View view;
    std::string subsectorLayer, partitionLayer;

    bool FacesTwoSectors(std::int32_t subsector) const {
        for (const TwoSectorSubsector& s : inspection.tree.twoSectorSubsectors) {
            if (s.subsector == subsector) return true;
        }
        return false;
    }

    void Subsector(std::int32_t index, const Polygon& region) {
        if (region.size() < 3) return;
        const std::string points = PolygonPoints(view, region);
        subsectorLayer += Format("<polygon points=\"%s\" fill=\"%s\"/>\n", points.c_str(),
                                 SectorColour(SubsectorSector(level, index)).c_str());
        if (FacesTwoSectors(index)) {
            subsectorLayer += Format(
                "<polygon points=\"%s\" fill=\"url(#hatch)\" stroke=\"#7a3b00\" "
                "stroke-width=\"1\"/>\n",
                points.c_str());
        }
    }

    void Partition(const NodeRecord& node, const Polygon& region) {
        const std::vector<Point> ends = Chord(region, node);
        if (ends.size() < 2) return;
        partitionLayer +=
            Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", view.X(ends[0].x),
                   view.Y(ends[0].y), view.X(ends[1].x), view.Y(ends[1].y));
    }

    // Each node's region is its parent's cut by the parent's partition
    // line and by the child's box.
    void Tree() {
        const Polygon all = {{view.minX, view.minY},
                             {view.minX, view.maxY},
                             {view.maxX, view.maxY},
                             {view.maxX, view.minY}};
        if (level.nodes.empty()) {
            Subsector(0, all);
            return;
        }
        struct Pending {
            std::int16_t child;
            Polygon region;
            std::size_t depth;
        };
        std::vector<Pending> pending = {
            {static_cast<std::int16_t>(level.nodes.size() - 1), all, 0}};
        while (!pending.empty()) {
            Pending item = std::move(pending.back());
            pending.pop_back();
            if (item.child & kSubsectorBit) {
                Subsector(item.child & 0x7FFF, item.region);
                continue;
            }
            const NodeRecord& node = level.nodes[static_cast<std::size_t>(item.child)];
            if (node.dx == 0 && node.dy == 0) continue;
            if (item.depth < kDrawnTreeLevels) Partition(node, item.region);
            pending.push_back({node.rightChild,
                               ClipToBox(ClipToSide(item.region, node, 0), node.rightBox),
                               item.depth + 1});
            pending.push_back({node.leftChild,
                               ClipToBox(ClipToSide(item.region, node, 1), node.leftBox),
                               item.depth + 1});
        }
    }

    std::string Lines() const {
        std::string oneSided, twoSided;
        for (const LinedefRecord& line : level.linedefs) {
            const VertexRecord& a = level.vertexes[static_cast<std::size_t>(line.startVertex)];
            const VertexRecord& b = level.vertexes[static_cast<std::size_t>(line.endVertex)];
            std::string& layer =
                line.rightSidedef != -1 && line.leftSidedef != -1 ? twoSided : oneSided;
            layer += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                            view.X(a.x), view.Y(a.y), view.X(b.x), view.Y(b.y));
        }
        return "<g stroke=\"#9a9a9a\" stroke-width=\"0.8\">\n" + twoSided +
               "</g>\n<g stroke=\"#1a1a1a\" stroke-width=\"1.6\">\n" + oneSided + "</g>\n";
    }

    // Runs of wrong cells along each row, as one rectangle each.
    std::string WrongRegions() const {
        const SampleGrid& grid = inspection.sectors.grid;
        std::string layer = "<g fill=\"#e00000\" fill-opacity=\"0.85\">\n";
        for (std::int32_t j = 0; j < grid.rows; ++j) {
            for (std::int32_t i = 0; i < grid.columns;) {
                const auto at = [&](std::int32_t column) {
                    return grid.cells[static_cast<std::size_t>(j) *
                                          static_cast<std::size_t>(grid.columns) +
                                      static_cast<std::size_t>(column)];
                };
                if (at(i) != kWrongCell) {
                    ++i;
                    continue;
                }
                std::int32_t end = i;
                while (end < grid.columns && at(end) == kWrongCell) ++end;
                const double x = grid.originX + static_cast<double>(i) * grid.step;
                const double top = grid.originY + static_cast<double>(j + 1) * grid.step;
                layer += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n",
                                view.X(x), view.Y(top), (end - i) * grid.step * view.scale,
                                grid.step * view.scale);
                i = end;
            }
        }
        // Small regions would vanish at this scale: each is ringed as well.
        layer += "</g>\n<g fill=\"none\" stroke=\"#e00000\" stroke-width=\"1.5\">\n";
        for (const WrongRegion& r : inspection.sectors.regions) {
            layer += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n",
                            view.X(r.minX) - 4, view.Y(r.maxY) - 4,
                            (r.maxX - r.minX) * view.scale + 8, (r.maxY - r.minY) * view.scale + 8);
        }
        return layer + "</g>\n";
    }

    std::string Marks() const {
        std::string layer = "<g fill=\"none\" stroke=\"#ff8c00\" stroke-width=\"3\">\n";
        for (const CrossingSeg& c : inspection.tree.crossingSegs) {
            const SegRecord& seg = level.segs[static_cast<std::size_t>(c.seg)];
            const VertexRecord& a = level.vertexes[static_cast<std::size_t>(seg.startVertex)];
            const VertexRecord& b = level.vertexes[static_cast<std::size_t>(seg.endVertex)];
            layer += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                            view.X(a.x), view.Y(a.y), view.X(b.x), view.Y(b.y));
        }
        layer += "</g>\n<g fill=\"none\" stroke=\"#c000c0\" stroke-width=\"2.5\">\n";
        for (const std::int32_t index : inspection.tree.zeroLengthPartitions) {
            const NodeRecord& node = level.nodes[static_cast<std::size_t>(index)];
            const double x = view.X(node.x), y = view.Y(node.y);
            layer += Format("<path d=\"M%.1f %.1fl12 12m0 -12l-12 12\"/>\n", x - 6, y - 6);
        }
        layer += "</g>\n<g fill=\"none\" stroke=\"#e00000\" stroke-width=\"2.5\">\n";
        for (const WrongThing& t : inspection.sectors.thingsWrong) {
            layer +=
                Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"9\"/>\n", view.X(t.x), view.Y(t.y));
        }
        return layer + "</g>\n";
    }

    std::string Title() const {
        const TreeFigures& tree = inspection.tree;
        const SectorCheck& check = inspection.sectors;
        return Format(
            "<text x=\"%.0f\" y=\"24\" font-size=\"20\" font-weight=\"bold\">%s</text>\n"
            "<text x=\"%.0f\" y=\"44\" font-size=\"13\">%d nodes, depth %d; wrong area %.4f %% "
            "(step %d); %zu subsectors facing "
            "two sectors; %zu zero-length partitions; %zu crossing segs; %zu things in a wrong "
            "sector</text>\n",
            kPad, inspection.name.c_str(), kPad, tree.nodes, tree.depth, check.WrongAreaPercent(),
            check.grid.step, tree.twoSectorSubsectors.size(), tree.zeroLengthPartitions.size(),
            tree.crossingSegs.size(), check.thingsWrong.size());
    }

    std::string Legend() const {
        const double x = view.Width() - kLegendWidth + 10;
        double y = kTitleHeight + 10;
        std::string legend = Format(
            "<g font-size=\"13\">\n<text x=\"%.0f\" y=\"%.0f\" "
            "font-weight=\"bold\">Legend</text>\n",
            x, y + 4);
        // Each entry's swatch is drawn by `swatch` at the entry's own height.
        const auto entry = [&](auto swatch, const char* text) {
            y += 26;
            legend +=
                swatch() + Format("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", x + 34, y + 4, text);
        };
        const auto line = [&](const char* style) {
            return [&x, &y, style] {
                return Format("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" %s/>\n", x, y,
                              x + 26, y, style);
            };
        };
        const auto box = [&](const char* style) {
            return [&x, &y, style] {
                return Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"26\" height=\"14\" %s/>\n", x,
                              y - 7, style);
            };
        };
        entry(line("stroke=\"#1a1a1a\" stroke-width=\"1.6\""), "one-sided line");
        entry(line("stroke=\"#9a9a9a\" stroke-width=\"0.8\""), "two-sided line");
        entry(box("fill=\"hsl(137,55%,78%)\""), "subsector, in its sector's colour");
        entry(line("stroke=\"#2050d0\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\""),
              "partition line (first levels)");
        entry(box("fill=\"#e00000\""), "wrong-sector region (ringed)");
        entry(box("fill=\"url(#hatch)\" stroke=\"#7a3b00\""), "subsector facing two sectors");
        entry(
            [&] {
                return Format(
                    "<circle cx=\"%.0f\" cy=\"%.0f\" r=\"7\" fill=\"none\" stroke=\"#e00000\" "
                    "stroke-width=\"2.5\"/>\n",
                    x + 13, y);
            },
            "thing in a wrong sector");
        entry(line("stroke=\"#ff8c00\" stroke-width=\"3\""), "seg crossing a partition line");
        entry(
            [&] {
                return Format(
                    "<path d=\"M%.0f %.0fl12 12m0 -12l-12 12\" fill=\"none\" stroke=\"#c000c0\" "
                    "stroke-width=\"2.5\"/>\n",
                    x + 7, y - 6);
            },
            "zero-length partition");
        return legend + "</g>\n";
    }
};

}  // namespace

std::string SvgPicture(const InspectedLevel& level, const LevelInspection& inspection) {
    const bool drawLines = inspection.missingLump.empty() && inspection.levelFault.empty();
    Painter painter{level, inspection, ViewOf(level, drawLines), "", ""};
    const bool drawTree = inspection.sectorsChecked;
    if (drawTree) painter.Tree();
    std::string svg = Format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 "
        "%.0f %.0f\" "
        "font-family=\"sans-serif\">\n",
        painter.view.Width(), painter.view.Height(), painter.view.Width(), painter.view.Height());
    svg +=
        "<defs><pattern id=\"hatch\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#ffd27a\"/>"
        "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"8\" stroke=\"#7a3b00\" "
        "stroke-width=\"3\"/></pattern></defs>\n";
    svg += Format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", painter.view.Width(),
                  painter.view.Height());
    svg += painter.Title();
    svg += "<g stroke=\"#ffffff\" stroke-width=\"0.3\">\n" + painter.subsectorLayer + "</g>\n";
    if (drawTree) svg += painter.WrongRegions();
    svg += "<g stroke=\"#2050d0\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\">\n" +
           painter.partitionLayer + "</g>\n";
    if (drawLines) svg += painter.Lines();
    if (drawTree) svg += painter.Marks();
    svg += painter.Legend();
    return svg + "</svg>\n";
}
