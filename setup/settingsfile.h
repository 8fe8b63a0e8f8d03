#pragma once

#include <QDebug>
#include <QString>

// iplist.txt: the setup dialog's last choices, four records in this order.
struct Settings
{
    QString address;
    qint16 id = 0;
    qint16 group = 0;
    QString name;

    friend bool operator==(const Settings &, const Settings &) = default;
};

QDebug operator<<(QDebug debug, const Settings &settings);

namespace settingsfile {

inline const QString FileName = QStringLiteral("iplist.txt");

QString path(const QString &programFolder);

// The folder whose file a dialog reads: the program folder's own, or until
// it has one, the one in `firstChoicesFolder` (read, never written).
QString readFrom(const QString &programFolder, const QString &firstChoicesFolder);

// One step per record: a record that is missing or cannot be read leaves
// its value as at creation, and the records after it are still tried.
Settings read(const QString &programFolder);

// Whether the choices made now can be kept: not while iplist.txt is a link,
// which is read but never written through.
bool keepsChoices(const QString &programFolder);

// Replaces the file whole, or leaves the earlier one as it was and returns
// false with the reason in error.
bool write(const QString &programFolder, const Settings &settings, QString *error = nullptr);

} // namespace settingsfile
