// The downloaded script patch: a zip archive of Lua 5.1 scripts for this version, signed by the
// publisher, fetched through the download cache at every launch and run with a small bridge.
//
// Downloaded code runs only when its signature checks: the archive comes with a detached
// signature (the archive's address followed by ".sig") over signedMessage(): the application's
// short version and the archive, so a patch signed for one version does not run in another. It is
// verified against the public key of the setting "patch_public_key" (PEM, or the base64 of the
// key's DER form; Ed25519, or RSA / EC over SHA-256). No key configured, no signature, or one that
// does not match: nothing is unpacked and nothing runs, also not scripts unpacked by an earlier
// launch. Each new archive is unpacked into a clean folder.
//
// The bridge: the scripts get the safe part of Lua's standard library (base without loading
// files or chunks, string, table, math, and os's clock and dates), require() for the patch's own
// scripts, and the table `luvo`:
//   luvo.log(text)                      a diagnostic line
//   luvo.version                        the running short version
//   luvo.setDefault(key, value)         a user default (text, number, boolean or nil)
//   luvo.getDefault(key)
//   luvo.replace(class, method, fn)     replaces a method the application offers for replacing
//
// Main thread: the launch runs it synchronously, before any screen exists.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct lua_State;

class LuvoScriptPatch {
public:
    struct Outcome {
        bool downloaded = false; // the cache gave an archive
        bool verified = false;   // its signature checked
        bool unpacked = false;   // unpacked now (a new archive)
        bool started = false;    // the bridge ran "start"
        QString problem;         // why something did not happen (for developers)
    };

    // `folder`: where the scripts are unpacked; `url`: the archive's address.
    LuvoScriptPatch(QString folder, QString url);
    ~LuvoScriptPatch();
    LuvoScriptPatch(const LuvoScriptPatch&) = delete;
    LuvoScriptPatch& operator=(const LuvoScriptPatch&) = delete;

    // Downloads, checks, unpacks when new and starts the bridge. Blocks.
    Outcome run();

    // The bytes a patch's signature covers: the application version it is for and the archive.
    static QByteArray signedMessage(const QString& version, const QByteArray& archive);
    // Whether `signature` over `data` checks against the PEM or base64 DER public key `key`.
    static bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& key);

    // What a script put in place of `method` of `className`, called with `args`; nothing when the
    // method was not replaced.
    bool hasReplacement(const QString& className, const QString& method) const;
    QVariant callReplacement(const QString& className, const QString& method, const QVariantList& args = {});

private:
    bool startBridge(QString* problem);
    bool unpackClean(const QString& archive, QString* error);

    QString folder_;
    QString url_;
    lua_State* lua_ = nullptr;
};
