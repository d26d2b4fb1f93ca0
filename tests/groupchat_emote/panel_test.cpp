// The emoticon panel in the window, over the pack manager and the devserver: the strip and the
// page slots, scrolling between tags, buying (confirmation, notices by the server's code),
// downloads as the page shows them, and the host's messages.
#include "tests/groupchat_emote/emote_fixture.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/idle_wait.h"
#include "tests/support/screen_test_kit.h"

#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "Luvo/CommonTools/PropertyList.h"
#include "platform/atomic_file.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/image_view.h"

#include "Luvo/Common/CustomPageControl.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/GroupChat/LuvoEmojPanel.h"
#include "Luvo/GroupChat/LuvoEmojTag.h"

#include "platform/uikit/button.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace luvo::devserver;

namespace {

using HostilePictures::pngBomb;

// A screen holding the panel at its bottom, as the chat screen does, and noting what it hears.
class PanelHost : public ViewController, public LuvoEmojPanelDelegate {
public:
    void viewDidLoad() override
    {
        ViewController::viewDidLoad();
        setViewBackgroundColor(view(), Qt::white);
        // The panel's lower edge lies at y = 504 whatever its height. The view is its parent and
        // owns it.
        panel = new LuvoEmojPanel(QRectF(0, 568 - 64 - LuvoEmojPanel::kHeight, 320, LuvoEmojPanel::kHeight), view());
        panel->setDelegate(this);
    }
    void emojPanelDidClickDefaultEmoj(LuvoEmojPanel*, const QString& code) override { heard << "code " + code; }
    void emojPanelDidClickDeleteDefaultEmoj(LuvoEmojPanel*, const QString& code) override
    {
        // A null code means that nothing was left to delete, and is noted differently from a
        // deleted code.
        heard << (code.isNull() ? QStringLiteral("delete none") : "delete " + code);
    }
    void emojPanelDidClickEmoj(LuvoEmojPanel*, const LuvoEmojObjectPtr& emoj) override
    {
        heard << QStringLiteral("emoj %1 %2").arg(emoj->facePackId).arg(emoj->emojName);
    }
    void emojPanelNeedRecharge(LuvoEmojPanel*) override { heard << "recharge"; }
    void emojPanelDidPurchaseEmojPack(LuvoEmojPanel*, const LuvoEmojPackPtr& pack) override
    {
        heard << QStringLiteral("bought %1").arg(pack->facePackId);
    }
    // A guarded pointer: it turns null when the view destroys the panel.
    QPointer<LuvoEmojPanel> panel;
    QStringList heard;
};

} // namespace

class EmojPanelTest : public ScreenTest {
protected:
    // The harness has to exist before a screen opens, because the panel works with the same shared
    // manager.
    void SetUp() override
    {
        ScreenTest::SetUp();
        harness = std::make_unique<EmoteHarness>();
    }
    void TearDown() override
    {
        // Signs the manager out before the screen environment is taken down, the reverse of the
        // set-up.
        harness.reset();
        ScreenTest::TearDown();
    }
    PanelHost* open()
    {
        // Tests prepare the packs and the last used one before this call, since the panel chooses
        // its first page from them.
        auto* host = openScreen(new PanelHost);
        settle();
        return host;
    }
    qreal W() const { return 320; }
    // Drags the page area by one page width (negative: to the left) and lets it settle.
    void turnPage(PanelHost* host, int direction)
    {
        const QRectF area = viewFrame(host->panel->scrollViewEmojs());
        const QPointF origin = host->panel->scrollViewEmojs()->mapTo(window, QPoint(0, 0));
        const QPointF middle = origin + QPointF(area.width() / 2, 60);
        // Direction 1 moves the finger 200 points to the left, which brings the next page; -1
        // moves it to the right, to the previous one. On a page 320 wide that is more than half.
        drag(middle, middle - QPointF(direction * 200, 0));
        settle();
    }
    LuvoNoticeView* noticeNamed(const QString& name) const
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Notices are looked for below every top-level window, and one that is hidden does not
            // count. A null result therefore also serves to show that no notice came up.
            if (auto* notice = top->findChild<LuvoNoticeView*>(name); notice && notice->isVisible())
                return notice;
        }
        return nullptr;
    }
    bool buttonShows(LuvoNoticeView* notice, const char* name) const
    {
        auto* button = notice->findChild<Button*>(QLatin1String(name));
        // A button that does not exist and one that is hidden both count as not shown.
        return button && button->isVisible();
    }
    std::unique_ptr<EmoteHarness> harness;
};

TEST_F(EmojPanelTest, WithoutPacksTheClassicPagesAreAllAndTheDeleteKeyTakesTheLastCode)
{
    harness->login();
    PanelHost* host = open();
    LuvoEmojPanel* panel = host->panel;
    EXPECT_EQ(panel->tags().size(), 1);
    // Two classic pages and no pack slots.
    EXPECT_EQ(panel->scrollViewEmojs()->contentSize().width(), 2 * W());
    EXPECT_EQ(panel->pageControl()->numberOfPages(), 2);
    screenshot("groupchat", "emoj_panel_classic");

    // Nothing has been entered yet, so the host hears a delete without a code.
    tap("emojDelete");
    tap("classicEmoj0");
    tap("classicEmoj3");
    // Takes the most recent code, codes[3], and leaves codes[0] in the panel's list.
    tap("emojDelete");
    turnPage(host, 1);
    EXPECT_EQ(panel->currentView()->objectName(), QStringLiteral("classicPage2"));
    EXPECT_EQ(panel->pageControl()->currentPage(), 1);
    EXPECT_TRUE(panel->currentView()->findChild<Button*>("classicEmoj34"));
    // The classic emoticons end at index 34, on the second page.
    EXPECT_FALSE(panel->currentView()->findChild<Button*>("classicEmoj35"));
    // There is no third page: the drag springs back and the current view stays.
    turnPage(host, 1);
    EXPECT_EQ(panel->currentView()->objectName(), QStringLiteral("classicPage2"));
    EXPECT_EQ(panel->nextView(), nullptr);
    const QStringList codes = LuvoEmoticons::codes();
    EXPECT_EQ(host->heard, QStringList({"delete none", "code " + codes[0], "code " + codes[3], "delete " + codes[3]}));
    EXPECT_EQ(panel->arrEnteredDefaultEmojs(), QStringList({codes[0]}));
}

TEST_F(EmojPanelTest, PacksFollowTheClassicPagesAndScrollingLeftIntoAPackNotDownloadedShowsItsInformation)
{
    // Saved order: B (1, not downloaded, new), A (2, downloaded, last used); the server gives no list.
    harness->server().queueFuncReply("20000006", Reply::dropped());
    // The list answer is dropped, but adding the packs still makes the devserver serve their
    // icons.
    harness->addPack({1, 30});
    harness->addPack({2, 0, 11, true});
    QDir().mkpath(LuvoEmojManager::pathForEmojFolder(2));
    for (const ZipEntry& entry : EmoteHarness::packageEntries(11)) {
        QFile file(LuvoEmojManager::pathForEmojFolder(2) + "/" + entry.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.data);
    }
    const QVariantMap state{
        {"Luvo_GroupEmoj_LastUse", 1},
        {"Luvo_GroupEmoj_Image_DownloadPath", harness->server().httpUrl("/emoticons/pic").toString()},
        {"Luvo_GroupEmojList", QVariantList{QVariantMap{{"facePackId", 1},
                                                        {"name", "表情包1"},
                                                        {"desc", "第1套动态表情"},
                                                        {"price", 30},
                                                        {"icon_60", "icon_60.png"},
                                                        {"icon_120", "icon_120.png"},
                                                        {"isNew", true}},
                                            QVariantMap{{"facePackId", 2},
                                                        {"name", "表情包2"},
                                                        {"fileStatus", 1},
                                                        {"isOrder", true},
                                                        {"emojNumber", 11},
                                                        {"icon_60", "icon_60.png"}}}}};
    ASSERT_TRUE(writeFileAtomically(LuvoEmojManager::pathOfEmojList(), *propertyListOfValue(state)));
    harness->login();
    ASSERT_EQ(harness->manager->arrEmojObjs().size(), 2);

    PanelHost* host = open();
    LuvoEmojPanel* panel = host->panel;
    const LuvoEmojPackPtr b = harness->pack(1);
    const LuvoEmojPackPtr a = harness->pack(2);
    // Slots: classic 0 and W, B's information page 2W, A's pages 3W and 4W.
    EXPECT_EQ(panel->scrollViewEmojs()->contentSize().width(), 5 * W());
    EXPECT_EQ(panel->currentEmojObj(), a);
    EXPECT_EQ(viewFrame(panel->currentView()).x(), 3 * W());
    // The page control counts the pages of the current pack, not the five slots.
    EXPECT_EQ(panel->pageControl()->numberOfPages(), 2);
    ASSERT_EQ(panel->tags().size(), 3);
    EXPECT_TRUE(panel->tags().at(2)->isSelected());
    EXPECT_EQ(viewFrame(panel->tags().at(2)).x(), 116);
    EXPECT_TRUE(panel->tags().at(1)->lblNew()) << "B is new";
    // Icons load in the background, so the screenshot waits for them.
    waitFor([&] { return panel->tags().at(1)->image() && panel->tags().at(2)->image(); });
    screenshot("groupchat", "emoj_panel_pack_page");

    tap("emojCell2");
    EXPECT_EQ(host->heard, QStringList({"emoj 2 e2"}));
    turnPage(host, 1);
    EXPECT_EQ(panel->currentView()->currentPageNumber, 2);
    EXPECT_EQ(panel->pageControl()->currentPage(), 1);
    turnPage(host, -1);
    // The first turn goes from A's second page to its first, the second one across the border
    // between packs, to B's single slot.
    turnPage(host, -1);
    auto* info = qobject_cast<LuvoEmojInfoView*>(panel->currentView());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->emojPackObj, b);
    // An information page stands alone, so there are no pages to count.
    EXPECT_TRUE(isViewHidden(panel->pageControl()));
    EXPECT_TRUE(panel->tags().at(1)->isSelected());
    EXPECT_FALSE(panel->tags().at(1)->lblNew()) << "opening a pack takes its mark";
    EXPECT_FALSE(b->isNew);
    // Scrolling to a pack counts as using it, just like tapping its tag.
    EXPECT_EQ(harness->manager->lastUsedEmojObj(), b);
    waitFor([&] { return info->imgViewIcon()->image() != nullptr; });
    screenshot("groupchat", "emoj_panel_information_page");
    turnPage(host, -1);
    EXPECT_EQ(panel->currentView()->objectName(), QStringLiteral("classicPage2"));
    EXPECT_TRUE(panel->tags().at(0)->isSelected());
}

TEST_F(EmojPanelTest, BuyingConfirmsThenDownloadsAndTheFirstPageReplacesTheInformation)
{
    harness->addPack({5, 10, 9, false, true, 2});
    harness->addPack({6, 0, 3, false, true, 1});
    harness->login();
    // Makes the panel open on the information page of pack 5, where the buy button is.
    harness->manager->setLastUsedEmoj(harness->pack(5));
    PanelHost* host = open();
    LuvoEmojPanel* panel = host->panel;
    const LuvoEmojPackPtr pack = harness->pack(5);
    const qint64 before = harness->purchases.balance(EmoteHarness::kUser);

    tap("emojBuyButton");
    LuvoNoticeView* confirm = noticeNamed("emojBuyNotice");
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(showsText(QStringLiteral("确定购买“表情包5”吗？将花费10秀币")));
    screenshot("groupchat", "emoj_panel_buy_notice");
    tap("noticeConfirmButton");
    // Confirming is the only step taken here: the download follows from the purchase, without
    // another tap.
    waitFor([&] { return pack->fileStatus == LuvoEmojPackObject::kDownloaded; });
    settle();

    EXPECT_EQ(host->heard, QStringList({"bought 5"}));
    EXPECT_EQ(harness->purchases.balance(EmoteHarness::kUser), before - 10);
    EXPECT_TRUE(qobject_cast<LuvoEmojDetailView*>(panel->currentView()));
    // The page of emoticons takes the slot at 2W that the information page had, right after the
    // two classic pages.
    EXPECT_EQ(viewFrame(panel->currentView()).x(), 2 * W()) << "the first pack slot";
    EXPECT_EQ(panel->arrEmojList().first(), pack);
    EXPECT_FALSE(isViewHidden(panel->pageControl()));
    // Nine emoticons need two pages, 8 + 1, so the page control is back.
    EXPECT_EQ(panel->pageControl()->numberOfPages(), 2);
    EXPECT_EQ(panel->tags().at(1)->getEmojPackObject(), pack);

    // A free pack is bought at once, without asking.
    tap("emojTag6");
    tap("emojBuyButton");
    EXPECT_EQ(noticeNamed("emojBuyNotice"), nullptr);
    waitFor([&] { return harness->pack(6)->fileStatus == LuvoEmojPackObject::kDownloaded; });
    EXPECT_EQ(host->heard, QStringList({"bought 5", "bought 6"}));
}

TEST_F(EmojPanelTest, ProgressShowsOnItsInformationPageAndADownloadEndingElsewhereKeepsThePage)
{
    harness->addPack({7, 0, 4, true, true, 2});
    harness->addPack({8, 0, 4, true, true, 1});
    harness->login();
    // Pack 7 is later and comes first in the list, so pack 8 has to be named to be the one shown.
    harness->manager->setLastUsedEmoj(harness->pack(8));
    PanelHost* host = open();
    LuvoEmojPanel* panel = host->panel;
    auto* info = qobject_cast<LuvoEmojInfoView*>(panel->currentView());
    ASSERT_TRUE(info);
    // Progress of another pack leaves the page alone; its own shows the bar.
    panel->emojManagerDownloadProgressForEmojObj(harness->manager, 0.5f, harness->pack(7));
    EXPECT_FALSE(isViewHidden(info->btnBuy()));
    panel->emojManagerDownloadProgressForEmojObj(harness->manager, 0.4f, harness->pack(8));
    EXPECT_TRUE(isViewHidden(info->btnBuy()));
    screenshot("groupchat", "emoj_panel_progress");
    // After a failure the button returns, so the user can try again.
    panel->emojManagerFailedDownloadEmojObj(harness->manager, harness->pack(8));
    EXPECT_FALSE(isViewHidden(info->btnBuy()));

    // A download ending while classic page 1 shows.
    tap("emojTagClassic");
    ASSERT_EQ(panel->currentView()->objectName(), QStringLiteral("classicPage1"));
    // This time the manager really downloads and reports to the panel itself.
    harness->manager->setDownloadDelegate(panel);
    harness->manager->downloadEmojPack(harness->pack(8));
    waitFor([&] { return harness->pack(8)->fileStatus == LuvoEmojPackObject::kDownloaded; });
    settle();
    EXPECT_EQ(panel->currentView()->objectName(), QStringLiteral("classicPage1"));
    // The finished pack moves to the front and the slots are laid out anew, yet the user stays
    // where they were.
    EXPECT_EQ(panel->scrollViewEmojs()->contentOffset().x(), 0);
    EXPECT_EQ(panel->tags().at(1)->getEmojPackObject(), harness->pack(8));
    // Two classic pages, one page for pack 8's four emoticons and one information page for pack 7.
    EXPECT_EQ(panel->scrollViewEmojs()->contentSize().width(), W() * (2 + 1 + 1));
}

TEST_F(EmojPanelTest, RefusedPurchasesExplainThemselvesByTheServersCode)
{
    harness->addPack({9, 10});
    harness->login();
    harness->manager->setLastUsedEmoj(harness->pack(9));
    PanelHost* host = open();
    LuvoEmojPanel* panel = host->panel;
    const LuvoEmojPackPtr pack = harness->pack(9);
    // Buys with a prepared answer from the server. The count of requests is taken before the taps,
    // so the wait ends with this purchase and not with an earlier one.
    auto buy = [&](const Reply& reply) {
        harness->server().queueFuncReply("20000007", reply);
        const qsizetype asked = harness->server().requestsForFunc("20000007").size();
        tap("emojBuyButton");
        tap("noticeConfirmButton");
        waitFor([&] { return harness->server().requestsForFunc("20000007").size() == asked + 1; });
        ASSERT_TRUE(runUntilIdle()); // the server has it; now its answer is in too
        settle(100);
    };

    // A buy button of a page that is not the current one does nothing.
    LuvoEmojInfoView other(QRectF(0, 0, 320, 150));
    other.layoutWithEmojObj(pack);
    // The pack is the same, so it is the view that is compared: a late tap on a page that has been
    // left must not start a purchase.
    panel->didClickBtnBuyInEmojInfoView(&other);
    EXPECT_EQ(noticeNamed("emojBuyNotice"), nullptr);

    // Refused over the price, although the new price equals the known 10. Offering to continue
    // would promise a change that is not there.
    buy(Reply::json({{"TagCode", 10013007}, {"newPrice", 10}}));
    LuvoNoticeView* same = noticeNamed("emojPriceNotice");
    ASSERT_TRUE(same);
    EXPECT_TRUE(buttonShows(same, "noticeCancelButton"));
    EXPECT_FALSE(buttonShows(same, "noticeConfirmButton")) << "the same price: Cancel only";
    tap("noticeCancelButton");

    buy(Reply::json({{"TagCode", 10013007}, {"newPrice", 15}}));
    EXPECT_TRUE(showsText(QStringLiteral("“表情包9”已涨价为15秀币，是否继续购买？")));
    screenshot("groupchat", "emoj_panel_price_notice");
    tap("noticeCancelButton");
    // The new price is kept even though the user cancelled, so the next question names 15.
    EXPECT_EQ(pack->price, 15);

    buy(Reply::json({{"TagCode", 10013004}}));
    ASSERT_TRUE(noticeNamed("emojRechargeNotice"));
    // The panel does not recharge by itself; it passes the wish on to its host.
    tap("noticeConfirmButton");
    EXPECT_EQ(host->heard, QStringList({"recharge"}));

    buy(Reply::json({{"TagCode", 10013006}}));
    EXPECT_TRUE(showsText(QStringLiteral("您已购买过该表情")));
    advance(4000);
    // A code without a text of its own falls back to the general message.
    buy(Reply::json({{"TagCode", 10013099}}));
    EXPECT_TRUE(showsText(QStringLiteral("购买失败，请稍后再试")));
    EXPECT_FALSE(pack->isOrder);
}

TEST_F(EmojPanelTest, APageOfPngBombsLaysOutAtOnceAndShowsOnlyWhatItsHeadersAllow)
{
    // A pack whose first preview is a real picture and whose seven others declare 3000 x 3000.
    const int id = 61;
    QDir().mkpath(LuvoEmojManager::pathForEmojFolder(id));
    QJsonArray emojs;
    // One picture is built and written seven times; its size is in the header, so it can be judged
    // before decoding.
    const QByteArray bomb = pngBomb(3000);
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("e%1").arg(i);
        emojs.append(QJsonObject{{"emojName", name}, {"emojPng", name + ".png"}, {"emojGif", name + ".gif"}});
        QFile file(LuvoEmojManager::pathForEmojFolder(id) + "/" + name + ".png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(i == 0 ? EmoteHarness::picture(1) : bomb);
    }
    QFile config(LuvoEmojManager::pathForEmojConfigFile(id));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QJsonDocument(QJsonObject{{"emojs", emojs}}).toJson());
    config.close();
    // The pack is built by hand and shown without the manager's list, so nothing but the page
    // itself loads pictures here.
    auto pack = std::make_shared<LuvoEmojPackObject>();
    pack->facePackId = id;
    pack->emojNumber = 8;
    pack->fileStatus = LuvoEmojPackObject::kDownloaded;

    auto* host = openScreen(new ViewController);
    auto* page = new LuvoEmojDetailView(QRectF(0, 100, 320, LuvoEmojDetailView::kHeight), host->view());
    // Goes from the cell to its image view to the picture; null means that no picture has been
    // set.
    const auto preview = [page](int i) {
        QWidget* cell = page->findChild<QWidget*>(QStringLiteral("emojCell%1").arg(i));
        auto* view = cell ? cell->findChild<ImageView*>() : nullptr;
        return view ? view->image() : nullptr;
    };
    // The counter covers the whole process, so only the difference is compared.
    const quint64 before = ImageLoader::decodeCount();
    ASSERT_TRUE(page->layoutEmojDetailViewAndPage(pack, 1));
    page->show(); // as the panel shows a page once its cells are laid out
    // The previews decode on the global queue (its count may already move) and land on a later turn.
    EXPECT_EQ(preview(0), nullptr) << "the page lays out without decoding";
    waitFor([&] { return preview(0) != nullptr; });
    // The first picture alone does not show that the others are finished. Once the queues are
    // idle, they have had their turn too.
    ASSERT_TRUE(runUntilIdle());
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(preview(i), nullptr) << "refused by its header: " << i;
    // One decode for eight previews: the seven large ones were turned away before any pixels were
    // unpacked.
    EXPECT_EQ(ImageLoader::decodeCount() - before, 1u);
    EXPECT_LE(preview(0)->bitmap().width(), 100) << "at most the preview's pixels";
    settle(100);
    screenshot("groupchat", "emoj_page_png_bombs");
}
