// The script patch: signed archives from the devserver, unpacked once, refused when unsafe or
// unsigned, and run with the bridge.
#include "Luvo/App/LuvoScriptPatch.h"
#include "tests/shell/patch_archive.h"
#include "tests/shell/shell_fixture.h"

#include "platform/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kVersion = QStringLiteral("1.0.0");

const QByteArray kStartScript = R"(
local helper = require "helper"
luvo.setDefault("PatchRan", luvo.version)
luvo.setDefault("PatchRuns", (luvo.getDefault("PatchRuns") or 0) + 1)
luvo.replace("LuvoHomeViewController", "greeting", function(name) return helper.greet(name) end)
)";
const QByteArray kHelperScript = R"(
local M = {}
function M.greet(name) return "hello " .. name end
return M
)";

QList<ZipEntry> goodPatch()
{
    return {{QStringLiteral("start.lua"), kStartScript}, {QStringLiteral("helper.lua"), kHelperScript}};
}

} // namespace

class ScriptPatchTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        keySetting = std::make_unique<ScopedSetting>("patch_public_key", key.publicKeyBase64());
    }
    void TearDown() override
    {
        keySetting.reset();
        ShellTest::TearDown();
    }

    void serve(const QList<ZipEntry>& entries) { serveArchive(makeZip(entries)); }
    void serveArchive(const QByteArray& zip)
    {
        shell.setPatch(server(), kVersion, zip, key.sign(LuvoScriptPatch::signedMessage(kVersion, zip)));
    }

    QString folder() const { return QDir(Sandbox::cachesPath()).filePath(kVersion); }
    std::unique_ptr<LuvoScriptPatch> makePatch() const
    {
        return std::make_unique<LuvoScriptPatch>(
            folder(), server().httpUrl(QStringLiteral("/share/iOSPatch/iphone/patch_1.0.0.zip")).toString());
    }
    LuvoScriptPatch::Outcome runPatch() { return makePatch()->run(); }

    SigningKey key;
    std::unique_ptr<ScopedSetting> keySetting;
};

TEST_F(ScriptPatchTest, FirstRunUnpacksOnceAndTheScriptTakesEffect)
{
    serve(goodPatch());
    auto patch = makePatch();
    const LuvoScriptPatch::Outcome first = patch->run();
    EXPECT_TRUE(first.verified);
    EXPECT_TRUE(first.unpacked);
    EXPECT_TRUE(first.started) << first.problem.toStdString();
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("PatchRan")), kVersion);
    EXPECT_EQ(patch->callReplacement(QStringLiteral("LuvoHomeViewController"), QStringLiteral("greeting"),
                                     {QStringLiteral("bob")}),
              QVariant(QStringLiteral("hello bob")));
    EXPECT_FALSE(patch->hasReplacement(QStringLiteral("LuvoHomeViewController"), QStringLiteral("other")));

    // The same archive again: not downloaded or unpacked again, but the scripts still start.
    QFile helper(QDir(folder()).filePath(QStringLiteral("helper.lua")));
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly | QIODevice::Truncate));
    helper.write("return { greet = function(name) return 'hi ' .. name end }");
    helper.close();
    auto again = makePatch();
    const LuvoScriptPatch::Outcome second = again->run();
    EXPECT_FALSE(second.unpacked);
    EXPECT_TRUE(second.started);
    EXPECT_EQ(again->callReplacement(QStringLiteral("LuvoHomeViewController"), QStringLiteral("greeting"),
                                     {QStringLiteral("bob")}),
              QVariant(QStringLiteral("hi bob")));
    EXPECT_EQ(shell.patchDownloads(), 1);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("PatchRuns")), 2);
}

TEST_F(ScriptPatchTest, ArchiveWithoutStartScriptIsUnpackedButNotRun)
{
    serve({{QStringLiteral("helper.lua"), kHelperScript}});
    const LuvoScriptPatch::Outcome outcome = runPatch();
    EXPECT_TRUE(outcome.unpacked);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("helper.lua"))));
    EXPECT_FALSE(outcome.started);
}

TEST_F(ScriptPatchTest, UnsafeEntriesRefuseTheWholeArchive)
{
    const struct {
        const char* what;
        ZipEntry entry;
    } cases[] = {
        {"climbs out", {QStringLiteral("../x"), "escaped"}},
        {"climbs out deeper", {QStringLiteral("a/../../x"), "escaped"}},
        {"absolute", {QStringLiteral("/tmp/luvo-patch-x"), "escaped"}},
        {"link", {QStringLiteral("start.lua"), "/etc/passwd", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        QList<ZipEntry> entries = {{QStringLiteral("helper.lua"), kHelperScript}, c.entry};
        serve(entries);
        const LuvoScriptPatch::Outcome outcome = runPatch();
        EXPECT_TRUE(outcome.verified);
        EXPECT_FALSE(outcome.unpacked);
        EXPECT_FALSE(outcome.started);
        EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("helper.lua"))));
        EXPECT_FALSE(QFileInfo::exists(QDir(Sandbox::cachesPath()).filePath(QStringLiteral("x"))));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/luvo-patch-x")));
    }
}

TEST_F(ScriptPatchTest, UnsignedOrWronglySignedArchiveNeverRuns)
{
    const QByteArray zip = makeZip(goodPatch());
    SigningKey stranger;
    const struct {
        const char* what;
        QByteArray signature;
        QByteArray configuredKey;
    } cases[] = {
        {"signed by another key", stranger.sign(LuvoScriptPatch::signedMessage(kVersion, zip)), key.publicKeyBase64()},
        {"signature of other bytes", key.sign(LuvoScriptPatch::signedMessage(kVersion, zip + "x")),
         key.publicKeyBase64()},
        {"signed for another version", key.sign(LuvoScriptPatch::signedMessage(QStringLiteral("0.9.0"), zip)),
         key.publicKeyBase64()},
        {"the archive alone signed", key.sign(zip), key.publicKeyBase64()},
        {"no signature", {}, key.publicKeyBase64()},
        {"no key configured", key.sign(LuvoScriptPatch::signedMessage(kVersion, zip)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedSetting configured("patch_public_key", QString::fromLatin1(c.configuredKey));
        shell.setPatch(server(), kVersion, zip, c.signature);
        const LuvoScriptPatch::Outcome outcome = runPatch();
        EXPECT_FALSE(outcome.verified);
        EXPECT_FALSE(outcome.unpacked);
        EXPECT_FALSE(outcome.started);
        EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("start.lua"))));
        EXPECT_TRUE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("PatchRan")).isNull());
    }
}

// A new archive replaces the folder whole: a script only an older archive had is gone.
TEST_F(ScriptPatchTest, EachArchiveUnpacksIntoACleanFolder)
{
    QList<ZipEntry> older = goodPatch();
    older << ZipEntry{QStringLiteral("left.lua"), "return 'left over'"};
    serve(older);
    ASSERT_TRUE(runPatch().started);
    serve({{QStringLiteral("start.lua"), "luvo.setDefault('LeftLoads', (pcall(require, 'left')))"}});
    const LuvoScriptPatch::Outcome outcome = runPatch();
    EXPECT_TRUE(outcome.unpacked);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("left.lua"))));
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("LeftLoads")), QVariant(false));
}

// What a signed patch can reach: the bridge and the safe part of the standard library, and its
// own scripts through require.
TEST_F(ScriptPatchTest, ScriptsReachTheBridgeAndTheSafeLibraryOnly)
{
    const QByteArray probe = R"(
local names = {"os.execute", "os.getenv", "os.remove", "io", "package", "debug", "dofile", "loadfile",
               "loadstring", "load", "string.dump", "require", "string.rep", "table.concat",
               "math.floor", "os.time", "pcall", "luvo.replace"}
local seen = {}
for _, name in ipairs(names) do
  local v = _G
  for part in string.gmatch(name, "[^.]+") do
    if type(v) == "table" then v = v[part] else v = nil end
  end
  seen[#seen + 1] = name .. "=" .. type(v)
end
for _, module in ipairs({"helper", "../start", "/etc/passwd", "lfs", "helper.lua"}) do
  seen[#seen + 1] = module .. "=" .. tostring((pcall(require, module)))
end
luvo.setDefault("Reach", table.concat(seen, " "))
)";
    serve({{QStringLiteral("start.lua"), probe}, {QStringLiteral("helper.lua"), kHelperScript}});
    ASSERT_TRUE(runPatch().started);
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("Reach")),
              QStringLiteral("os.execute=nil os.getenv=nil os.remove=nil io=nil package=nil debug=nil dofile=nil "
                             "loadfile=nil loadstring=nil load=nil string.dump=nil require=function "
                             "string.rep=function table.concat=function math.floor=function os.time=function "
                             "pcall=function luvo.replace=function helper=true ../start=false /etc/passwd=false "
                             "lfs=false helper.lua=false"));
}

TEST_F(ScriptPatchTest, ScriptsUnpackedEarlierStopWhenTheKeyGoesAway)
{
    serve(goodPatch());
    ASSERT_TRUE(runPatch().started);
    const ScopedSetting noKey("patch_public_key", QString());
    EXPECT_FALSE(runPatch().started);
}

TEST_F(ScriptPatchTest, PemKeyIsAcceptedToo)
{
    const QByteArray data = "archive bytes";
    EXPECT_TRUE(LuvoScriptPatch::verifySignature(data, key.sign(data), key.publicKeyPem()));
    EXPECT_FALSE(LuvoScriptPatch::verifySignature(data, key.sign(data), "not a key"));
}

TEST_F(ScriptPatchTest, NoPatchOnTheServerStartsNothing)
{
    const LuvoScriptPatch::Outcome outcome = runPatch();
    EXPECT_FALSE(outcome.downloaded);
    EXPECT_FALSE(outcome.started);
}

// The launch runs the patch before the root controller exists.
TEST_F(ScriptPatchTest, MainLaunchRunsThePatchBeforeTheRoot)
{
    const ScopedSetting asset("asset_url", server().httpUrl().toString(QUrl::StripTrailingSlash));
    serve({{QStringLiteral("start.lua"), "luvo.setDefault('RootAtPatch', tostring(luvo.getDefault('x')))"}});
    LuvoAppDelegate& app = launch();
    advance(LuvoAppDelegate::kMainLaunchStepMs);
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("RootAtPatch")), QStringLiteral("nil"));
    ASSERT_NE(app.scriptPatch(), nullptr);
    EXPECT_NE(app.rootViewController(), nullptr);
}
