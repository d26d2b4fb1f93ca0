#include "native/src/giftengine/scene/GlesRenderer.h"

#include "native/src/giftengine/scene/Texture.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace scene2d {

namespace {

// One texture per draw, bound before it: the plain shaders, which the software rasteriser runs
// on its fast path for simple textured spans. With `unit`, the vertex shader also hands on the
// texture unit each vertex names: many textures at once, so draws with different textures need
// no bind between them (one fragment program per unit count, 2, 4 and 8, since a software
// rasteriser samples every branch).
std::string vertexShader(bool unit)
{
    return std::string("attribute vec4 a_position;\nattribute vec4 a_color;\nattribute vec2 a_texCoord;\n") +
           (unit ? "attribute float a_unit;\nvarying mediump float v_unit;\n" : "") +
           "uniform vec2 u_scale;\nvarying lowp vec4 v_color;\nvarying mediump vec2 v_texCoord;\nvoid main() {\n"
           "    gl_Position = vec4(a_position.x * u_scale.x - 1.0, a_position.y * u_scale.y - 1.0, 0.0, 1.0);\n"
           "    v_color = a_color;\n    v_texCoord = a_texCoord;\n" +
           (unit ? "    v_unit = a_unit;\n" : "") + "}\n";
}

const char* kFragmentShader = R"(
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

std::string unitFragmentShader(int units)
{
    const std::string last = std::to_string(units - 1);
    std::string source = "varying lowp vec4 v_color;\nvarying mediump vec2 v_texCoord;\nvarying mediump float v_unit;\n"
                         "uniform sampler2D u_textures[" +
                         std::to_string(units) +
                         "];\n"
                         "void main() {\n    lowp vec4 texel = texture2D(u_textures[" +
                         last + "], v_texCoord);\n";
    for (int unit = units - 2; unit >= 0; --unit) {
        const std::string n = std::to_string(unit);
        source += "    if (v_unit < " + n + ".5) texel = texture2D(u_textures[" + n + "], v_texCoord);\n";
    }
    return source + "    gl_FragColor = v_color * texel;\n}\n";
}

GLenum glFactor(BlendFactor factor)
{
    switch (factor) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}

GLuint compile(GLenum type, const char* source, std::string* error)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        if (error)
            *error = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

constexpr int kTextureUnits = 8; // the least every GLES2 implementation offers
constexpr int kPrograms = 4;     // for 1, 2, 4 and 8 units

int programFor(int units)
{
    return units <= 1 ? 0 : units <= 2 ? 1 : units <= 4 ? 2 : 3;
}

// Up to this many texture changes in a frame's draws are bound one by one on the plain shader.
constexpr int kFewTextureChanges = 16;

// Small images share one atlas texture, so that a frame alternating between them draws from one
// texture on the plain shader: the unit-naming programs sample every unit for every fragment on
// a software rasteriser, which made a scene of separate small images several times slower to
// fill than the same scene drawn from one sheet. Each image sits with a border of its own edge
// pixels repeated, so linear filtering at its edges reads what clamping to its edge reads.
constexpr int kAtlasSize = 1024;
constexpr int kAtlasLargestSide = 128;
constexpr int kAtlasBorder = 2;

// A vertex as the GPU reads it: the scene's vertex and the texture unit of its draw.
struct GpuVertex {
    Vertex vertex;
    float unit;
};

// Everything is drawn as indexed triangles: quads as 0 1 2, 1 3 2 (tl, bl, tr, br), strips as
// the triangles GL makes of them, in its vertex order. Indices are 16-bit, so the vertices
// waiting for one upload stay below 65536.
constexpr size_t kMaxPendingVertices = 65536;
constexpr size_t kMaxQuadsPerDraw = kMaxPendingVertices / 4;

// The smallest rectangle holding both (either may be empty).
PixelRect united(const PixelRect& a, const PixelRect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int left = std::min(a.x, b.x), bottom = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), top = std::max(a.y + a.height, b.y + b.height);
    return {left, bottom, right - left, top - bottom};
}

} // namespace

// Where an image sits in the atlas: the atlas coordinates of its (0, 0) and of its size.
struct AtlasPlace {
    float u0, v0, du, dv;
};

struct GlesRenderer::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GLuint programs[kPrograms] = {}, framebuffer = 0, colorBuffer = 0, whiteTexture = 0;
    GLint scaleUniforms[kPrograms] = {-1, -1, -1, -1};
    int currentProgram = -1;
    int width = 0, height = 0;
    std::unordered_map<uint64_t, GLuint> textures;
    // The atlas (created at its first image) and its shelves: images go left to right along the
    // current shelf, a new shelf starts under the tallest image of the last one; a full atlas
    // takes no more images (they keep their own textures). Space of a destroyed image is not
    // reused.
    GLuint atlas = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    std::unordered_map<uint64_t, AtlasPlace> atlasPlaces;
    std::vector<uint64_t> notInAtlas; // serials that stay on their own textures

    // The frame's draws wait here as indexed triangles and go to the GPU together: all vertices
    // in one buffer upload, then one draw call per run of draws that share their state. A
    // texture bind between two draws makes the driver store its whole sampler state again, which
    // for a frame of a few hundred small sprites costs far more than the drawing; so a frame
    // with many texture changes binds its textures once to units 0-7 and lets each vertex name
    // its unit.
    struct Command {
        GLuint texture;
        BlendFunc blend;
        size_t first; // first index
        size_t count; // indices
    };
    GLuint vertexBuffer = 0, indexBuffer = 0;
    std::vector<GpuVertex> vertices;
    std::vector<unsigned short> indices;
    std::vector<Command> commands;
    GLuint units[kTextureUnits] = {}; // textures of the waiting draws, by unit
    int unitsUsed = 0;

    // What the framebuffer holds, in its pixels (rows from the bottom, as GL counts them): `drawn`
    // covers every pixel that may be other than clear, so the next frame clears only that; until
    // the first clear all of it is unknown. `changed` covers what was cleared or drawn since the
    // last readChangedPixels. Draws are bounded by their vertices, which sample no further.
    Size winSize;
    PixelRect drawn, changed;
    bool cleared = false;
    PixelRect whole() const { return {0, 0, width, height}; }
    // The pixels `count` vertices (in window points) may touch.
    PixelRect bounds(const Vertex* vertices, size_t count) const;

    ~State()
    {
        if (display == EGL_NO_DISPLAY)
            return;
        // Destroying the context frees everything made in it; a context still current would
        // only go once released. The display stays initialised: it is the process's, and other
        // GL of the application may have contexts on it.
        if (context != EGL_NO_CONTEXT) {
            if (eglGetCurrentContext() == context)
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
    }
};

PixelRect GlesRenderer::State::bounds(const Vertex* vertices, size_t count) const
{
    if (count == 0)
        return {};
    if (!(winSize.width > 0 && winSize.height > 0))
        return whole();
    float left = vertices[0].x, right = left, bottom = vertices[0].y, top = bottom;
    for (size_t i = 1; i < count; ++i) {
        left = std::min(left, vertices[i].x), right = std::max(right, vertices[i].x);
        bottom = std::min(bottom, vertices[i].y), top = std::max(top, vertices[i].y);
    }
    const float sx = float(width) / winSize.width, sy = float(height) / winSize.height;
    // A pixel is filled when its centre lies inside; one pixel more on each side is room for
    // rounding. Positions that are not finite (or far off) give the whole frame.
    const float x0 = std::floor(left * sx) - 1, x1 = std::ceil(right * sx) + 1;
    const float y0 = std::floor(bottom * sy) - 1, y1 = std::ceil(top * sy) + 1;
    if (!(x0 >= -1e6f && x1 <= 1e6f && y0 >= -1e6f && y1 <= 1e6f))
        return whole();
    const int l = std::max(0, int(x0)), r = std::min(width, int(x1));
    const int b = std::max(0, int(y0)), t = std::min(height, int(y1));
    return r > l && t > b ? PixelRect{l, b, r - l, t - b} : PixelRect{};
}

GlesRenderer::GlesRenderer(std::unique_ptr<State> state) : state_(std::move(state))
{}

GlesRenderer::~GlesRenderer() = default;

namespace {

// The thread's current context (or none), made current again when this goes, whatever happened.
struct PreviousContext {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);
    EGLContext context = eglGetCurrentContext();
    ~PreviousContext()
    {
        if (context != EGL_NO_CONTEXT) {
            if (eglGetCurrentContext() != context)
                eglMakeCurrent(display, draw, read, context);
        } else if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
            eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
};

// The surfaceless platform (no display server at all) when there is one, else the default display
// (with a small pbuffer to make the context current): the platform's name, empty with none.
std::string openDisplay(EGLDisplay* display)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") && getPlatformDisplay) {
        *display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (*display != EGL_NO_DISPLAY && eglInitialize(*display, nullptr, nullptr))
            return "surfaceless";
    }
    *display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (*display == EGL_NO_DISPLAY || !eglInitialize(*display, nullptr, nullptr)) {
        *display = EGL_NO_DISPLAY;
        return {};
    }
    return "pbuffer";
}

EGLConfig chooseConfig(EGLDisplay display)
{
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
        return nullptr;
    return config;
}

// The plain program (0) and those that sample 2, 4 and 8 texture units; empty, or why not.
std::string buildPrograms(GLuint (&programs)[kPrograms], GLint (&scaleUniforms)[kPrograms])
{
    std::string shaderError;
    for (int p = 0; p < kPrograms; ++p) {
        const int units = 1 << p;
        const std::string fragmentSource = p == 0 ? kFragmentShader : unitFragmentShader(units);
        const std::string vertexSource = vertexShader(p > 0);
        GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource.c_str(), &shaderError);
        GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource.c_str(), &shaderError);
        if (!vertex || !fragment)
            return "shader: " + shaderError;
        const GLuint program = programs[p] = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_color");
        glBindAttribLocation(program, 2, "a_texCoord");
        if (p > 0)
            glBindAttribLocation(program, 3, "a_unit");
        glLinkProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
            return "shader program does not link";
        glUseProgram(program);
        scaleUniforms[p] = glGetUniformLocation(program, "u_scale");
        const GLint unitNumbers[kTextureUnits] = {0, 1, 2, 3, 4, 5, 6, 7};
        if (p == 0)
            glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        else
            glUniform1iv(glGetUniformLocation(program, "u_textures"), units, unitNumbers);
    }
    return {};
}

// Plain-colour draws sample a white texel.
GLuint makeWhiteTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

// The vertex and index buffers bound, with the vertex layout the programs read.
void setUpVertexBuffers(GLuint* vertexBuffer, GLuint* indexBuffer)
{
    glGenBuffers(1, vertexBuffer);
    glGenBuffers(1, indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, *vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *indexBuffer);
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex), at(offsetof(Vertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(Vertex, u)));
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, unit)));
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    for (GLuint attribute = 0; attribute < 4; ++attribute)
        glEnableVertexAttribArray(attribute);
}

} // namespace

std::unique_ptr<GlesRenderer> GlesRenderer::create(int width, int height, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return std::unique_ptr<GlesRenderer>();
    };
    if (width <= 0 || height <= 0)
        return fail("bad frame size");
    const PreviousContext previous;
    auto state = std::make_unique<State>();
    const std::string platform = openDisplay(&state->display);
    if (platform.empty())
        return fail("no EGL display");
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail("no OpenGL ES API");
    EGLConfig config = chooseConfig(state->display);
    if (!config)
        return fail("no RGBA8 GLES2 config");
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    state->context = eglCreateContext(state->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (state->context == EGL_NO_CONTEXT)
        return fail("no GLES2 context");
    if (platform == "pbuffer") {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        state->surface = eglCreatePbufferSurface(state->display, config, surfaceAttributes);
        if (state->surface == EGL_NO_SURFACE)
            return fail("no pbuffer");
    }
    if (!eglMakeCurrent(state->display, state->surface, state->surface, state->context))
        return fail("cannot make the context current");
    if (std::string why = buildPrograms(state->programs, state->scaleUniforms); !why.empty())
        return fail(why);
    state->whiteTexture = makeWhiteTexture();

    state->width = width;
    state->height = height;
    state->changed = state->whole(); // nothing of it has been read yet
    glGenRenderbuffers(1, &state->colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, state->colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, width, height);
    glGenFramebuffers(1, &state->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, state->colorBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("framebuffer incomplete");
    setUpVertexBuffers(&state->vertexBuffer, &state->indexBuffer);
    state->vertices.reserve(kMaxPendingVertices);

    auto renderer = std::unique_ptr<GlesRenderer>(new GlesRenderer(std::move(state)));
    renderer->platform_ = platform;
    renderer->glRenderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer;
}

GlesRenderer::ContextScope::ContextScope(const GlesRenderer& renderer, bool stayWhenNoneWasCurrent)
{
    const State& s = *renderer.state_;
    ownDisplay_ = s.display;
    context_ = eglGetCurrentContext();
    if (context_ == s.context) {
        ok_ = true;
        return;
    }
    display_ = eglGetCurrentDisplay();
    draw_ = eglGetCurrentSurface(EGL_DRAW);
    read_ = eglGetCurrentSurface(EGL_READ);
    ok_ = eglMakeCurrent(s.display, s.surface, s.surface, s.context) == EGL_TRUE;
    switched_ = ok_ && (context_ != EGL_NO_CONTEXT || !stayWhenNoneWasCurrent);
}

GlesRenderer::ContextScope::~ContextScope()
{
    if (!switched_)
        return;
    if (context_ != EGL_NO_CONTEXT)
        eglMakeCurrent(display_, draw_, read_, context_);
    else
        eglMakeCurrent(ownDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GlesRenderer::beginFrame(Size winSize)
{
    const ContextScope current(*this, true);
    if (!current.ok())
        return;
    flush();
    glBindFramebuffer(GL_FRAMEBUFFER, state_->framebuffer);
    glViewport(0, 0, state_->width, state_->height);
    for (int p = 0; p < kPrograms; ++p) {
        glUseProgram(state_->programs[p]);
        glUniform2f(state_->scaleUniforms[p], winSize.width > 0 ? 2.0f / winSize.width : 0.0f,
                    winSize.height > 0 ? 2.0f / winSize.height : 0.0f);
    }
    state_->currentProgram = kPrograms - 1;
    // Only what the last frame drew needs clearing: everything else is clear already.
    State& s = *state_;
    s.winSize = winSize;
    const PixelRect clear = s.cleared ? s.drawn : s.whole();
    if (!clear.empty()) {
        glClearColor(0, 0, 0, 0);
        const bool part = !(clear == s.whole());
        if (part) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(clear.x, clear.y, clear.width, clear.height);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        if (part)
            glDisable(GL_SCISSOR_TEST);
    }
    s.changed = united(s.changed, clear);
    s.drawn = {};
    s.cleared = true;
    drawCalls_ = 0;
}

GLuint GlesRenderer::textureId(const Texture2D* texture)
{
    if (!texture)
        return state_->whiteTexture;
    auto found = state_->textures.find(texture->serial());
    if (found != state_->textures.end())
        return found->second;
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->pixelsWide(), texture->pixelsHigh(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->image().rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    state_->textures.emplace(texture->serial(), id);
    return id;
}

namespace {

// The image with a border of kAtlasBorder pixels, each border pixel a copy of the nearest edge
// pixel.
std::vector<uint8_t> bordered(const Image& image)
{
    const int w = image.width + 2 * kAtlasBorder, h = image.height + 2 * kAtlasBorder;
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const int sy = std::clamp(y - kAtlasBorder, 0, image.height - 1);
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(x - kAtlasBorder, 0, image.width - 1);
            std::memcpy(&out[(size_t(y) * size_t(w) + size_t(x)) * 4],
                        &image.rgba[(size_t(sy) * size_t(image.width) + size_t(sx)) * 4], 4);
        }
    }
    return out;
}

} // namespace

const AtlasPlace* GlesRenderer::atlasPlace(const Texture2D* texture)
{
    State& s = *state_;
    if (!texture)
        return nullptr;
    const uint64_t serial = texture->serial();
    if (auto found = s.atlasPlaces.find(serial); found != s.atlasPlaces.end())
        return &found->second;
    if (std::find(s.notInAtlas.begin(), s.notInAtlas.end(), serial) != s.notInAtlas.end())
        return nullptr;
    const Image& image = texture->image();
    const int w = image.width + 2 * kAtlasBorder, h = image.height + 2 * kAtlasBorder;
    const bool small = image.width > 0 && image.height > 0 && image.width <= kAtlasLargestSide &&
                       image.height <= kAtlasLargestSide &&
                       image.rgba.size() == size_t(image.width) * size_t(image.height) * 4;
    if (small && s.shelfX + w > kAtlasSize) {
        s.shelfX = 0;
        s.shelfY += s.shelfHeight;
        s.shelfHeight = 0;
    }
    if (!small || s.shelfY + h > kAtlasSize) {
        s.notInAtlas.push_back(serial);
        return nullptr;
    }
    if (!s.atlas) {
        glGenTextures(1, &s.atlas);
        glBindTexture(GL_TEXTURE_2D, s.atlas);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kAtlasSize, kAtlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    flush(); // the queued draws were made against the atlas as it was
    glBindTexture(GL_TEXTURE_2D, s.atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const std::vector<uint8_t> pixels = bordered(image);
    glTexSubImage2D(GL_TEXTURE_2D, 0, s.shelfX, s.shelfY, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const AtlasPlace place{float(s.shelfX + kAtlasBorder) / kAtlasSize, float(s.shelfY + kAtlasBorder) / kAtlasSize,
                           float(image.width) / kAtlasSize, float(image.height) / kAtlasSize};
    s.shelfX += w;
    s.shelfHeight = std::max(s.shelfHeight, h);
    return &s.atlasPlaces.emplace(serial, place).first->second;
}

void GlesRenderer::draw(const Texture2D* texture, const Vertex* vertices, size_t count, BlendFunc blend, Shape shape)
{
    if (count < 3)
        return;
    const ContextScope current(*this, true);
    if (!current.ok())
        return;
    State& s = *state_;
    if (s.vertices.size() + count > kMaxPendingVertices)
        flush();
    // From the atlas only when every coordinate lies on the image: beyond it, clamping to the
    // image's edge would read the atlas's neighbouring pixels instead.
    const AtlasPlace* place = atlasPlace(texture);
    for (size_t i = 0; place && i < count; ++i)
        if (!(vertices[i].u >= 0 && vertices[i].u <= 1 && vertices[i].v >= 0 && vertices[i].v <= 1))
            place = nullptr;
    const GLuint id = place ? s.atlas : textureId(texture);
    int unit = 0;
    while (unit < s.unitsUsed && s.units[unit] != id)
        ++unit;
    if (unit == kTextureUnits) {
        flush();
        unit = 0;
    }
    if (unit == s.unitsUsed)
        s.units[s.unitsUsed++] = id;
    const PixelRect touched = s.bounds(vertices, count);
    s.drawn = united(s.drawn, touched);
    s.changed = united(s.changed, touched);

    const size_t base = s.vertices.size();
    for (size_t i = 0; i < count; ++i) {
        s.vertices.push_back({vertices[i], float(unit)});
        if (place) {
            Vertex& v = s.vertices.back().vertex;
            v.u = place->u0 + v.u * place->du;
            v.v = place->v0 + v.v * place->dv;
        }
    }
    const size_t first = s.indices.size();
    auto index = [&](size_t i) { s.indices.push_back(static_cast<unsigned short>(base + i)); };
    switch (shape) {
    case Shape::Quads:
        for (size_t q = 0; q + 4 <= count; q += 4)
            for (size_t i : {0, 1, 2, 1, 3, 2})
                index(q + i);
        break;
    case Shape::Triangles:
        for (size_t i = 0; i < count; ++i)
            index(i);
        break;
    case Shape::Strip:
        // Triangle i of a strip is (i, i+1, i+2), an odd one (i+1, i, i+2) to keep the winding.
        for (size_t i = 0; i + 3 <= count; ++i)
            index(i % 2 ? i + 1 : i), index(i % 2 ? i : i + 1), index(i + 2);
        break;
    }
    const size_t added = s.indices.size() - first;
    // A run that shares texture and blend is one command whatever the path.
    if (!s.commands.empty() && s.commands.back().texture == id && s.commands.back().blend == blend)
        s.commands.back().count += added;
    else
        s.commands.push_back({id, blend, first, added});
    ++drawCalls_;
}

void GlesRenderer::flush()
{
    State& s = *state_;
    if (s.commands.empty())
        return;
    // Orphan and refill: the GPU may still read the last upload.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.vertices.size() * sizeof(GpuVertex)), s.vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.indices.size() * sizeof(unsigned short)), s.indices.data(),
                 GL_STREAM_DRAW);
    int changes = 0;
    for (size_t i = 1; i < s.commands.size(); ++i)
        changes += s.commands[i].texture != s.commands[i - 1].texture;
    const bool fewChanges = changes <= kFewTextureChanges;
    if (!fewChanges) {
        for (int unit = 0; unit < s.unitsUsed; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, s.units[unit]);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    const int program = fewChanges ? 0 : programFor(s.unitsUsed);
    if (program != s.currentProgram)
        glUseProgram(s.programs[program]);
    s.currentProgram = program;
    auto issue = [](size_t first, size_t count) {
        if (count)
            glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(first * sizeof(unsigned short)));
    };
    const State::Command* last = nullptr;
    size_t runFirst = 0, runCount = 0;
    for (const State::Command& c : s.commands) {
        const bool textureChanges = fewChanges && (!last || c.texture != last->texture);
        const bool blendChanges = !last || !(c.blend == last->blend);
        if (textureChanges || blendChanges) {
            issue(runFirst, runCount);
            runFirst = c.first, runCount = 0;
            if (textureChanges)
                glBindTexture(GL_TEXTURE_2D, c.texture);
            if (blendChanges)
                glBlendFunc(glFactor(c.blend.src), glFactor(c.blend.dst));
        }
        runCount += c.count;
        last = &c;
    }
    issue(runFirst, runCount);
    s.vertices.clear();
    s.indices.clear();
    s.commands.clear();
    s.unitsUsed = 0;
}

void GlesRenderer::drawQuads(const Texture2D* texture, const Quad* quads, size_t count, BlendFunc blend)
{
    for (size_t first = 0; first < count; first += kMaxQuadsPerDraw) {
        const size_t n = std::min(kMaxQuadsPerDraw, count - first);
        draw(texture, &quads[first].tl, n * 4, blend, Shape::Quads);
    }
}

void GlesRenderer::drawTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount, BlendFunc blend)
{
    draw(texture, vertices, vertexCount - vertexCount % 3, blend, Shape::Triangles);
}

void GlesRenderer::drawTriangleStrip(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                     BlendFunc blend)
{
    draw(texture, vertices, vertexCount, blend, Shape::Strip);
}

void GlesRenderer::endFrame()
{
    const ContextScope current(*this, true);
    if (!current.ok())
        return;
    flush();
    glFlush();
}

void GlesRenderer::finish()
{
    const ContextScope current(*this, true);
    if (!current.ok())
        return;
    flush();
    glFinish();
}

void GlesRenderer::textureDestroyed(uint64_t serial)
{
    state_->atlasPlaces.erase(serial); // its space stays taken
    auto& others = state_->notInAtlas;
    others.erase(std::remove(others.begin(), others.end(), serial), others.end());
    auto found = state_->textures.find(serial);
    if (found == state_->textures.end())
        return;
    const ContextScope current(*this);
    if (!current.ok()) {
        state_->textures.erase(found); // goes with the context
        return;
    }
    flush(); // pending draws may still name it
    glDeleteTextures(1, &found->second);
    state_->textures.erase(found);
}

Image GlesRenderer::readPixels()
{
    Image image;
    image.width = state_->width;
    image.height = state_->height;
    const ContextScope current(*this, true);
    if (!current.ok())
        return {};
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    flush();
    glBindFramebuffer(GL_FRAMEBUFFER, state_->framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // GL rows start at the bottom.
    const size_t row = size_t(image.width) * 4;
    std::vector<uint8_t> swap(row);
    for (int y = 0; y < image.height / 2; ++y) {
        uint8_t* top = image.rgba.data() + size_t(y) * row;
        uint8_t* bottom = image.rgba.data() + size_t(image.height - 1 - y) * row;
        std::memcpy(swap.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, swap.data(), row);
    }
    return image;
}

PixelRect GlesRenderer::readChangedPixels(Image& frame)
{
    State& s = *state_;
    const ContextScope current(*this, true);
    if (!current.ok())
        return {};
    const size_t row = size_t(s.width) * 4;
    PixelRect area = s.changed; // rows from the bottom
    if (frame.width != s.width || frame.height != s.height || frame.rgba.size() != row * size_t(s.height)) {
        frame.width = s.width;
        frame.height = s.height;
        frame.rgba.assign(row * size_t(s.height), 0);
        // Clear to begin with, as the framebuffer is outside what was drawn since its first clear.
        area = s.cleared ? s.drawn : s.whole();
    }
    s.changed = {};
    flush();
    if (area.empty())
        return {};
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t areaRow = size_t(area.width) * 4;
    readBuffer_.resize(areaRow * size_t(area.height));
    glReadPixels(area.x, area.y, area.width, area.height, GL_RGBA, GL_UNSIGNED_BYTE, readBuffer_.data());
    // GL rows start at the bottom: the area's first row read is the frame's lowest.
    const int top = s.height - area.y - area.height;
    for (int y = 0; y < area.height; ++y)
        std::memcpy(frame.rgba.data() + size_t(top + y) * row + size_t(area.x) * 4,
                    readBuffer_.data() + size_t(area.height - 1 - y) * areaRow, areaRow);
    return {area.x, top, area.width, area.height};
}

} // namespace scene2d
