/*
 * Makes and recognises the names of the temporaries a file is written through, finds free names,
 * and holds the writer's one path for failures.
 */
#include "platform/folderfiles.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// isTemporary() spells this mark and the six letters out again in its pattern, so they must change
// together.
const QString TemporaryMark = u".vorlet-"_s;
constexpr int TemporaryLetters = 6;

} // namespace

bool ProgramFolder::isTemporary(const QString &temporary, QString *name)
{
    static const QRegularExpression pattern(u"^\\.(.+)\\.vorlet-[A-Za-z0-9]{6}$"_s);
    const QRegularExpressionMatch match = pattern.match(temporary);
    if (!match.hasMatch())
        return false;
    if (name)
        *name = match.captured(1);
    return true;
}

QString ProgramFolder::temporaryName(const QString &name)
{
    static constexpr char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out = u'.' + name + TemporaryMark;
    // The less one leaves out the literal's closing null.
    for (int i = 0; i < TemporaryLetters; ++i)
        out += QChar(letters[QRandomGenerator::global()->bounded(int(std::size(letters) - 1))]);
    return out;
}

QString ProgramFolder::freshName(const QString &name) const
{
    // A dot at the front starts no extension: ".conf" becomes ".conf-2", while "a.txt" becomes
    // "a-2.txt".
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        dot = name.size();
    QString candidate = name;
    for (int n = 2; entry(candidate).standing != Standing::Nothing; ++n)
        candidate = name.left(dot) + u'-' + QString::number(n) + name.mid(dot);
    return candidate;
}

bool FolderFileWriter::fail(const QString &why)
{
    // A later failure does not replace the first reason.
    if (error_.isEmpty())
        error_ = why;
    failed_ = true;
    cancel();
    return false;
}
