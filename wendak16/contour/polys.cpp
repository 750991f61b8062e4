// The polygon builder: exact links, zero-length splicing, gap bridging and reading off the chains.
#include "wendak16/contour/polys.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "wendak16/kernel/heapsorts.h"

namespace wendak16::contour {

using kernel::to_single;

namespace {

// next_segment of positions 0 and N+1: the search position ran off the sorted starts.
constexpr int off_end_marker = -999;

// A list of at most `limit` segment numbers.
struct LinkList {
    explicit LinkList(int limit) : limit(limit) {}
    std::vector<int> entries;
    int limit;
    int size = 0;

    // Refuses the entry once limit is reached and leaves the list as it was; the callers turn
    // false into a capacity status. Entries count from 0, while the segment numbers they hold
    // count from 1.
    bool append(int segment) {
        if (size == limit) {
            return false;
        }
        entries.push_back(segment);
        ++size;
        return true;
    }
    int operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }
};

// Working storage of one call, entries 0..N+1.
struct Links {
    explicit Links(int n)
        : next(static_cast<std::size_t>(n) + 2),
          is_successor(static_cast<std::size_t>(n) + 2),
          placed(static_cast<std::size_t>(n) + 2) {}
    // 0 means that no segment follows yet, a positive value is the number of the one that does,
    // and off_end_marker stands only at 0 and N+1.
    std::vector<int> next;
    // Set once some segment leads to this one, so that no start is linked twice. That is why
    // following next from a segment either comes back to it or ends at 0.
    std::vector<char> is_successor;
    std::vector<char> placed;

    int& next_of(int i) { return next[static_cast<std::size_t>(i)]; }
    char& successor(int i) { return is_successor[static_cast<std::size_t>(i)]; }
    char& is_placed(int i) { return placed[static_cast<std::size_t>(i)]; }
};

float squared(long double d) { return to_single(d * d); }

}  // namespace

BatchPolygonSet::BatchPolygonSet(const ContourCapacity& capacity)
    : capacity(capacity),
      point_x(std::min(capacity.polygon_points, max_polygon_points)),
      point_y(std::min(capacity.polygon_points, max_polygon_points)),
      first_point(capacity.polygons),
      last_point(capacity.polygons),
      is_closed(capacity.polygons) {}

// Works in four passes: exact end-to-start links, splicing of leftover zero-length segments,
// bridging of the remaining gaps, then reading the chains off as points. Segment numbers are
// positions after the sort, and the caller's store stays in that order. After a capacity status
// the set may end in a polygon whose last_point was not written, so its contents count only after
// done.
PolysStatus assemble_batch_polygons(SegmentStore& segments, BatchPolygonSet& polygons,
                                    kernel::RunHooks& hooks) {
    polygons.polygon_count = 0;
    polygons.point_count = 0;
    polygons.area = 0.0f;
    const int n = segments.segment_count;
    if (n < 2) {
        return PolysStatus::done;  // one segment cannot form a loop
    }
    auto& sx = segments.start_x;
    auto& sy = segments.start_y;
    auto& ex = segments.end_x;
    auto& ey = segments.end_y;
    // The link search needs start_x ascending, and the ends must move along with their starts.
    kernel::heap_sort_four(sx.data(), sy.data(), ex.data(), ey.data(), n);

    Links links(n);
    links.next_of(0) = off_end_marker;
    links.next_of(n + 1) = off_end_marker;

    // Exact links: a search position and direction carried from one end to the next.
    LinkList unmatched(polygons.capacity.link_list);
    int j = 1;
    int d = 1;
    for (int i = 1; i <= n; ++i) {
        const float x = ex[i];
        const float y = ey[i];
        // Going up, j stops at the first start with sx >= x; going down, at the last with sx <= x.
        // Either way a run of equal x is entered at its near edge.
        if (d == 1) {
            assert(j >= 1);
            while (j <= n && sx[j] < x) {
                ++j;
            }
        } else {
            assert(j <= n);
            while (j >= 1 && sx[j] > x) {
                --j;
            }
        }
        const int j0 = j;
        bool ran_off = false;
        for (;;) {
            // Tested before the coordinates, because j may be 0 or n + 1, where there is no
            // segment to compare. Turning d round and stepping once puts j back on 1 or n for the
            // next end.
            if (links.next_of(j) == off_end_marker) {
                if (!unmatched.append(i)) {
                    return PolysStatus::too_many_unmatched_ends;
                }
                d = -d;
                j += d;
                ran_off = true;
                break;
            }
            // The j == i test keeps a zero-length segment, whose end equals its own start, from
            // becoming its own successor.
            if (links.successor(j) || j == i) {
                j += d;
                continue;
            }
            // The starts are sorted, so once x differs the run of equal x is exhausted and no
            // later position can match.
            if (sx[j] != x) {
                if (!unmatched.append(i)) {
                    return PolysStatus::too_many_unmatched_ends;
                }
                break;
            }
            if (sy[j] != y) {
                j += d;
                continue;
            }
            links.next_of(i) = j;
            links.successor(j) = true;
            break;
        }
        if (ran_off || i == n) {
            continue;
        }
        // Going down, every start up to j0 is at or below this x, so a larger next x can begin at
        // j0 + 1. With start x values 1, 2, 2, 5 and x = 2, j0 is 3 and a next x of 5 begins at 4.
        // The upward case mirrors this. For an equal x the run is scanned again from j0, since
        // starts passed over for their y may fit the next end.
        if (ex[i + 1] > ex[i] && d == -1) {
            j = j0 + 1;
            d = 1;
        } else if (ex[i + 1] < ex[i] && d == 1) {
            j = j0 - 1;
            d = -1;
        } else if (ex[i + 1] == ex[i]) {
            j = j0;
        }
    }

    // Zero-length segments whose point ends another segment join that segment's chain. One that
    // already follows a segment stays where it is: splicing it again would link it to itself.
    int remaining = unmatched.size;
    for (int u = 0; u < unmatched.size; ++u) {
        const int h = unmatched[u];
        if (ex[h] != sx[h] || ey[h] != sy[h] || links.successor(h)) {
            continue;
        }
        for (int k = 1; k <= n; ++k) {
            if (k != h && ex[k] == ex[h] && ey[k] == ey[h]) {
                // Inserts h behind k: if 3 led to 5 and h is 4, the chain becomes 3, 4, 5. If k
                // was open itself, h takes over its 0, so either way there is one open end fewer.
                links.next_of(h) = links.next_of(k);
                links.successor(h) = true;
                links.next_of(k) = h;
                --remaining;
                break;
            }
        }
    }

    // Every end still open is bridged to the nearest start still free, however far.
    if (remaining > 0) {
        // Each link uses up one end and one start, so as many starts as ends are still open here.
        LinkList open_starts(polygons.capacity.link_list);
        for (int t = 1; t <= n; ++t) {
            if (!links.successor(t) && !open_starts.append(t)) {
                return PolysStatus::too_many_open_starts;
            }
        }
        for (int u = 0; u < unmatched.size && open_starts.size > 0; ++u) {
            const int h = unmatched[u];
            if (links.next_of(h) != 0) {
                continue;
            }
            float best = 1.0e30f;
            int candidate = 0;
            for (int o = 0; o < open_starts.size; ++o) {
                const int t = open_starts[o];
                if (links.successor(t) || t == h) {
                    continue;
                }
                const float dx2 = squared(static_cast<long double>(sx[t]) - ex[h]);
                // The x part alone rules out a start when it already reaches best: with best 4, an
                // x difference of 3 gives 9 and y is not looked at. Both comparisons are strict,
                // so the lowest-numbered start wins a tie.
                if (dx2 < best) {
                    const float dist = to_single(static_cast<long double>(dx2) +
                                                 squared(static_cast<long double>(sy[t]) - ey[h]));
                    if (dist < best) {
                        candidate = t;
                        best = dist;
                    }
                }
            }
            // No candidate is left when the only free start is h's own; h then keeps 0 and is read
            // off as an open chain.
            if (candidate != 0) {
                links.next_of(h) = candidate;
                links.successor(candidate) = true;
            }
        }
    }

    // Reading off: each walk starts at the lowest segment not yet placed.
    auto append_point = [&polygons](float x, float y) {
        if (polygons.point_count == polygons.capacity.polygon_points) {
            return false;
        }
        // Reached only when the capacity exceeds max_polygon_points, the most that the constructor
        // allocates. The size doubles up to the capacity: 60 points with a capacity of 100 grow to
        // 100, not 120.
        if (polygons.point_count == polygons.point_x.size()) {
            const int grown = static_cast<int>(
                std::min<long long>(std::max(2LL * polygons.point_count, 16LL), polygons.capacity.polygon_points));
            polygons.point_x.resize(grown);
            polygons.point_y.resize(grown);
        }
        ++polygons.point_count;
        polygons.point_x[polygons.point_count] = x;
        polygons.point_y[polygons.point_count] = y;
        return true;
    };
    for (int i = 1; i <= n; ++i) {
        if (links.is_placed(i)) {
            continue;
        }
        if (polygons.polygon_count == polygons.capacity.polygons) {
            return PolysStatus::too_many_polygons;
        }
        const int m = ++polygons.polygon_count;
        polygons.first_point[m] = polygons.point_count + 1;
        int k = i;
        int last = i;
        // Only starts are stored, so a closed polygon does not repeat its first point, and at a
        // bridged gap the unmatched end itself is left out.
        do {
            if (!append_point(sx[k], sy[k])) {
                return PolysStatus::too_many_points;
            }
            links.is_placed(k) = true;
            last = k;
            k = links.next_of(k);
        } while (k != 0 && k != i);
        if (k == i) {
            polygons.is_closed[m] = true;
        } else {
            hooks.write_line(" open");
            polygons.is_closed[m] = false;
            // The last end has no following start to stand for it, so it is added here, and the
            // first start is repeated to close the outline. A lone segment thus gives start, end,
            // start.
            if (!append_point(ex[last], ey[last]) || !append_point(sx[i], sy[i])) {
                return PolysStatus::too_many_points;
            }
        }
        polygons.last_point[m] = polygons.point_count;
    }
    return PolysStatus::done;
}

namespace {

// True when points first..last of polygons hold at least three distinct positions.
bool encloses_something(const BatchPolygonSet& polygons, int first, int last) {
    const auto& x = polygons.point_x;
    const auto& y = polygons.point_y;
    // 0 means that no second position has been found, as points count from 1. Points A, B, A give
    // false; A, B, C give true, even when they lie on one line.
    int second = 0;
    for (int i = first + 1; i <= last; ++i) {
        if (x[i] == x[first] && y[i] == y[first]) {
            continue;
        }
        if (second == 0) {
            second = i;
        } else if (x[i] != x[second] || y[i] != y[second]) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Compacts in place: the write position never passes the read position, so no point is overwritten
// before it is read. If points 1..2 are dropped and 3..6 kept, the latter move to 1..4. The area
// is left as summed.
void drop_phantom_polygons(BatchPolygonSet& polygons) {
    int kept = 0;
    int point_count = 0;
    for (int m = 1; m <= polygons.polygon_count; ++m) {
        const int first = polygons.first_point[m];
        const int last = polygons.last_point[m];
        if (!encloses_something(polygons, first, last)) {
            continue;
        }
        ++kept;
        polygons.first_point[kept] = point_count + 1;
        for (int i = first; i <= last; ++i) {
            ++point_count;
            polygons.point_x[point_count] = polygons.point_x[i];
            polygons.point_y[point_count] = polygons.point_y[i];
        }
        polygons.last_point[kept] = point_count;
        polygons.is_closed[kept] = polygons.is_closed[m];
    }
    polygons.polygon_count = kept;
    polygons.point_count = point_count;
}

}  // namespace wendak16::contour
