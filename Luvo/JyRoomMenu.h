// The menu a tap on a user's name opens in the room: the nickname entry first, then the actions
// the usage allows (1: gift, chat, the two kicks and silence; 0: the kicks and silence; any other:
// gift and chat), 40 points per entry. Every entry calls its action and closes the menu. The view's
// tag carries the chosen user's id.
#pragma once

#include "platform/uikit/view.h"

#include <QPointer>

#include <functional>

class Button;

class JyRoomMenu : public View {
    Q_OBJECT
public:
    static constexpr qreal kEntryHeight = 40;
    static constexpr qreal kMinWidth = 120;
    static constexpr qreal kMaxWidth = 300;

    enum class Entry { NameCard, SendGift, ChatWith, KickOneMin, KickOut, ShutUp };
    using Action = std::function<void(Entry entry)>;

    JyRoomMenu(int usage, Action action, QWidget* parent = nullptr);
    ~JyRoomMenu() override;

    QList<Entry> entries() const { return entries_; }
    QStringList entryTitles() const;
    QString nickname() const { return nickname_; }
    // The first entry shows it; the menu is as wide as it plus 16 (120 to 300 points).
    void setNickname(const QString& nickname);
    void setIsMys(bool mys);
    // A clear layer the size of the parent under the menu closes it on a tap.
    void setCancelable(bool cancelable);
    void close();

private:
    void layoutEntries();

    QList<Entry> entries_;
    QList<QPointer<Button>> buttons_;
    Action action_;
    QString nickname_;
    QPointer<QWidget> cancelLayer_;
};
