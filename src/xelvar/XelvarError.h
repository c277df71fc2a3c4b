#pragma once

// The error object of the tagging library: a domain, an integer code and a user-info map whose one
// key "info" holds a readable text. Writes return std::optional<XelvarError> (empty on success);
// reads return their value and fill an optional out-parameter of this type.

#include <QString>
#include <QVariantMap>

#include <optional>

// The library's own domain, codes kXelvarParameterError, kXelvarSerialiseError, kXelvarTooBigError.
inline const QString kXelvarErrorDomain = QStringLiteral("xelvar");
// Failures of an operating-system call: the code is the errno value.
inline const QString kXelvarPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
inline const QString kXelvarErrorInfoKey = QStringLiteral("info");

constexpr int kXelvarParameterError = -1;
constexpr int kXelvarSerialiseError = -2;
constexpr int kXelvarTooBigError = -5;

struct XelvarError {
    QString domain;
    int code = 0;
    QVariantMap userInfo;

    QString info() const { return userInfo.value(kXelvarErrorInfoKey).toString(); }
    bool isPOSIX(int errnoValue) const { return domain == kXelvarPOSIXErrorDomain && code == errnoValue; }
    bool operator==(const XelvarError&) const = default;

    static XelvarError make(const QString& domain, int code, const QString& info)
    {
        return XelvarError{domain, code, QVariantMap{{kXelvarErrorInfoKey, info}}};
    }
    static XelvarError parameterError();      // -1 "Xelvar parameter error"
    static XelvarError posixError(int errnoValue);   // code errno, info errnoString
};

using XelvarResult = std::optional<XelvarError>;
