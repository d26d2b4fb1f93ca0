// The text of an encoded request: a JSON object of the listed fields in the order listed, then
// "sv", the signature (HttpRequestEncoder::encodeParamWithKey) over every field written as
// name, colon and value, the pieces joined without separator in case-insensitive name order.
//
// In the signature values stand bare: numbers in decimal, texts as they are. In the JSON numbers
// are numbers and texts JSON texts. A missing ordinary text is written "(null)"; a missing
// credential (token, scrambled password or account id) refuses the whole request instead.
//
//   return SignedText()
//       .number("FuncTag", 40000006).number("platform", platform).number("taskId", taskId)
//       .credential("token", token).number("userId", userId)
//       .build();
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

#include <QList>
#include <QString>

class SignedText {
public:
    SignedText& number(const char* name, qint64 value);
    SignedText& text(const char* name, const QString& value);
    // A text whose signed form differs from the form written into the JSON.
    SignedText& text(const char* name, const QString& value, const QString& signedValue);
    SignedText& credential(const char* name, const QString& value);

    // The signed text, `prefix` in front of the JSON object; refused when a credential is
    // missing or the encoder cannot sign.
    EncodedRequestText build(const QString& prefix = {}) const;

private:
    struct Field {
        QString name;
        QString json;    // as written into the JSON object
        QString signed_; // as written into the signature text
    };
    QList<Field> fields_;
    QString missing_; // the first credential found missing
};
