// An environment variable, or a setting's environment override, changed for one scope and put
// back as it was (its former value, or unset) when the scope ends:
//
//   const ScopedEnv package("LUVO_RESOURCES", dir.path());
//   const ScopedEnv noPackage("LUVO_RESOURCES", ScopedEnv::unset);
//   const ScopedSetting api(Settings::kApiUrl, "http://127.0.0.1:18080");
//
// Values are text, stored as UTF-8. The environment is the process's: main thread only, and not
// while another thread of the test reads it.
#pragma once

#include <QAnyStringView>
#include <QByteArray>

#include <optional>

class ScopedEnv {
public:
    struct Unset {};
    static constexpr Unset unset{};

    ScopedEnv(QByteArray name, QAnyStringView value);
    ScopedEnv(QByteArray name, Unset);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    explicit ScopedEnv(QByteArray name);

    QByteArray name_;
    std::optional<QByteArray> previous_; // none: it was unset
};

// The setting `key` (a key of Settings) overridden through its environment variable; unset, the
// package's value shows through.
class ScopedSetting {
public:
    ScopedSetting(QAnyStringView key, QAnyStringView value);
    ScopedSetting(QAnyStringView key, ScopedEnv::Unset);

private:
    ScopedEnv env_;
};

// The setting `key` overridden for the rest of the process, for suites whose every test sets it
// again before reading it.
void overrideSetting(QAnyStringView key, QAnyStringView value);
