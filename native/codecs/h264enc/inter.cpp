// Decision of P-slice macroblocks: vector prediction and the P_Skip vector, the integer motion
// search on a checkerboard SAD, the partition choice from the search's own visits, sub-pel
// refinement on pixel averages, the weighing against intra, and the motion compensation a
// decoder performs (6-tap luma, bilinear chroma).
#include "native/codecs/h264enc/block_kernels.h"
#include "native/codecs/h264enc/h264enc_internal.h"

#include "native/codecs/h264enc/inter_kernels.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace h264enc {

namespace {

int Median(int a, int b, int c)
{
    const int lo = a < b ? a : b;
    const int hi = a < b ? b : a;
    return c < lo ? lo : (c > hi ? hi : c);
}

struct Mv {
    int x, y;
    bool operator==(const Mv& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Mv& o) const { return !(*this == o); }
};

// ---- Vector prediction ---------------------------------------------------------------------

// The 8x8 blocks around and inside the macroblock that vector prediction reads: cell
// (by + 1) * 4 + bx + 1 for bx in -1..2 and by in -1..1, (0..1, 0..1) the macroblock's own blocks
// as its partitions are decided. Blocks right of the macroblock are not coded yet. Bit `cell` of
// `available` says the block is there, of `inter` that it has a vector; a block without one has
// the zero vector.
struct Field {
    uint32_t available;
    uint32_t inter;
    Mv mv[12];
};

constexpr int CellOf(int bx, int by)
{
    return (by + 1) * 4 + bx + 1;
}

inline bool Has(uint32_t mask, int cell)
{
    return (mask >> cell) & 1;
}

Field OutsideNeighbours(const H264EncContext* c)
{
    const Macroblock& mb = c->mb;
    // Read once into locals: the field is the caller's, which the compiler cannot tell apart
    // from the context, so each store into it would read these again.
    const uint32_t nb = mb.nb;
    const int row = 2 * 2 * c->mbW; // the motion field's entries a row of 8x8 blocks
    const int16_t* corner = c->motion + 2 * (2 * mb.y * 2 * c->mbW + 2 * mb.x);
    Field f{};
    // Without a branch on the neighbour flags: a neighbour without a vector reads a zero pair.
    static constexpr int16_t kNoVector[2] = {0, 0};
    auto load = [&](int bx, int by, uint32_t flag) {
        const int cell = CellOf(bx, by);
        const uint32_t available = (nb & flag) != 0;
        const uint32_t inter = (nb & (flag << kNbInterShift)) != 0;
        f.available |= available << cell;
        f.inter |= inter << cell;
        const int16_t* m = inter ? corner + by * row + 2 * bx : kNoVector;
        f.mv[cell] = {m[0], m[1]};
    };
    load(-1, -1, kNbTopLeft);
    load(0, -1, kNbTop);
    load(1, -1, kNbTop);
    load(2, -1, kNbTopRight);
    load(-1, 0, kNbLeft);
    load(-1, 1, kNbLeft);
    return f;
}

enum class Shape { Median, Top16x8, Bottom16x8, Left8x16, Right8x16 };

// Predictor of the partition whose top-left 8x8 block is (bx, by) and whose width is w8 blocks.
inline __attribute__((always_inline)) Mv PredictVector(const Field& f, int bx, int by, int w8, Shape shape)
{
    int a = CellOf(bx - 1, by);
    int b = CellOf(bx, by - 1);
    int cc = CellOf(bx + w8, by - 1);
    if (!Has(f.available, cc)) {
        cc = CellOf(bx - 1, by - 1);
    }
    if (!Has(f.available, b) && !Has(f.available, cc) && Has(f.available, a)) {
        b = a;
        cc = a;
    }
    const bool interA = Has(f.inter, a);
    const bool interB = Has(f.inter, b);
    const bool interC = Has(f.inter, cc);
    switch (shape) {
    case Shape::Top16x8:
        if (interB)
            return f.mv[b];
        break;
    case Shape::Bottom16x8:
    case Shape::Left8x16:
        if (interA)
            return f.mv[a];
        break;
    case Shape::Right8x16:
        if (interC)
            return f.mv[cc];
        break;
    case Shape::Median: break;
    }
    if (interA + interB + interC == 1) {
        return f.mv[interA ? a : (interB ? b : cc)];
    }
    const Mv& va = f.mv[a];
    const Mv& vb = f.mv[b];
    const Mv& vc = f.mv[cc];
    return {Median(va.x, vb.x, vc.x), Median(va.y, vb.y, vc.y)};
}

// `pred16` is PredictVector(outside, 0, 0, 2, Shape::Median), found before the search.
Mv SkipVector(const Field& outside, const Mv& pred16)
{
    constexpr int a = CellOf(-1, 0);
    constexpr int b = CellOf(0, -1);
    constexpr uint32_t both = 1u << a | 1u << b;
    if ((outside.available & both) != both || (Has(outside.inter, a) && outside.mv[a] == Mv{0, 0}) ||
        (Has(outside.inter, b) && outside.mv[b] == Mv{0, 0})) {
        return {0, 0};
    }
    return pred16;
}

// ---- Motion compensation -------------------------------------------------------------------

// Copies the neighbourhood of the block at (x, y) of a plane (width x height) into `area`
// (areaStride wide, `rows` rows, the block at column `left` and row `top`), every position held
// to the picture as a decoder reads a reference outside it. Returns the block's place in the
// area.
const uint8_t* HeldToPicture(const uint8_t* plane, int stride, int width, int height, int x, int y, int rows, int left,
                             int top, uint8_t* area, int areaStride)
{
    for (int r = 0; r < rows; ++r) {
        const int py = std::clamp(y - top + r, 0, height - 1);
        const uint8_t* row = plane + py * stride;
        for (int col = 0; col < areaStride; ++col) {
            area[r * areaStride + col] = row[std::clamp(x - left + col, 0, width - 1)];
        }
    }
    return area + top * areaStride + left;
}

// Writes the prediction of every 8x8 quadrant (and its 4x4 chroma block) into the work area.
// The reference's margins (32 luma, 16 chroma pixels, ExtendBorders) hold every searched vector
// with the interpolation's reach and the kernels' whole-register loads; a predicted vector (a
// skip vector carried along a row to the picture's edge) may reach further, and its block is
// then predicted from a copy of its neighbourhood held to the picture.
void MotionCompensate(H264EncContext* c, const Mv mv[4])
{
    Macroblock& mb = c->mb;
    const Picture& ref = c->pictures[1 - c->current];
    // Blocks as large as the vectors allow (a sample's prediction does not depend on the block
    // it is predicted in): the whole macroblock, its two halves, or its four quadrants.
    const bool rows = mv[0] == mv[1] && mv[2] == mv[3];    // each half across one vector
    const bool columns = mv[0] == mv[2] && mv[1] == mv[3]; // each half down one vector
    struct Blocks {
        int count, w, h;
        int quadrants[4];
    };
    static constexpr Blocks kWhole{1, 16, 16, {0}}, kRows{2, 16, 8, {0, 2}}, kColumns{2, 8, 16, {0, 1}},
        kQuadrants{4, 8, 8, {0, 1, 2, 3}};
    const Blocks& blocks = rows ? (columns ? kWhole : kRows) : (columns ? kColumns : kQuadrants);
    const int w = blocks.w;
    const int h = blocks.h;
    for (int b = 0; b < blocks.count; ++b) {
        const int q = blocks.quadrants[b];
        const int qx = (q & 1) * 8;
        const int qy = (q >> 1) * 8;
        const int lx = mb.x * 16 + qx + (mv[q].x >> 2);
        const int ly = mb.y * 16 + qy + (mv[q].y >> 2);
        const uint8_t* lumaRef = ref.y + ly * c->stride + lx;
        int lumaStride = c->stride;
        alignas(32) uint8_t lumaArea[32 * 64]; // 16 + 16 rows, the block at (16, 8)
        if (lx < -24 || lx + w > c->w16 + 16 || ly < -24 || ly + h > c->h16 + 24) {
            lumaRef = HeldToPicture(ref.y, c->stride, c->w16, c->h16, lx, ly, h + 16, 16, 8, lumaArea, 64);
            lumaStride = 64;
        }
        InterpolateLuma(lumaRef, lumaStride, mv[q].x & 3, mv[q].y & 3, w, h, mb.rec + kRecOrigin + qy * kRecStride + qx,
                        kRecStride);
        const int cx = mb.x * 8 + qx / 2 + (mv[q].x >> 3);
        const int cy = mb.y * 8 + qy / 2 + (mv[q].y >> 3);
        const uint8_t* refU = ref.u + cy * c->strideC + cx;
        const uint8_t* refV = ref.v + cy * c->strideC + cx;
        int chromaStride = c->strideC;
        alignas(32) uint8_t chromaArea[2][16 * 32]; // 8 + 8 rows, the block at (8, 4)
        if (cx < -12 || cx + w / 2 > c->w16 / 2 + 8 || cy < -12 || cy + h / 2 > c->h16 / 2 + 12) {
            refU = HeldToPicture(ref.u, c->strideC, c->w16 / 2, c->h16 / 2, cx, cy, h / 2 + 8, 8, 4, chromaArea[0], 32);
            refV = HeldToPicture(ref.v, c->strideC, c->w16 / 2, c->h16 / 2, cx, cy, h / 2 + 8, 8, 4, chromaArea[1], 32);
            chromaStride = 32;
        }
        const int at = kRecOriginC + (qy / 2) * kRecStrideC + qx / 2;
        InterpolateChromaPair(refU, refV, chromaStride, mv[q].x & 7, mv[q].y & 7, w / 2, h / 2, mb.recC[0] + at,
                              mb.recC[1] + at, kRecStrideC);
    }
}

// ---- Integer search ------------------------------------------------------------------------

struct Search {
    const uint8_t* src;                 // 16x16
    alignas(32) uint8_t packedSrc[128]; // its checkerboard pixels, for the AVX2 SADs
    const uint8_t* ref;                 // reference luma at the macroblock's position
    int stride;
    int lambda;
    Mv pred; // quarter-pel predictor of the 16x16 vector
    int xMin, xMax, yMin, yMax;
    VisitTable visits; // full-pel vectors and their quadrant SADs, doubled
    int count;
    uint64_t* visited; // the context's visitedBits
    bool marked;       // whether the visits' bits are set
    int bestX, bestY, bestCost;
};

// The bit of a position inside the window in the visited bit map: a row of kVisitedRowWords
// words per vertical offset, the window's corner at bit 0.
inline int VisitedBit(int x, int y)
{
    return (y + kWindowLimit) * (64 * kVisitedRowWords) + x + kWindowLimit;
}

bool Visited(const Search& s, int x, int y)
{
    const int bit = VisitedBit(x, y);
    return (s.visited[bit >> 6] >> (bit & 63)) & 1;
}

// Keeps the visit at `index` (its SADs in the table, summed in `sad`) as the best when it
// undercuts it. Returns its cost.
inline int Weigh(Search& s, int index, int sad)
{
    const int x = s.visits.x[index];
    const int y = s.visits.y[index];
    const int cost = sad + VectorCost(s.lambda, 4 * x - s.pred.x, 4 * y - s.pred.y);
    if (cost < s.bestCost) {
        s.bestCost = cost;
        s.bestX = x;
        s.bestY = y;
    }
    return cost;
}

inline void MarkVisited(Search& s, int x, int y)
{
    const int bit = VisitedBit(x, y);
    s.visited[bit >> 6] |= uint64_t{1} << (bit & 63);
}

// Evaluates a full-pel position (inside the window, not visited before) and keeps the best.
// Returns its cost.
int Evaluate(Search& s, int x, int y)
{
    // A search visits far fewer positions than the table holds (the candidates, at most 24
    // hexagon steps of six and the ring of eight), so every visit has its entry.
    static_assert(6 + 24 * 6 + 8 <= kMaxVisits, "a visit for every position a search tries");
    MarkVisited(s, x, y);
    const int index = s.count++;
    s.visits.x[index] = x;
    s.visits.y[index] = y;
    int sad;
    CheckerVisits(s.src, s.packedSrc, s.ref, s.stride, s.visits, index, 1, &sad);
    return Weigh(s, index, sad);
}

// One unsigned compare an axis: below the minimum wraps past the window's width.
bool InWindow(const Search& s, int x, int y)
{
    return (static_cast<unsigned>(x - s.xMin) <= static_cast<unsigned>(s.xMax - s.xMin)) &
           (static_cast<unsigned>(y - s.yMin) <= static_cast<unsigned>(s.yMax - s.yMin));
}

// Tries a position when it is inside the window and new; INT_MAX otherwise.
int Try(Search& s, int x, int y)
{
    if (!InWindow(s, x, y) || Visited(s, x, y)) {
        return INT_MAX;
    }
    return Evaluate(s, x, y);
}

// Adds the candidate's full-pel position, held to the window, as a visit unless an earlier
// candidate has it.
void AddCandidate(Search& s, Mv quarterPel)
{
    int x = (quarterPel.x + 2) >> 2;
    int y = (quarterPel.y + 2) >> 2;
    x = x < s.xMin ? s.xMin : (x > s.xMax ? s.xMax : x);
    y = y < s.yMin ? s.yMin : (y > s.yMax ? s.yMax : y);
    for (int i = 0; i < s.count; ++i) {
        if (s.visits.x[i] == x && s.visits.y[i] == y) {
            return;
        }
    }
    s.visits.x[s.count] = x;
    s.visits.y[s.count] = y;
    ++s.count;
}

void SmallDiamond(Search& s)
{
    static const int kDx[4] = {-1, 0, 1, 0}; // W, N, E, S
    static const int kDy[4] = {0, -1, 0, 1};
    int last = 0;
    bool moved = false;
    for (int pass = 0; pass < 5; ++pass) {
        const int cx = s.bestX;
        const int cy = s.bestY;
        int move = -1;
        for (int k = 0; k < 4; ++k) {
            const int dir = (last + k) & 3;
            if (moved && dir == ((last + 2) & 3)) {
                continue; // where the last move came from
            }
            const int before = s.bestCost;
            const int cost = Try(s, cx + kDx[dir], cy + kDy[dir]);
            if (s.bestCost < before) {
                move = dir;
            } else if (s.bestCost > 512 && cost != INT_MAX && cost > s.bestCost + (s.bestCost >> pass)) {
                break;
            }
        }
        if (move < 0) {
            return;
        }
        last = move;
        moved = true;
    }
}

// Tries the points cx + points[order[j]] (j below count, at most 8) that are inside the window
// and new, in order: their SADs from one kernel call, their costs weighed one after the other
// (no point of a step depends on another's cost). Bit j of the result is set for each point
// that lowered the best cost.
uint32_t TryAround(Search& s, int cx, int cy, const int (*points)[2], const int* order, int count)
{
    const int first = s.count;
    int which[8];
    for (int j = 0; j < count; ++j) {
        const int x = cx + points[order[j]][0];
        const int y = cy + points[order[j]][1];
        if (!InWindow(s, x, y) || Visited(s, x, y)) {
            continue;
        }
        MarkVisited(s, x, y);
        which[s.count - first] = j;
        s.visits.x[s.count] = x;
        s.visits.y[s.count] = y;
        ++s.count;
    }
    const int n = s.count - first;
    int sads[8];
    CheckerVisits(s.src, s.packedSrc, s.ref, s.stride, s.visits, first, n, sads);
    uint32_t lowered = 0;
    for (int i = 0; i < n; ++i) {
        const int before = s.bestCost;
        Weigh(s, first + i, sads[i]);
        lowered |= static_cast<uint32_t>(s.bestCost < before) << which[i];
    }
    return lowered;
}

void HexagonSearch(Search& s, bool smallOnly, int thr)
{
    static const int kLarge[6][2] = {{-4, 0}, {-2, -4}, {2, -4}, {4, 0}, {2, 4}, {-2, 4}};
    static const int kSmall[6][2] = {{-2, 0}, {-1, -2}, {1, -2}, {2, 0}, {1, 2}, {-1, 2}};
    static const int kAllPoints[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // (m + 5) % 6, m and (m + 1) % 6 in increasing order, for each m.
    static const int kFollowUps[6][3] = {{0, 1, 5}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {0, 4, 5}};
    int size = smallOnly ? 1 : 0; // 0 large, 1 small
    int moveIndex = -1;           // the point moved to in the last step, or -1: try all six
    for (int step = 0; step < 24; ++step) {
        if (step > 0 && s.bestCost < 16 * thr) {
            break;
        }
        const int(*points)[2] = size == 0 ? kLarge : kSmall;
        const int cx = s.bestX;
        const int cy = s.bestY;
        // After a move only the point moved to and its two neighbours on the hexagon, in the
        // order of their indices as in a full step.
        const int* order = moveIndex >= 0 ? kFollowUps[moveIndex] : kAllPoints;
        const int count = moveIndex >= 0 ? 3 : 6;
        const uint32_t lowered = TryAround(s, cx, cy, points, order, count);
        // The last point that lowered the cost is the one moved to.
        const int moved = lowered != 0 ? order[31 - __builtin_clz(lowered)] : -1;
        if (moved >= 0) {
            moveIndex = moved;
            continue;
        }
        if (size == 1) {
            break;
        }
        size = 1;
        moveIndex = -1;
    }
    static const int kRing[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    TryAround(s, s.bestX, s.bestY, kRing, kAllPoints, 8);
}

void SearchFromCandidates(H264EncContext* c, Search& s, const Mv& pred)
{
    const Macroblock& mb = c->mb;
    const int thr = c->q.thr;
    s.src = mb.src;
#ifdef __SSE2__
    if (UseAvx2()) {
        CheckerPackAvx2(mb.src, s.packedSrc);
    }
#endif
    const Picture& ref = c->pictures[1 - c->current];
    s.stride = c->stride;
    s.ref = ref.y + mb.y * 16 * c->stride + mb.x * 16;
    s.lambda = c->q.lambda;
    s.pred = pred;
    const int lo = -kWindowLimit;
    const int hi = kWindowLimit;
    s.xMin = -16 * mb.x - 7 > lo ? -16 * mb.x - 7 : lo;
    s.xMax = 16 * (c->mbW - mb.x) - 9 < hi ? 16 * (c->mbW - mb.x) - 9 : hi;
    s.yMin = -16 * mb.y - 7 > lo ? -16 * mb.y - 7 : lo;
    s.yMax = 16 * (c->mbH - mb.y) - 9 < hi ? 16 * (c->mbH - mb.y) - 9 : hi;
    s.count = 0;
    static_assert(sizeof c->visitedBits == sizeof(uint64_t) * kVisitedRowWords * (2 * kWindowLimit + 1),
                  "a row of the bit map for each vertical offset in the window");
    static_assert(64 * kVisitedRowWords >= 2 * kWindowLimit + 1, "a bit for each horizontal offset");
    s.visited = c->visitedBits;
    s.bestCost = INT_MAX;

    // The candidates are the first visits, in this order and each once: their SADs in one
    // kernel call, their costs weighed one after the other.
    AddCandidate(s, pred);
    const int w = c->mbW;
    if (mb.nb & kNbLeft) {
        const int16_t* m = c->motion + 2 * ((2 * mb.y) * 2 * w + 2 * mb.x - 1);
        const int16_t* m2 = m + 2 * 2 * w;
        AddCandidate(s, {m[0], m[1]});
        if (m2[0] != m[0] || m2[1] != m[1]) {
            AddCandidate(s, {m2[0], m2[1]});
        }
    }
    // Vectors the last P frame left at this macroblock's and its right neighbour's lower-left
    // blocks: where the motion of the area above was heading.
    if (mb.nb & kNbTop) {
        const int16_t* m = c->motion + 2 * ((2 * mb.y + 1) * 2 * w + 2 * mb.x);
        AddCandidate(s, {m[0], m[1]});
    }
    if (mb.nb & kNbTopRight) {
        const int16_t* m = c->motion + 2 * ((2 * mb.y + 1) * 2 * w + 2 * mb.x + 2);
        AddCandidate(s, {m[0], m[1]});
    }
    AddCandidate(s, {0, 0});
    int sads[6];
    CheckerVisits(s.src, s.packedSrc, s.ref, s.stride, s.visits, 0, s.count, sads);
    for (int i = 0; i < s.count; ++i) {
        Weigh(s, i, sads[i]);
    }

    if (s.bestCost <= 8 * thr + 64 && s.bestCost <= 512) {
        return;
    }
    // Only the steps below look visits up: the candidates' bits are set for them (and cleared
    // after the search).
    s.marked = true;
    for (int i = 0; i < s.count; ++i) {
        MarkVisited(s, s.visits.x[i], s.visits.y[i]);
    }
    if (s.bestCost < 24 * thr + 384) {
        SmallDiamond(s);
        return;
    }
    int interNeighbours = 0;
    for (uint32_t flag : {kNbLeft, kNbTop, kNbTopRight}) {
        interNeighbours += (mb.nb & (flag << kNbInterShift)) ? 1 : 0;
    }
    HexagonSearch(s, mb.x > 0 && mb.y > 0 && interNeighbours >= 2, thr);
}

void IntegerSearch(H264EncContext* c, Search& s, const Mv& pred)
{
    s.marked = false;
    SearchFromCandidates(c, s, pred);
    // Only the search looks visits up: its words are cleared for the next macroblock's.
    if (s.marked) {
        for (int i = 0; i < s.count; ++i) {
            s.visited[VisitedBit(s.visits.x[i], s.visits.y[i]) >> 6] = 0;
        }
    }
}

// ---- Partitions ----------------------------------------------------------------------------

struct Partition {
    int bx, by, w8, h8; // in 8x8 blocks
    Shape shape;
    Mv mv; // quarter-pel
    int cost;
    int sad;
};

// The visited position minimising the SAD of the given quadrants plus the vector cost.
Mv BestVisited(const Search& s, int quadMask, const Mv& pred, int lambda, int* costOut)
{
    const int index = CheapestVisit(s.visits, s.count, quadMask, pred.x, pred.y, lambda, costOut);
    return index < 0 ? Mv{0, 0} : Mv{4 * s.visits.x[index], 4 * s.visits.y[index]};
}

// Bit q for each 8x8 quadrant q (raster order) the partition covers.
int QuadMask(const Partition& p)
{
    const int row = ((1 << p.w8) - 1) << p.bx;
    return (p.h8 == 2 ? row | row << 2 : row) << (2 * p.by);
}

void MarkDecided(Field& f, const Partition& p)
{
    const int first = CellOf(p.bx, p.by);
    const uint32_t row = ((1u << p.w8) - 1) << first;
    const uint32_t cells = p.h8 == 2 ? row | row << 4 : row;
    f.available |= cells;
    f.inter |= cells;
    for (int y = 0; y < p.h8; ++y) {
        for (int x = 0; x < p.w8; ++x) {
            f.mv[first + 4 * y + x] = p.mv;
        }
    }
}

// Picks each partition's vector among the search's visits; returns the total cost.
int DecidePartitions(const H264EncContext* c, const Field& outside, const Search& s, Partition* parts, int n)
{
    const int lambda = c->q.lambda;
    Field local = outside;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        Partition& p = parts[i];
        const Mv pred = PredictVector(local, p.bx, p.by, p.w8, p.shape);
        int cost;
        p.mv = BestVisited(s, QuadMask(p), pred, lambda, &cost);
        p.cost = cost + lambda;
        total += p.cost;
        if (i + 1 < n) { // only the later partitions' predictors read it
            MarkDecided(local, p);
        }
    }
    return total;
}

// ---- Sub-pel refinement --------------------------------------------------------------------

struct QuarterStep {
    int ox, oy; // pixel offset from the integer position
    int pair;   // 0: with the right neighbour, 1: below, 2: below-right
    int vx, vy; // quarter-pel offset from the integer vector
};

enum { kPairH = 0, kPairV = 1, kPairD = 2 };

constexpr QuarterStep kQuarterSteps[44] = {
    {0, -1, kPairV, 0, -1},   {-1, -1, kPairH, -1, -2}, {0, -1, kPairH, 1, -2},   // up
    {0, 0, kPairV, 0, 1},     {-1, 1, kPairH, -1, 2},   {0, 1, kPairH, 1, 2},     // down
    {-1, 0, kPairH, -1, 0},   {-1, -1, kPairV, -2, -1}, {-1, 0, kPairV, -2, 1},   // left
    {0, 0, kPairH, 1, 0},     {1, -1, kPairV, 2, -1},   {1, 0, kPairV, 2, 1},     // right
    {-1, -1, kPairD, -1, -1}, {-1, -1, kPairV, -2, -1}, {-1, -1, kPairH, -1, -2}, // up-left
    {0, -1, kPairD, 1, -1},   {1, -1, kPairV, 2, -1},   {0, -1, kPairH, 1, -2},   // up-right
    {-1, 0, kPairD, -1, 1},   {-1, 0, kPairV, -2, 1},   {-1, 1, kPairH, -1, 2},   // down-left
    {0, 0, kPairD, 1, 1},     {1, 0, kPairV, 2, 1},     {0, 1, kPairH, 1, 2},     // down-right
    {0, -1, kPairV, 0, -1},   {-1, 0, kPairH, -1, 0},   {0, 0, kPairH, 1, 0},     // cheapest up
    {0, 0, kPairV, 0, 1},     {-1, 0, kPairH, -1, 0},   {0, 0, kPairH, 1, 0},     // cheapest down
    {-1, 0, kPairH, -1, 0},   {0, -1, kPairV, 0, -1},   {0, 0, kPairV, 0, 1},     // cheapest left
    {0, 0, kPairH, 1, 0},     {0, -1, kPairV, 0, -1},   {0, 0, kPairV, 0, 1},     // cheapest right
    {-1, -1, kPairD, -1, -1}, {0, -1, kPairD, 1, -1},   {-1, 0, kPairD, -1, 1},   // follow-ups:
    {0, 0, kPairD, 1, 1},                                                         // up and down
    {-1, -1, kPairD, -1, -1}, {-1, 0, kPairD, -1, 1},   {0, -1, kPairD, 1, -1},   // left and
    {0, 0, kPairD, 1, 1},                                                         // right
};

// Half-pel positions: up, down, left, right, up-left, up-right, down-left, down-right.
constexpr int kHalfDx[8] = {0, 0, -1, 1, -1, 1, -1, 1};
constexpr int kHalfDy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int kDiagonals[4][2] = {{4, 5}, {6, 7}, {4, 6}, {5, 7}};

// `refMb` is the reference luma at the macroblock's position.
void Refine(const H264EncContext* c, const uint8_t* refMb, Partition& p, const Mv& pred, int quarterFactor)
{
    const Macroblock& mb = c->mb;
    const int lambda = c->q.lambda;
    const int stride = c->stride;
    const int w = 8 * p.w8;
    const int h = 8 * p.h8;
    const int ix = p.mv.x >> 2;
    const int iy = p.mv.y >> 2;
    const uint8_t* ref = refMb + (p.by * 8 + iy) * stride + p.bx * 8 + ix;
    const uint8_t* src = mb.src + p.by * 8 * 16 + p.bx * 8;

    alignas(16) uint8_t d[16 * 16];
    int half[8]; // the first `known` half-pel SADs, where a kernel gives them in one pass
    int sad;
    const int known = RefineHalfAtOnce(src, ref, stride, w, h, d, &sad, half);
    if (known == 0) {
        sad = DoubledDifference(src, ref, stride, w, h, d);
    }
    auto vcost = [&](int vx, int vy) { return VectorCost(lambda, p.mv.x + vx - pred.x, p.mv.y + vy - pred.y); };
    // The integer and half-pel positions' offsets are -2, 0 or 2 quarter-pels on each axis: the
    // code lengths of those three an axis found once, VectorCost from them.
    int bits[8];
    SeBitsAround(p.mv.x - pred.x, p.mv.y - pred.y, bits);
    auto halfVcost = [&](int vx, int vy) { return lambda * (bits[vx / 2 + 1] + bits[4 + vy / 2 + 1] - 2); };
    const int intCost = sad + halfVcost(0, 0);
    int best = intCost;
    int bestSad = sad;
    Mv bestOffset{0, 0};

    // Half-pel: the axis positions, then the diagonals beside the winner.
    int winner = -1;
    int axisCost[4] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    bool skip[4] = {false, false, false, false};
    // Half-pel SADs come in pairs; the costs are weighed one after the other as before.
    auto halfPair = [&](int k0, int k1, int hs[2]) {
        if (k0 < known && k1 < known) {
            hs[0] = half[k0];
            hs[1] = half[k1];
            return;
        }
        const uint8_t* n[2] = {ref + kHalfDy[k0] * stride + kHalfDx[k0], ref + kHalfDy[k1] * stride + kHalfDx[k1]};
        HalfSadPair(d, w, h, n, n, stride, hs);
    };
    auto weigh = [&](int k, int hs) {
        const int vc = halfVcost(2 * kHalfDx[k], 2 * kHalfDy[k]);
        const int cost = hs + vc;
        if (cost < best) {
            best = cost;
            bestSad = hs;
            bestOffset = {2 * kHalfDx[k], 2 * kHalfDy[k]};
            winner = k;
        }
        return cost;
    };
    int upDown[2];
    halfPair(0, 1, upDown);
    for (int k = 0; k < 2; ++k) {
        axisCost[k] = weigh(k, upDown[k]);
        if (axisCost[k] < intCost && (intCost - axisCost[k]) * 8 < intCost) {
            skip[k + 2] = true; // a small gain up (down) rules out left (right)
        }
    }
    if (!skip[2] && !skip[3]) {
        int leftRight[2];
        halfPair(2, 3, leftRight);
        axisCost[2] = weigh(2, leftRight[0]);
        axisCost[3] = weigh(3, leftRight[1]);
    } else {
        for (int k = 2; k < 4; ++k) {
            if (!skip[k]) {
                const uint8_t* n = ref + kHalfDy[k] * stride + kHalfDx[k];
                axisCost[k] = weigh(k, k < known ? half[k] : HalfSad(d, w, h, n, n, stride));
            }
        }
    }
    if (winner >= 0) {
        const int side = winner; // the first diagonal may take over as winner
        int diagonal[2];
        halfPair(kDiagonals[side][0], kDiagonals[side][1], diagonal);
        weigh(kDiagonals[side][0], diagonal[0]);
        weigh(kDiagonals[side][1], diagonal[1]);
    }

    // Quarter-pel around the half-pel result.
    if (best > (2 * c->q.thr + 64) * quarterFactor) {
        int cheapest = 0;
        for (int k = 1; k < 4; ++k) {
            if (axisCost[k] < axisCost[cheapest]) {
                cheapest = k;
            }
        }
        const int start = winner >= 0 ? 3 * winner : 24 + 3 * cheapest;
        const int axis = winner >= 0 ? winner : cheapest;
        int rows[3] = {start, start + 1, start + 2};
        for (int i = 0; i < 3; ++i) {
            const QuarterStep& q = kQuarterSteps[rows[i]];
            const int vc = vcost(q.vx, q.vy);
            if (2 * (best - vc) <= 64) {
                continue;
            }
            const uint8_t* a = ref + q.oy * stride + q.ox;
            const uint8_t* b = a + (q.pair == kPairH ? 1 : (q.pair == kPairV ? stride : stride + 1));
            const int hs = HalfSad(d, w, h, a, b, stride);
            if (hs + vc < best) {
                best = hs + vc;
                bestSad = hs;
                bestOffset = {q.vx, q.vy};
                if (i == 0 && winner < 4) { // an axis winner or none: its diagonal follow-ups
                    rows[1] = 36 + 2 * axis;
                    rows[2] = rows[1] + 1;
                }
            }
        }
    }
    p.mv = {p.mv.x + bestOffset.x, p.mv.y + bestOffset.y};
    p.cost = best;
    p.sad = bestSad;
}

void StoreVectors(H264EncContext* c, const Mv mv[4])
{
    const Macroblock& mb = c->mb;
    for (int q = 0; q < 4; ++q) {
        int16_t* m = c->motion + 2 * ((2 * mb.y + (q >> 1)) * 2 * c->mbW + 2 * mb.x + (q & 1));
        m[0] = static_cast<int16_t>(mv[q].x);
        m[1] = static_cast<int16_t>(mv[q].y);
    }
}

// The luma a 16x16 inter coding leaves in the macroblock's work area: the reconstruction, the
// levels and the blocks' counts.
struct CodedLuma {
    alignas(16) uint8_t rec[16 * 16];
    alignas(16) int16_t levels[16][16];
    uint8_t counts[16];
};

void SaveLuma(const Macroblock& mb, CodedLuma* out)
{
    for (int y = 0; y < 16; ++y) {
        std::memcpy(out->rec + 16 * y, mb.rec + kRecOrigin + y * kRecStride, 16);
    }
    std::memcpy(out->levels, mb.levels, sizeof out->levels);
    for (int r = 0; r < 4; ++r) {
        std::memcpy(out->counts + 4 * r, mb.nzLuma + (r + 1) * 8 + 1, 4);
    }
}

void RestoreLuma(const CodedLuma& in, Macroblock& mb)
{
    for (int y = 0; y < 16; ++y) {
        std::memcpy(mb.rec + kRecOrigin + y * kRecStride, in.rec + 16 * y, 16);
    }
    std::memcpy(mb.levels, in.levels, sizeof in.levels);
    for (int r = 0; r < 4; ++r) {
        std::memcpy(mb.nzLuma + (r + 1) * 8 + 1, in.counts + 4 * r, 4);
    }
}

// At most this many 4x4 blocks of the P_Skip prediction reach the threshold when P_Skip is tried
// before the search.
constexpr int kSkipTryBlocks = 4;

// Whether at most n bits of mask are set: the lowest cleared n times, without a population
// count (which the generic build would call out of line).
inline bool AtMostBitsSet(uint32_t mask, int n)
{
    for (int i = 0; i < n; ++i) {
        mask &= mask - 1;
    }
    return mask == 0;
}

// P_Skip first: where the skip vector's prediction leaves nothing to code in luma and chroma,
// no search can beat a macroblock that costs a bit. Most of a still picture goes here, and so
// does much of a busy one at the high QPs the rate control takes to avoid dropping frames. Only
// predictions with a few 4x4 blocks at or above the threshold are tried (the others would
// hardly lose all their levels to the pruning). True when the macroblock is now P_Skip;
// *coded: the try coded it as 16x16 at the skip vector (its luma and chroma are that coding's).
bool SkippedFirst(H264EncContext* c, const Mv& skip, bool* coded)
{
    Macroblock& mb = c->mb;
    const Mv skipAll[4] = {skip, skip, skip, skip};
    MotionCompensate(c, skipAll);
    const uint32_t reached = Sad4x4Mask16(mb.src, mb.rec + kRecOrigin, kRecStride, c->q.thr);
    *coded = AtMostBitsSet(reached, kSkipTryBlocks);
    if (!*coded) {
        return false;
    }
    mb.type = kMbP16x16;
    CodeInterLuma(c, reached);
    CodeChroma(c);
    if (mb.cbpLuma != 0 || mb.cbpChroma != 0) {
        return false;
    }
    mb.type = kMbPSkip;
    mb.partitionCount = 0;
    mb.complexity = Sad16x16(mb.src, mb.rec + kRecOrigin, kRecStride);
    StoreVectors(c, skipAll);
    return true;
}

} // namespace

void SkipPMacroblock(H264EncContext* c)
{
    Macroblock& mb = c->mb;
    const Field outside = OutsideNeighbours(c);
    const Mv skip = SkipVector(outside, PredictVector(outside, 0, 0, 2, Shape::Median));
    const Mv skipAll[4] = {skip, skip, skip, skip};
    MotionCompensate(c, skipAll);
    const int sad = Sad16x16(mb.src, mb.rec + kRecOrigin, kRecStride);
    // No levels: the counts the neighbours read and the deblocking's are zero.
    mb.nzMask = 0;
    mb.cbpLuma = 0;
    mb.cbpChroma = 0;
    const uint32_t none = 0;
    for (int r = 0; r < 4; ++r) {
        std::memcpy(mb.nzLuma + (r + 1) * 8 + 1, &none, 4);
    }
    for (int comp = 0; comp < 2; ++comp) {
        std::memcpy(mb.nzChroma[comp] + 9, &none, 2);
        std::memcpy(mb.nzChroma[comp] + 17, &none, 2);
    }
    std::memset(mb.chromaDc, 0, sizeof mb.chromaDc);
    mb.chromaDcCount[0] = mb.chromaDcCount[1] = 0;
    mb.type = kMbPSkip;
    mb.partitionCount = 0;
    mb.complexity = sad;
    StoreVectors(c, skipAll);
}

void DecidePMacroblock(H264EncContext* c)
{
    Macroblock& mb = c->mb;
    const int lambda = c->q.lambda;
    const Field outside = OutsideNeighbours(c);
    const Mv pred16 = PredictVector(outside, 0, 0, 2, Shape::Median);

    const Mv skip = SkipVector(outside, pred16);
    bool skipCoded = false; // the try coded the macroblock as 16x16 at the skip vector
    if (SkippedFirst(c, skip, &skipCoded)) {
        return;
    }

    Search s;
    IntegerSearch(c, s, pred16);

    // Partitionings from the visits: 16x16, 16x8, 8x16, 8x8.
    // The smaller partitionings are filled in only where their floors let them compete (below);
    // their layouts are copied from constants (built in place, the zeros took a string store).
    Partition p16[1] = {{0, 0, 2, 2, Shape::Median, {4 * s.bestX, 4 * s.bestY}, s.bestCost, 0}};
    static constexpr Partition kP16x8[2] = {{0, 0, 2, 1, Shape::Top16x8, {}, 0, 0},
                                            {0, 1, 2, 1, Shape::Bottom16x8, {}, 0, 0}};
    static constexpr Partition kP8x16[2] = {{0, 0, 1, 2, Shape::Left8x16, {}, 0, 0},
                                            {1, 0, 1, 2, Shape::Right8x16, {}, 0, 0}};
    static constexpr Partition kP8x8[4] = {{0, 0, 1, 1, Shape::Median, {}, 0, 0},
                                           {1, 0, 1, 1, Shape::Median, {}, 0, 0},
                                           {0, 1, 1, 1, Shape::Median, {}, 0, 0},
                                           {1, 1, 1, 1, Shape::Median, {}, 0, 0}};
    Partition p16x8[2];
    Partition p8x16[2];
    Partition p8x8[4];
    auto decide = [&](Partition* parts, const Partition* layout, int n) {
        std::memcpy(parts, layout, n * sizeof *parts);
        return DecidePartitions(c, outside, s, parts, n);
    };
    const int cost16 = s.bestCost;
    // A partitioning whose floor (each part's lowest quadrant SADs among the visits, vector
    // costs at their least, zero, plus the signalling) does not undercut the cheapest one before
    // it in the order below cannot win, nor change which other one wins: it is left out, as the
    // most it could cost.
    int floors[8];
    QuadrantFloors(s.visits, s.count, floors);
    constexpr int kLeftOut = INT_MAX;
    const int cost8x8 = floors[0] + floors[1] + floors[2] + floors[3] + 12 * lambda >= cost16
                            ? kLeftOut
                            : decide(p8x8, kP8x8, 4) + 8 * lambda;
    const int min8 = cost8x8 < cost16 ? cost8x8 : cost16;
    const int cost8x16 = floors[4] + floors[5] + 6 * lambda >= min8 ? kLeftOut : decide(p8x16, kP8x16, 2) + 4 * lambda;
    const int min816 = cost8x16 < min8 ? cost8x16 : min8;
    const int cost16x8 =
        floors[6] + floors[7] + 6 * lambda >= min816 ? kLeftOut : decide(p16x8, kP16x8, 2) + 4 * lambda;
    Partition* parts;
    int n;
    int type;
    int overhead;
    if (cost16x8 < min816) {
        parts = p16x8, n = 2, type = kMbP16x8, overhead = 4 * lambda;
    } else if (cost8x16 < min8) {
        parts = p8x16, n = 2, type = kMbP8x16, overhead = 4 * lambda;
    } else if (cost8x8 < cost16) {
        parts = p8x8, n = 4, type = kMbP8x8, overhead = 8 * lambda;
    } else {
        parts = p16, n = 1, type = kMbP16x16, overhead = 0;
    }

    // Sub-pel refinement, each partition with its predictor from the refined ones before it (a
    // single 16x16 one has the predictor the search had).
    Field local;
    Mv preds[4];
    int interCost = overhead;
    int interSad = 0;
    const int quarterFactor = n == 1 ? 4 : (n == 2 ? 2 : 1);
    for (int i = 0; i < n; ++i) {
        Partition& p = parts[i];
        preds[i] = n == 1 ? pred16 : PredictVector(i == 0 ? outside : local, p.bx, p.by, p.w8, p.shape);
        Refine(c, s.ref, p, preds[i], quarterFactor);
        interCost += p.cost + (n > 1 ? lambda : 0);
        interSad += p.sad;
        if (i + 1 < n) {
            if (i == 0) {
                local = outside;
            }
            MarkDecided(local, p);
        }
    }

    // Inter ending as 16x16 at the skip vector is the coding the P_Skip try has done: its
    // luma (which the intra search below writes over; the search leaves chroma, the coded
    // block pattern and the mask alone) is kept aside instead of being coded again.
    const bool reuseSkipCoding = skipCoded && type == kMbP16x16 && p16[0].mv == skip;
    CodedLuma kept;
    if (reuseSkipCoding) {
        SaveLuma(mb, &kept);
    }

    // Intra gets the inter cost raised by the texture's activity as the bar of its 4x4 search.
    const int activity = Activity(mb.src);
    int raised = interCost;
    if (activity < interCost) {
        raised = interCost + interCost / 2;
    } else if (activity < 2 * interCost) {
        raised = interCost + interCost / 8 + interCost / 32;
    }
    IntraDecision d;
    DecideIntraMacroblock(c, &d, raised);
    const int intraCost = d.i4Complete && d.i4Cost < d.i16Cost ? d.i4Cost : d.i16Cost;
    if (intraCost < interCost) {
        const int64_t sad = CodeIntraDecision(c, d);
        mb.complexity = (sad * (c->rc->ratioA / 2 + 32768)) >> 16;
        const Mv zero[4] = {};
        StoreVectors(c, zero);
        return;
    }

    Mv mv[4];
    for (int i = 0; i < n; ++i) {
        for (int q = 0; q < 4; ++q) {
            if (QuadMask(parts[i]) & (1 << q)) {
                mv[q] = parts[i].mv;
            }
        }
    }
    mb.type = type;
    if (reuseSkipCoding) {
        RestoreLuma(kept, mb);
    } else {
        MotionCompensate(c, mv);
        CodeInterLuma(c);
        CodeChroma(c);
    }
    mb.complexity = interSad;
    if (type == kMbP16x16 && mb.cbpLuma == 0 && mb.cbpChroma == 0 && mv[0] == skip) {
        mb.type = kMbPSkip;
        mb.partitionCount = 0;
    } else {
        mb.partitionCount = n;
        for (int i = 0; i < n; ++i) {
            mb.mvd[i][0] = static_cast<int16_t>(parts[i].mv.x - preds[i].x);
            mb.mvd[i][1] = static_cast<int16_t>(parts[i].mv.y - preds[i].y);
        }
    }
    StoreVectors(c, mv);
}

} // namespace h264enc
