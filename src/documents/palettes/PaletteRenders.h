#pragma once

// Palette renders run on threads of their own and are waited for only so long: the documents ask
// for palettes on the server's and the search engines' threads, and a file on a network share
// that does not answer, or a huge image, must not hold those threads up. A render that is not done
// in time goes on and stores its palette when it ends; the caller gets no text now.
//
// Renders of one path are shared: a caller that finds one running waits for it, and never longer
// than the time the render was first given. Files on slow volumes render at most two at a time,
// as the thumbnail queue renders them; a render that overran its time no longer takes a place
// from the others, up to two such renders per volume. A slow volume with two renders overrunning
// is taken as not answering: its further renders fail at once, until one of those ends.
//
// Any thread.

#include <QString>

#include <chrono>
#include <functional>

namespace PaletteRenders {

// Runs render for path and waits until it is done or its time is up; its text, or a null text
// when it did not end in time.
QString runBounded(const QString& path, std::function<QString()> render);

// How long a render is waited for (5 s unless set).
void setTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds timeLimit();

// Renders started and not yet ended (tests).
int rendersRunning();

} // namespace PaletteRenders
