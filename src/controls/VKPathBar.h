#pragma once

// The path bar at the foot of a browser window: the folder or file in view as a row of buttons,
// one per folder from the top ("~" for the home folder), each of which asks for that folder when
// clicked. A long path keeps its last components and elides the first. Main thread.

#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

class VKPathBar : public QWidget {
public:
    explicit VKPathBar(QWidget* parent = nullptr);

    // Shows path (absolute); an empty path shows nothing. Unchanged paths cost nothing.
    void setPath(const QString& path);
    QString path() const { return _path; }
    // The folders a click on each button asks for, top first; for tests and accessibility.
    QStringList componentPaths() const;

    // Called with the absolute path of the clicked component.
    std::function<void(const QString&)> onComponentClicked;

private:
    void rebuild();

    QString _path;
    QHBoxLayout* _row;
};
