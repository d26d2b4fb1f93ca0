// The emoticon pack manager: the user's packs on this device. It loads the pack list after every
// login (the saved list merged with the server's), buys packs, downloads and unpacks them into
// the caches folder, reads each pack's "emo.cfg", keeps the list in a property list and
// remembers the pack the user looked at last. Main thread, except the load, which reads and asks
// on the global queue and hands its list back to the main queue.
//
//   LuvoEmojManager* packs = LuvoEmojManager::sharedInstance();
//   packs->setDownloadDelegate(panel);       // a QObject implementing the delegate, held weakly
//   packs->downloadEmojPack(pack);           // progress and outcome on the main thread
//
// Files, under <caches>: "Luvo_GroupEmojList.plist" (the saved list), "Luvo_Emojs/<packId>/" (a
// pack's unpacked package: "emo.cfg", previews and GIFs, and ".package-md5", the checksum it was
// unpacked from) and "Luvo_Emojs/<packId>.zip" (its package, kept after unpacking). Every path is
// built from the pack id and plain file names. A download goes to files of its own beside them
// (".<packId>.<n>.zip", ".<packId>.<n>.unpacking") and is swapped in only when whole and checked,
// so a pack whose package changed on the server is fetched again while the old one stays usable.
#pragma once

#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojPackObject.h"

#include "platform/clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class LuvoEmojManager;

// Why a purchase failed: domain "Luvo_EmojMg_OldPrice", the server's code (kNoReplyCode without a
// reply) and, for a changed price, the old price under "Luvo_EmojMg_OldPrice".
struct LuvoEmojError {
    QString domain;
    int code = 0;
    QVariantMap userInfo;
};

class LuvoEmojManagerDelegate {
public:
    virtual ~LuvoEmojManagerDelegate() = default;
    virtual void emojManagerDidPurchaseEmojPack(LuvoEmojManager*, const LuvoEmojPackPtr&) {}
    virtual void emojManagerFailedPurchaseEmojPackWithError(LuvoEmojManager*, const LuvoEmojPackPtr&,
                                                            const LuvoEmojError&)
    {}
};

class LuvoEmojManagerDownloadDelegate {
public:
    virtual ~LuvoEmojManagerDownloadDelegate() = default;
    virtual void emojManagerDownloadProgressForEmojObj(LuvoEmojManager*, float, const LuvoEmojPackPtr&) {}
    virtual void emojManagerFailedDownloadEmojObj(LuvoEmojManager*, const LuvoEmojPackPtr&) {}
    virtual void emojManagerFinishedDownloadEmojObj(LuvoEmojManager*, const LuvoEmojPackPtr&) {}
};

class LuvoEmojManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kEmojsPerPage = 8;
    static constexpr int kNoLastUsed = 99999;
    static constexpr qint64 kSaveDelayMs = 5000;
    static constexpr int kPriceChanged = 10013007;
    static constexpr int kNoReplyCode = -1;
    static constexpr qint64 kMaxPackageBytes = 32LL * 1024 * 1024;
    static constexpr qint64 kMaxGifBytes = 4LL * 1024 * 1024;
    static constexpr qint64 kMaxConfigBytes = 256 * 1024;
    static constexpr int kDownloadIdleMs = 30'000;

    static LuvoEmojManager* sharedInstance();

    // Keeps the user and starts the load. After every login.
    void initEmojListWithUserIdAndToken(int userId, const QString& token);
    // Forgets the user, the list, the last used pack and both delegates, drops a pending save and
    // deletes the saved list; a load still running for the old user keeps nothing. At logout.
    void signOut();
    int userId() const { return userId_; }
    bool isInitiated() const { return isInitiated_; }
    // From a login until its list is in place (or dropped by a sign-out).
    bool isLoading() const { return loading_; }

    // --- List and selection ---------------------------------------------------------------------
    const QList<LuvoEmojPackPtr>& arrEmojObjs() const { return arrEmojObjs_; }
    LuvoEmojPackPtr lastUsedEmojObj() const { return lastUsedEmojObj_; }
    // A pack of the list, or none for the classic page; clears its NEW mark and saves later.
    void setLastUsedEmoj(const LuvoEmojPackPtr& pack);
    const QString& strZipDownloadPathPrefix() const { return strZipDownloadPathPrefix_; }
    const QString& strImageDownloadPathPrefix() const { return strImageDownloadPathPrefix_; }

    // --- Purchase and download --------------------------------------------------------------------
    // Delegates are QObjects implementing the interfaces, held weakly; each outcome goes to the one
    // set when it arrives.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    void setDownloadDelegate(QObject* delegate) { downloadDelegate_ = delegate; }
    void buyEmojPack(const LuvoEmojPackPtr& pack);
    bool downloadEmojPack(const LuvoEmojPackPtr& pack);

    // --- Emoticons and paths ----------------------------------------------------------------------
    // The pack's "emo.cfg" in file order; empty when missing, unreadable or listing none.
    QList<LuvoEmojObjectPtr> emojObjsForEmojPack(const LuvoEmojPackPtr& pack) const;
    // One page of 8 (from 1); empty beyond the pack's pageNumber.
    QList<LuvoEmojObjectPtr> emojObjsForEmojPackInPage(const LuvoEmojPackPtr& pack, int page) const;
    // An icon's address; null for an empty name.
    QString imageUrlWithImageNameAndEmojId(const QString& name, int facePackId) const;
    // A received pack GIF. Its local copy, when there is one, is in emojGifLocalPath; otherwise
    // the copy is fetched in the background (once) and the caller shows the address meanwhile.
    // Only an address under the picture prefix naming this pack and a plain file name is copied.
    LuvoEmojObjectPtr emojNameAndFacePackIdAndServerUrl(const QString& gifName, int facePackId,
                                                        const QString& serverUrl);

    // <caches>/Luvo_Emojs: every pack's folder, and the only place pack pictures are read from.
    static QString packsFolder();
    static QString pathForEmojFolder(int facePackId);
    static QString pathForEmojConfigFile(int facePackId); // null below 1
    static QString pathForEmojZip(const LuvoEmojPackPtr& pack);
    static QString pathOfEmojList();
    // A name that stays inside its folder: not empty, no "/" or "\", not "." or "..".
    static bool isPlainFileName(const QString& name);

    // Pages: each pack's pageNumber (8 a page, at least 1) and pageIndex (pages before it).
    static void numberPages(const QList<LuvoEmojPackPtr>& packs);
    // Whether a save is scheduled (tests).
    bool isSavePending() const { return timerSave_.isPending(); }
    // Whether a downloaded pack is being fetched again because its package changed (tests).
    bool isRefreshing() const { return !refreshing_.isEmpty(); }

private:
    struct Loaded;
    LuvoEmojManager() = default;

    // The steps of a load, run off the main queue: they fill `loaded` and touch no member.
    static QList<LuvoEmojPackPtr> readSavedList(Loaded& loaded);
    static QList<LuvoEmojPackPtr> fetchServerList(int userId, const QString& token, Loaded& loaded);
    static void mergeLists(const QList<LuvoEmojPackPtr>& saved, const QList<LuvoEmojPackPtr>& server, Loaded& loaded);
    static QList<LuvoEmojPackPtr> sortServerList(const QList<LuvoEmojPackPtr>& saved,
                                                 const QList<LuvoEmojPackPtr>& server, Loaded& loaded);
    void installLoaded(const Loaded& loaded);
    void saveEomjs();
    void saveNow();
    // Downloads the pack's package and swaps it in. A refresh (a downloaded pack whose package
    // changed) keeps the pack downloaded and usable throughout and stays silent when it fails.
    void startDownload(const LuvoEmojPackPtr& pack, bool refresh);
    void finishDownload(const LuvoEmojPackPtr& pack, quint64 generation, bool ok);
    void finishRefresh(const LuvoEmojPackPtr& pack, quint64 generation, bool ok);
    LuvoEmojManagerDelegate* purchaseDelegate() const;
    LuvoEmojManagerDownloadDelegate* downloadDelegate() const;

    int userId_ = 0;
    QString token_;
    QString strZipDownloadPathPrefix_;
    QString strImageDownloadPathPrefix_;
    bool isInitiated_ = false;
    bool loading_ = false;
    TaskHandle timerSave_;
    QPointer<QObject> downloadDelegate_;
    QPointer<QObject> delegate_;
    QList<LuvoEmojPackPtr> arrEmojObjs_;
    LuvoEmojPackPtr lastUsedEmojObj_;
    // Raised by every login and sign-out: work started for an earlier one keeps nothing.
    quint64 generation_ = 0;
    QSet<QString> gifFetches_; // local paths being fetched
    QSet<int> refreshing_;     // packs being fetched again
};
