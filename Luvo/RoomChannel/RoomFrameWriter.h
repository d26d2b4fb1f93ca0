// Writes one room frame: a single-line JSON object whose members keep the order they are added
// in. Integers are plain decimals, doubles have six decimals ("%lf"), texts are JSON strings in
// UTF-8. For ordinary text the bytes are those of the server's frame templates; quotes,
// backslashes and control characters are escaped here, so no text can break the frame.
#pragma once

#include <QByteArray>
#include <QString>

class RoomFrameWriter {
public:
    explicit RoomFrameWriter(int msgTag);

    RoomFrameWriter& add(const char* name, int value);
    RoomFrameWriter& add(const char* name, double value);
    RoomFrameWriter& add(const char* name, const QString& value);

    QString text() const;

private:
    void key(const char* name);
    QByteArray bytes_;
};

// `text` as the body of a JSON string: backslash, double quote and control characters escaped,
// everything else (non-ASCII included) as UTF-8.
QByteArray jsonEscapedUtf8(const QString& text);
