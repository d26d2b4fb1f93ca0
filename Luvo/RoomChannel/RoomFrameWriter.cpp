/*
 * Builds a frame as UTF-8 bytes, starting with the tag and appending one member per call. The
 * object stays open until the text is asked for, and each add returns the writer so that calls can
 * be chained.
 */
#include "Luvo/RoomChannel/RoomFrameWriter.h"

#include <cstdio>

RoomFrameWriter::RoomFrameWriter(int msgTag)
{
    bytes_ = "{\"MsgTag\":" + QByteArray::number(msgTag);
}

void RoomFrameWriter::key(const char* name)
{
    // The leading comma is always right because the constructor has already written "MsgTag".
    // Names are written unescaped, so they must need no escaping.
    bytes_ += ",\"";
    bytes_ += name;
    bytes_ += "\":";
}

RoomFrameWriter& RoomFrameWriter::add(const char* name, int value)
{
    key(name);
    bytes_ += QByteArray::number(value);
    return *this;
}

RoomFrameWriter& RoomFrameWriter::add(const char* name, double value)
{
    key(name);
    // The longest finite double takes 317 characters in this format, so the buffer holds it.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.6f", value); // "C" locale formatting: the frames need a dot
    bytes_ += buf;
    return *this;
}

RoomFrameWriter& RoomFrameWriter::add(const char* name, const QString& value)
{
    key(name);
    bytes_ += '"';
    bytes_ += jsonEscapedUtf8(value);
    bytes_ += '"';
    return *this;
}

QString RoomFrameWriter::text() const
{
    // The brace goes on a temporary copy, so bytes_ stays open for more members.
    return QString::fromUtf8(bytes_ + '}');
}

QByteArray jsonEscapedUtf8(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out;
}
