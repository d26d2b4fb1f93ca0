// Rate control: a leaky bucket of the window's length, filled by every frame's bits and drained
// by the target rate, and a complexity model (texture bits = K * complexity / q2) that picks
// the QP of each frame, re-aims it at every macroblock row, and drops a frame that would
// overflow the bucket.
//
// The model mixes integer and floating-point steps; this file is compiled without FMA
// contraction so that every build rounds the same way.
#include "native/codecs/h264enc/h264enc_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace h264enc {

namespace {

constexpr int kMinQp = 18;
constexpr int kMaxQp = 44;
// The QP of a frame's second coding, when its first would overflow the buffer (the slice loop
// codes no row above 50).
constexpr int kHighestQp = 50;
constexpr int32_t kInitialK = 111843; // 1.7066 in 16.16
constexpr int32_t kInitialRatio = 3 * 65536;

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

double ClampDouble(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int64_t Min64(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

// q2 * 256 of a QP.
int32_t Q2OfQpPlain(int qp)
{
    const int c = qp - 12;
    const int whole = c >= 0 ? c / 6 : -((5 - c) / 6);
    const int frac = c - 6 * whole;
    const double q = std::ldexp(1.0, whole) * 0.85 * std::pow(2.0, frac / 6.0);
    return static_cast<int32_t>(256.0 * q * q + 0.5);
}

// The powers of two the QP conversions take, formed once by the same expressions (the same
// values): each row's QP otherwise called pow a dozen times.
struct PowerTables {
    double level[40]; // 0.7225 x 2^(k / 3): the squared quantiser step of QP 12 + k
    double step[7];   // 2^(i / 24)
    int32_t q2[52];   // Q2OfQpPlain by QP
};

const PowerTables& Powers()
{
    static const PowerTables tables = [] {
        PowerTables t{};
        for (int k = 0; k < 40; ++k) {
            t.level[k] = 0.7225 * std::pow(2.0, k / 3.0);
        }
        for (int i = 0; i < 7; ++i) {
            t.step[i] = std::pow(2.0, i / 24.0);
        }
        for (int qp = 0; qp < 52; ++qp) {
            t.q2[qp] = Q2OfQpPlain(qp);
        }
        return t;
    }();
    return tables;
}

int32_t Q2OfQp(int qp)
{
    return qp >= 0 && qp < 52 ? Powers().q2[qp] : Q2OfQpPlain(qp);
}

// QP of a q2 value: a bisection over the q2 of whole QPs three apart, then quarter steps.
int QpOfQ2(double o)
{
    if (o <= 0.7225) {
        return 12;
    }
    if (o >= 5918.7236) {
        return 51;
    }
    double u;
    if (o <= 0.9103) {
        u = 1;
    } else if (o >= 4697.6904) {
        u = 38;
    } else {
        const PowerTables& powers = Powers();
        auto table = [&powers](int k) { return powers.level[k]; };
        int lo = 0, hi = 39, mid = 20;
        for (;;) {
            if (table(mid) < o) {
                if (mid + 1 >= hi) {
                    lo = mid;
                    break;
                }
                lo = mid;
                const int next = mid + (hi + 1 - mid) / 2;
                mid = next < hi ? next : hi;
            } else {
                if (lo + 1 >= mid) {
                    hi = mid;
                    break;
                }
                hi = mid;
                const int next = mid - (mid - lo + 1) / 2;
                mid = next > lo ? next : lo;
            }
        }
        const int index = (lo + hi) / 2;
        u = index;
        const double r = o / table(index);
        double previous = 0;
        bool ended = false;
        for (int i = 0; i < 7; ++i) {
            const double step = powers.step[i];
            const double diff = r - step * step;
            if (diff <= 0) {
                if (previous - diff != 0) {
                    u += 0.25 * diff / (previous - diff);
                }
                ended = true;
                break;
            }
            u += 0.25;
            previous = diff;
        }
        if (!ended) {
            u = index + 1.75;
        }
    }
    return static_cast<int>(u + 12 + 0.5);
}

// Refreshes the ratios from the history of P frames and the last I frame.
void RefreshModel(H264EncContext* c, RateControl* rc)
{
    int n = 0;
    double sumQ = 0, sumC = 0, sumH = 0, sumT = 0, sumQt = 0;
    for (int i = 0; i < kRcHistory; ++i) {
        if (rc->historyMask & (1u << i)) {
            const RateControl::Slot& s = rc->history[i];
            ++n;
            sumQ += static_cast<double>(s.q2);
            sumC += static_cast<double>(s.complexity);
            sumH += static_cast<double>(s.header);
            sumT += static_cast<double>(s.texture);
            sumQt += static_cast<double>(s.q2) * static_cast<double>(s.texture);
        }
    }
    if (rc->pCount < 7 || rc->framesCoded == 0 || rc->historyMask == 0 || rc->iComplexity < 64 * c->nMB || n < 2) {
        return;
    }
    const double avgQ = sumQ / n;
    const double qI = static_cast<double>(rc->iQ2);
    const double cI = static_cast<double>(rc->iComplexity);
    const double hI = static_cast<double>(rc->iHeader);
    const double tI = static_cast<double>(rc->iTexture);
    const double a = (sumQ + qI) / (n + 1);
    const double k = rc->k / 16777216.0; // K / 2^24
    rc->avgQ2 = static_cast<int64_t>(sumQ / n);
    rc->avgHeader = static_cast<int64_t>(sumH / n);
    rc->avgComplexity = static_cast<int64_t>(sumC / n);

    // A history without texture bits or q2 says nothing about the intra ratio.
    if (sumT * avgQ > 0) {
        const double ra = ClampDouble(qI * tI * sumC / (cI * sumT * avgQ) * rc->ratioA, 65536.0, 262144.0);
        rc->ratioA = static_cast<int32_t>(0.6 * rc->ratioA + 0.4 * ra);
    }
    const double pSide = sumC / n + avgQ * (sumH / n) * k;
    const double qSide = qI * (static_cast<int64_t>(avgQ) + a);
    double rb = pSide > 0 && qSide > 0 ? 65536.0 * (cI + qI * hI * k) / pSide * (avgQ * (qI + a)) / qSide : rc->ratioB;
    rb = ClampDouble(rb, 65536.0, 327680.0);
    const double pBits = (sumQt + sumH * a) / n;
    double rcNew = pBits > 0 ? 65536.0 * (qI * tI + hI * a) / pBits : rc->ratioC;
    rcNew = ClampDouble(rcNew, 65536.0, 327680.0);
    if (rc->framesCoded > 7) {
        rc->ratioB = static_cast<int32_t>(0.6 * rc->ratioB + 0.4 * rb);
        rc->ratioC = static_cast<int32_t>(0.6 * rc->ratioC + 0.4 * rcNew);
    } else {
        rc->ratioB = static_cast<int32_t>(0.2 * rc->ratioB + 0.8 * rb);
        rc->ratioC = static_cast<int32_t>(0.2 * rc->ratioC + 0.8 * rcNew);
    }
    rc->pCount = 0;
}

void ScaleProfile(H264EncContext* c, RateControl* rc, double factor)
{
    for (int row = 0; row < c->mbH && row < kRcMaxRows; ++row) {
        rc->rowComplexity[row] = static_cast<int64_t>(rc->rowComplexity[row] * factor);
    }
}

} // namespace

bool RateControlInit(H264EncContext* c)
{
    auto* rc = static_cast<RateControl*>(AlignedAlloc(sizeof(RateControl)));
    if (!rc) {
        return false;
    }
    c->rc = rc;
    rc->window = 800;
    rc->bitRate = c->bitRate;
    rc->frameRate = c->frameRate;
    RateControlRederive(c);
    rc->k = kInitialK;
    rc->lastSliceType = -1;
    rc->q2 = c->initialQp >= 12 ? Q2OfQp(c->initialQp) : 0;
    rc->ratioA = kInitialRatio;
    rc->ratioB = kInitialRatio;
    rc->ratioC = kInitialRatio;
    rc->pCount = 6;
    rc->avgQ2 = rc->q2;
    rc->avgHeader = 8 * c->nMB;
    // A picture this small at this rate would give no bits per macroblock; count one.
    const int perMacroblock = rc->bitsPerFrame / c->nMB > 0 ? rc->bitsPerFrame / c->nMB : 1;
    rc->avgComplexity = static_cast<int64_t>(static_cast<float>(56.9 / static_cast<float>(perMacroblock)) *
                                             static_cast<float>(1400 * c->nMB));
    rc->frameQp = c->initialQp;
    rc->rowQp = c->initialQp;
    rc->ceiling = kMaxQp;
    return true;
}

void RateControlRederive(H264EncContext* c)
{
    RateControl* rc = c->rc;
    rc->idrIntervalMinus1 = c->idrInterval - 1;
    rc->bitRate = c->bitRate;
    rc->frameRate = c->frameRate;
    // In 64 bits: a rate near 2^31 bit/s plus the rounding term would overflow.
    rc->bitsPerFrame = static_cast<int32_t>((static_cast<int64_t>(rc->bitRate) + rc->frameRate / 2) / rc->frameRate);
    // Rates near 2^31 bit/s with a long window would overflow 32 bits (here and in the HRD
    // parameters, which add 8): hold the size below that.
    constexpr int64_t kLargest = INT32_MAX - 8;
    const int64_t size = static_cast<int64_t>(rc->bitRate >> 8) * (rc->window >> 2);
    rc->bufferSize = static_cast<int32_t>(size < kLargest ? size : kLargest);
}

int RateControlFrameQp(H264EncContext* c)
{
    RateControl* rc = c->rc;
    const int nMB = c->nMB;
    const bool intra = c->sliceType == kSliceI;
    const int64_t size = rc->bufferSize > 0 ? rc->bufferSize : 1;
    const int64_t bpf = rc->bitsPerFrame;
    const int idrM1 = rc->idrIntervalMinus1;
    const double ratioB = rc->ratioB / 65536.0;
    const double ratioC = rc->ratioC / 65536.0;
    rc->rowQ2Sum = 0;
    RefreshModel(c, rc);

    // Fullness of the bucket, with room kept for the next I frame.
    double x = 1.0 - static_cast<double>(rc->fullness) / size;
    if (idrM1 != 0) {
        if (rc->drops > 0) {
            x *= 1.0 - rc->drops / 4.0;
        } else if (intra) {
            x -= (ratioC - 1.0) * bpf / ((ratioB + idrM1) * size);
        } else if (c->framesSinceIdr + 1 >= c->idrInterval) {
            x *= 0.6;
        }
    }
    const int64_t budget =
        static_cast<int64_t>((2.52 * x * x * x - 2.68 * x * x + 1.61 * x + 0.34) * (idrM1 + 1) * bpf + 0.5);
    const int64_t roomLeft = static_cast<int64_t>(0.9 * size) - rc->fullness;

    const double k256 = 256.0 / (rc->k > 0 ? rc->k : 1);
    int64_t complexity = rc->complexity;
    int64_t target;
    if (intra) {
        target = budget * rc->ratioC / (rc->ratioC + 65536LL * idrM1);
        target = Min64(Min64(Min64(target, 5 * bpf), size / 2), roomLeft);
        target = target < 16 ? 16 : target;
        rc->headerEstimate = rc->iHeader;
        if (rc->lastSliceType == kSliceP) {
            // Predict the I complexity from the P frames' statistics.
            double e = (k256 * rc->avgQ2 * rc->avgHeader + rc->avgComplexity) * ratioB - k256 * rc->avgQ2 * rc->iHeader;
            const double lastI = static_cast<double>(rc->iComplexity);
            if (rc->iFlag && e < 2 * lastI && 2 * e > lastI) {
                e = (2 * lastI + 6 * e) / 8;
            } else {
                e = (e + 7 * lastI) / 8;
            }
            ScaleProfile(c, rc, e / (static_cast<double>(rc->complexity) + 1));
            complexity = static_cast<int64_t>(e);
        }
    } else {
        target = budget * 65536 / (rc->ratioC + 65536LL * idrM1);
        target = Min64(Min64(Min64(target, 5 * bpf), 3 * size / 8), roomLeft);
        rc->headerEstimate = rc->havePFrame ? rc->pHeader : 12 * nMB;
        ++rc->pCount;
    }
    rc->frameTarget = target;
    rc->revisedTarget = target;

    const int64_t texture = target - rc->headerEstimate;
    const int64_t v = texture >= 1 ? complexity * rc->k / texture : 0x2C0000;
    rc->estimate = complexity > 64 * nMB ? complexity : 0;
    rc->smoothed = rc->estimate;

    // Keep q2 near the current one: a factor 2 for I frames, less for P frames.
    const int64_t c9 = rc->q2;
    int64_t w;
    if (rc->framesCoded == 0) {
        w = static_cast<int64_t>(0.5 * c9 + 0.5 * ((v + 127) >> 8));
        w = w < c9 / 2 ? c9 / 2 : (w > 2 * c9 ? 2 * c9 : w);
    } else {
        double lo = 0.85, hi = 1.15;
        if (intra) {
            lo = 0.5, hi = 2.0;
        } else if (rc->lastSliceType == kSliceI) {
            lo = 0.75, hi = 1.333;
        }
        const double vc = ClampDouble(static_cast<double>(v), lo * c9 * 256, hi * c9 * 256);
        w = (static_cast<int64_t>(vc) + 127) >> 8;
    }
    w = w < 185 ? 185 : (w > 1515193 ? 1515193 : w);

    const int qp = ClampInt(QpOfQ2(w / 256.0), kMinQp, rc->ceiling);
    rc->q2 = Q2OfQp(qp);
    rc->headerBits = 0;
    rc->frameComplexity = 0;
    rc->frameQp = qp;
    rc->rowQp = qp;
    return qp;
}

int RateControlRowQp(H264EncContext* c, int row)
{
    RateControl* rc = c->rc;
    if (rc->recoding) {
        rc->rowQ2Sum += Q2OfQp(kHighestQp);
        return kHighestQp;
    }
    if (row == 0) {
        rc->rowQ2Sum += rc->q2;
        rc->rowComplexity[0] = 0;
        rc->rowQp = rc->frameQp;
        rc->lowestRowQp = rc->frameQp;
        return rc->frameQp;
    }
    const int a = row;
    const int mbH = c->mbH;
    const bool intra = c->sliceType == kSliceI;
    const int64_t size = rc->bufferSize > 0 ? rc->bufferSize : 1;
    const int64_t b = WriterBitPosition(c->bw);
    const int64_t cSoFar = rc->frameComplexity;
    const int64_t f = rc->estimate;

    // 1. Projected complexity of the whole frame.
    int64_t d = cSoFar / a * mbH;
    if (f != 0) {
        int64_t g;
        if (intra) {
            g = (d * (a + 14 * mbH) + f * (2 * mbH - a)) / (16 * mbH);
        } else {
            const int64_t l = (d * (3 * mbH + 12 * a) + f * (13 * mbH - 12 * a)) / (16 * mbH);
            int64_t h = cSoFar * rc->smoothed / (rc->rowComplexity[a] + 1);
            h = h < l / 8 ? l / 8 : (h > 8 * l ? 8 * l : h);
            g = (3 * l + 5 * h) >> 3;
        }
        d = cSoFar < g ? g : cSoFar + 16;
    }
    // 2. Smoothed estimate.
    if (a == 1) {
        rc->smoothed = intra ? (rc->smoothed + 7 * d) >> 3 : (3 * rc->smoothed + 5 * d) >> 3;
    }
    // 3. Header projection.
    if (rc->headerEstimate < rc->headerBits + 16) {
        rc->headerEstimate = rc->headerBits + 16;
    }
    const int64_t m =
        static_cast<int64_t>(0.75 * rc->headerEstimate + 0.25 * rc->headerBits * mbH / static_cast<double>(a));
    rc->headerEstimate = m;
    // 4. Revised target from the bucket's fullness.
    if (rc->framesCoded > 0) {
        double u = static_cast<double>(rc->fullness) / size;
        const int idrM1 = rc->idrIntervalMinus1;
        if (intra) {
            u += rc->bitsPerFrame * (rc->ratioC / 65536.0 - 1) / size * (mbH - a) / mbH;
        } else if (u > 0.2 && u < 0.8 && 2 * c->framesSinceIdr < idrM1) {
            u -= (idrM1 - c->framesSinceIdr) * (u - 0.2) / idrM1;
        }
        const double weight = u < 0.3 ? 0.75 + 1.5 * (0.5 - u) : (u < 0.7 ? 0.75 + 0.5 * (0.7 - u) : 0.75);
        const double target = static_cast<double>(rc->frameTarget);
        // Without a smoothed estimate the projection has no scale: aim at the target.
        double projected = rc->smoothed > 0 ? weight * d / rc->smoothed * target : target;
        projected = projected < 2 * target ? projected : 2 * target;
        const double room = static_cast<double>(size - size / 8 - rc->fullness);
        rc->revisedTarget = static_cast<int64_t>(0.75 * target + 0.25 * (projected < room ? projected : room));
    }
    // 5. q2 for the texture bits left.
    rc->estimate = d;
    const int64_t left = rc->headerBits + rc->revisedTarget - m - b;
    double o = left > 15 ? static_cast<double>(d - cSoFar) * rc->k / (static_cast<double>(left) * 65536.0)
                         : static_cast<double>(d - cSoFar) * rc->k / 1048576.0;
    // 6. Early rows of the first frame lean towards its QP; later rows stay near the average.
    if (rc->framesCoded == 0 && 4 * a < mbH) {
        o += 0.25 * (o - rc->q2 / 256.0);
    } else if (4 * a >= mbH) {
        const double average = static_cast<double>(rc->rowQ2Sum) / (256.0 * a);
        o = ClampDouble(o, 0.667 * average, 1.5 * average);
    }
    // 7. QP, raised when the frame already overshoots.
    int t = QpOfQ2(o);
    double share = rc->revisedTarget * (0.8 * (a + 1) / mbH + 0.2);
    share = share >= 1 ? share : 1;
    const double r = b / share;
    if (r > 1) {
        t += static_cast<int>(6 * (r - 1) < 51 ? 6 * (r - 1) : 51);
    }
    // 8. Step limit against the previous row.
    const int step = a < 4 ? 6 - a : 2;
    const int previous = rc->rowQp;
    t = ClampInt(t, previous - step, previous + step + 1);
    t = ClampInt(t, kMinQp, rc->ceiling);
    // 9. Book the row.
    rc->rowQ2Sum += Q2OfQp(t);
    rc->lowestRowQp = t < rc->lowestRowQp ? t : rc->lowestRowQp;
    if (a < kRcMaxRows) {
        rc->rowComplexity[a] = cSoFar;
    }
    rc->rowQp = t;
    return t;
}

namespace {

// Bits of the frame coded so far, with 40 bits of start code and header per slice.
int64_t FrameBits(const H264EncContext* c)
{
    const int64_t maxSlice = c->maxSliceBits;
    const int64_t y = (static_cast<int64_t>(WriterBitPosition(c->bw)) + 8) & ~7LL;
    return y + (40 * (y + maxSlice) - 40) / maxSlice;
}

} // namespace

bool RateControlPostponesIdr(const H264EncContext* c)
{
    const RateControl* rc = c->rc;
    // Only after an IDR frame was dropped, and not past twice the interval: viewers joining wait
    // for an IDR frame.
    return rc->framesCoded > 0 && rc->lastIntraDropped && c->framesSinceIdr < 2 * c->idrInterval &&
           rc->fullness + rc->lastIntraBits > rc->bufferSize;
}

namespace {

// The most the buffer may hold after this frame: all of it; or, for a P frame of content that
// needed the highest QP (or after a dropped IDR frame), what leaves room for the next periodic
// IDR frame (as large as the last I frame) by the time it is due at the latest, that room's cost
// shared evenly by the frames before it (each keeping at least a quarter of a frame's share of
// the rate).
int64_t FrameLimit(const H264EncContext* c)
{
    const RateControl* rc = c->rc;
    if (c->sliceType != kSliceP || rc->lastIntraBits >= rc->bufferSize ||
        (rc->ceiling != kHighestQp && !rc->lastIntraDropped)) {
        return rc->bufferSize;
    }
    const int due = rc->lastIntraDropped ? 2 * c->idrInterval : c->idrInterval;
    const int64_t left = std::max(1, due - static_cast<int>(c->framesSinceIdr));
    const int64_t spare = rc->bufferSize - rc->lastIntraBits - rc->fullness + left * rc->bitsPerFrame;
    const int64_t share = std::max<int64_t>(spare / left, rc->bitsPerFrame / 4);
    return std::min<int64_t>(rc->bufferSize, rc->fullness + share);
}

} // namespace

bool RateControlOverflows(const H264EncContext* c, int addr)
{
    const RateControl* rc = c->rc;
    const int64_t room = FrameLimit(c) - rc->fullness;
    const int64_t bits = FrameBits(c);
    if (bits > room || (4 * addr >= c->nMB && 2 * bits * c->nMB > 3 * room * addr)) {
        return true;
    }
    // Earlier, from the first row on, while the rows may still rise to a higher QP: even if the
    // macroblocks left cost what the ones so far did, brought to the highest QP the model may
    // pick (half the bits six QPs up), the frame would take half as much again as the buffer
    // can. Not in the first frame, whose rows move far from its initial QP, nor in a coding at
    // the highest QP already, where nothing but the content can make the rows left cheaper.
    if (addr <= 0 || rc->framesCoded == 0 || rc->recoding || rc->rowQp >= rc->ceiling) {
        return false;
    }
    const double scale = std::exp2((rc->rowQp - rc->ceiling) / 6.0);
    const double least = bits + static_cast<double>(c->nMB - addr) * bits / addr * scale;
    return 2 * least > 3.0 * room;
}

bool RateControlStartsPaced(const H264EncContext* c)
{
    const RateControl* rc = c->rc;
    return c->sliceType == kSliceP && rc->framesCoded > 0 && rc->lastPPaced && rc->ceiling == kHighestQp;
}

bool RateControlShouldRecode(const H264EncContext* c)
{
    return !c->rc->recoding && RateControlOverflows(c, 0);
}

bool RateControlPacesP(const H264EncContext* c, bool whole, int64_t start, int64_t* budget)
{
    const RateControl* rc = c->rc;
    const int64_t limit = FrameLimit(c);
    if (c->sliceType != kSliceP || rc->framesCoded == 0 || (whole && rc->fullness + FrameBits(c) <= limit)) {
        return false;
    }
    // What the buffer can still take, less an eighth for the slices' packing and the last
    // macroblocks coded past their share.
    const int64_t room = limit - rc->fullness - start;
    *budget = room > 0 ? room - room / 8 : 0;
    return true;
}

int RateControlRecodeQp(H264EncContext* c)
{
    RateControl* rc = c->rc;
    rc->recoding = true;
    rc->rowQ2Sum = 0;
    rc->headerBits = 0;
    rc->frameComplexity = 0;
    rc->frameQp = kHighestQp;
    rc->rowQp = kHighestQp;
    rc->lowestRowQp = kHighestQp;
    return kHighestQp;
}

bool RateControlEndFrame(H264EncContext* c)
{
    RateControl* rc = c->rc;
    const int nMB = c->nMB;
    const int mbH = c->mbH;
    const bool intra = c->sliceType == kSliceI;
    int64_t bits = FrameBits(c);
    if (intra) {
        rc->lastIntraBits = bits;
        rc->lastIntraDropped = rc->fullness + bits > rc->bufferSize && rc->framesCoded > 0;
    }
    const bool recoded = rc->recoding;
    rc->recoding = false;
    if (!intra) {
        rc->lastPPaced = c->skipBudget >= 0 && c->pacedSkips > 0;
    }

    bool dropped = false;
    if (rc->fullness + bits > rc->bufferSize && rc->framesCoded > 0) {
        dropped = true;
        if (intra) {
            c->framesSinceIdr = static_cast<uint16_t>(c->idrInterval); // the next frame is IDR again
        }
        c->frameNum = c->pFrameNum;
        WriteSkipFrame(c);
        bits = (static_cast<int64_t>(WriterBitPosition(c->bw)) + 48) & ~7LL;
        ++rc->drops;
    } else {
        rc->drops = 0;
    }

    rc->q2 = static_cast<int32_t>(static_cast<double>(rc->rowQ2Sum) / mbH + 0.5);
    // Content that needed the highest QP keeps it within reach of the next frames' model, until
    // a frame fits well below the usual ceiling: no second coding of every frame meanwhile.
    if (recoded || dropped) {
        rc->ceiling = kHighestQp;
    } else if (QpOfQ2(rc->q2 / 256.0) < kMaxQp - 2) {
        rc->ceiling = kMaxQp;
    }
    const int64_t complexity = rc->frameComplexity;
    const int64_t header = rc->headerBits;
    const int64_t averageQ2 = rc->rowQ2Sum / mbH;
    if (complexity > 64 * nMB) {
        if (rc->idrIntervalMinus1 == 0 || !intra) {
            rc->history[rc->historyIndex] = {averageQ2, complexity, header, bits - header};
            rc->historyMask |= 1u << rc->historyIndex;
            int n = 0;
            double sumQt = 0, sumC = 0;
            for (int i = 0; i < kRcHistory; ++i) {
                if (rc->historyMask & (1u << i)) {
                    ++n;
                    sumQt += static_cast<double>(rc->history[i].q2) * 256.0 * rc->history[i].texture;
                    sumC += static_cast<double>(rc->history[i].complexity);
                }
            }
            if (n >= 2) {
                rc->k = static_cast<int32_t>(sumQt / (0.01 + sumC));
            }
        }
        if (intra) {
            const int64_t previousI = rc->iComplexity;
            const int64_t gapI = previousI > complexity ? previousI - complexity : complexity - previousI;
            const int64_t gapS = rc->smoothed > complexity ? rc->smoothed - complexity : complexity - rc->smoothed;
            rc->iFlag = gapI >= gapS;
            rc->iHeader = header;
            rc->iComplexity = complexity;
            rc->iQ2 = averageQ2;
            rc->iTexture = bits - header;
        } else {
            rc->pHeader = header;
            rc->pComplexity = complexity;
            rc->pQ2 = averageQ2;
            rc->havePFrame = true;
        }
    } else {
        rc->historyMask &= ~(1u << rc->historyIndex);
    }
    rc->historyIndex = (rc->historyIndex + 1) % kRcHistory;
    rc->fullness = rc->fullness + bits - rc->bitsPerFrame;
    rc->fullness = rc->fullness > 0 ? rc->fullness : 0;

    // The complexity the next frame starts from: after an I frame, its P-frame equivalent.
    rc->complexity = complexity;
    if (intra && rc->idrIntervalMinus1 != 0 && complexity > 0) {
        const double q = static_cast<double>(averageQ2);
        const double k256 = 256.0 / (rc->k > 0 ? rc->k : 1);
        double carried = (complexity + q * k256 * rc->iHeader) * 65536.0 / rc->ratioB - 0.9 * q * k256 * rc->pHeader;
        if (rc->havePFrame) {
            carried = (static_cast<int64_t>(carried) + 7 * rc->pComplexity) >> 3;
        }
        ScaleProfile(c, rc, carried / complexity);
        rc->complexity = static_cast<int64_t>(carried);
    }
    rc->lastSliceType = intra ? kSliceI : kSliceP; // as decided, also when dropped
    ++rc->framesCoded;
    return dropped;
}

void RateControlAddComplexity(H264EncContext* c, int64_t complexity)
{
    c->rc->frameComplexity += complexity;
}

} // namespace h264enc
