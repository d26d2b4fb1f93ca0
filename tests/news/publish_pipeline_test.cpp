// The news item's publish sequence against the devserver: which steps a resend repeats, what the
// publish request carries, what becomes of the local files, and replies that are no answer.
#include "Luvo/News/RoomNewsObject.h"
#include "tests/news/news_fixture.h"

#include <QFileInfo>
#include <QJsonArray>

using luvo::devserver::kFuncPublishNews;
using luvo::devserver::kFuncUploadFile;
using luvo::devserver::kFuncUploadPhoto;
using luvo::devserver::Reply;

namespace {

class StateLog : public QObject, public RoomNewsUploadDelegate {
public:
    void didUploadStateChanged(RoomNewsObject* item) override { states << item->getState(); }
    QList<int> states;
};

} // namespace

class PublishPipelineTest : public NewsTest {
protected:
    std::shared_ptr<RoomNewsObject> newItem(int mediaType, const QString& media)
    {
        auto info = std::make_shared<UserNewsInfo>();
        info->newsType = 8;
        info->content = QStringLiteral("今天 hello");
        info->mediaType = mediaType;
        info->mediaDur = mediaType == 1 ? 0 : 7;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        auto item = RoomNewsObject::create(info, RoomNewsUploadInfo{Image::create(picture), {}, media, {}});
        item->setDelegate(&log);
        return item;
    }
    void uploadAndWait(const std::shared_ptr<RoomNewsObject>& item)
    {
        const qsizetype before = log.states.size();
        item->upload();
        waitFor([&] { return item->getState() != RoomNewsObject::kStateSending; });
        EXPECT_EQ(log.states.mid(before).size(), 2);
    }
    StateLog log;
};

TEST_F(PublishPipelineTest, AResendRepeatsOnlyTheStepsThatHadNotSucceeded)
{
    struct Case {
        const char* name;
        int mediaType;
        bool media;
        const char* failing; // the function whose first call fails; nullptr: none
        int pictureTickets, fileTickets, publishes;
        bool fileKept;
    };
    const Case cases[] = {
        {"picture post skips the media step", 1, false, nullptr, 1, 0, 1, false},
        {"picture upload fails", 1, false, kFuncUploadPhoto, 2, 0, 1, false},
        {"voice: media upload fails", 2, true, kFuncUploadFile, 1, 2, 1, false},
        {"video: publish fails", 3, true, kFuncPublishNews, 1, 1, 2, false},
        {"talk keeps its file", 4, true, nullptr, 1, 1, 1, true},
        {"K-song keeps its file", 5, true, nullptr, 1, 1, 1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto photosBefore = requests(kFuncUploadPhoto).size();
        const auto filesBefore = requests(kFuncUploadFile).size();
        const auto publishesBefore = requests(kFuncPublishNews).size();
        const QByteArray bytes = QByteArray("media-") + QByteArray::number(++n);
        const QString media = c.media ? cacheFile(QStringLiteral("m%1.bin").arg(n), bytes) : QString();
        auto item = newItem(c.mediaType, media);
        if (c.failing)
            devServer().queueFuncReply(QLatin1String(c.failing), Reply::error(200, 6030199, QStringLiteral("no")));

        uploadAndWait(item);
        if (c.failing) {
            ASSERT_EQ(item->getState(), RoomNewsObject::kStateFailed);
            EXPECT_TRUE(item->uploadInfo().has_value());
            if (c.media) {
                EXPECT_TRUE(QFileInfo::exists(media));
            }
            uploadAndWait(item);
        }
        ASSERT_EQ(item->getState(), RoomNewsObject::kStatePublished);

        EXPECT_EQ(requests(kFuncUploadPhoto).size() - photosBefore, c.pictureTickets);
        EXPECT_EQ(requests(kFuncUploadFile).size() - filesBefore, c.fileTickets);
        EXPECT_EQ(requests(kFuncPublishNews).size() - publishesBefore, c.publishes);
        EXPECT_EQ(QFileInfo::exists(media), c.fileKept && c.media);
        EXPECT_FALSE(item->uploadInfo().has_value());

        // The request names the stored paths; the post keeps the joined addresses.
        const QJsonObject sent = requests(kFuncPublishNews).last().parameter;
        const QString imagePath = sent.value("imageUrl").toString();
        EXPECT_FALSE(uploads->storage().file(imagePath).isNull());
        EXPECT_FALSE(imagePath.startsWith("http"));
        EXPECT_TRUE(item->getNewsInfo()->picUrl.endsWith(imagePath));
        EXPECT_TRUE(item->getNewsInfo()->picUrl.startsWith("http://127.0.0.1:"));
        EXPECT_EQ(sent.contains("mediaUrl"), c.media);
        if (c.media) {
            EXPECT_EQ(uploads->storage().file(sent.value("mediaUrl").toString()), bytes);
            EXPECT_TRUE(item->getNewsInfo()->mediaUrl.endsWith(sent.value("mediaUrl").toString()));
        }
        EXPECT_EQ(sent.value("mediaType").toInt(), c.mediaType);
        EXPECT_EQ(sent.value("type").toInt(), 8);
        EXPECT_EQ(sent.value("content").toString(), QStringLiteral("今天 hello"));
        EXPECT_EQ(item->getNewsId(), store->posts().first().toObject().value("newsId").toInt());
    }
    EXPECT_EQ(store->posts().size(), qsizetype(std::size(cases)));
}

TEST_F(PublishPipelineTest, APublishReplyThatStatesNoResultFailsAndKeepsTheFiles)
{
    const QString film = cacheFile(QStringLiteral("film.mp4"), "film bytes");
    auto item = newItem(3, film);
    const Reply noAnswers[] = {
        Reply::raw(R"({"newsId": 77})", "application/json"),
        Reply::raw("<html>busy</html>", "text/html"),
        Reply::dropped(),
    };
    for (const Reply& reply : noAnswers) {
        devServer().queueFuncReply(QLatin1String(kFuncPublishNews), reply);
        uploadAndWait(item);
        EXPECT_EQ(item->getState(), RoomNewsObject::kStateFailed);
        EXPECT_EQ(item->getNewsId(), 0);
        EXPECT_TRUE(QFileInfo::exists(film));
        EXPECT_FALSE(item->newsMediaUrl().isNull());
    }
    EXPECT_EQ(log.states, (QList<int>{1, 2, 1, 2, 1, 2}));
    uploadAndWait(item);
    EXPECT_EQ(item->getState(), RoomNewsObject::kStatePublished);
    EXPECT_FALSE(QFileInfo::exists(film));
    EXPECT_EQ(requests(kFuncUploadFile).size(), 1);
    EXPECT_EQ(requests(kFuncPublishNews).size(), 4);
}

TEST_F(PublishPipelineTest, APostDroppedBeforeItsPublishTakesItsOwnFileOnly)
{
    const QString film = cacheFile(QStringLiteral("dropped.mp4"), "film");
    const QString talk = cacheFile(QStringLiteral("talk.mp4"), "talk");
    newItem(3, film).reset();
    newItem(4, talk).reset();
    EXPECT_FALSE(QFileInfo::exists(film));
    EXPECT_TRUE(QFileInfo::exists(talk));

    // A list that lets go of an item while it is sending: the step still ends and reports.
    const QString voice = cacheFile(QStringLiteral("voice.amr"), "#!AMR\n");
    auto item = newItem(2, voice);
    item->upload();
    std::weak_ptr<RoomNewsObject> watched = item;
    item.reset();
    ASSERT_FALSE(watched.expired());
    waitFor([&] { return log.states.size() == 2; });
    EXPECT_EQ(log.states.last(), RoomNewsObject::kStatePublished);
    drainMainQueue();
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(QFileInfo::exists(voice));
}

TEST_F(PublishPipelineTest, ThePublishPromptHasNoPostAndNothingToSend)
{
    auto prompt = RoomNewsObject::create(nullptr);
    EXPECT_TRUE(prompt->isPublishObject());
    EXPECT_EQ(prompt->getState(), 0);
    prompt->upload();
    EXPECT_TRUE(log.states.isEmpty());
    EXPECT_FALSE(RoomNewsObject::create(std::make_shared<UserNewsInfo>())->isPublishObject());

    const std::pair<int, RoomNewsObject::MediaUpload> kinds[] = {
        {0, {0, "", false}},    {1, {0, "", false}},    {2, {1, ".amr", false}}, {3, {2, ".mp4", false}},
        {4, {1, ".mp4", true}}, {5, {1, ".mp4", true}}, {9, {0, "", false}},
    };
    for (const auto& [kind, expected] : kinds) {
        const RoomNewsObject::MediaUpload got = RoomNewsObject::mediaUploadFor(kind);
        EXPECT_EQ(got.fileType, expected.fileType) << kind;
        EXPECT_EQ(got.extension, expected.extension) << kind;
        EXPECT_EQ(got.keepFile, expected.keepFile) << kind;
    }
}
