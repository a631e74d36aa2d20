/*
 * Draws one inspected level as SVG text. SvgPicture sets up a Painter with a View that turns map
 * units into pixels, lets Floor and Tree fill the painter's layers, then joins the parts in the
 * order they are to be painted, since later shapes cover earlier ones. Tree also records the boxes
 * that WrongRegions rings, so it has to run first. The labels of WrongRegions and Marks share one
 * list of taken places. What gets drawn depends on how far the inspection came: without sound
 * lines, only the title and legend remain.
 */
#include "inspect/svg_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "inspect/engine_walk.h"
#include "inspect/subsector_regions.h"

namespace {

// The map is drawn this many pixels across at most, beside a legend.
constexpr double kMapPixels = 1400.0;
// The map has this margin on its left, right and bottom; at the top the title strip takes its
// place.
constexpr double kPad = 20.0;
constexpr double kTitleHeight = 56.0;
constexpr double kLegendWidth = 300.0;
// Partition lines are drawn for the nodes this close to the root.
constexpr std::size_t kDrawnTreeLevels = 4;
// A ring is at least this many pixels across, so the smallest sliver shows.
constexpr double kLeastRing = 16.0;
// Labels are given to as many of each kind of mark as the text report lists.
constexpr std::size_t kLabelledRegions = 5;
constexpr std::size_t kLabelledItems = 10;

// The result is cut at 511 characters, so path data, which has no fixed length, is joined with +
// outside this function. A percent sign meant for the output is written twice in the format.
std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

struct View {
    double minX, minY, maxX, maxY, scale;

    double X(double x) const { return kPad + (x - minX) * scale; }
    // Map y grows upwards and SVG y downwards, so the level's maxY lands at the top, just below
    // the title strip.
    double Y(double y) const { return kTitleHeight + (maxY - y) * scale; }
    double Width() const { return 2 * kPad + (maxX - minX) * scale + kLegendWidth; }
    double Height() const { return kTitleHeight + (maxY - minY) * scale + kPad; }
};

// `drawn` is false for a level whose lines lead to vertices that do not
// exist: only the title and the legend are drawn then.
View ViewOf(const LevelBounds& bounds, bool drawn) {
    // A level without linedefs, or with all of them at one point, has no extent to scale by and
    // gets a view of one unit at scale 1.
    if (!drawn || (bounds.minX == bounds.maxX && bounds.minY == bounds.maxY))
        return {0, 0, 1, 1, 1.0};
    View view{static_cast<double>(bounds.minX), static_cast<double>(bounds.minY),
              static_cast<double>(bounds.maxX), static_cast<double>(bounds.maxY), 1.0};
    // The longer side fills the pixels and the other keeps its proportion: a level of 2800 by 1400
    // units gets scale 0.5 and is drawn 1400 by 700 pixels.
    view.scale = kMapPixels / std::max({view.maxX - view.minX, view.maxY - view.minY, 1.0});
    return view;
}

// Where the partition line crosses the node's region.
std::vector<PlanePoint> Chord(const ConvexPolygon& polygon, const NodeRecord& node) {
    std::vector<PlanePoint> ends;
    const auto side = [&](PlanePoint p) {
        return node.dy * (p.x - node.x) - node.dx * (p.y - node.y);
    };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PlanePoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double sa = side(a), sb = side(b);
        // A corner on the line counts as right of it, so going round a convex polygon changes
        // sides either twice or not at all, and a line through a corner is not counted twice. The
        // sides differ here, so the division below is never by zero. A node without length has
        // side 0 throughout and gives no ends.
        if ((sa >= 0) != (sb >= 0)) {
            const double t = sa / (sa - sb);
            ends.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return ends;
}

std::string SectorColour(std::int32_t sector) {
    // Steps of the golden angle keep the hues of consecutive sector numbers far apart: sector 3
    // gives 412.524, less 360 is 52.524, written as hue 53.
    const double hue = std::fmod(sector * 137.508, 360.0);
    return Format("hsl(%.0f,55%%,78%%)", hue);
}

// 512 units between grid lines, or 1024 on a large level.
double GridSpacing(const View& view) {
    // An extent of exactly 8192 still gets 512, which makes at most 17 lines in each direction.
    return std::max(view.maxX - view.minX, view.maxY - view.minY) > 8192 ? 1024 : 512;
}

// Collects the drawing of one level. Methods that place labels change placedLabels, so the order
// in which they are called decides which labels keep their first place. SvgPicture fills the
// fields by position, so their order here matters.
struct Painter {
    // The painter keeps references, so the level and the inspection must outlive it.
    const InspectedLevel& level;
    const LevelInspection& inspection;
    View view;
    std::string floorLayer, unreachableLayer, partitionLayer;
    std::map<std::int32_t, PlaneBox> twoSectorBoxes;  // the subsectors facing two sectors
    std::vector<PlaneBox> placedLabels;               // in pixels, so that none covers another

    // Where a label of `text` goes beside (x, y): moved up or down by a
    // line until it covers no other label.
    double LabelY(double x, double y, const std::string& text) {
        // The width is an estimate from the number of characters, as no font is measured here.
        constexpr double kLine = 13, kCharWidth = 6.2;
        const double width = static_cast<double>(text.size()) * kCharWidth;
        for (int step = 0; step < 16; ++step) {
            // The shifts run 0, -13, 13, -26, 26 and so on, negative being up: step 3 gives -1 *
            // 13 * 2 = -26.
            const double shift = (step % 2 == 0 ? 1 : -1) * kLine * ((step + 1) / 2);
            const PlaneBox box{x, y + shift - kLine, x + width, y + shift};
            const bool free =
                std::none_of(placedLabels.begin(), placedLabels.end(), [&](const PlaneBox& other) {
                    // The comparisons are strict, so labels whose boxes just touch, such as two
                    // exactly one line apart, do not count as covering each other.
                    return box.minX < other.maxX && other.minX < box.maxX &&
                           box.minY < other.maxY && other.minY < box.maxY;
                });
            // The last try, 104 pixels up, is taken even when it covers another label, so each
            // label gets a place.
            if (free || step == 15) {
                placedLabels.push_back(box);
                return y + shift;
            }
        }
        return y;
    }

    // Gives one closed outline. Because it begins with a move and ends with Z, callers can string
    // many polygons together in a single path element.
    std::string PathOf(const ConvexPolygon& polygon) const {
        std::string d;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            d += Format("%s%.1f %.1f", i == 0 ? "M" : "L", view.X(polygon[i].x),
                        view.Y(polygon[i].y));
        }
        return d + "Z";
    }

    bool FacesTwoSectors(std::int32_t subsector) const {
        return std::any_of(inspection.tree.twoSectorSubsectors.begin(),
                           inspection.tree.twoSectorSubsectors.end(),
                           [&](const TwoSectorSubsector& s) { return s.subsector == subsector; });
    }

    // The floor as the game draws it: every trapezoid of the level's
    // sectors in the colour of the sector the tree gives it, one path per
    // colour; the void stays white.
    void Floor(const std::vector<AreaPiece>& pieces) {
        // Gathered by sector first, so that a sector's scattered pieces share one path and one
        // fill.
        std::map<std::int32_t, std::string> paths;
        std::string hatched;
        for (const AreaPiece& piece : pieces) {
            paths[piece.treeSector] += PathOf(piece.polygon);
            if (FacesTwoSectors(piece.subsector)) hatched += PathOf(piece.polygon);
        }
        for (const auto& [sector, d] : paths) {
            floorLayer +=
                Format("<path fill=\"%s\" d=\"", SectorColour(sector).c_str()) + d + "\"/>\n";
        }
        // Added after the colours, so it lies over them; the hatch pattern has a solid ground and
        // hides the sector's colour beneath.
        if (!hatched.empty()) floorLayer += "<path fill=\"url(#hatch)\" d=\"" + hatched + "\"/>\n";
    }

    void Partition(const NodeRecord& node, const ConvexPolygon& region) {
        const std::vector<PlanePoint> ends = Chord(region, node);
        // The line misses the region or has no length. Otherwise the two ends lie on the region's
        // border, so the drawn line stops where the partition lines above it cut it off.
        if (ends.size() < 2) return;
        partitionLayer +=
            Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", view.X(ends[0].x),
                   view.Y(ends[0].y), view.X(ends[1].x), view.Y(ends[1].y));
    }

    // The partition lines near the root, the regions of the subsectors
    // below the side of a zero-length partition that the game never
    // takes, and the place of each subsector facing two sectors.
    void Tree() {
        VisitTreeRegions(level, BoundsOf(level), [&](const TreeRegion& region) {
            // An empty region has nothing to draw, and BoxOf would return infinite bounds for it.
            if (region.polygon.empty()) return;
            if (!IsSubsectorChild(region.child)) {
                const NodeRecord& node = level.nodes[static_cast<std::size_t>(region.child)];
                // Depths 0 to 3 pass, which is at most 1 + 2 + 4 + 8 = 15 lines.
                if (region.reachable && region.depth < kDrawnTreeLevels)
                    Partition(node, region.polygon);
                return;
            }
            const std::int32_t subsector = SubsectorOfChild(region.child);
            // Tested first, so an unreachable subsector that also faces two sectors gets no ring.
            // Its region is drawn twice, first in the sector's colour and then with a pattern that
            // has no ground, so the colour shows between the strokes.
            if (!region.reachable) {
                unreachableLayer +=
                    Format("<path fill=\"%s\" d=\"",
                           SectorColour(SubsectorSector(level, subsector)).c_str()) +
                    PathOf(region.polygon) + "\"/>\n<path fill=\"url(#unreachable)\" d=\"" +
                    PathOf(region.polygon) + "\"/>\n";
            } else if (FacesTwoSectors(subsector)) {
                // Kept in map units; Ring turns the box into pixels later.
                twoSectorBoxes[subsector] = BoxOf(region.polygon);
            }
        });
    }

    std::string Grid() const {
        const double spacing = GridSpacing(view);
        std::string lines = "<g stroke=\"#d8d8d8\" stroke-width=\"0.7\">\n";
        std::string labels = "<g font-size=\"10\" fill=\"#808080\">\n";
        // Starts at the first multiple of the spacing inside the level, so grid lines stand at
        // round map coordinates: minX -700 with spacing 512 gives ceil(-1.37) = -1, thus -512.
        for (double x = std::ceil(view.minX / spacing) * spacing; x <= view.maxX; x += spacing) {
            lines += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", view.X(x),
                            view.Y(view.maxY), view.X(x), view.Y(view.minY));
            labels += Format("<text x=\"%.1f\" y=\"%.1f\">%.0f</text>\n", view.X(x) + 2,
                             view.Y(view.minY) + 12, x);
        }
        for (double y = std::ceil(view.minY / spacing) * spacing; y <= view.maxY; y += spacing) {
            lines += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                            view.X(view.minX), view.Y(y), view.X(view.maxX), view.Y(y));
            labels += Format("<text x=\"%.1f\" y=\"%.1f\">%.0f</text>\n", view.X(view.minX) + 2,
                             view.Y(y) - 2, y);
        }
        return lines + "</g>\n" + labels + "</g>\n";
    }

    std::string Lines() const {
        std::string oneSided, twoSided;
        for (const LinedefRecord& line : level.linedefs) {
            const VertexRecord& a = level.vertexes[static_cast<std::size_t>(line.startVertex)];
            const VertexRecord& b = level.vertexes[static_cast<std::size_t>(line.endVertex)];
            // A line counts as two-sided only when both sidedefs are present; -1 stands for a side
            // that is not there.
            std::string& layer =
                line.rightSidedef != -1 && line.leftSidedef != -1 ? twoSided : oneSided;
            layer += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                            view.X(a.x), view.Y(a.y), view.X(b.x), view.Y(b.y));
        }
        // The one-sided lines come second so that the thicker, darker walls lie on top where lines
        // meet.
        return "<g stroke=\"#9a9a9a\" stroke-width=\"0.8\">\n" + twoSided +
               "</g>\n<g stroke=\"#1a1a1a\" stroke-width=\"1.6\">\n" + oneSided + "</g>\n";
    }

    // A ring around the box, never smaller than kLeastRing, with `label`
    // beside it in `colour` when given.
    std::string Ring(const PlaneBox& box, const std::string& label, const char* colour) {
        // Adds 4 pixels of room on each side before the minimum applies: a box 4 units wide at
        // scale 0.5 gives 2 + 8 = 10, which is raised to 16.
        const double width = std::max((box.maxX - box.minX) * view.scale + 8, kLeastRing);
        const double height = std::max((box.maxY - box.minY) * view.scale + 8, kLeastRing);
        // Worked out from the centre, so turning y upside down does not swap the top and bottom of
        // the rectangle.
        const double cx = view.X((box.minX + box.maxX) / 2), cy = view.Y((box.minY + box.maxY) / 2);
        std::string ring = Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n",
                                  cx - width / 2, cy - height / 2, width, height);
        if (!label.empty()) {
            const double x = cx + width / 2 + 3;
            // The text must switch the stroke off, since it would otherwise inherit the outline of
            // the group the ring is in.
            ring += Format("<text x=\"%.1f\" y=\"%.1f\" stroke=\"none\" fill=\"%s\">%s</text>\n", x,
                           LabelY(x, cy + 4, label), colour, label.c_str());
        }
        return ring;
    }

    std::string WrongRegions() {
        std::string red;
        for (const AreaPiece& piece : inspection.sectors.exact.wrongPieces)
            red += PathOf(piece.polygon);
        std::string layer = "<path fill=\"#e00000\" fill-opacity=\"0.85\" d=\"" + red + "\"/>\n";
        layer += "<g fill=\"none\" stroke=\"#e00000\" stroke-width=\"1.5\" font-size=\"11\">\n";
        const std::vector<WrongRegion>& regions = inspection.sectors.exact.regions;
        // Each region gets a ring, but only the first few a label, which keeps a badly broken
        // level readable.
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const WrongRegion& r = regions[i];
            const std::string label = i < kLabelledRegions ? Format("(%d, %d) to (%d, %d)", r.minX,
                                                                    r.minY, r.maxX, r.maxY)
                                                           : "";
            layer += Ring({static_cast<double>(r.minX), static_cast<double>(r.minY),
                           static_cast<double>(r.maxX), static_cast<double>(r.maxY)},
                          label, "#e00000");
        }
        layer +=
            "</g>\n<g fill=\"none\" stroke=\"#7a3b00\" stroke-width=\"1.5\" font-size=\"11\">\n";
        // The map is ordered by subsector number, so the lowest numbers are the ones that get
        // labels.
        std::size_t labelled = 0;
        for (const auto& [subsector, box] : twoSectorBoxes) {
            const std::string label =
                labelled++ < kLabelledItems
                    ? Format("subsector %d at (%.0f, %.0f)", subsector, (box.minX + box.maxX) / 2,
                             (box.minY + box.maxY) / 2)
                    : "";
            layer += Ring(box, label, "#7a3b00");
        }
        return layer + "</g>\n";
    }

    // Marks the places of single faults, each kind in a group with its own colour: crossing segs,
    // zero-length partitions, then things. It is called after WrongRegions, so its labels move
    // aside for those beside the rings.
    std::string Marks() {
        std::string layer = "<g fill=\"none\" stroke=\"#ff8c00\" stroke-width=\"3\">\n";
        for (const CrossingSeg& c : inspection.tree.crossingSegs) {
            const SegRecord& seg = level.segs[static_cast<std::size_t>(c.seg)];
            const PlanePoint a = PointOf(level, seg.startVertex);
            const PlanePoint b = PointOf(level, seg.endVertex);
            layer += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                            view.X(a.x), view.Y(a.y), view.X(b.x), view.Y(b.y));
        }
        layer += "</g>\n<g fill=\"none\" stroke=\"#c000c0\" stroke-width=\"2.5\">\n";
        for (const std::int32_t index : inspection.tree.zeroLengthPartitions) {
            const NodeRecord& node = level.nodes[static_cast<std::size_t>(index)];
            const double x = view.X(node.x), y = view.Y(node.y);
            // The path is relative after its start: down right by 12, back up by 12, then down
            // left by 12, a cross centred on the node's point.
            layer += Format("<path d=\"M%.1f %.1fl12 12m0 -12l-12 12\"/>\n", x - 6, y - 6);
        }
        layer +=
            "</g>\n<g fill=\"none\" stroke=\"#e00000\" stroke-width=\"2.5\" font-size=\"11\">\n";
        const std::vector<WrongThing>& things = inspection.sectors.thingsWrong;
        for (std::size_t i = 0; i < things.size(); ++i) {
            const WrongThing& t = things[i];
            layer +=
                Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"9\"/>\n", view.X(t.x), view.Y(t.y));
            if (i < kLabelledItems) {
                const std::string label = Format("thing %d at (%d, %d)", t.index, t.x, t.y);
                // Clears the circle of radius 9 and its stroke.
                const double x = view.X(t.x) + 12;
                layer += Format(
                    "<text x=\"%.1f\" y=\"%.1f\" stroke=\"none\" fill=\"#e00000\">%s</text>\n", x,
                    LabelY(x, view.Y(t.y) + 4, label), label.c_str());
            }
        }
        return layer + "</g>\n";
    }

    std::string Title() const {
        const TreeFigures& tree = inspection.tree;
        const SectorCheck& check = inspection.sectors;
        return Format(
            "<text x=\"%.0f\" y=\"24\" font-size=\"20\" font-weight=\"bold\">%s</text>\n"
            "<text x=\"%.0f\" y=\"44\" font-size=\"13\">%d nodes, depth %d; wrong area %.4f %%; "
            "subsectors facing two sectors: %zu; zero-length partitions: %zu; crossing segs: %zu; "
            "things in a wrong sector: %zu</text>\n",
            kPad, inspection.name.c_str(), kPad, tree.nodes, tree.depth, check.WrongAreaPercent(),
            tree.twoSectorSubsectors.size(), tree.zeroLengthPartitions.size(),
            tree.crossingSegs.size(), check.thingsWrong.size());
    }

    std::string Legend() const {
        const double x = view.Width() - kLegendWidth + 10;
        // This one variable is the legend's cursor. It starts at 66, each entry moves it down by
        // 26 first, and so the first swatch stands at 92.
        double y = kTitleHeight + 10;
        std::string legend = Format(
            "<g font-size=\"13\">\n<text x=\"%.0f\" y=\"%.0f\" "
            "font-weight=\"bold\">Legend</text>\n",
            x, y + 4);
        // Each entry's swatch is drawn by `swatch` at the entry's own height.
        const auto entry = [&](auto swatch, const char* text) {
            y += 26;
            // The swatch is drawn only now, after y has moved, so it lands level with its text.
            legend +=
                swatch() + Format("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", x + 34, y + 4, text);
        };
        const auto line = [&](const char* style) {
            // Returns a function instead of text, because the height is not known until entry
            // calls it. x and y are held by reference to see the moved value; style is copied, as
            // the parameter is gone by then.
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
        // The style is passed as a value and not as a format, so its percent signs stand single,
        // unlike those in SectorColour.
        entry(box("fill=\"hsl(137,55%,78%)\""), "floor, in the tree's sector's colour");
        entry(line("stroke=\"#2050d0\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\""),
              "partition line (first levels)");
        entry(box("fill=\"#e00000\""), "wrong-sector region (ringed)");
        entry(box("fill=\"url(#hatch)\" stroke=\"#7a3b00\""), "subsector facing two sectors");
        entry(box("fill=\"url(#unreachable)\" stroke=\"#606060\""), "unreachable subsector");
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
        // Asks GridSpacing with the same view as Grid does, so the text agrees with the lines
        // drawn.
        entry(line("stroke=\"#d8d8d8\" stroke-width=\"0.7\""),
              GridSpacing(view) > 512 ? "grid every 1024 units" : "grid every 512 units");
        return legend + "</g>\n";
    }
};

// The two fills named by url(#hatch) and url(#unreachable) in the layers and the legend; an id
// changed here must be changed there too.
constexpr const char* kPatterns =
    "<defs><pattern id=\"hatch\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#ffd27a\"/>"
    "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"8\" stroke=\"#7a3b00\" stroke-width=\"3\"/></pattern>"
    "<pattern id=\"unreachable\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(-45)\"><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#606060\" "
    "stroke-width=\"1.5\"/></pattern></defs>\n";

}  // namespace

std::string SvgPicture(const InspectedLevel& level, const LevelInspection& inspection) {
    // BoundsOf and Lines look up vertices without a check, so they may run only when no lump is
    // missing and no fault was found in the level.
    const bool drawLines = inspection.missingLump.empty() && inspection.levelFault.empty();
    Painter painter{
        level, inspection, ViewOf(drawLines ? BoundsOf(level) : LevelBounds{}, drawLines),
        "",    "",         "",
        {},    {}};
    // Floor, Tree, WrongRegions and Marks index nodes, subsectors and segs directly, so they wait
    // for an inspection that got as far as checking sectors. Otherwise the layers stay empty and
    // their groups are written without content.
    const bool drawTree = inspection.sectorsChecked;
    if (drawTree) {
        std::vector<bool> facesTwoSectors(level.subsectors.size(), false);
        for (const TwoSectorSubsector& s : inspection.tree.twoSectorSubsectors)
            facesTwoSectors[static_cast<std::size_t>(s.subsector)] = true;
        std::vector<AreaPiece> floor;
        // Called here for the floor pieces it collects; its result is not used, as the wrong areas
        // drawn come from the inspection.
        MeasureWrongArea(level, facesTwoSectors, &floor);
        painter.Floor(floor);
        painter.Tree();
    }
    std::string svg = Format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 "
        "%.0f %.0f\" "
        "font-family=\"sans-serif\">\n",
        painter.view.Width(), painter.view.Height(), painter.view.Width(), painter.view.Height());
    svg += kPatterns;
    svg += Format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", painter.view.Width(),
                  painter.view.Height());
    svg += painter.Title();
    if (drawLines) svg += painter.Grid();
    // The floor is painted over the grid, so grid lines show through only where no floor is drawn.
    svg += "<g>\n" + painter.floorLayer + painter.unreachableLayer + "</g>\n";
    if (drawTree) svg += painter.WrongRegions();
    // From here on the lines and marks go over the coloured floor and the red regions, which would
    // otherwise hide them.
    svg += "<g stroke=\"#2050d0\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\">\n" +
           painter.partitionLayer + "</g>\n";
    if (drawLines) svg += painter.Lines();
    if (drawTree) svg += painter.Marks();
    svg += painter.Legend();
    return svg + "</svg>\n";
}
