#include "tests/support/fake_room_context.h"

#include "devserver/devserver.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kMarkerTag = 30009997;

QString json(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

} // namespace

FakeRoomContext::FakeRoomContext(int roomId)
    : roomId_(roomId), screen_(new ViewController), connection_(std::make_unique<LuvoRoomConnection>(roomId, this))
{
    QWidget* root = screen_->view();
    const QRectF bounds = viewBounds(root);
    auto* stage = new View(QRectF(0, 0, bounds.width(), kStageHeight));
    stage->setObjectName(QStringLiteral("stage"));
    setViewBackgroundColor(stage, QColor(40, 40, 40));
    addSubview(root, stage);
    stage_ = stage;
    auto* lines = new View(QRectF(QPointF(0, 0), viewFrame(stage).size()));
    lines->setObjectName(QStringLiteral("stageLines"));
    lines->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubview(stage, lines);
    stageLines_ = lines;
    auto* box = new View(QRectF(0, kStageHeight, bounds.width(), bounds.height() - kStageHeight - kBottomHeight));
    box->setObjectName(QStringLiteral("featureBox"));
    addSubview(root, box);
    featureBox_ = box;
    auto* bottom = new View(QRectF(0, bounds.height() - kBottomHeight, bounds.width(), kBottomHeight));
    bottom->setObjectName(QStringLiteral("bottomPanel"));
    setViewBackgroundColor(bottom, QColor(250, 250, 250));
    addSubview(root, bottom);
    bottomBar_ = bottom;
}

FakeRoomContext::~FakeRoomContext()
{
    connection_->leave();
}

QWidget* FakeRoomContext::slot(Slot slot) const
{
    switch (slot) {
    case Slot::Stage: return stage_;
    case Slot::StageLines: return stageLines_;
    case Slot::FeatureBox: return featureBox_;
    case Slot::BottomBar: return bottomBar_;
    case Slot::Overlay: return screen_ ? screen_->view() : nullptr;
    }
    return nullptr;
}

void FakeRoomContext::showDialog(QWidget* content, const QString&, const QString&, int noticeMode, const QString&)
{
    delete dialog.data(); // as the room's dialog, a new one replaces the one that shows
    dialog = content;
    dialogMode = noticeMode;
    if (QWidget* overlay = slot(Slot::Overlay)) {
        addSubview(overlay, content);
        content->show();
    }
}

bool FakeRoomContext::requireLogin()
{
    if (user)
        return true;
    ++loginPrompts;
    return false;
}

bool FakeRoomContext::push(ViewController* screen)
{
    NavigationController* nav = screen_ ? screen_->navigationController() : nullptr;
    if (!nav) {
        delete screen;
        return false;
    }
    nav->pushViewController(screen, false);
    return true;
}

void FakeRoomContext::popToRoom()
{
    ++pops;
    if (NavigationController* nav = screen_ ? screen_->navigationController() : nullptr)
        nav->popToViewController(screen_, false);
}

void FakeRoomContext::push(luvo::devserver::DevServer& server, const QList<QVariantMap>& frames,
                           const std::function<void(const std::function<bool()>&)>& waitFor)
{
    const int marker = ++markers_;
    bool seen = false;
    QObject owner;
    connection_->dispatcher().onTag(&owner, kMarkerTag, [&](int, const QVariantMap& frame) {
        if (frame.value(QStringLiteral("n")).toInt() == marker)
            seen = true;
    });
    QStringList texts;
    for (const QVariantMap& frame : frames)
        texts << json(frame);
    texts << json({{QStringLiteral("MsgTag"), kMarkerTag}, {QStringLiteral("n"), marker}});
    server.pushFrames(roomId_, texts);
    waitFor([&] { return seen; });
}

QList<QVariantMap> FakeRoomContext::sentFrames(luvo::devserver::DevServer& server, int msgTag) const
{
    const auto frames = server.framesFromClients(roomId_);
    int newest = 0;
    for (const auto& frame : frames)
        newest = std::max(newest, frame.connectionId);
    QList<QVariantMap> sent;
    for (const auto& frame : frames) {
        if (frame.connectionId != newest)
            continue;
        const QVariantMap map = QJsonDocument::fromJson(frame.text.toUtf8()).object().toVariantMap();
        if (map.value(QStringLiteral("MsgTag")).toInt() == msgTag)
            sent << map;
    }
    return sent;
}
