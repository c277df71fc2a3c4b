#pragma once

// One application's desktop entry (a freedesktop ".desktop" file) and the command line that opens
// a file with it. The command is always an argument list: nothing here goes through a shell, so a
// file name can never become part of a command. Pure parsing; any thread.

#include <QString>
#include <QStringList>

#include <optional>

struct DesktopEntry {
    QString id;            // the desktop file id: the path below "applications/" with "/" as "-"
    QString path;          // the file it was read from
    QString name;          // "Name"
    QString exec;          // "Exec", with the entry escapes (\s \n \t \r \\) already undone
    QString tryExec;
    QString icon;
    QStringList mimeTypes;
    bool noDisplay = false;
    bool hidden = false;   // "Hidden": the entry is deleted and hides any of the same id below it
    bool terminal = false;

    // The [Desktop Entry] group of the text; null unless it has one of type "Application" with a
    // name. An entry whose Exec cannot be split into arguments is kept (it may still hide others)
    // but commandLine refuses it.
    static std::optional<DesktopEntry> parse(const QByteArray& text, const QString& id, const QString& path);
    static std::optional<DesktopEntry> read(const QString& path, const QString& id);

    // The program and its arguments that open filePath: Exec split by its quoting rules, the field
    // codes expanded (%f %F the path, %u %U its file URL, %i the icon option, %c the name, %k the
    // entry's path, %% a percent sign; the deprecated codes dropped). An Exec without a file code
    // gets the path as its last argument. Null for an empty Exec, broken quoting, an unknown field
    // code, or a field code where the program stands (the file would run as the program).
    std::optional<QStringList> commandLine(const QString& filePath) const;
    // Whether the entry can run here: visible, its TryExec (if any) found.
    bool isUsable() const;
};

// Exec split into arguments by the desktop-entry quoting rules (double quotes, inside which
// \" \` \$ and \\ stand for the character; single quotes and a backslash outside quotes as a shell
// reads them, since entries in the wild use them); null when a quote is not closed.
std::optional<QStringList> splitDesktopExec(const QString& exec);
