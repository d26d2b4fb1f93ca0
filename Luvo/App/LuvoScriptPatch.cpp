#include "Luvo/App/LuvoScriptPatch.h"

#include "Luvo/CommonTools/LuvoZipArchive.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <lua.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

constexpr qint64 kMaxSignatureBytes = 16 * 1024;
constexpr qint64 kMaxArchiveBytes = 128LL * 1024 * 1024;
// Registry key of the table of replaced methods: {"Class.method" = function}.
constexpr char kReplacements[] = "luvo.replacements";
// Registry key of the scripts require() has run: {name = result}.
constexpr char kLoaded[] = "luvo.loaded";
constexpr qint64 kMaxScriptBytes = 4LL * 1024 * 1024;

QByteArray readBounded(const QString& path, qint64 limit)
{
    QFile file(path);
    if (path.isNull() || !file.open(QIODevice::ReadOnly) || file.size() > limit)
        return {};
    return file.readAll();
}

EVP_PKEY* readPublicKey(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith("-----BEGIN")) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(trimmed.constData(), int(trimmed.size())),
                                                      &BIO_free);
        return bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    }
    const QByteArray der = QByteArray::fromBase64(trimmed);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_PUBKEY(nullptr, &p, long(der.size()));
}

// --- The bridge's functions ---------------------------------------------------------------------

QVariant toVariant(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: return bool(lua_toboolean(L, index));
    case LUA_TNUMBER: {
        const lua_Number n = lua_tonumber(L, index);
        if (n == lua_Number(qint64(n)))
            return qint64(n);
        return double(n);
    }
    case LUA_TSTRING: {
        size_t length = 0;
        const char* s = lua_tolstring(L, index, &length);
        return QString::fromUtf8(s, qsizetype(length));
    }
    default: return {};
    }
}

void pushVariant(lua_State* L, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: lua_pushboolean(L, value.toBool()); break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: lua_pushnumber(L, value.toDouble()); break;
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        lua_pushlstring(L, text.constData(), size_t(text.size()));
        break;
    }
    default: lua_pushnil(L);
    }
}

int luaLog(lua_State* L)
{
    LUVO_LOG(QStringLiteral("script: %1").arg(QString::fromUtf8(luaL_checkstring(L, 1))));
    return 0;
}

int luaSetDefault(lua_State* L)
{
    const QString key = QString::fromUtf8(luaL_checkstring(L, 1));
    UserDefaults::standardUserDefaults().setObjectForKey(toVariant(L, 2), key);
    return 0;
}

int luaGetDefault(lua_State* L)
{
    pushVariant(L, UserDefaults::standardUserDefaults().objectForKey(QString::fromUtf8(luaL_checkstring(L, 1))));
    return 1;
}

int luaReplace(lua_State* L)
{
    const char* cls = luaL_checkstring(L, 1);
    const char* method = luaL_checkstring(L, 2);
    luaL_checktype(L, 3, LUA_TFUNCTION);
    lua_getfield(L, LUA_REGISTRYINDEX, kReplacements);
    lua_pushfstring(L, "%s.%s", cls, method);
    lua_pushvalue(L, 3);
    lua_settable(L, -3);
    lua_pop(L, 1);
    return 0;
}

// Scripts are loaded as source only: Lua 5.1 runs precompiled chunks unchecked, and a crafted
// one reaches the process's memory.
bool isSourceChunk(const QByteArray& text)
{
    return !text.startsWith(LUA_SIGNATURE[0]);
}

// require(name): a script of the patch's own folder ("a.b" is a/b.lua), run once; nothing else is
// found (no C modules, no other folders).
int luaRequire(lua_State* L)
{
    const QByteArray name = luaL_checkstring(L, 1);
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]+(\\.[A-Za-z0-9_]+)*$"));
    if (!valid.match(QString::fromLatin1(name)).hasMatch())
        return luaL_error(L, "module '%s' not found", name.constData());
    lua_getfield(L, LUA_REGISTRYINDEX, kLoaded);
    lua_getfield(L, -1, name.constData());
    if (!lua_isnil(L, -1))
        return 1;
    lua_pop(L, 1);
    const QString folder = QString::fromUtf8(lua_tostring(L, lua_upvalueindex(1)));
    const QString path = QDir(folder).filePath(QString::fromLatin1(name).replace(QLatin1Char('.'), QLatin1Char('/')) +
                                               QStringLiteral(".lua"));
    if (!QFileInfo(path).isFile())
        return luaL_error(L, "module '%s' not found", name.constData());
    const QByteArray text = readBounded(path, kMaxScriptBytes);
    if (!isSourceChunk(text))
        return luaL_error(L, "module '%s' is not a script", name.constData());
    const QByteArray chunkName = "@" + name + ".lua";
    if (luaL_loadbuffer(L, text.constData(), size_t(text.size()), chunkName.constData()) != 0)
        return lua_error(L);
    lua_pushstring(L, name.constData());
    lua_call(L, 1, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, name.constData());
    return 1;
}

// Patches get the parts of the standard library that touch nothing outside the script: no io,
// no package (loadlib), no debug, no loading of files or chunks, and of os only the clock.
void openSafeLibraries(lua_State* L, const QString& folder)
{
    for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_os}) {
        lua_pushcfunction(L, open);
        lua_pushstring(L, "");
        lua_call(L, 1, 0);
    }
    for (const char* unsafe : {"dofile", "loadfile", "load", "loadstring", "getfenv", "setfenv", "module"}) {
        lua_pushnil(L);
        lua_setglobal(L, unsafe);
    }
    lua_getglobal(L, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_getglobal(L, "os");
    for (const char* kept : {"clock", "date", "difftime", "time"}) {
        lua_getfield(L, -1, kept);
        lua_setfield(L, -3, kept);
    }
    lua_pop(L, 1);
    lua_setglobal(L, "os");

    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kLoaded);
    const QByteArray root = folder.toUtf8();
    lua_pushlstring(L, root.constData(), size_t(root.size()));
    lua_pushcclosure(L, luaRequire, 1);
    lua_setglobal(L, "require");
}

void openBridge(lua_State* L)
{
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kReplacements);
    static const luaL_Reg functions[] = {{"log", luaLog},
                                         {"setDefault", luaSetDefault},
                                         {"getDefault", luaGetDefault},
                                         {"replace", luaReplace},
                                         {nullptr, nullptr}};
    luaL_register(L, "luvo", functions);
    pushVariant(L, Settings::shortVersion());
    lua_setfield(L, -2, "version");
    lua_pop(L, 1);
}

} // namespace

LuvoScriptPatch::LuvoScriptPatch(QString folder, QString url) : folder_(std::move(folder)), url_(std::move(url))
{}

LuvoScriptPatch::~LuvoScriptPatch()
{
    if (lua_)
        lua_close(lua_);
}

bool LuvoScriptPatch::verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& key)
{
    if (key.trimmed().isEmpty() || signature.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(readPublicKey(key), &EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the message itself; the other kinds sign its SHA-256.
    const EVP_MD* md = EVP_PKEY_id(pkey.get()) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size())) == 1;
}

LuvoScriptPatch::Outcome LuvoScriptPatch::run()
{
    Outcome outcome;
    if (!QDir(folder_).exists())
        QDir().mkdir(folder_);
    const QString archive = HttpSyncRequest::downloadToCacheWithUrl(url_);
    const QString signature = HttpSyncRequest::downloadToCacheWithUrl(url_ + QStringLiteral(".sig"));
    outcome.downloaded = !archive.isNull() && QFileInfo::exists(archive);
    if (!outcome.downloaded) {
        outcome.problem = QStringLiteral("no archive");
        return outcome;
    }
    const QByteArray key = Settings::string(QStringLiteral("patch_public_key")).toUtf8();
    const QByteArray bytes = readBounded(archive, kMaxArchiveBytes);
    outcome.verified = verifySignature(signedMessage(Settings::shortVersion(), bytes),
                                       readBounded(signature, kMaxSignatureBytes), key);
    if (!outcome.verified) {
        outcome.problem = key.trimmed().isEmpty() ? QStringLiteral("no public key configured")
                                                  : QStringLiteral("signature does not match");
        LUVO_LOG(QStringLiteral("script patch not run: %1").arg(outcome.problem));
        return outcome;
    }
    // An archive other than the one the folder holds is unpacked; so is one that arrived while it
    // could not be (no key yet). The archive is known by its contents: the cached copy's file time
    // is when the cache last used it, which changes at every launch.
    const QString stampPath = QDir(folder_).filePath(QStringLiteral(".archive-sha256"));
    const QByteArray stamp = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    if (readBounded(stampPath, 128) != stamp) {
        QString error;
        outcome.unpacked = unpackClean(archive, &error);
        if (outcome.unpacked) {
            writeFileAtomically(stampPath, stamp);
        } else {
            outcome.problem = error;
            LUVO_LOG(QStringLiteral("script patch not unpacked: %1").arg(error));
        }
    }
    if (QFileInfo::exists(QDir(folder_).filePath(QStringLiteral("start.lua"))))
        outcome.started = startBridge(&outcome.problem);
    return outcome;
}

// Each archive gets a folder of its own: files an older archive left are not loadable next to it.
// The new folder replaces the old one only once it is whole.
bool LuvoScriptPatch::unpackClean(const QString& archive, QString* error)
{
    const QString fresh = folder_ + QStringLiteral(".unpacking");
    QDir(fresh).removeRecursively();
    if (!LuvoZipArchive::unzipFileTo(archive, fresh, error)) {
        QDir(fresh).removeRecursively();
        return false;
    }
    if (!QDir(folder_).removeRecursively() || !QDir().rename(fresh, folder_)) {
        QDir(fresh).removeRecursively();
        *error = QStringLiteral("cannot replace %1").arg(folder_);
        return false;
    }
    return true;
}

QByteArray LuvoScriptPatch::signedMessage(const QString& version, const QByteArray& archive)
{
    return "luvo script patch " + version.toUtf8() + '\n' + archive;
}

bool LuvoScriptPatch::startBridge(QString* problem)
{
    lua_ = luaL_newstate();
    if (!lua_)
        return false;
    openSafeLibraries(lua_, folder_);
    openBridge(lua_);
    lua_getglobal(lua_, "require");
    lua_pushstring(lua_, "start");
    if (lua_pcall(lua_, 1, 0, 0) != 0) {
        *problem = QString::fromUtf8(lua_tostring(lua_, -1));
        LUVO_LOG(QStringLiteral("script patch failed: %1").arg(*problem));
        lua_pop(lua_, 1);
    }
    return true;
}

bool LuvoScriptPatch::hasReplacement(const QString& className, const QString& method) const
{
    if (!lua_)
        return false;
    lua_getfield(lua_, LUA_REGISTRYINDEX, kReplacements);
    lua_getfield(lua_, -1, (className + QLatin1Char('.') + method).toUtf8().constData());
    const bool found = lua_isfunction(lua_, -1);
    lua_pop(lua_, 2);
    return found;
}

QVariant LuvoScriptPatch::callReplacement(const QString& className, const QString& method, const QVariantList& args)
{
    if (!hasReplacement(className, method))
        return {};
    lua_getfield(lua_, LUA_REGISTRYINDEX, kReplacements);
    lua_getfield(lua_, -1, (className + QLatin1Char('.') + method).toUtf8().constData());
    for (const QVariant& arg : args)
        pushVariant(lua_, arg);
    QVariant result;
    if (lua_pcall(lua_, int(args.size()), 1, 0) != 0)
        LUVO_LOG(QStringLiteral("script %1.%2 failed: %3")
                     .arg(className, method, QString::fromUtf8(lua_tostring(lua_, -1))));
    else
        result = toVariant(lua_, -1);
    lua_pop(lua_, 2);
    return result;
}
