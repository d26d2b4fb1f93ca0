// The full-screen HD viewer (room mode 1 or more): the room's stream over the whole landscape
// screen with the room's comments flying across it in lanes, a compose bar sliding down from the
// top for the viewer's own comment (at most kMaxSubtitleLength characters), and a switch that
// shows or hides all comments.
#pragma once

#include "Luvo/CommonTools/DisplayLink.h"
#include "Luvo/LuvoBaseVideoViewController.h"
#include "platform/uikit/text_input.h"

#include <QPointer>

#include <memory>
#include <random>
#include <vector>

class Button;
class JySubtitleLabel;

class HDVideoViewController : public LuvoBaseVideoViewController, public TextFieldDelegate {
    Q_OBJECT
public:
    using LuvoBaseVideoViewController::LuvoBaseVideoViewController;
    ~HDVideoViewController() override;

    // --- Flying comments ------------------------------------------------------------------------
    static constexpr int kMaxSubtitleLength = 20;
    // Each tick of the comments' clock comes every second screen refresh.
    static constexpr int kDisplayLinkFrameInterval = 2;

    // Sends one comment across the board; `mine` draws it in the viewer's own colour.
    void addSubtitleMySubtitle(const QString& text, bool mine);
    void onDisplayLink(DisplayLink& link);
    // The lowest free lane; a random one when every lane is taken.
    int findFreelane();
    // Places the comment board and makes its lane table (one lane per 25 points, at least one).
    void layoutSubtitleBoard(const QRectF& frame);

    void onBtnCompose();
    void onBtnBack();
    void showHideComposeBarClearText(bool show, bool clear);
    bool isComposeBarHide() const;
    bool isComposing() const;
    void onBtnSend();
    // A tap on the comments switch (`sender` set), or the first setting at load (nullptr).
    void onBtnSwitch(QObject* sender);
    void showToastView(const QString& text);
    // The comment frame (10010300): the viewer's own comes back from the server to close the bars.
    void onReceiveSubtitle(const QVariantMap& frame);

    // TextFieldDelegate
    bool textFieldShouldReturn(TextField* textField) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;

    QWidget* subtitleBoard() const { return subtitleBoard_; }
    QWidget* composeBar() const { return composeBar_; }
    TextField* composeField() const { return tf_; }
    Button* sendButton() const { return btnSend_; }
    Button* composeButton() const { return btnCompose_; }
    Button* switchButton() const { return btnSwitch_; }
    int laneCount() const { return int(lanes_.size()); }
    bool isDisplayLinkRunning() const { return displayLink_ != nullptr; }
    // Where the random lane choice starts (tests seed it to see one choice).
    void setLaneRandomSeed(quint32 seed) { laneRandom_.seed(seed); }

protected:
    void viewDidLoad() override;

private:
    void buildSubtitleViews();
    void stopDisplayLink();
    void setNavBarVisiable(bool visible);

    QPointer<QWidget> subtitleBoard_;
    QPointer<JySubtitleLabel> lblSubtitle_;
    std::vector<quint8> lanes_; // 1 free, 0 taken
    std::unique_ptr<DisplayLink> displayLink_;
    std::minstd_rand laneRandom_;
    QPointer<QWidget> composeBar_;
    QPointer<TextField> tf_;
    QPointer<QWidget> tfBG_;
    QPointer<Button> btnSend_;
    QPointer<Button> btnCompose_;
    QPointer<Button> btnMask_;
    QPointer<Button> btnSwitch_;
    QPointer<QWidget> bottomBar_;
};
