// The chat's message table in a window on virtual time, with the devserver's upload storage for
// voice and GIF files and a stand-in for the application (user 77).
#pragma once

#include "Luvo/GroupChat/JyChatView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"
#include "tests/support/sound_server.h"

#include "platform/uikit/view_controller.h"

#include <memory>
#include <optional>

// What the table asked of its screen.
class RecordingChatDelegate : public QObject, public JyChatViewDelagate {
public:
    void requestMoreRecords(double time) override { asked.push_back(time); }
    void dragingBegan() override { ++drags; }
    void tryAgain(const JyChatRecordPtr& record) override { retried.push_back(record); }
    void onTextRecordDoubleTaped(const std::shared_ptr<JyTextRecord>& record) override { doubleTapped = record; }
    void onImageRecordTapped(const std::shared_ptr<JyImageRecord>& record) override { imageTapped = record; }
    void onPortraitTapped(int userId) override { portraits.push_back(userId); }

    std::vector<double> asked;
    int drags = 0;
    std::vector<JyChatRecordPtr> retried;
    std::shared_ptr<JyTextRecord> doubleTapped;
    std::shared_ptr<JyImageRecord> imageTapped;
    std::vector<int> portraits;
};

class ChatTableTest : public ScreenTest {
protected:
    static constexpr double kT = 1'700'000'000; // seconds

    void SetUp() override
    {
        ScreenTest::SetUp();
        app.me = std::make_shared<MeInfo>();
        app.me->userId = 77;
        app.me->gender = 1;
        controller = new ViewController;
        openRoot(controller);
        chat = new JyChatView(QRectF(0, 0, 320, 568), controller->view());
        chat->show();
        chat->setCvdelegate(&screen);
    }

    void startServer()
    {
        server = std::make_unique<ScopedDevServer>();
        uploads.emplace(accounts);
        QString error;
        ASSERT_TRUE(uploads->load(&error)) << error.toStdString();
        uploads->install(server->server());
    }
    luvo::devserver::DevServer& devServer() { return server->server(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(server->server().port()) + path;
    }

    // The times of the sections, as the table cut them.
    std::vector<std::vector<double>> sectionTimes() const
    {
        std::vector<std::vector<double>> out;
        for (const auto& section : chat->recordsInSections()) {
            out.emplace_back();
            for (const auto& record : section)
                out.back().push_back(record->timeStamp() - kT);
        }
        return out;
    }

    FakeEntryPoints app;
    ViewController* controller = nullptr;
    JyChatView* chat = nullptr;
    RecordingChatDelegate screen;
    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::AccountService accounts;
    std::optional<luvo::devserver::UploadService> uploads;
};

// The table on real time beside a PulseAudio of the suite's own (`kMicrophone` its source), started
// before Qt Multimedia looks for a device; the shared voice player and recorder released after
// each case, once the chat view is gone. For the sound suites (link luvo_test_sound_server and luvo_amr).
template <luvotest::ScopedSoundServer::Microphone kMicrophone>
class SoundServerChatTest : public ChatTableTest {
protected:
    static void SetUpTestSuite() { sound = new luvotest::ScopedSoundServer(kMicrophone); }
    static void TearDownTestSuite()
    {
        delete sound;
        sound = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sound->ok()) << sound->errorLog();
        ChatTableTest::SetUp();
        Clock::useRealTime();
    }
    void TearDown() override
    {
        // The chat view stops its voice through the shared manager as it goes, so it goes first (a
        // case that fails mid-voice leaves one playing).
        resetKeyWindow();
        chat = nullptr;
        controller = nullptr;
        LuvoAudioManager::releaseInstance();
        ChatTableTest::TearDown();
    }

    static inline luvotest::ScopedSoundServer* sound = nullptr;
};
