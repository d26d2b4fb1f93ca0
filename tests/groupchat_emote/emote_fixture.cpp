/*
 * Sets the shared pack manager against a local devserver whose packs the tests make up. A test
 * adds packs first, then logs in, which loads the list; packs are afterwards looked up by id in
 * what the manager holds. The manager is a singleton that outlives each harness, so the destructor
 * signs it out and lets its work finish.
 */
#include "tests/groupchat_emote/emote_fixture.h"

#include "Luvo/CommonTools/LuvoIconManager.h"

#include "platform/bundle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace luvo::devserver;

// The services take references to one another, so their declaration order in the class matters:
// accounts, then purchases, then packs.
EmoteHarness::EmoteHarness() : purchases(accounts), packs(accounts, purchases)
{
    purchases.install(server());
    packs.install(server());
}

EmoteHarness::~EmoteHarness()
{
    manager->signOut();
    // Background work may post results to the main queue, so the wait comes before the drain. Both
    // run while the server and the services still exist.
    Dispatch::waitForGlobal(20000);
    drainMainQueue();
}

QByteArray EmoteHarness::picture(int index)
{
    // The remainder keeps the index within 0 to 34, so a pack id such as 51 picks picture 16.
    QFile file(Bundle::resourcePath() + QLatin1Char('/') + LuvoIconManager::getEmotionIconName(index % 35));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QList<ZipEntry> EmoteHarness::packageEntries(int emojs)
{
    QJsonArray list;
    QList<ZipEntry> entries;
    for (int i = 0; i < emojs; ++i) {
        const QString name = QStringLiteral("e%1").arg(i);
        list.append(QJsonObject{{"emojName", name}, {"emojPng", name + ".png"}, {"emojGif", name + ".gif"}});
        entries.append({name + ".png", picture(i)});
        entries.append({name + ".gif", picture(i)});
    }
    // The list is complete only after the loop, yet its file goes first: three emoticons give
    // seven entries.
    entries.prepend({QStringLiteral("emo.cfg"), QJsonDocument(QJsonObject{{"emojs", list}}).toJson()});
    return entries;
}

void EmoteHarness::addPack(const EmotePack& pack, std::optional<QByteArray> package, const QJsonObject& more)
{
    QJsonObject fields{{"facePackId", pack.id},
                       {"name", QStringLiteral("表情包%1").arg(pack.id)},
                       {"icon_60", "icon_60.png"},
                       {"icon_120", "icon_120.png"},
                       {"desc", QStringLiteral("第%1套动态表情").arg(pack.id)},
                       {"price", pack.price},
                       {"filePath", QStringLiteral("pack%1.zip").arg(pack.id)},
                       {"createTime", pack.createTime},
                       {"isShow", pack.offered ? 1 : 0}};
    // Inserting replaces an existing key, so a test can override a default field as well as add
    // "size" or "md5".
    for (auto it = more.begin(); it != more.end(); ++it)
        fields.insert(it.key(), it.value());
    QMap<QString, QByteArray> pictures{{"icon_60.png", picture(pack.id)}, {"icon_120.png", picture(pack.id)}};
    for (int i = 0; i < pack.emojs; ++i)
        pictures.insert(QStringLiteral("e%1.gif").arg(i), picture(i));
    // An empty package is still a given one and is served as it is; the default zip is built only
    // when the argument is absent.
    packs.addPack(fields, package ? *package : makeZip(packageEntries(pack.emojs)), pictures);
    packs.setOwned(kUser, pack.id, pack.owned);
}

void EmoteHarness::login()
{
    manager->initEmojListWithUserIdAndToken(kUser, QLatin1String(kToken));
    // Waits for the list only. Downloads started by the load may still be running on return.
    EXPECT_TRUE(runUntil([&] { return !manager->isLoading(); }, 20000));
}

LuvoEmojPackPtr EmoteHarness::pack(int id) const
{
    for (const LuvoEmojPackPtr& pack : manager->arrEmojObjs()) {
        if (pack->facePackId == id)
            return pack;
    }
    return nullptr;
}
