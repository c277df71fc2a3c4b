#pragma once

// The texts of one page of results, kept in blocks of the page's own. A page's facts held some
// thousand texts of their own or shared with the documents (names, paths, tags): each a count the
// command raised and the page's release dropped, or a block freed on its own, on lines long out of
// the cache by the time the page was written and let go. Copied here, the page is let go with a
// free per block, and its writer reads the texts from one compact run.
//
// A text handed out owns nothing: it reads the block it lies in, so it must not outlive the
// storage, and whatever keeps one longer (an item map) must make its own copy. Moving the storage
// leaves its texts where they are. Threads: one at a time.

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class ZBPageTexts {
public:
    // likelyUnits: the UTF-16 units the page's texts most likely take, for the first block.
    explicit ZBPageTexts(qsizetype likelyUnits = 0);
    ZBPageTexts(ZBPageTexts&& other) noexcept;
    ZBPageTexts& operator=(ZBPageTexts&& other) noexcept;

    // A copy of text in the storage (a null text stays null, an empty one empty).
    QString keep(QStringView text);
    // The same for texts joined one after the other.
    QString keepJoined(QStringView first, QStringView second);

private:
    // Room for units more at the end of the current block, or of a new one.
    char16_t* room(qsizetype units);

    qsizetype _blockUnits;
    std::vector<std::unique_ptr<char16_t[]>> _blocks;
    char16_t* _free = nullptr;
    qsizetype _left = 0;
};
