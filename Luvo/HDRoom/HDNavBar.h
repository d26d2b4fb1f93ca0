// The HD viewer's navigation bar at the top of the landscape screen: back, the host's name with the
// audience count, the video-type button with its drop-down (HD, normal video, audio), the carrier's
// data-plan button, and the follow and live-start notice toggles, which show what the room state's
// Follow and Subscription areas hold. It slides out of sight and back with the viewer's bars. Its
// taps go to the viewer. Main thread only.
#pragma once

#include "platform/uikit/table_view.h"

#include <QObject>
#include <QPointer>

class Button;
class HDVideoViewController;
class ImageView;
class Label;

class HDNavBar : public QObject, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 44;
    static constexpr int kVideoTypeRows = 3;

    // The bar at the top of `root`, the drop-down hanging below it; `viewer` takes the taps.
    HDNavBar(HDVideoViewController& viewer, QWidget* root);

    // A white title on the bar's clear background, as its buttons are.
    static Button* makeButton(const char* name, const QRectF& frame, const QString& title, QWidget* parent);

    QWidget* view() const { return bar_; }
    // The host's name, with the audience icon and count after it (none for no count).
    void setTitle(const QString& nickName, int audienceCount);
    // Slides the bar in or out; the drop-down closes either way.
    void slide(bool shown);
    // Opens or closes the video-type drop-down.
    void toggleDropDown();
    // The carrier button shows for a subscriber on mobile data while the bar shows.
    void updateCarrierButton(bool barShown);

    void setFollowed(bool followed);
    void setSubscribed(bool subscribed);

    Label* roomNameLabel() const { return name_; }
    Label* roomNumLabel() const { return count_; }
    ImageView* peopleImageView() const { return people_; }
    Button* videoButton() const { return videoButton_; }
    QWidget* downView() const { return downView_; }
    TableView* downTableView() const { return downTable_; }
    Button* followToggle() const { return follow_; }
    Button* subscribeToggle() const { return subscribe_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    void buildTitle();
    void buildButtons();
    void buildDropDown(QWidget* root);
    void closeDropDown();

    HDVideoViewController& viewer_;
    QPointer<QWidget> bar_;
    QPointer<Label> name_;
    QPointer<ImageView> people_;
    QPointer<Label> count_;
    QPointer<Button> videoButton_;
    QPointer<ImageView> downImage_;
    QPointer<QWidget> downView_;
    QPointer<TableView> downTable_;
    QPointer<Button> carrier_;
    QPointer<Button> follow_;
    QPointer<Button> subscribe_;
};
