// The emoticon packs against the devserver on the virtual clock: user nightowl (88,000 coins)
// with packs the tests make themselves, each a zip of previews and GIFs (the classic emoticons'
// pictures) with its "emo.cfg".
#pragma once

#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/emoticon_handlers.h"
#include "devserver/areas/purchase_handlers.h"
#include "tests/shell/patch_archive.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include <QJsonObject>
#include <QMap>

#include <memory>

struct EmotePack {
    int id = 0;
    int price = 0;
    int emojs = 3;
    bool owned = false;
    bool offered = true;
    double createTime = 0;
};

class EmoteHarness {
public:
    static constexpr int kUser = 200002; // nightowl
    static constexpr const char* kToken = "dev-token-200002";

    EmoteHarness();
    ~EmoteHarness();

    luvo::devserver::DevServer& server() { return dev_.server(); }
    // The pack's "emo.cfg" and files: emoticon i is "e<i>" with "e<i>.png" and "e<i>.gif".
    static QList<ZipEntry> packageEntries(int emojs);
    static QByteArray picture(int index); // a classic emoticon's GIF
    // Serves the pack: its fields, `package` (default: packageEntries zipped), its icons and GIFs.
    void addPack(const EmotePack& pack, std::optional<QByteArray> package = {}, const QJsonObject& more = {});
    // Logs the manager in as nightowl and waits for its list.
    void login();
    LuvoEmojPackPtr pack(int id) const;

    luvo::devserver::AccountService accounts;
    luvo::devserver::PurchaseService purchases;
    luvo::devserver::EmoticonService packs;
    LuvoEmojManager* manager = LuvoEmojManager::sharedInstance();

private:
    ScopedDevServer dev_;
};

class EmoteTest : public VirtualClockTest {
protected:
    void SetUp() override
    {
        VirtualClockTest::SetUp();
        harness = std::make_unique<EmoteHarness>();
    }
    void TearDown() override
    {
        harness.reset();
        VirtualClockTest::TearDown();
    }
    std::unique_ptr<EmoteHarness> harness;
};
