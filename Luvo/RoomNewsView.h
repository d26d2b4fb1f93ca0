// The room's third stage while nothing is live: the host's news list. For now the list is a plain
// panel naming the host's news page; the news feed fills it in later.
#pragma once

#include <QPointer>
#include <QWidget>

class Label;

class RoomNewsView : public QWidget {
    Q_OBJECT
public:
    explicit RoomNewsView(QWidget* parent = nullptr);

    void setHostUserId(int userId) { hostUserId_ = userId; }
    // Creates the host's news list in the view and asks for page 1.
    void addContentView();
    // Stops observing and removes the list.
    void removeContentView();
    // Reloads from page 1 when the list exists.
    void refreshContentView();
    bool hasContentView() const { return !contentView_.isNull(); }
    int pagesRequested() const { return pagesRequested_; }

private:
    QPointer<QWidget> contentView_;
    int hostUserId_ = 0;
    int pagesRequested_ = 0;
};
