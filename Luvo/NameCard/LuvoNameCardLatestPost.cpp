#include "Luvo/NameCard/LuvoNameCardLatestPost.h"

#include <QWidget>

// The news feed's post view is not part of the build yet: the card shows no latest post.
QWidget* makeLatestPostView(const std::shared_ptr<UserNewsInfo>&, int)
{
    return nullptr;
}

void updateLatestPostView(QWidget*, const std::shared_ptr<UserNewsInfo>&) {}
