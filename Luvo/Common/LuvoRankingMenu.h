// The title menu the ranking screens share: the title button for the bar (the ranking's name in the
// middle, the menu's arrow just after it: "icon-n" closed, "icon-p" open) and, over the screen, a
// dimming overlay whose menu table drops in from under the bar with a small bounce; a tap on the
// overlay closes it. The screen is the menu table's data source and delegate (its rows are the
// screen's rankings) and knows the table by its tag kMenuTableTag.
//
//   menu_ = new LuvoRankingMenu(view(), 2, this, this, this);
//   navigationItem()->setTitleView(menu_->titleButton());
//   ... in the data source: return LuvoRankingMenu::menuCell(tableView, title, row == chosen);
//
// Main thread only.
#pragma once

#include <QObject>
#include <QString>

class Button;
class TableView;
class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;
class QWidget;

class LuvoRankingMenu : public QObject {
    Q_OBJECT
public:
    static constexpr int kMenuTableTag = 1;
    static constexpr qreal kRowHeight = 44;
    static constexpr qreal kHeaderHeight = 4;
    static constexpr qreal kTitleArrowGap = 4;

    // A menu of `rows` rows over `screenView` (added to it, hidden); the title button is the
    // screen's to place in its bar.
    LuvoRankingMenu(QWidget* screenView, int rows, TableViewDataSource* dataSource, TableViewDelegate* delegate,
                    QObject* parent);

    Button* titleButton() const { return titleButton_; }
    Button* overlay() const { return overlay_; }
    TableView* table() const { return table_; }
    bool isShown() const;

    // The title, its arrow standing just after the text.
    void setTitleText(const QString& text);
    void toggle();
    void show();
    void hide();
    // A row of the menu: `chosen` in the accent colour.
    static TableViewCell* menuCell(TableView* tableView, const QString& title, bool chosen);

private:
    qreal drop_; // the bounce ends 4 points short of the whole drop
    Button* titleButton_ = nullptr;
    Button* overlay_ = nullptr;
    TableView* table_ = nullptr;
};
