#include "controls/NSMenuItemRusksAdditions.h"

#include <QAction>
#include <QCollator>
#include <QLocale>

int compareMenuItems(const QAction& a, const QAction& b)
{
    static QCollator* collator = [] {
        // The C locale compares code points and ignores the numeric option; English order is
        // the closest ordering that still reads numbers by value.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        auto* made = new QCollator(locale);
        made->setCaseSensitivity(Qt::CaseInsensitive);
        made->setNumericMode(true);
        return made;
    }();
    return collator->compare(a.text(), b.text());
}
