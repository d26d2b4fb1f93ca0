#include "tests/tools/tools_test_support.h"

#include "platform/settings.h"
#include "platform/string_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

ScopedResources::ScopedResources(const QMap<QString, QByteArray>& files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = dir_.path() + u'/' + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(it.value());
    }
    package_.emplace("LUVO_RESOURCES", dir_.path());
    StringTable::reload();
    Settings::reload();
}

ScopedResources::~ScopedResources()
{
    package_.reset(); // before the tables are read again
    StringTable::reload();
    Settings::reload();
}

QByteArray testStringTable()
{
    return R"({
        "seconds": "秒", "minutes": "分钟", "hours": "小时", "later": "后", "ago": "前",
        "Today": "今天", "Tomorrow": "明天", "Yestoday": "昨天", "Just": "刚刚",
        "date time": "%02d-%02d %02d:%02d", "%02dMonth%02dDay": "%02d月%02d日",
        "%d年": "%d年", "%@": "<%@>", "%@年%@": "%@年%@", "%.2fwan": "%.2f万"
    })";
}

QDateTime localTime(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_TRUE(time.isValid()) << qPrintable(text);
    return time;
}

qint64 localMs(const QString& text)
{
    return localTime(text).toMSecsSinceEpoch();
}

double localSeconds(const QString& text)
{
    return double(localMs(text)) / 1000.0;
}
