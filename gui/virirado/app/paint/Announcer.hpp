// Tells a screen reader a sentence that no move of the keys would make it say:
// a new banner, a scan's start and result, a group's new tick words. Each
// sentence becomes an element of the notification role that appears in the
// given window, as a desktop notification appears, which is what readers speak
// when it shows; the two before it stay for a reader that comes to their news
// late, older ones go. A sentence is said once the turn of the event loop that
// made it is done, and while no window of the app has the keys (a sheet
// closing hands them back to the window) it waits for them: the reader would
// cut it off to say where the keys went. Sentences said together are one
// notification. Nothing is made while no tool listens.
#pragma once

#include <QString>

class QWidget;

namespace virirado {

void announce(QWidget* window, const QString& text);

}  // namespace virirado
