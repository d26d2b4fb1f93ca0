#include "Luvo/RoomGifts/GiftCocos2dAnimView.h"

#include "Luvo/CommonTools/LuvoZipArchive.h"
#include "Luvo/RoomGifts/CCApplicationImpl.h"
#include "Luvo/RoomGifts/GiftGLView.h"

#include "platform/bundle.h"
#include "platform/diagnostics.h"
#include "platform/dispatch.h"
#include "platform/uikit/view.h"

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

scene2d::Scene* GiftCocos2dAnimView::runScene(const QString& filePath)
{
    if (!parentView_ || bStop_)
        return nullptr;
    auto* app = new CCApplicationImpl;
    app->run();

    const QRectF bounds(QPointF(0, 0), viewFrame(parentView_).size());
    auto* glView = new GiftGLView(bounds);
    insertSubviewAtIndex(parentView_, glView, kStageIndex);
    addCountView(glView);

    QString error;
    const int width = int(bounds.width() * glView->contentScaleFactor());
    const int height = int(bounds.height() * glView->contentScaleFactor());
    if (width <= 0 || height <= 0 || !app->setGLView(glView, width, height, &error)) {
        LUVO_LOG(QStringLiteral("no engine view: ") + error);
        onStop();
        return nullptr;
    }
    resizeGLView();
    app->setAnimationInterval(kAnimationInterval);

    // Shape point files and other art the scenes name by file come from the package.
    scene2d::FileUtils::instance().setSearchPaths({QFile::encodeName(Bundle::resourcePath()).toStdString()});
    scene2d::Scene* scene = createScene(filePath);
    if (!scene) {
        onStop();
        return nullptr;
    }
    scene2d::Director::instance().runWithScene(scene);
    return scene;
}

void GiftCocos2dAnimView::resizeGLView()
{
    CCApplicationImpl* app = CCApplicationImpl::sharedApplication();
    if (!app || !app->glView() || !parentView_)
        return;
    GiftGLView* glView = app->glView();
    const QSizeF size = viewFrame(parentView_).size();
    const int width = int(size.width() * glView->contentScaleFactor());
    const int height = int(size.height() * glView->contentScaleFactor());
    auto& director = scene2d::Director::instance();
    director.setContentScaleFactor(1);
    director.setDesignResolutionSize({float(width), float(height)});
    if (app->renderer() && app->pixelSize() != QSize(width, height))
        app->setGLView(glView, width, height);
    setViewFrame(glView, QRectF(QPointF(0, 0), size));
    glView->setNeedsLayout();
}

void GiftCocos2dAnimView::onStop()
{
    if (bStop_)
        return;
    if (CCApplicationImpl* app = CCApplicationImpl::sharedApplication()) {
        app->endDirector();
        delete app;
        // The renderer's software GL context, atlas and frames (some 20 MB) are back in the heap,
        // which would keep them resident as its high-water mark for the next gift to reuse: its
        // free pages go back to the system instead, once the engine's view, released with it on
        // the main queue, has gone too.
        Dispatch::main([] { malloc_trim(0); });
    } else {
        auto& director = scene2d::Director::instance();
        director.end();
        director.mainLoop(0);
    }
    GiftAnimView::onStop();
}

void GiftCocos2dAnimView::onOrientationRotate()
{
    CCApplicationImpl* app = CCApplicationImpl::sharedApplication();
    if (!app)
        return;
    app->stopAnimation();
    if (app->glView())
        setViewHidden(app->glView(), true);
    resizeGLView();
}

void GiftCocos2dAnimView::playScene(const QString& filePath,
                                    const std::function<qint64(scene2d::Node* layer)>& playTime)
{
    if (filePath.isEmpty())
        return;
    qint64 wait = -1;
    runOnMain([&] {
        scene2d::Scene* scene = runScene(filePath);
        if (!scene)
            return;
        const auto& children = scene->children();
        wait = playTime(children.empty() ? nullptr : children.front());
        if (wait < 0)
            onStop();
    });
    if (wait < 0)
        return;
    waitOnWorker(wait);
    runOnMain([this] { onStop(); });
}

QString GiftCocos2dAnimView::unpackedSceneFile(const QString& zipPath, const QString& suffix)
{
    if (zipPath.isEmpty())
        return {};
    const QFileInfo zipInfo(zipPath);
    const QString name = zipInfo.fileName();
    const int dot = name.lastIndexOf(u'.');
    const QString folder = zipInfo.dir().filePath(dot > 0 ? name.left(dot) : name + QStringLiteral(".d"));

    if (!QFileInfo::exists(folder)) {
        QTemporaryDir partial(folder + QStringLiteral(".partial-XXXXXX"));
        QString error;
        if (!partial.isValid() || !LuvoZipArchive::unzipFileTo(zipPath, partial.path(), &error)) {
            LUVO_LOG(QStringLiteral("gift package not unpacked: ") + error);
            return {};
        }
        // Another player may have put the folder in place meanwhile; either copy serves.
        if (QDir().rename(partial.path(), folder))
            partial.setAutoRemove(false);
    }
    if (!QFileInfo(folder).isDir())
        return {};
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.endsWith(suffix))
            return QDir(folder).filePath(entry);
    }
    return {};
}
