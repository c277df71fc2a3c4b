/*
 * Shows a palette cloud under a title row, with a progress strip between them while palettes
 * remain to be worked out. Progress notifications set the two counts, and sizeToFit turns those
 * counts and the cloud's required height into the section's height. A palette change reloads the
 * section; each reply goes through the base class before the window is told to refresh its
 * selections.
 */
#include "sections/VKPaletteSectionViewController.h"

#include "changelog/ZBEngineMessage.h"
#include "clouds/VKPaletteView.h"
#include "foundation/TextUtils.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/strings/StringTables.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionWindow.h"
#include "sections/VKFilterSectionSetUp.h"
#include "sections/VKSectionReloading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

VKPaletteSectionViewController::VKPaletteSectionViewController(VKSectionWindow* window, QWidget* parent)
    : VKSectionViewController(parent)
{
    buildFilterSectionView(this, window, QStringLiteral("VKPaletteSectionTitle"));
    palette = new VKPaletteView(this, this);
    setCloudView(palette);

    progress = new QWidget(this);
    auto* row = new QHBoxLayout(progress);
    row->setContentsMargins(8, 2, 8, 4);
    progressBar = new QProgressBar(progress);
    progressBar->setTextVisible(false);
    progressBar->setFixedSize(80, 10);
    progressText = new QLabel(progress);
    QFont small = progressText->font();
    small.setPixelSize(10);
    progressText->setFont(small);
    row->addWidget(progressBar);
    row->addWidget(progressText, 1);
    // This geometry is provisional: sizeToFit sets it again whenever the section is sized, so the
    // strip follows the section's width.
    progress->setGeometry(0, int(kTitleRowHeight), width(), kProgressViewHeight);
    progress->hide();

    reloadSectionOnChange(this, QLatin1String(ZBNotificationPaletteChanged));
    // The pass serves every window, so its progress is heard from any of them.
    NotificationCenter::defaultCenter().addObserver(
        QLatin1String(ZBNotificationPaletteInfo), {},
        [this](const Notification& notification) { paletteProgress(notification.object.toString()); }, this);
}

QVariantMap VKPaletteSectionViewController::dictionaryForRawColourIndex(int index) const
{
    for (const QVariant& value : section()->itemArray()) {
        const QVariantMap item = value.toMap();
        const QString title = item.value(QStringLiteral("title")).toString();
        bool isNumber = false;
        // Longer titles ("007", "alpha") are not colour numbers; a short one must be a number,
        // or any text would read as colour 0.
        if (title.size() < 3 && title.toInt(&isNumber) == index && isNumber)
            return item;
    }
    return {};
}

void VKPaletteSectionViewController::paletteProgress(const QString& doneAndTotal)
{
    // "12_40" gives 12 done of 40. Text without an underscore yields a single part and leaves the
    // counts alone.
    const QStringList parts = doneAndTotal.split(QLatin1Char('_'));
    if (parts.size() >= 2) {
        numCalculatedValue = parts.at(0).toInt();
        numToDoValue = parts.at(1).toInt();
        // The maximum goes first because QProgressBar ignores a value outside its range: 12 would
        // be lost while the old maximum was still 10.
        progressBar->setMaximum(numToDoValue);
        progressBar->setValue(numCalculatedValue);
        progressText->setText(ReplacePlaceholders(StringTables::localizedString(QStringLiteral("VKPaletteProgress")), {parts.at(0), parts.at(1)}));
    }
    sizeToFit();
    update();
}

void VKPaletteSectionViewController::sectionDictionaryUpdatedNotification(VKSection* updated)
{
    VKSectionViewController::sectionDictionaryUpdatedNotification(updated);
    // The constructor's window defaults to null, so a section may have none to tell.
    if (VKSectionWindow* window = browserWindowController())
        window->updateSelectionsForNewPalette();
}

void VKPaletteSectionViewController::sizeToFit()
{
    fitCloudToWidth();
    const float h = palette->requiredHeightToFitAllTags();
    // Equal counts hide the strip, which covers both a finished pass and the initial 0 of 0.
    const bool showProgress = numCalculatedValue < numToDoValue;
    progress->setVisible(showProgress);
    const float height = h + kTitleRowHeight + (showProgress ? float(kProgressViewHeight) : 0.0f);
    setDisclosedHeight(height);
    // The widget's height is rounded up so a fraction is not cut off: 150.2 becomes 151 pixels,
    // while the disclosed height keeps 150.2.
    resize(width(), int(std::ceil(height)));
    progress->setGeometry(0, int(kTitleRowHeight), width(), kProgressViewHeight);
    placeCloudAtBottom(h);
}
