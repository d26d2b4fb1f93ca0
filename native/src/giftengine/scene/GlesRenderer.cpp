#include "GlesRenderer.h"

#include "Texture.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace scene2d {

namespace {

const char* kVertexShader = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform vec2 u_scale;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = vec4(a_position.x * u_scale.x - 1.0, a_position.y * u_scale.y - 1.0, 0.0, 1.0);
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* kFragmentShader = R"(
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

GLenum glFactor(BlendFactor factor) {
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

GLuint compile(GLenum type, const char* source, std::string* error) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        if (error) *error = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Quads are drawn as indexed triangles: 0 1 2, 1 3 2 per quad (tl, bl, tr, br).
constexpr size_t kMaxQuadsPerDraw = 65536 / 4;

}  // namespace

struct GlesRenderer::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GLuint program = 0, framebuffer = 0, colorBuffer = 0, whiteTexture = 0;
    GLint scaleUniform = -1;
    int width = 0, height = 0;
    std::unordered_map<uint64_t, GLuint> textures;
    std::vector<unsigned short> quadIndices;

    ~State() {
        if (display == EGL_NO_DISPLAY) return;
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, surface, surface, context);
            for (auto& [serial, id] : textures) glDeleteTextures(1, &id);
            glDeleteTextures(1, &whiteTexture);
            glDeleteRenderbuffers(1, &colorBuffer);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteProgram(program);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        eglTerminate(display);
    }
};

GlesRenderer::GlesRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}

GlesRenderer::~GlesRenderer() = default;

std::unique_ptr<GlesRenderer> GlesRenderer::create(int width, int height, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<GlesRenderer>();
    };
    if (width <= 0 || height <= 0) return fail("bad frame size");
    auto state = std::make_unique<State>();
    std::string platform;

    // Prefer the surfaceless platform (no display server at all); else the default display
    // with a small pbuffer to make the context current.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") && getPlatformDisplay) {
        state->display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (state->display != EGL_NO_DISPLAY && eglInitialize(state->display, nullptr, nullptr)) {
            platform = "surfaceless";
        } else {
            state->display = EGL_NO_DISPLAY;
        }
    }
    if (platform.empty()) {
        state->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (state->display == EGL_NO_DISPLAY || !eglInitialize(state->display, nullptr, nullptr)) {
            state->display = EGL_NO_DISPLAY;
            return fail("no EGL display");
        }
        platform = "pbuffer";
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("no OpenGL ES API");
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(state->display, configAttributes, &config, 1, &configCount) || configCount < 1)
        return fail("no RGBA8 GLES2 config");
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    state->context = eglCreateContext(state->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (state->context == EGL_NO_CONTEXT) return fail("no GLES2 context");
    if (platform == "pbuffer") {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        state->surface = eglCreatePbufferSurface(state->display, config, surfaceAttributes);
        if (state->surface == EGL_NO_SURFACE) return fail("no pbuffer");
    }
    if (!eglMakeCurrent(state->display, state->surface, state->surface, state->context))
        return fail("cannot make the context current");

    std::string shaderError;
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader, &shaderError);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader, &shaderError);
    if (!vertex || !fragment) return fail("shader: " + shaderError);
    state->program = glCreateProgram();
    glAttachShader(state->program, vertex);
    glAttachShader(state->program, fragment);
    glBindAttribLocation(state->program, 0, "a_position");
    glBindAttribLocation(state->program, 1, "a_color");
    glBindAttribLocation(state->program, 2, "a_texCoord");
    glLinkProgram(state->program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(state->program, GL_LINK_STATUS, &linked);
    if (!linked) return fail("shader program does not link");
    glUseProgram(state->program);
    state->scaleUniform = glGetUniformLocation(state->program, "u_scale");
    glUniform1i(glGetUniformLocation(state->program, "u_texture"), 0);

    // Plain-colour draws sample a white texel.
    glGenTextures(1, &state->whiteTexture);
    glBindTexture(GL_TEXTURE_2D, state->whiteTexture);
    const unsigned char white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    state->width = width;
    state->height = height;
    glGenRenderbuffers(1, &state->colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, state->colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, width, height);
    glGenFramebuffers(1, &state->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, state->colorBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return fail("framebuffer incomplete");

    state->quadIndices.resize(kMaxQuadsPerDraw * 6);
    for (size_t q = 0; q < kMaxQuadsPerDraw; ++q) {
        const unsigned short base = static_cast<unsigned short>(q * 4);
        const unsigned short pattern[6] = {0, 1, 2, 1, 3, 2};
        for (int i = 0; i < 6; ++i) state->quadIndices[q * 6 + size_t(i)] = static_cast<unsigned short>(base + pattern[i]);
    }
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);

    auto renderer = std::unique_ptr<GlesRenderer>(new GlesRenderer(std::move(state)));
    renderer->platform_ = platform;
    renderer->glRenderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer;
}

void GlesRenderer::beginFrame(Size winSize) {
    glBindFramebuffer(GL_FRAMEBUFFER, state_->framebuffer);
    glViewport(0, 0, state_->width, state_->height);
    glUniform2f(state_->scaleUniform, winSize.width > 0 ? 2.0f / winSize.width : 0.0f,
                winSize.height > 0 ? 2.0f / winSize.height : 0.0f);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    drawCalls_ = 0;
}

void GlesRenderer::draw(const Texture2D* texture, const Vertex* vertices, size_t count, BlendFunc blend,
                        unsigned mode, const unsigned short* indices, size_t indexCount) {
    GLuint id = state_->whiteTexture;
    if (texture) {
        auto found = state_->textures.find(texture->serial());
        if (found == state_->textures.end()) {
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->pixelsWide(), texture->pixelsHigh(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, texture->image().rgba.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            state_->textures.emplace(texture->serial(), id);
        } else {
            id = found->second;
        }
    }
    glBindTexture(GL_TEXTURE_2D, id);
    glBlendFunc(glFactor(blend.src), glFactor(blend.dst));
    const auto* base = reinterpret_cast<const unsigned char*>(vertices);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, x));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), base + offsetof(Vertex, color));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, u));
    if (indices) glDrawElements(mode, GLsizei(indexCount), GL_UNSIGNED_SHORT, indices);
    else glDrawArrays(mode, 0, GLsizei(count));
    ++drawCalls_;
}

void GlesRenderer::drawQuads(const Texture2D* texture, const Quad* quads, size_t count, BlendFunc blend) {
    for (size_t first = 0; first < count; first += kMaxQuadsPerDraw) {
        const size_t n = std::min(kMaxQuadsPerDraw, count - first);
        draw(texture, &quads[first].tl, n * 4, blend, GL_TRIANGLES, state_->quadIndices.data(), n * 6);
    }
}

void GlesRenderer::drawTriangles(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                 BlendFunc blend) {
    draw(texture, vertices, vertexCount - vertexCount % 3, blend, GL_TRIANGLES, nullptr, 0);
}

void GlesRenderer::drawTriangleStrip(const Texture2D* texture, const Vertex* vertices, size_t vertexCount,
                                     BlendFunc blend) {
    draw(texture, vertices, vertexCount, blend, GL_TRIANGLE_STRIP, nullptr, 0);
}

void GlesRenderer::endFrame() { glFlush(); }

void GlesRenderer::finish() { glFinish(); }

void GlesRenderer::textureDestroyed(uint64_t serial) {
    auto found = state_->textures.find(serial);
    if (found == state_->textures.end()) return;
    glDeleteTextures(1, &found->second);
    state_->textures.erase(found);
}

Image GlesRenderer::readPixels() {
    Image image;
    image.width = state_->width;
    image.height = state_->height;
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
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

}  // namespace scene2d
