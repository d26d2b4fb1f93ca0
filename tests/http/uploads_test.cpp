// Uploads through ticket, storage service and confirmation, and the once-a-day configuration
// download, against the devserver's API functions, storage form upload and validator-aware files.
#include "tests/http/scoped_setting.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/areas/extra_handlers_http.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/StorageFormClient.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonObject>

using namespace luvo::devserver;

namespace {

constexpr char kPicTicket[] = "10004012";
constexpr char kConfirm[] = "10004013";
constexpr char kFileTicket[] = "10004014";

// How an upload ended; exactly one of the three may happen.
struct Outcome {
    int completions = 0;
    int errors = 0;
    int tokenInvalids = 0;
    QStringList values; // what completion was given
    int ends() const { return completions + errors + tokenInvalids; }
};

QJsonObject ticket(const QString& bucket)
{
    return {{"TagCode", 0},
            {"domain", "http://img.example.com"},
            {"bucket", bucket},
            {"url", "/2026/12/abc.jpg"},
            {"thumbUrl", "/2026/12/abc_t.jpg"}};
}

QImage smallPicture()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class UploadsTest : public DevServerTest {
protected:
    void SetUp() override
    {
        DevServerTest::SetUp();
        storage.setPasscode("pics", Settings::string(StorageFormClient::kFormPasscodeSetting));
        storage.setPasscode("media", Settings::string(StorageFormClient::kNewsPasscodeSetting));
        devServer().handlePath("/upload", storage.handler());
        uploadUrl = std::make_unique<ScopedSetting>(Settings::kUploadUrl, devServer().httpUrl("/upload").toString());
        setCurrentUserProvider([] { return CurrentUserCredentials{42, QStringLiteral("tok-42")}; });
    }
    void TearDown() override
    {
        setCurrentUserProvider({});
        uploadUrl.reset();
        DevServerTest::TearDown();
    }

    void uploadPic(Outcome& outcome)
    {
        LuvoUploadTools::uyUploadPic(
            &owner, smallPicture(), 3, [&] { ++outcome.tokenInvalids; }, {},
            [&](int id, const QString& pic, const QString& thumb) {
                ++outcome.completions;
                outcome.values = {QString::number(id), pic, thumb};
            },
            [&] { ++outcome.errors; });
    }
    // Waits for the end and for anything that might follow it.
    static void settle(const Outcome& outcome)
    {
        ASSERT_TRUE(runUntil([&] { return outcome.ends() > 0; }));
        ASSERT_TRUE(Dispatch::waitForGlobal(5000));
        drainMainQueue();
    }

    QObject owner; // the screen the uploads are for
    StorageService storage;
    std::unique_ptr<ScopedSetting> uploadUrl;
};

TEST_F(UploadsTest, PictureTicketStorageAndConfirmation)
{
    devServer().queueFuncReply(kPicTicket, Reply::json(ticket("pics")));
    devServer().queueFuncReply(kConfirm, Reply::success({{"pictureId", 9001}}));
    Outcome outcome;
    QList<double> progress;
    LuvoUploadTools::uyUploadPic(
        &owner, smallPicture(), 3, [&] { ++outcome.tokenInvalids; }, [&](double f) { progress.append(f); },
        [&](int id, const QString& pic, const QString& thumb) {
            ++outcome.completions;
            outcome.values = {QString::number(id), pic, thumb};
        },
        [&] { ++outcome.errors; });
    settle(outcome);
    ASSERT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.ends(), 1);
    EXPECT_EQ(outcome.values, (QStringList{"9001", "http:/img.example.com/2026/12/abc.jpg",
                                           "http:/img.example.com/2026/12/abc_t.jpg"}));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);

    const Request ticketRequest = devServer().requestsForFunc(kPicTicket)[0];
    EXPECT_EQ(ticketRequest.parameter["userId"].toInt(), 42);
    EXPECT_EQ(ticketRequest.parameter["token"].toString(), "tok-42");
    EXPECT_EQ(ticketRequest.parameter["pictureType"].toInt(), 3);
    EXPECT_EQ(ticketRequest.parameter["localUrl"].toString(), ".jpg");
    const QList<StorageService::Upload> stored = storage.uploads();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].bucket, "pics");
    EXPECT_EQ(stored[0].saveKey, "/2026/12/abc.jpg");
    EXPECT_EQ(QImage::fromData(stored[0].data, "JPEG").size(), QSize(16, 16));
    const Request confirm = devServer().requestsForFunc(kConfirm)[0];
    EXPECT_EQ(confirm.parameter["url"].toString(), "/2026/12/abc.jpg");
    EXPECT_EQ(confirm.parameter["pictureType"].toInt(), 3);
    EXPECT_EQ(confirm.parameter["token"].toString(), "tok-42");
}

TEST_F(UploadsTest, EachFailureEndsInExactlyOneCallback)
{
    struct Case {
        const char* name;
        Reply ticketReply;
        QString bucket; // storage: an unknown bucket is refused
        Reply confirmReply;
        bool expectTokenInvalid;
        bool expectConfirmation;
    };
    const QList<Case> cases = {
        {"token invalid", Reply::error(200, 30001005, "token"), "pics", Reply::success(), true, false},
        {"ticket refused", Reply::error(200, 10004099, "no"), "pics", Reply::success(), false, false},
        {"no reply", Reply::dropped(), "pics", Reply::success(), false, false},
        {"storage refuses", Reply::json(ticket("elsewhere")), "", Reply::success(), false, false},
        {"confirmation refused", Reply::json(ticket("pics")), "pics", Reply::error(200, 5, "no"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devServer().clearRecords();
        devServer().queueFuncReply(kPicTicket, c.ticketReply);
        devServer().handleFunc(kConfirm, [reply = c.confirmReply](const Request&) { return reply; });
        Outcome outcome;
        uploadPic(outcome);
        settle(outcome);
        EXPECT_EQ(outcome.ends(), 1);
        EXPECT_EQ(outcome.tokenInvalids, c.expectTokenInvalid ? 1 : 0);
        EXPECT_EQ(outcome.completions, 0);
        EXPECT_EQ(devServer().requestsForFunc(kConfirm).size(), c.expectConfirmation ? 1 : 0);
    }
}

TEST_F(UploadsTest, NewsPictureTreatsAnInvalidTokenAsAnError)
{
    devServer().queueFuncReply(kPicTicket, Reply::error(200, 30001005, "token"));
    Outcome outcome;
    LuvoUploadTools::uyUploadNewsPic(
        &owner, smallPicture(), 7, ".jpg", {},
        [&](const QString&, const QString&, const QString&) { ++outcome.completions; }, [&] { ++outcome.errors; });
    settle(outcome);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.ends(), 1);
}

TEST_F(UploadsTest, NewsPictureFromAFileAndNewsFileWithTheNewsPasscode)
{
    const QString path = sandboxPath() + "/voice.amr";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!AMR\nfake");
    file.close();
    devServer().queueFuncReply(kPicTicket, Reply::json(ticket("pics")));
    Outcome pic;
    LuvoUploadTools::uyUploadNewsPic(
        &owner, path, 7, ".amr", {},
        [&](const QString& d, const QString& u, const QString& t) {
            ++pic.completions;
            pic.values = {d, u, t};
        },
        [&] { ++pic.errors; });
    settle(pic);
    ASSERT_EQ(pic.completions, 1);
    EXPECT_EQ(pic.values, (QStringList{"http://img.example.com", "/2026/12/abc.jpg", "/2026/12/abc_t.jpg"}));
    EXPECT_EQ(devServer().requestsForFunc(kPicTicket)[0].parameter["localUrl"].toString(), ".amr");
    EXPECT_EQ(storage.uploads().last().data, "#!AMR\nfake");

    // "media" only accepts the news passcode: the default one would be refused.
    devServer().queueFuncReply(kFileTicket, Reply::json(ticket("media")));
    Outcome news;
    LuvoUploadTools::uyUploadNewsFile(
        &owner, "video bytes", 2, ".mp4", {},
        [&](const QString& d, const QString& u) {
            ++news.completions;
            news.values = {d, u};
        },
        [&] { ++news.errors; });
    settle(news);
    ASSERT_EQ(news.completions, 1);
    EXPECT_EQ(news.values, (QStringList{"http://img.example.com", "/2026/12/abc.jpg"}));
    const Request fileTicket = devServer().requestsForFunc(kFileTicket)[0];
    EXPECT_EQ(fileTicket.parameter["fileType"].toInt(), 2);
    EXPECT_EQ(fileTicket.parameter["localUrl"].toString(), ".mp4");
    EXPECT_EQ(storage.uploads().last().bucket, "media");
    EXPECT_EQ(storage.uploads().last().data, "video bytes");
}

TEST_F(UploadsTest, PasscodeIsASetting)
{
    const ScopedSetting passcode(StorageFormClient::kFormPasscodeSetting, "another passcode");
    devServer().queueFuncReply(kPicTicket, Reply::json(ticket("pics")));
    Outcome outcome;
    uploadPic(outcome);
    settle(outcome);
    EXPECT_EQ(outcome.errors, 1); // the storage knows the other passcode
    EXPECT_TRUE(storage.uploads().isEmpty());
}

TEST_F(UploadsTest, OnlyTheStoragesOwnAcceptanceCompletesAnUpload)
{
    // What a storage service that misbehaves answers the form post. A page elsewhere that answers
    // 200 is no acceptance: the storage never kept the file.
    devServer().handlePath("/landing", [](const Request&) { return Reply::raw("<html>welcome</html>", "text/html"); });
    const QByteArray landing = devServer().httpUrl("/landing").toEncoded();
    const auto redirect = [&](int status) {
        Reply reply = Reply::raw({}, "text/plain", status);
        reply.headers = {{"Location", landing}};
        return reply;
    };
    const struct {
        const char* name;
        Reply reply;
        bool completes;
    } cases[] = {
        {"moved to a page", redirect(302), false},
        {"see other", redirect(303), false},
        {"sent on with the form", redirect(307), false},
        {"refused with a page", Reply::raw("<html>forbidden</html>", "text/html", 403), false},
        {"server error", Reply::raw("{\"code\":500}", "application/json", 500), false},
        {"larger than a reply may be", Reply::raw(QByteArray(17 * 1024 * 1024, 'x'), "text/plain"), false},
        {"gone without answering", Reply::dropped(), false},
        {"accepted, with a body that is not JSON", Reply::raw("\xff\xfe not json", "text/plain"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devServer().clearRecords();
        devServer().handlePath("/upload", [reply = c.reply](const Request&) { return reply; });
        devServer().queueFuncReply(kPicTicket, Reply::json(ticket("pics")));
        devServer().handleFunc(kConfirm, [](const Request&) { return Reply::success({{"pictureId", 9003}}); });
        Outcome outcome;
        uploadPic(outcome);
        settle(outcome);
        EXPECT_EQ(outcome.ends(), 1);
        EXPECT_EQ(outcome.completions, c.completes ? 1 : 0);
        EXPECT_EQ(devServer().requestsForFunc(kConfirm).size(), c.completes ? 1 : 0)
            << "a picture the storage did not keep is never confirmed";
    }
}

TEST_F(UploadsTest, NoCallbackReachesAnOwnerThatIsGone)
{
    // Gone before the ticket came back: nothing is stored, nothing is called.
    devServer().queueFuncReply(kPicTicket, Reply::json(ticket("pics")));
    Outcome outcome;
    auto* screen = new QObject;
    LuvoUploadTools::uyUploadNewsPic(
        screen, smallPicture(), 7, ".jpg", [&](double) { ++outcome.completions; },
        [&](const QString&, const QString&, const QString&) { ++outcome.completions; }, [&] { ++outcome.errors; });
    delete screen;
    ASSERT_TRUE(runUntil([&] { return devServer().requestsForFunc(kPicTicket).size() == 1; }));
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    drainMainQueue();
    EXPECT_EQ(outcome.ends(), 0);
    EXPECT_TRUE(storage.uploads().isEmpty());

    // Gone while the bytes travel (its first progress report closes it): the upload and its
    // confirmation end without it.
    devServer().queueFuncReply(kPicTicket, Reply::json(ticket("pics")));
    devServer().queueFuncReply(kConfirm, Reply::success({{"pictureId", 9002}}));
    screen = new QObject;
    int reports = 0;
    LuvoUploadTools::uyUploadPic(
        screen, smallPicture(), 3, [&] { ++outcome.tokenInvalids; },
        [&](double) {
            ++reports;
            delete screen;
        },
        [&](int, const QString&, const QString&) { ++outcome.completions; }, [&] { ++outcome.errors; });
    ASSERT_TRUE(runUntil([&] { return devServer().requestsForFunc(kConfirm).size() == 1; }));
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    drainMainQueue();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(outcome.ends(), 0);
    EXPECT_EQ(storage.uploads().size(), 1);
}

// ---- Configuration download ---------------------------------------------------------------

class JsonProfileTest : public UploadsTest {
protected:
    void SetUp() override
    {
        UploadsTest::SetUp();
        // Noon, so the calendar date is the same in every time zone near UTC.
        Clock::useVirtualTime(QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
        config.set("{\"splash\":1}", "\"c1\"", {});
        devServer().handlePath("/config/config_i_zh_CN.json", config.handler());
        url = devServer().httpUrl("/config/config_i_zh_CN.json").toString();
    }
    void TearDown() override
    {
        Clock::useRealTime();
        UploadsTest::TearDown();
    }
    static double storedTime() { return UserDefaults::standardUserDefaults().doubleForKey("JsonProfileTime"); }

    ConditionalFile config;
    QString url;
};

TEST_F(JsonProfileTest, AtMostOncePerCalendarDay)
{
    const QString path = LuvoUploadTools::downloadJsonProfile(url);
    EXPECT_EQ(path, Sandbox::cachesPath() + "/config_i_zh_CN.json");
    EXPECT_EQ(storedTime(), Clock::now() / 1000.0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{\"splash\":1}");

    Clock::advance(6 * 3600 * 1000); // later the same day
    EXPECT_EQ(LuvoUploadTools::downloadJsonProfile(url), path);
    EXPECT_EQ(devServer().requestsForPath("/config/config_i_zh_CN.json").size(), 1);

    // The same month and day one year earlier is another day.
    const QDateTime lastYear = QDateTime::fromMSecsSinceEpoch(Clock::now()).addYears(-1);
    UserDefaults::standardUserDefaults().setDoubleForKey(lastYear.toMSecsSinceEpoch() / 1000.0, "JsonProfileTime");
    EXPECT_EQ(LuvoUploadTools::downloadJsonProfile(url), path);
    EXPECT_EQ(devServer().requestsForPath("/config/config_i_zh_CN.json").size(), 2);

    // A deleted copy is fetched again the same day.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(LuvoUploadTools::downloadJsonProfile(url), path);
    EXPECT_EQ(devServer().requestsForPath("/config/config_i_zh_CN.json").size(), 3);
}

TEST_F(JsonProfileTest, FailedDownloadKeepsTheOldFileAndTriesAgainNextTime)
{
    const QString path = LuvoUploadTools::downloadJsonProfile(url);
    ASSERT_FALSE(path.isNull());
    const double firstTime = storedTime();
    Clock::advance(24 * 3600 * 1000); // tomorrow
    devServer().queuePathReply("/config/config_i_zh_CN.json", Reply::raw("<html>gone</html>", "text/html", 404));
    EXPECT_TRUE(LuvoUploadTools::downloadJsonProfile(url).isNull());
    EXPECT_EQ(storedTime(), firstTime);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{\"splash\":1}");
    EXPECT_EQ(LuvoUploadTools::downloadJsonProfile(url), path);
    EXPECT_GT(storedTime(), firstTime);
}
