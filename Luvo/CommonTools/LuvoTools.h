// Small jobs that recur on every screen, as class operations of a class nobody instantiates:
// network and device state, platform-version tests, texts for dates, durations and counts, room
// and contest links, URL queries, standard file paths, the city list, camera devices, timers and
// display links, hashing, and the text checks with the bad-word filter.
//
// Times are seconds since 1970 (doubles) unless a QDateTime is taken; calendar texts use the
// device's time zone and the platform clock for "now". Every word shown comes from the string
// table. Unless said otherwise an operation may run on any thread; the timer and display-link
// operations run on the main thread.
#pragma once

#include "Luvo/CommonTools/CaptureDevice.h"
#include "Luvo/CommonTools/DisplayLink.h"
#include "Luvo/CommonTools/JyTimer.h"
#include "Luvo/CommonTools/ScheduledTimer.h"

#include "platform/uikit/image.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class CityInfo;
class QWidget;
class ViewController;

class LuvoTools {
public:
    LuvoTools() = delete;

    // --- Network and device state --------------------------------------------------------------
    // isNetworkConnection, telling the user when there is no network: then the "NoNetwork" toast
    // shows on the key window and the answer is false. Main thread.
    static bool checkNetworkConnection();
    // The internet or the local Wi-Fi is reachable.
    static bool isNetworkConnection();
    // 1 local Wi-Fi reachable, 2 only the internet (mobile data), 0 neither.
    static int checkNetworkState();
    // The data network is 3G or better (Wi-Fi included). There is no radio here: any reachable
    // network counts as such, no network as none.
    static bool is3GWifi();
    // The main screen is at least 568 points high.
    static bool isInch4();
    // The first video capture device at the front (back) position, or nullptr.
    static std::shared_ptr<const CaptureDevice> getFrontCameraDevice();
    static std::shared_ptr<const CaptureDevice> getBackCameraDevice();

    // --- Platform version ----------------------------------------------------------------------
    // The platform's Foundation version number: the setting "NSFoundationVersionNumber" when set
    // (LUVO_SETTING_NSFOUNDATIONVERSIONNUMBER), else the version of the platform release this
    // stand-in plays (8.x).
    static double foundationVersionNumber();
    static bool isIOS5();
    static bool isIOS5orLower();
    static bool isIOS5orHigher();
    static bool isIOS6();
    static bool isIOS7();
    static bool isIOS7orHigher();
    static bool isIOS8orHigher();

    // --- Date and time texts -------------------------------------------------------------------
    // A relative text of a past or future moment ("30 minutes ago", "Tomorrow 09:05", ...).
    static QString stringFromDate(const QDateTime& date);
    // A past moment for list rows: relative for today, "Yestoday", else month and day, with the
    // year for another year unless `hideLastYear`.
    static QString stringWithTimeIntervalWithHideLastYear(double seconds, bool hideLastYear);
    // "Today", "Tomorrow", "Yestoday" or month and day.
    static QString formatDateString(double seconds);
    // As formatDateString, with the year for a month-and-day text of another year.
    static QString formatYearDate(double seconds);
    // The day text followed by " %02d:%02d" (today: the time alone, leading blank included).
    static QString formatYearDateHourMinute(double seconds);
    static QString formatHourMinuteString(double seconds); // "%02d:%02d"
    static QString formatYearString(double seconds);       // "%d"
    // "%02d:%02d" for today, "Yestoday" with the time for yesterday, else the "date time" format.
    static QString stringFromTimeStamp(double seconds);
    // The date as "%d%02d%02d" (year, month, day).
    static QString getTimeStamp(const QDateTime& date);

    // --- Durations and counts ------------------------------------------------------------------
    static QString getDurationString(int seconds);          // 60" / 1'1"
    static QString formatDurationString(int seconds);       // 59:59 / 1:00:00
    static QString getCountString(int count);               // 9999 / "%.2fwan" of count / 10000
    static QString formatDecimalStyleNumber(qint64 number); // grouped by the user's locale

    // --- Links, queries, paths -----------------------------------------------------------------
    // The application's pages in the platform's store (scheme itms-apps, the settings
    // "app_store_host" and "app_store_id"): the update page of old systems, the software page, the
    // user reviews of systems before 7.0 and the application page of 7.0 on.
    enum class AppStorePage { SoftwareUpdate, Software, UserReviews, App };
    static QUrl appStoreUrl(AppStorePage page);
    // The room id of a room link on the web host, 0 for any other text.
    static int parseRoomIdFromUrl(const QString& url);
    // The contest id of a contest link on the web or share host, 0 for any other text.
    static int parseMatchIdFromUrl(const QString& url);
    // The URL's query as decoded key-value pairs; nothing when the text is no URL or has no query.
    static std::optional<QVariantMap> parseQueryFromUrl(const QString& url);
    // The media hosts (upload storage domains, CDN): base URLs in the setting "media_hosts",
    // comma-separated (or a list in Info.json).
    static constexpr const char* kMediaHostsSetting = "media_hosts";
    // Whether pictures, voice and video may be fetched from `url`: http or https on a configured
    // media host with exactly its scheme, host and port (the scheme's default when not written),
    // and no user part.
    static bool isMediaHostUrl(const QString& url);
    // Restores "http://" where joining paths collapsed it to "http:/".
    static QString fixIOS5NSStringBug(const QString& url);
    static QString getMp4FilePath();     // <caches>/tmp.mp4
    static QString getJsonProfilePath(); // <caches>/config_i_zh_CN.json
    // The city's name from the packaged city list, or a null text.
    static QString getCityByCityId(int cityId);
    // Every entry of the packaged city list ("city.json" of the first preferred language's
    // folder, else of the package; "id" and "parent_id" numbers or numeric texts), in file
    // order; empty without a readable file. A language that is not a plain name is not looked up.
    static QList<std::shared_ptr<CityInfo>> getCityList();

    // --- Views and pictures (main thread) ------------------------------------------------------
    // The controller of the nearest enclosing view that is a controller's root view, starting at
    // the view's superview; nullptr when there is none.
    static ViewController* viewController(const QWidget* view);
    // The first descendant of `root` (depth first, in subview order) whose class is `className`.
    static QWidget* viewWithDescriptionDescription(const QWidget* root, const QString& className);
    // The picture redrawn upright (orientation "up"); the same picture when it already is.
    static ImagePtr rotateImage(const ImagePtr& image);

    // --- Timers, hashing -----------------------------------------------------------------------
    // A timer on the main thread that calls `action` on `target` through a JyTimer, which holds
    // the target weakly. The caller keeps the timer (destroying it stops it) and invalidates it.
    static std::unique_ptr<ScheduledTimer>
    startTimerWithIntervalTargetActionUserInfoRepeats(double seconds, QObject* target, JyTimer::TimerAction action,
                                                      const QVariant& userInfo, bool repeats);
    template <class R>
    static std::unique_ptr<ScheduledTimer>
    startTimerWithIntervalTargetActionUserInfoRepeats(double seconds, R* target, void (R::*action)(ScheduledTimer&),
                                                      const QVariant& userInfo, bool repeats)
    {
        return startTimerWithIntervalTargetActionUserInfoRepeats(seconds, static_cast<QObject*>(target),
                                                                 JyTimer::action(action), userInfo, repeats);
    }
    // A display link calling `action` on `target` every `frameInterval`-th screen refresh. The
    // caller keeps it and invalidates it.
    static std::unique_ptr<DisplayLink> startDisplayLinkFrameIntervalTargetAction(int frameInterval, QObject* target,
                                                                                  DisplayLink::Action action);
    template <class R>
    static std::unique_ptr<DisplayLink> startDisplayLinkFrameIntervalTargetAction(int frameInterval, R* target,
                                                                                  void (R::*action)(DisplayLink&))
    {
        return startDisplayLinkFrameIntervalTargetAction(frameInterval, static_cast<QObject*>(target),
                                                         JyTimer::action(action));
    }
    // 32 lower-case hexadecimal digits of the MD5 of the text's UTF-8 bytes.
    static QString md5HexDigest(const QString& text);
    // Writes a sample splash configuration for this year's dates to the debug log (a tool for
    // preparing the remote configuration; the application never calls it).
    static void formatJsonStartMonthStartDateEndMonthEndDate(const QString& prefix, int startMonth, int startDate,
                                                             int endMonth, int endDate);

    // --- Text checks and the bad-word filter ---------------------------------------------------
    // Words by key: the first UTF-16 unit of a word (upper-cased when a lower-case letter).
    using FilterDictionary = QHash<QString, QStringList>;

    // The lines of a packaged text file ("words.txt"); empty when it is missing.
    static QStringList loadWordsFile(const QString& name);
    // Builds the bad-word dictionary from "words.txt" on the first call; returns it.
    static std::shared_ptr<const FilterDictionary> initFilterDic();
    // Drops the dictionary; filtering then leaves texts unchanged.
    static void unInitFilterDic();
    // The text with every listed word, also spread out by blanks or punctuation, replaced by as
    // many asterisks as the word has characters.
    static QString filterBadWords(const QString& text);
    // False when the text contains a listed word.
    static bool validTextContent(const QString& text);
    // False when the nickname contains an entry of "nickname.txt" or a listed bad word.
    static bool validNickname(const QString& nickname);
    static bool validUsernameLength(const QString& username); // 3 to 16 UTF-16 units
    static bool validNicknameLength(const QString& nickname); // 3 to 10 UTF-16 units
    // True when some character is not allowed in a user name.
    static bool illegalCharacterUsername(const QString& username);
    // True when the nickname holds more than `limit` digits 0-9.
    static bool nicknameWithNumberLengthWithNickName(int limit, const QString& nickname);
    // Digits (letters) at both ends, blanks around what is left, nothing else.
    static bool isPureNumberWithText(const QString& text);
    static bool isPureEnglishWithText(const QString& text);
    // A mainland mobile number (11 digits beginning with 1, by the operators' number ranges).
    static bool isMobileNumber(const QString& text);
};
