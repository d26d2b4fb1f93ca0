#include "platform/diagnostics.h"

#include <cstdio>
#include <cstring>

void writeDiagnostic(const char* file, int line, const char* function, const QString& message)
{
    const char* slash = std::strrchr(file, '/');
    const char* name = slash ? slash + 1 : file;
    const QByteArray text = "<" + QByteArray(name) + " : " + QByteArray::number(line) + "> " + QByteArray(function) +
                            "\n" + message.toUtf8() + "\n-------\n";
    // One write per diagnostic keeps the three lines together.
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}
