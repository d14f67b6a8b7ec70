#pragma once

#include <QString>
#include <QVariant>

namespace penwick::platform {

// XML property lists as QVariant trees: dict -> QVariantMap, array -> QVariantList,
// string -> QString, integer -> qlonglong, real -> double, true/false -> bool,
// data -> QByteArray, date -> QDateTime (UTC).
struct PropertyListResult {
    QVariant value;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

PropertyListResult readPropertyList(const QByteArray& xml);
PropertyListResult readPropertyListFile(const QString& path);

// Maps are written with their keys sorted (QVariantMap order). Every string, keys included,
// reads back exactly. Empty (with `error` set) when the list could not be written whole.
QByteArray writePropertyList(const QVariant& value, QString* error = nullptr);

} // namespace penwick::platform
