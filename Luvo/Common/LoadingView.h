// The busy indicator a screen puts over its view, in three forms:
//   - the text form (initWithParentView:andText:): a progress overlay with a spinning ring left of
//     the text, shown by show();
//   - the frame animation (initWithParentView:): sixteen frames over the whole view, at once;
//   - the voice-recording overlay (initWithRecordingView:...): a dark box with a status icon, a
//     title and details, at once.
// The owner is no view: it puts its views into the parent and takes them out again on hide().
// Main thread only.
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"

#include <QObject>
#include <QPointer>

class LoadingView : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecordingLoading = 1;
    static constexpr int kRecordingInputting = 2;
    static constexpr int kRecordingTryAgain = 6;

    // The text form, added to `parent` hidden.
    LoadingView(QWidget* parent, const QString& text);
    // The frame-animation form, showing at once.
    explicit LoadingView(QWidget* parent);
    // The recording form, showing at once.
    LoadingView(QWidget* parent, const QString& title, const QString& details, int status);
    ~LoadingView() override;

    static LoadingView* initWithParentViewAndText(QWidget* parent, const QString& text)
    {
        return new LoadingView(parent, text);
    }
    static LoadingView* initWithParentView(QWidget* parent) { return new LoadingView(parent); }
    static LoadingView* initWithRecordingViewWithTitleTextWithDetailsTextWithStatus(QWidget* parent,
                                                                                    const QString& title,
                                                                                    const QString& details, int status)
    {
        return new LoadingView(parent, title, details, status);
    }

    void show();
    void hide();
    // The text form's label; no effect in the other forms.
    void setText(const QString& text);
    void updateTitleTextAndDetailsText(const QString& title, const QString& details);

    ProgressHUD* hud() const { return hud_; }
    View* animationView() const { return animationView_; }
    ImageView* wimageView() const { return wimageView_; }
    Label* titleLabel() const { return titleLabel_; }
    Label* detailsLabel() const { return detailsLabel_; }

private:
    void addSpin();

    QPointer<ProgressHUD> hud_;
    QPointer<View> animationView_;
    QPointer<ImageView> wimageView_;
    QPointer<Label> titleLabel_;
    QPointer<Label> detailsLabel_;
};
