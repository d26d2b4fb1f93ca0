#include "Luvo/NameCard/LuvoNameCardLatestPost.h"

#include <QWidget>

// The news feed's post view is not part of the build yet: the card shows no latest post.
QWidget* makeLatestPostView(const UserNewsInfo&, int)
{
    return nullptr;
}

void updateLatestPostView(QWidget*, const UserNewsInfo&)
{}
