#pragma once

// The colours section of a browser window: the palette cloud of the current search's colours, and
// under its title the progress of the process-wide pass that works out the images' palettes
// ("done_total" from every window's change messages), shown while the pass has work left.
// Reloads when its window hears that palettes changed; after each reply the window's selections
// panel redraws its colours.
//
// Main thread.

#include "searchclient/VKSectionViewController.h"

class QLabel;
class QProgressBar;
class VKPaletteView;
class VKSectionWindow;

class VKPaletteSectionViewController : public VKSectionViewController {
public:
    static constexpr int kProgressViewHeight = 22;

    explicit VKPaletteSectionViewController(VKSectionWindow* window = nullptr, QWidget* parent = nullptr);

    VKPaletteView* paletteView() const { return palette; }
    QWidget* progressView() const { return progress; }
    QProgressBar* progressIndicator() const { return progressBar; }
    QLabel* numToDoTextField() const { return progressText; }
    int numCalculated() const { return numCalculatedValue; }
    int numToDo() const { return numToDoValue; }

    // The first item whose "title" is a colour number (under three characters) equal to index;
    // empty when there is none.
    QVariantMap dictionaryForRawColourIndex(int index) const;
    // "done_total": the counts and the progress text; anything else keeps the counts. Either way
    // the section is sized again.
    void paletteProgress(const QString& doneAndTotal);

    void sectionDictionaryUpdatedNotification(VKSection* section) override;
    // The cloud's height plus the title row, plus the progress view while the pass has work left.
    void sizeToFit() override;

private:
    VKPaletteView* palette;
    QWidget* progress;
    QProgressBar* progressBar;
    QLabel* progressText;
    int numCalculatedValue = 0;
    int numToDoValue = 0;
};
