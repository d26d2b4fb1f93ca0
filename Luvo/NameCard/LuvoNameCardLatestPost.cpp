#include "Luvo/NameCard/LuvoNameCardLatestPost.h"

#include "Luvo/News/LuvoNewsView.h"

QWidget* makeLatestPostView(const std::shared_ptr<UserNewsInfo>& news, int width, LuvoNewsPostActions* actions)
{
    if (!news)
        return nullptr;
    const QSizeF size = LuvoNewsView::calculateViewHeight(news, width);
    auto* view = new LuvoNewsView(news, width, LuvoNewsView::kModeCard, false);
    view->setActions(actions);
    setViewFrame(view, QRectF(0, 0, width, size.height()));
    return view;
}

void updateLatestPostView(QWidget* view, const std::shared_ptr<UserNewsInfo>& news)
{
    if (auto* post = qobject_cast<LuvoNewsView*>(view))
        post->updateView(news);
}
