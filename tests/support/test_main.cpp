// GoogleTest main for Qt suites: a QApplication on the offscreen platform and a fresh sandbox
// around every test.
#include "tests/support/luvo_test.h"

#include "platform/idle_timer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class SandboxPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        sandbox_ = std::make_unique<QTemporaryDir>();
        if (!sandbox_->isValid()) {
            std::fprintf(stderr, "cannot make a temporary sandbox: %s\n", qPrintable(sandbox_->errorString()));
            std::abort();
        }
        qputenv("LUVO_HOME", QFile::encodeName(sandbox_->path()));
        reset();
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        // Work a test left behind must not reach into the next test's sandbox.
        if (!Dispatch::waitForGlobal(10'000))
            std::fprintf(stderr, "%s: work on the global queue outlived the test\n", info.name());
        drainMainQueue();
        Clock::useRealTime(); // also drops every task still scheduled
        sandbox_.reset();
    }

    static void reset()
    {
        Clock::useRealTime();
        UserDefaults::resetStandardUserDefaults();
        SecretStore::resetShared();
        Reachability::setStatus(NetworkStatus::ReachableViaWiFi);
        IdleTimer::setDisabled(false); // a room an earlier test left open keeps nothing awake
    }

    std::unique_ptr<QTemporaryDir> sandbox_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every luvo-devserver a test starts checks that its services name each change they make (the
    // kept records' check mode): one that does not ends the process with a line naming the record.
    qputenv("LUVO_DEVSERVER_CHECK_KEPT", "1");
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest);
    return RUN_ALL_TESTS();
}
