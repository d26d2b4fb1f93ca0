// The Me tab's request without widgets: switching the logged-in user's invisible mode. The tab
// holds one source as its child; a reply comes back only while it lives.
//
//   source_->switchInvisible([this](bool ok) { ... });
//
// Main thread only.
#pragma once

#include <QObject>

#include <functional>

class LuvoMeDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kMysVisible = 1;
    static constexpr int kMysInvisible = 2;

    explicit LuvoMeDataSource(QObject* parent = nullptr);

    // The mode a switch the server took leaves: visible becomes invisible, any other mode visible.
    static int switchedMysType(int mysType);

    // `done` gets whether the server took the switch.
    void switchInvisible(std::function<void(bool ok)> done);
};
