// The converter's interface, split processing, the band pipeline and the chain of kernel
// families.
#include <algorithm>

#include "native/codecs/imgconv/imgconv_internal.h"
#include "native/codecs/imgconv/rgb_families.h"
#include "native/codecs/platform/mplatform.h"

// Holds up to three set-ups of one conversion. Outside split mode only a is filled and b and c
// stay null; in split mode ImgConvCreate fills all three and ImgConvProcess picks one per piece of
// the rectangle. The handle owns the records, and ImgConvDestroy releases them.
struct ImgConvHandle {
    int32_t mode;         // the caller's option word 3
    ImgConvBandRecord* a; // whole rectangle, or the border strips under split processing
    ImgConvBandRecord* b; // interior aligned to 2
    ImgConvBandRecord* c; // interior aligned to 4
};

namespace {

// Chain order matters: the first family that takes a band converts it. The 24-bit RGB family
// comes before the YUV copies, the 16-bit RGB family after them; the packed YUYV and 32-bit
// RGB family and the RGB repacking family follow the I420 to 32-bit RGB family.
const ImgConvFamily kFamilies[] = {
    {"rgb24", ImgConvSelectRgb24, ImgConvTryRgb24},
    {"yuv-copy", ImgConvSelectYuvCopy, ImgConvTryYuvCopy},
    {"rgb16", ImgConvSelectRgb16, ImgConvTryRgb16},
    {"planar-scale", ImgConvSelectPlanarScale, ImgConvTryPlanarScale},
    {"yuyv", ImgConvSelectYuyv, ImgConvTryYuyv},
    {"i420-rgb32", ImgConvSelectI420Rgb32, ImgConvTryI420Rgb32},
    {"yuyv-rgb32", ImgConvSelectYuyvRgb32, ImgConvTryYuyvRgb32},
    {"rgb-repack", ImgConvSelectRgbToRgb, ImgConvTryRgbToRgb},
};

// Stands for the generic kernel when ImgConvChooseKernel reports a family. It is kept out of
// kFamilies because its function pointers are null and the chain loops call them unchecked.
const ImgConvFamily kFallbackFamily = {"fallback", nullptr, nullptr};

// One observer for all handles; null means no callbacks.
const ImgConvObserver* gObserver = nullptr;

bool Empty(const ImgConvRect& r)
{
    // An inverted rectangle counts as empty too, which is how Intersect reports two rectangles
    // that don't meet.
    return r.left >= r.right || r.top >= r.bottom;
}

ImgConvRect Intersect(const ImgConvRect& a, const ImgConvRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

int32_t FloorTo(int32_t value, int32_t g)
{
    // The % operator rounds towards zero, so a negative value needs one more step down: -5 with g
    // = 4 gives r = -1 and the result -8, not -4.
    const int32_t r = value % g;
    return r < 0 ? value - r - g : value - r;
}

int32_t CeilTo(int32_t value, int32_t g)
{
    // Rounding up is rounding the negated value down: 5 with g = 4 becomes -5, then -8, then 8.
    return -FloorTo(-value, g);
}

// Binds the caller's planes to a side's layout.
void Bind(const ImgConvPlaneSet& set, const uint8_t* const planes[3], const int32_t pitches[3], uint8_t* bound[3],
          int32_t boundPitch[3])
{
    // Three-plane layouts take each pointer and pitch from the caller. Every other layout reads
    // only planes[0] and pitches[0], and its three bound pointers are byte offsets into that one
    // plane.
    if (set.planeCount == 3) {
        for (int i = 0; i < 3; ++i) {
            bound[i] = const_cast<uint8_t*>(planes[i]);
            boundPitch[i] = pitches[i];
        }
        // These kinds arrive with the chroma planes in the opposite order. Swapping pointer and
        // pitch together lets later code use index 1 and 2 the same way for every layout.
        if ((set.kind >= kKindPlanarGenericVu && set.kind <= kKindYv24)) {
            std::swap(bound[1], bound[2]);
            std::swap(boundPitch[1], boundPitch[2]);
        }
    } else {
        uint8_t* base = const_cast<uint8_t*>(planes[0]);
        bound[0] = base + set.offsetY;
        bound[1] = base + set.offsetU;
        bound[2] = base + set.offsetV;
        boundPitch[0] = boundPitch[1] = boundPitch[2] = pitches[0];
    }
}

} // namespace

const ImgConvFamily* ImgConvFamilies(int* count)
{
    *count = static_cast<int>(sizeof(kFamilies) / sizeof(kFamilies[0]));
    return kFamilies;
}

// Walks the same table in the same order as ImgConvDispatchBand but runs nothing. The result is
// never null, since the generic kernel ends the search, and family may be null if the caller
// doesn't need it.
const ImgConvKernel* ImgConvChooseKernel(const ImgConvContext& ctx, const ImgConvFamily** family)
{
    // Families run only where their kernels' sampling is the fallback's (see plainInside).
    for (const ImgConvFamily& f : kFamilies) {
        if (!ctx.plainInside)
            break;
        if (const ImgConvKernel* kernel = f.select(ctx)) {
            if (family)
                *family = &f;
            return kernel;
        }
    }
    if (family)
        *family = &kFallbackFamily;
    return &kImgConvGeneric;
}

// Gives the 16.16 source position one vStep before the band's first row, in both modes. With vStep
// 0x10000, srcOriginY 0 and a band starting at dstOriginY, both formulas give -0x10000, one row
// above the source origin. The sums are unsigned so that they wrap instead of overflowing.
int32_t ImgConvStartRow(const ImgConvContext& ctx, int32_t bandTop)
{
    const uint32_t v = ctx.vStep;
    const uint32_t origin = static_cast<uint32_t>(ctx.srcOriginY) << 16;
    const uint32_t rows = static_cast<uint32_t>(bandTop - ctx.dstOriginY);
    if (ctx.interpolate)
        return static_cast<int32_t>(origin + v * rows - v / 2 - 0x8000);
    return static_cast<int32_t>(origin + v * (rows - 1));
}

void ImgConvRunKernel(const ImgConvKernel& kernel, const ImgConvRect& band, const int32_t dstPitch[3],
                      const int32_t srcPitch[3], uint8_t* const dst[3], const uint8_t* const src[3],
                      const ImgConvContext& ctx)
{
    ImgConvKernelArgs args;
    args.band = band;
    for (int i = 0; i < 3; ++i) {
        args.src[i] = src[i];
        args.dst[i] = dst[i];
        args.srcPitch[i] = srcPitch[i];
        args.dstPitch[i] = dstPitch[i];
    }
    // The band's top must already be in kernel coordinates, mirrored and exchanged, because the
    // start row is derived from it.
    args.startRow = ImgConvStartRow(ctx, band.top);
    args.hStep = ctx.hStep;
    args.vStep = ctx.vStep;
    args.ctx = &ctx;
    kernel.run(args);
}

int32_t ImgConvTryKernel(const ImgConvKernel* kernel, const ImgConvRect& band, const int32_t dstPitch[3],
                         const int32_t srcPitch[3], uint8_t* const dst[3], const uint8_t* const src[3],
                         const ImgConvContext& ctx)
{
    // A null kernel is how a family's select function declines. Returned from a family's tryBand,
    // this code sends ImgConvDispatchBand on to the next family.
    if (!kernel)
        return kImgConvUnsupported;
    ImgConvRunKernel(*kernel, band, dstPitch, srcPitch, dst, src, ctx);
    return kImgConvOk;
}

// Offers the band to each family in turn and stops at the first that returns kImgConvOk; any other
// code means "not mine", not a failure of the conversion. The generic converter takes what is
// left.
int32_t ImgConvDispatchBand(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                            uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    for (const ImgConvFamily& family : kFamilies) {
        if (!ctx.plainInside)
            break;
        if (family.tryBand(band, dstPitch, srcPitch, dst, src, ctx) == kImgConvOk)
            return kImgConvOk;
    }
    return ImgConvConvertGeneric(band, dstPitch, srcPitch, dst, src, ctx);
}

void ImgConvSetObserver(const ImgConvObserver* observer)
{
    // Only the pointer is kept, so the observer must outlive every conversion that runs while it
    // is set.
    gObserver = observer;
}

ImgConvBandRecord* ImgConvHandleRecord(ImgConvHandle* handle, int which)
{
    if (!handle)
        return nullptr;
    return which == 0 ? handle->a : which == 1 ? handle->b : handle->c;
}

int32_t ImgConvRunBands(ImgConvBandRecord* record, uint8_t* const dstPlanes[3], const ImgConvRect* rect,
                        const int32_t dstPitches[3], const uint8_t* const srcPlanes[3], const int32_t srcPitches[3])
{
    // A null kernel selects the family chain for each band.
    return ImgConvRunBandsWith(nullptr, record, dstPlanes, rect, dstPitches, srcPlanes, srcPitches);
}

int32_t ImgConvRunBandsWith(const ImgConvKernel* kernel, ImgConvBandRecord* record, uint8_t* const dstPlanes[3],
                            const ImgConvRect* rect, const int32_t dstPitches[3], const uint8_t* const srcPlanes[3],
                            const int32_t srcPitches[3])
{
    if (!record || !dstPlanes || !dstPitches || !srcPlanes || !srcPitches)
        return kImgConvBadArgument;
    const ImgConvBandRecord& rec = *record;
    const ImgConvRect area = {rec.dstOriginX, rec.dstOriginY, rec.dstOriginX + rec.dstWidth,
                              rec.dstOriginY + rec.dstHeight};
    // The request is clipped to the record's destination area, so a rectangle partly outside
    // converts only the overlap, and one wholly outside succeeds without writing.
    const ImgConvRect r = rect ? Intersect(*rect, area) : area;
    if (Empty(r))
        return kImgConvOk;
    if (gObserver && gObserver->rect)
        gObserver->rect(gObserver->user, rec, r);

    uint8_t* src[3];
    int32_t srcPitch[3];
    uint8_t* dstBase[3];
    int32_t dstPitchBase[3];
    Bind(rec.src, srcPlanes, srcPitches, src, srcPitch);
    Bind(rec.dst, dstPlanes, dstPitches, dstBase, dstPitchBase);

    // A transposing conversion walks the destination in bands of rows so that the source columns
    // it reads and the destination rows it writes stay in cache.
    const int32_t bandRows = !rec.transpose ? r.bottom - r.top : rec.bandHeight == 4 ? 64 : 32;
    // Without a transpose the step is the full height and the loop runs once. With one, 100 rows
    // in bands of 32 give 32, 32, 32 and 4, the last cut short by the min.
    for (int32_t top = r.top; top < r.bottom; top += bandRows) {
        const ImgConvRect b = {r.left, top, r.right, std::min(r.bottom, top + bandRows)};
        uint8_t* dst[3];
        int32_t dstPitch[3];
        // Under a flip the kernel's first pixel is the band's last row or column, so the start
        // pointer goes there.
        const int32_t row = rec.flipV ? b.bottom - 1 : b.top;
        const int32_t col = rec.flipH ? b.right - 1 : b.left;
        for (int i = 0; i < 3; ++i) {
            dst[i] = dstBase[i];
            // The negated pitch makes the kernel walk upwards from the band's last row. The offset
            // below still uses the positive pitch, because row counts down from the top of the
            // plane.
            dstPitch[i] = rec.flipV ? -dstPitchBase[i] : dstPitchBase[i];
            if (!dst[i])
                continue;
            // Row and col are absolute, so the plane pointers address pixel (0, 0), not the
            // record's origin. Dividing by the plane's factors gives the position in a subsampled
            // plane: row 5 with factor 2 is chroma row 2.
            dst[i] += static_cast<intptr_t>(row / rec.dstFactorV[i]) * dstPitchBase[i] +
                      static_cast<intptr_t>(col / rec.dstFactorH[i]) * rec.dstBytesPerPixel[i];
        }
        // The kernel works in unflipped coordinates, so the band is mirrored within the whole
        // area, not within the clipped rectangle. In an area of rows 0 to 100, destination rows 0
        // to 32 become kernel rows 68 to 100.
        ImgConvRect k = b;
        if (rec.flipV) {
            k.top = area.top + area.bottom - b.bottom;
            k.bottom = area.top + area.bottom - b.top;
        }
        if (rec.flipH) {
            k.left = area.left + area.right - b.right;
            k.right = area.left + area.right - b.left;
        }
        // The exchange comes after the mirroring, which is done in destination axes.
        if (rec.transpose)
            k = {k.top, k.left, k.bottom, k.right};
        if (gObserver && gObserver->band)
            gObserver->band(gObserver->user, *rec.context, k);
        if (kernel) {
            ImgConvRunKernel(*kernel, k, dstPitch, srcPitch, dst, src, *rec.context);
        } else {
            ImgConvDispatchBand(k, dstPitch, srcPitch, dst, src, *rec.context);
        }
    }
    return kImgConvOk;
}

int32_t ImgConvCreate(const ImgConvImage* dst, const ImgConvImage* src, const ImgConvOptions* options,
                      ImgConvHandle** handle)
{
    // Cleared before the checks, so a failed call leaves the caller with null and not a stale
    // handle.
    if (handle)
        *handle = nullptr;
    if (!dst || !src || !options || !handle)
        return kImgConvBadArgument;

    // The 0x3 aliases of the 32-bit layouts are set up as the layouts themselves.
    ImgConvImage dstImage = *dst, srcImage = *src;
    // Only the local copies are changed; the caller's descriptions stay as they were.
    for (ImgConvImage* image : {&dstImage, &srcImage}) {
        if (image->format == kImgConvRgb32Alias)
            image->format = kImgConvRgb32;
        if (image->format == kImgConvBgr32Alias)
            image->format = kImgConvBgr32;
    }

    auto* h = static_cast<ImgConvHandle*>(MMemAlloc(nullptr, sizeof(ImgConvHandle)));
    if (!h)
        return kImgConvNoMemory;
    *h = ImgConvHandle{options->mode, nullptr, nullptr, nullptr};

    int32_t code;
    if (options->mode != kImgConvModeSplit) {
        code = ImgConvSetUp(&dstImage, &srcImage, options, &h->a);
    } else {
        // The three set-ups differ only in the alignment mode, and the first failure skips the
        // rest. The handle keeps the caller's split mode, which ImgConvProcess tests.
        ImgConvOptions o = *options;
        o.mode = kImgConvModeAnyAlignment;
        code = ImgConvSetUp(&dstImage, &srcImage, &o, &h->a);
        if (code == kImgConvOk) {
            o.mode = kImgConvModeEvenAlignment;
            code = ImgConvSetUp(&dstImage, &srcImage, &o, &h->b);
        }
        if (code == kImgConvOk) {
            o.mode = kImgConvModeAlign4;
            code = ImgConvSetUp(&dstImage, &srcImage, &o, &h->c);
        }
    }
    if (code != kImgConvOk) {
        // Releases whatever records were set up before the failure along with the handle itself.
        ImgConvDestroy(h);
        return code;
    }
    *handle = h;
    return kImgConvOk;
}

int32_t ImgConvProcess(ImgConvHandle* handle, uint8_t* const dstPlanes[3], const ImgConvRect* rect,
                       const int32_t dstPitches[3], const uint8_t* const srcPlanes[3], const int32_t srcPitches[3])
{
    if (!handle || !dstPlanes || !dstPitches || !srcPlanes || !srcPitches || !dstPlanes[0] || !srcPlanes[0])
        return kImgConvBadArgument;
    if (handle->mode != kImgConvModeSplit)
        return ImgConvRunBands(handle->a, dstPlanes, rect, dstPitches, srcPlanes, srcPitches);

    const ImgConvBandRecord& a = *handle->a;
    const ImgConvRect r =
        rect ? *rect : ImgConvRect{a.dstOriginX, a.dstOriginY, a.dstOriginX + a.dstWidth, a.dstOriginY + a.dstHeight};

    // The interior goes to the widest kernels its alignment allows.
    const ImgConvBandRecord& c = *handle->c;
    // Flips count because mirroring maps an edge x to left + right - x: in a width of 6 from 0,
    // edge 4 lands on 2 and is no longer a multiple of 4. The even-aligned record is used then.
    const bool misaligned = (dstPitches[0] & 3) || (srcPitches[0] & 3) ||
                            (reinterpret_cast<uintptr_t>(dstPlanes[0]) & 3) ||
                            (reinterpret_cast<uintptr_t>(srcPlanes[0]) & 3) ||
                            ((c.flipH || c.flipV) && ((c.dstWidth & 3) || (c.dstHeight & 3)));
    const int32_t g = misaligned ? 2 : 4;
    ImgConvRect in = {CeilTo(r.left, g), CeilTo(r.top, g), FloorTo(r.right, g), FloorTo(r.bottom, g)};
    // A rectangle too narrow to hold an aligned block comes out inverted: columns 1 to 3 with g =
    // 4 give left 4 and right 0. Collapsing it to zero width leaves all the work to the strips.
    if (in.left > in.right)
        in.left = in.right;
    if (in.top > in.bottom)
        in.top = in.bottom;
    if (!Empty(in))
        ImgConvRunBands(misaligned ? handle->b : handle->c, dstPlanes, &in, dstPitches, srcPlanes, srcPitches);

    // Top and bottom strips span the full width and the side strips fill the rows between, so no
    // pixel is converted twice. Columns 1 to 11 with g = 4 split into 1 to 4, the interior 4 to 8,
    // and 8 to 11.
    const ImgConvRect strips[4] = {
        {r.left, r.top, r.right, in.top},
        {r.left, in.bottom, r.right, r.bottom},
        {r.left, in.top, in.left, in.bottom},
        {in.right, in.top, r.right, in.bottom},
    };
    for (const ImgConvRect& strip : strips) {
        // A collapsed interior can lie outside the request: for columns 1 to 3 it sits at 0,
        // making the right strip 0 to 3. The clip brings that back to 1 to 3.
        const ImgConvRect s = Intersect(strip, r);
        if (!Empty(s))
            ImgConvRunBands(handle->a, dstPlanes, &s, dstPitches, srcPlanes, srcPitches);
    }
    return kImgConvOk;
}

void ImgConvDestroy(ImgConvHandle* handle)
{
    if (!handle)
        return;
    // Outside split mode b and c are passed on as null.
    ImgConvReleaseContext(handle->a);
    ImgConvReleaseContext(handle->b);
    ImgConvReleaseContext(handle->c);
    MMemFree(nullptr, handle);
}
