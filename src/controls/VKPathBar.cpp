/*
 * Splits a path into titled components and shows them as a row of buttons. setPath stores a
 * changed path and calls rebuild, which throws the old row away and builds a new one from
 * componentsOf. Clicks go out through onComponentClicked; the bar does not change its own path.
 */
#include "controls/VKPathBar.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr int kMaxComponentsShown = 8;

struct Component {
    QString title;
    QString path;
};

// "/home/ann/Pictures/a.jpg" -> "~", "Pictures", "a.jpg" with the path each stands for.
QList<Component> componentsOf(const QString& path)
{
    QList<Component> components;
    const QString home = QDir::homePath();
    QString prefix;
    QStringList parts;
    // The slash keeps a sibling out: with home "/home/ann", "/home/annette" is not taken to lie
    // inside it.
    if (path == home || path.startsWith(home + QLatin1Char('/'))) {
        components.append({QStringLiteral("~"), home});
        prefix = home;
        parts = path.mid(home.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    } else {
        components.append({QStringLiteral("/"), QStringLiteral("/")});
        // The prefix stays empty here, so the first part becomes "/usr" and not "//usr". Empty
        // parts are skipped: "/usr//lib/" gives "/", "/usr" and "/usr/lib".
        parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    for (const QString& part : parts) {
        prefix += QLatin1Char('/') + part;
        components.append({part, prefix});
    }
    return components;
}

} // namespace

VKPathBar::VKPathBar(QWidget* parent)
    : QWidget(parent)
    , _row(new QHBoxLayout(this))
{
    _row->setContentsMargins(4, 0, 4, 0);
    _row->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();
}

void VKPathBar::setPath(const QString& path)
{
    if (path == _path)
        return;
    _path = path;
    rebuild();
}

QStringList VKPathBar::componentPaths() const
{
    QStringList paths;
    if (_path.isEmpty())
        return paths;
    for (const Component& component : componentsOf(_path))
        paths.append(component.path);
    return paths;
}

void VKPathBar::rebuild()
{
    // A layout item does not own its widget, so both are deleted. The stretch at the end has no
    // widget, and deleting null does nothing.
    while (QLayoutItem* item = _row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (_path.isEmpty()) {
        hide();
        return;
    }
    QList<Component> components = componentsOf(_path);
    // Keeps the first component and the last seven: of 11, those at 1 to 3 are erased and 8
    // remain.
    if (components.size() > kMaxComponentsShown)
        components.erase(components.begin() + 1, components.end() - (kMaxComponentsShown - 1));
    for (int i = 0; i < components.size(); ++i) {
        if (i > 0) {
            auto* separator = new QLabel(QStringLiteral("\u203A"), this);
            separator->setForegroundRole(QPalette::PlaceholderText);
            _row->addWidget(separator);
        }
        auto* button = new QToolButton(this);
        button->setText(components[i].title);
        button->setAutoRaise(true);
        button->setToolTip(components[i].path);
        // The click handler outlives the local list, so it captures its own copy of the path.
        const QString target = components[i].path;
        connect(button, &QToolButton::clicked, this, [this, target] {
            if (onComponentClicked)
                onComponentClicked(target);
        });
        _row->addWidget(button);
    }
    _row->addStretch(1);
    show();
}
