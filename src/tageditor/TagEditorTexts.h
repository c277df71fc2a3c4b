#pragma once

// The tag editor's texts: keys of its own table "QWTagEditorLocalizable" and of the application's
// table, each with "%1" to "%4" replaced literally (an inserted value is never read again). A key
// missing from its table shows as nothing. Any thread.

#include <QString>
#include <QStringList>

namespace TagEditorTexts {

QString tagEditorText(const QString& key, const QStringList& values = {});
QString mainText(const QString& key, const QStringList& values = {});

} // namespace TagEditorTexts
