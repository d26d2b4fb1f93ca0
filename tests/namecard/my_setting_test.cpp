// The profile editor against the devserver: the nickname dialog's checks in order and the server's
// answers, the gender panel, the city and the head picture's upload.
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NameCard/LuvoMySettingViewController.h"
#include "Luvo/NameCard/LuvoNameCardViewController.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/touch.h"
#include "tests/namecard/profiles_fixture.h"
#include "tests/support/idle_wait.h"

#include <QDir>
#include <QImageWriter>

using luvo::devserver::Reply;

namespace {

QString loc(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

class MySettingTest : public ProfilesTest {
protected:
    LuvoMySettingViewController* openEditor()
    {
        logInWithRecord(kLuvofan);
        auto* editor = new LuvoMySettingViewController;
        openScreen(editor);
        app.nav = editor->navigationController();
        settle(300);
        return editor;
    }
    QList<luvo::devserver::ProfileUpdate> updates() const { return registration->profileUpdates(); }
};

TEST_F(MySettingTest, NicknameChecksInOrderAndTheServersAnswers)
{
    // "admin" is on the nickname list, "坏蛋" a bad word.
    ScopedNicknameLists lists("admin\n", "坏蛋\n");
    LuvoMySettingViewController* editor = openEditor();
    struct Row {
        const char* name;
        const char* text;
        std::optional<Reply> reply; // queued for 10005002
        const char* toast;          // "" for none
        bool dialogStays;
        int sent;
        const char* nicknameAfter;
    };
    const Row rows[] = {
        {"2 characters", "ab", {}, "Nickname length invalid", true, 0, "Luvo Fan"},
        {"11 characters", "abcdefghijk", {}, "Nickname length invalid", true, 0, "Luvo Fan"},
        {"listed word", "iamadmin", {}, "Username contain bad words.", true, 0, "Luvo Fan"},
        {"bad word", "小坏蛋呀", {}, "Username contain bad words.", true, 0, "Luvo Fan"},
        {"7 digits", "ab1234567", {}, "Nickname contains too many Numbers", true, 0, "Luvo Fan"},
        {"unchanged", "Luvo Fan", {}, "", false, 0, "Luvo Fan"},
        {"taken", "夜猫子", {}, "Nickname repeat", false, 1, "Luvo Fan"},
        {"other code", "Fan 2026", Reply::error(200, 7, "busy"), "Failed to modify the settings", false, 1, "Luvo Fan"},
        {"no reply", "Fan 2026", Reply::dropped(), "Failed to modify the settings", false, 1, "Luvo Fan"},
        {"exactly 6 digits", "ab123456", {}, "", false, 1, "ab123456"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settle(4000); // earlier toasts have gone
        devServer().clearRecords();
        if (row.reply)
            devServer().queueFuncReply(QStringLiteral("10005002"), *row.reply);
        Touch::tap(window->findChild<Button*>("btnCell0"));
        settle(500);
        LuvoNoticeView* dialog = editor->nicknameDialog();
        ASSERT_NE(dialog, nullptr);
        const QString text = QString::fromUtf8(row.text);
        dialog->textField()->setText(text);
        dialog->setStrEntered(text);
        Touch::tap(dialog->confirmButton());
        ASSERT_TRUE(runUntilIdle());
        settle(300);
        if (*row.toast) {
            EXPECT_TRUE(showsText(loc(row.toast)));
        }
        EXPECT_EQ(editor->nicknameDialog() != nullptr && editor->nicknameDialog()->isVisible(), row.dialogStays);
        EXPECT_EQ(requests("10005002").size(), row.sent);
        EXPECT_EQ(me->nickname, QString::fromUtf8(row.nicknameAfter));
        EXPECT_EQ(editor->lblNickname()->text(), me->nickname);
        if (row.dialogStays) {
            dialog->dismissNoticeView();
            settle(300);
        }
    }
    const auto sent = requests("10005002");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.last().parameter.value("gender").toInt(), 1);
    EXPECT_EQ(sent.last().parameter.value("city").toInt(), 1);
    EXPECT_EQ(sent.last().parameter.value("token").toString(), me->token);
}

// The dialog edits with the keyboard up: the name typed reaches the field, the toast of a refusal is
// drawn where the keyboard leaves it readable, and a tap beside the panel gives up.
TEST_F(MySettingTest, NicknameDialogWithTheKeyboardUp)
{
    LuvoMySettingViewController* editor = openEditor();
    tap("btnCell0");
    settle(500);
    LuvoNoticeView* dialog = editor->nicknameDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Keyboard::isVisible());
    dialog->textField()->setText(QString());
    type(QStringLiteral("ab1234567"));
    EXPECT_EQ(dialog->textField()->text(), QStringLiteral("ab1234567"));

    Touch::tap(dialog->confirmButton());
    settle(400);
    ProgressHUD* toast = nullptr;
    for (ProgressHUD* hud : window->findChildren<ProgressHUD*>()) {
        if (hud->isVisible() && hud->detailsLabelText() == loc("Nickname contains too many Numbers"))
            toast = hud;
    }
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(Keyboard::isVisible()) << "the refused name is open for correction";
    const QRectF box(toast->box()->mapTo(window, QPointF()), viewFrame(toast->box()).size());
    EXPECT_LE(box.bottom(), Keyboard::frame().top());
    EXPECT_GE(box.top(), 0);
    screenshot("profiles", "nickname_refused_over_keyboard");

    settle(ToastView::kDurationMs + 500);
    const QPointF beside = dialog->mapTo(window, QPointF(160, 10)); // the dimmed cover, above the panel
    ASSERT_FALSE(viewFrame(dialog->noticeView()).contains(dialog->mapFrom(window, beside)));
    tap(beside);
    settle(300);
    EXPECT_TRUE(editor->nicknameDialog() == nullptr || !editor->nicknameDialog()->isVisible());
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_TRUE(requests("10005002").isEmpty());
    EXPECT_EQ(me->nickname, QStringLiteral("Luvo Fan"));
}

TEST_F(MySettingTest, ARefusedTokenShowsTheAlertAndChangesNothing)
{
    LuvoMySettingViewController* editor = openEditor();
    devServer().queueFuncReply(QStringLiteral("10005002"), Reply::error(200, 30001005, "token"));
    editor->onBtnCell1();
    settle(500);
    Touch::tap(editor->femaleButton());
    Touch::tap(window->findChild<Button*>("changeGenderOKButton"));
    ASSERT_TRUE(runUntilIdle());
    settle(500);
    EXPECT_NE(topAlert(), nullptr);
    EXPECT_EQ(me->gender, 1);
}

TEST_F(MySettingTest, GenderPanelCancelRestoresAndTheSameChoiceSendsNothing)
{
    LuvoMySettingViewController* editor = openEditor();
    ASSERT_TRUE(editor->maleButton()->isSelected());

    editor->onBtnCell1();
    settle(500);
    EXPECT_DOUBLE_EQ(viewFrame(editor->changeGenderView()).y(), 0);
    Touch::tap(editor->femaleButton());
    EXPECT_TRUE(editor->femaleButton()->isSelected());
    EXPECT_FALSE(editor->maleButton()->isSelected());
    screenshot("profiles", "edit_gender_panel");
    Touch::tap(window->findChild<Button*>("changeGenderCancelButton"));
    settle(500);
    EXPECT_DOUBLE_EQ(viewFrame(editor->changeGenderView()).y(), LuvoMySettingViewController::kPanelHiddenY);
    EXPECT_TRUE(editor->maleButton()->isSelected()) << "the stored gender shows again";
    EXPECT_FALSE(editor->femaleButton()->isSelected());

    // Confirming the stored gender sends nothing.
    editor->onBtnCell1();
    settle(500);
    Touch::tap(editor->maleButton());
    Touch::tap(window->findChild<Button*>("changeGenderOKButton"));
    ASSERT_TRUE(runUntilIdle());
    settle(500);
    EXPECT_TRUE(requests("10005002").isEmpty());

    editor->onBtnCell1();
    settle(500);
    Touch::tap(editor->femaleButton());
    Touch::tap(window->findChild<Button*>("changeGenderOKButton"));
    ASSERT_TRUE(runUntilIdle());
    settle(500);
    ASSERT_EQ(requests("10005002").size(), 1);
    EXPECT_EQ(requests("10005002").last().parameter.value("gender").toInt(), 0);
    EXPECT_FALSE(requests("10005002").last().parameter.contains("nickname") &&
                 !requests("10005002").last().parameter.value("nickname").toString().isEmpty());
    EXPECT_EQ(me->gender, 0);
    EXPECT_EQ(me->nickname, QStringLiteral("Luvo Fan"));
    EXPECT_TRUE(editor->femaleButton()->isSelected());
    screenshot("profiles", "edit_profile");
}

TEST_F(MySettingTest, TheSameCitySendsNothingAnotherIsStored)
{
    LuvoMySettingViewController* editor = openEditor();
    CityInfo same;
    same.cityId = me->city;
    editor->selectedCity(same);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(requests("10005002").isEmpty());

    CityInfo other;
    other.cityId = 2;
    editor->selectedCity(other);
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    ASSERT_EQ(requests("10005002").size(), 1);
    EXPECT_EQ(requests("10005002").last().parameter.value("city").toInt(), 2);
    EXPECT_EQ(me->city, 2);
    EXPECT_EQ(editor->lblCity()->text(), LuvoTools::getCityByCityId(2));
}

TEST_F(MySettingTest, TheUploadedHeadPictureGivesTheSizedPaths)
{
    LuvoMySettingViewController* editor = openEditor();
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));

    // A failure first: nothing changes.
    devServer().queueFuncReply(QStringLiteral("10004012"), Reply::error(200, 7, "busy"));
    editor->uploadPhoto(Image::create(picture));
    ASSERT_TRUE(runUntilIdle());
    settle(300);
    EXPECT_TRUE(showsText(loc("Picture upload failed")));
    EXPECT_TRUE(me->portrait_path_original.isEmpty());

    // Picked from the library, a file that carries a place: only its pixels go up.
    settle(4000);
    const QString folder = sandboxPath() + "/heads";
    QDir().mkpath(folder);
    ImagePickerController::setLibraryFolder(folder);
    QImageWriter writer(folder + "/me.png");
    writer.setText("Location", "GPS 22.5431,114.0579");
    ASSERT_TRUE(writer.write(picture));
    editor->onBtnHeadIcon();
    settle(500);
    tapSheetButton(0); // "ChoosePhoto"
    settle(500);
    auto* picker = window->findChild<ImagePickerController*>("headPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->allowsEditing());
    // The system's own picker speaks the language of the rest of the application.
    auto* cancel = window->findChild<Button*>("pickerCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->titleForState(), loc("Cancel"));
    EXPECT_EQ(picker->title(), loc("Photos"));
    screenshot("profiles", "head_picture_picker");
    picker->pickFile(folder + "/me.png");
    waitFor([&] { return !me->portrait_path_original.isEmpty(); });
    ASSERT_TRUE(runUntilIdle());
    const QString url = me->portrait_path_original;
    EXPECT_TRUE(url.startsWith("http")) << url.toStdString();
    EXPECT_FALSE(url.contains(u'!'));
    EXPECT_EQ(me->portrait_path_128, url + "!128");
    EXPECT_EQ(me->portrait_path_256, url + "!256");
    EXPECT_EQ(me->portrait_path_1280, url + "!1280");
    EXPECT_EQ(editor->headPictureUrl(), url + "!128");
    EXPECT_EQ(requests("10004012").last().parameter.value("pictureType").toInt(), 0);
    EXPECT_TRUE(requests("10005002").isEmpty()) << "the upload itself records the picture";
    const QList<luvo::devserver::Request> uploaded = devServer().requestsForPath("/upload");
    ASSERT_FALSE(uploaded.isEmpty());
    EXPECT_FALSE(uploaded.last().body.contains("GPS"));
}

// Whether `image` is, at its centre, about the colour of the uploaded picture.
bool showsColour(const ImagePtr& image, const QColor& colour)
{
    if (!image || image->bitmap().isNull())
        return false;
    const QImage& bitmap = image->bitmap();
    const QColor centre = bitmap.pixelColor(bitmap.width() / 2, bitmap.height() / 2);
    return std::abs(centre.red() - colour.red()) + std::abs(centre.green() - colour.green()) +
               std::abs(centre.blue() - colour.blue()) <
           40;
}

TEST_F(MySettingTest, ANewHeadPictureShowsAlikeInTheEditorOnTheOwnCardAndOnTheMeTab)
{
    LuvoMySettingViewController* editor = openEditor();
    const QColor blue(40, 120, 200);
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(blue);
    editor->uploadPhoto(Image::create(picture));
    waitFor([&] { return !me->portrait_path_original.isEmpty(); });
    // The storage serves the sized form the editor asks for.
    waitFor([&] {
        drainMainQueue();
        return showsColour(editor->imgHeadIcon()->image(), blue);
    });
    screenshot("profiles", "new_portrait_editor");

    // The server took it as the portrait: the own card, which asks the server, shows it too.
    LuvoNameCardViewController* card = pushCard(editor, kLuvofan);
    waitFor([&] {
        drainMainQueue();
        return showsColour(card->imgHeadIcon()->image(), blue);
    });
    screenshot("profiles", "new_portrait_card");
    card->navigationController()->popViewController(false);
    settle(300);

    auto* meTab = new LuvoMeViewController;
    editor->navigationController()->pushViewController(meTab, false);
    settle(300);
    waitFor([&] {
        drainMainQueue();
        return showsColour(meTab->btnHeadIcon()->backgroundImageForState(), blue);
    });
    screenshot("profiles", "new_portrait_me_tab");
}

} // namespace
