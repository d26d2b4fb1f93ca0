// H.264 Baseline Profile encoder: camera pictures in, an Annex-B byte stream out.
//
// Flat interface over an opaque context. Every call runs to completion on the caller's thread;
// a context is used by one thread at a time and distinct contexts share nothing but read-only
// tables. All memory is taken at creation; encoding allocates nothing.
#pragma once

#include <cstdint>

struct H264EncContext;

// Return codes.
enum {
    H264ENC_OK = 0,
    H264ENC_ERR_ARG = 0x103, // NULL context or argument, a value out of range, output too small
    H264ENC_ERR_ID = 0x104,  // a parameter id the operation does not support
};

// Input layouts: a width x height Y plane first, rows `width` bytes apart, then the chroma of
// (width + 1) / 2 x (height + 1) / 2 samples (for even sizes: width / 2 x height / 2).
enum {
    H264ENC_LAYOUT_I420 = 1, // U plane then V plane, rows of (width + 1) / 2 bytes
    H264ENC_LAYOUT_NV12 = 2, // one interleaved plane of U,V pairs, (width + 1) / 2 pairs a row
    H264ENC_LAYOUT_NV21 = 3, // as NV12 with V first in each pair
};

// Parameter ids of H264EncSetParam / H264EncGetParam; the value is one int32 at the address
// (H264ENC_PARAM_HEADERS: a byte buffer, see below).
enum {
    H264ENC_PARAM_FPS = 0x1001,               // 1..30; next frame is IDR with parameter sets
    H264ENC_PARAM_BITRATE = 0x1002,           // > 8000 bit/s; next frame is IDR with parameter sets
    H264ENC_PARAM_RC_WINDOW = 0x1003,         // rate-control window in ms (200..2000)
    H264ENC_PARAM_MAX_SLICE = 0x1004,         // maximum slice size in bytes
    H264ENC_PARAM_FORCE_IDR = 0x1005,         // next frame is IDR (set only)
    H264ENC_PARAM_HEADERS = 0x1006,           // get only: length byte, then SPS and PPS units
    H264ENC_PARAM_IDR_INTERVAL = 0x1007,      // 1..300 frames (set only; the clamped value is
                                              // written back)
    H264ENC_PARAM_CONSTRAINED_INTRA = 0x1008, // low byte: 0 off, else on (set only)
    H264ENC_PARAM_VUI = 0x1009,               // 0 off, else on (set only)
};

// H264ENC_PARAM_HEADERS writes at most this many bytes at the value address.
enum { H264ENC_HEADERS_CAPACITY = 256 };

// The largest slice, in bytes, until H264ENC_PARAM_MAX_SLICE says otherwise.
enum { H264ENC_DEFAULT_MAX_SLICE = 512 };

// Creation block. Out-of-range values are normalised: width/height use their low 16 bits and
// must end up positive (at most 2032); IDR interval below 8 becomes 8; frame rate is the low
// byte as a signed value, 0 or less becomes 15; bit rate 0 becomes 256000 and a negative one
// 300000; initial QP is the low byte as signed, clamped to 6..50; layout 0 becomes I420 and
// anything above 3 (unsigned) becomes NV21.
struct H264EncParams {
    int32_t width;
    int32_t height;
    int32_t idrInterval;
    int32_t frameRate;
    int32_t bitRate;
    int32_t reserved1;
    int32_t initialQp;
    int32_t layout;
    int32_t reserved2;
};

// Per-frame exchange record.
struct H264EncFrame {
    const uint8_t* picture; // in: the input picture in the context's layout
    int32_t reserved;       // not read
    uint8_t* output;        // in: the caller's output buffer
    int32_t outputCapacity; // in: bytes available at `output`
    int32_t outputLength;   // out: bytes written
    int32_t idrFlag;        // out: 1 when the frame went out as an IDR frame
    int32_t nalCount;       // out: NAL units written this call
    // out: encoder-owned lengths of those units, each including its 4-byte start code; valid
    // until the next call that writes NAL units.
    const int32_t* nalSizes;
};

// NULL when params is NULL, the size is not positive or too large, or memory runs out.
H264EncContext* H264EncCreate(const H264EncParams* params);

// Codes one picture. 0 on success. H264ENC_ERR_ARG for a NULL context, frame, picture or output,
// or when the frame does not fit in outputCapacity: then nothing is output (length and NAL
// count 0) and the next frame is an IDR frame (with the parameter sets when this one carried
// them), so the stream stays decodable when the caller drops the frame.
int32_t H264EncEncodeFrame(H264EncContext* context, H264EncFrame* frame);

int32_t H264EncSetParam(H264EncContext* context, int32_t id, void* value);
// H264ENC_PARAM_HEADERS: value points to H264ENC_HEADERS_CAPACITY bytes; receives their total
// length modulo 256 in the first byte, then the SPS and PPS NAL units with start codes.
int32_t H264EncGetParam(H264EncContext* context, int32_t id, void* value);

int32_t H264EncDestroy(H264EncContext* context); // 0, or H264ENC_ERR_ARG for NULL

// Copies the reconstruction of the last coded frame (the picture a decoder shows for it and
// the next reference), cropped to width x height, as I420 into `i420`:
// width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2) bytes. H264ENC_ERR_ARG before
// the first frame.
int32_t H264EncGetReconstruction(H264EncContext* context, uint8_t* i420);
