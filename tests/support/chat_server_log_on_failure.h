// While it lives, the first failed check of the running test prints the time and the tail of the
// chat server's log: a wait that ran out then shows what the server was doing (it is one thread,
// so one slow write there holds every client for as long).
//
//   server = std::make_unique<ScopedXmppServer>();
//   serverLog = std::make_unique<ChatServerLogOnFailure>(*server);
#pragma once

#include "tests/support/xmpp_server.h"

#include <gtest/gtest.h>

#include <cstdio>

class ChatServerLogOnFailure : public ::testing::EmptyTestEventListener {
public:
    explicit ChatServerLogOnFailure(const ScopedXmppServer& server) : server_(server)
    {
        ::testing::UnitTest::GetInstance()->listeners().Append(this);
    }
    ~ChatServerLogOnFailure() override { ::testing::UnitTest::GetInstance()->listeners().Release(this); }
    ChatServerLogOnFailure(const ChatServerLogOnFailure&) = delete;
    ChatServerLogOnFailure& operator=(const ChatServerLogOnFailure&) = delete;

private:
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || printed_)
            return;
        printed_ = true;
        fprintf(stderr, "%s", server_.logTail().toLocal8Bit().constData());
    }

    const ScopedXmppServer& server_;
    bool printed_ = false;
};
