// A control the keys reach shows it: an accent band of 2 points along the
// control's shape with a dark or light line inside it, whichever keeps the ring
// seen on what lies under it (`mark::RingInk`). A click, the window's first
// focus and a focus the program moves show nothing, so the pictures of the
// window and its sheets stay as they are.
#pragma once

#include <QColor>
#include <QLineF>
#include <QRectF>

#include "FocusMark.hpp"

class QPainter;
class QPainterPath;
class QWidget;

namespace virirado {

// Records, for every widget, whether its focus came from the keyboard (Tab,
// Shift+Tab, a shortcut). A window coming back or a menu closing keeps what
// the widget had. Safe to call more than once; the app and the test programs
// call it at start.
void installFocusRingTracking();

// `widget` has the focus and the keys brought it there.
bool showsFocusRing(const QWidget* widget);

// The last focus `widget` took came from the keys, whether or not it still
// has it (its window may have lost it to a sheet).
bool keysBroughtFocus(const QWidget* widget);
// Gives `widget` the focus as the keys or the program would. The mark holds
// also while its window is not active: the focus then comes only as the
// window is active again, which keeps what the widget had.
void giveFocus(QWidget* widget, bool byKeys);

// The ring for a control drawn on `surface` (a colour with alpha lies on the
// widget's backdrop), and for one drawn on the widget's backdrop: the window,
// a card or a sheet of the widget's scheme.
mark::RingInk ringInkOn(const QWidget* widget, const QColor& surface);
mark::RingInk ringInkBehind(const QWidget* widget);

// The ring inside `shape`'s outline, drawn over whatever the control painted.
// A line that follows a shaded surface runs along `axis`, as its shading does.
void paintFocusRing(QPainter& painter, const QPainterPath& shape, const mark::RingInk& ink,
                    const QLineF& axis = {});
// The same for a rounded box; a radius below 0 makes a capsule.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const mark::RingInk& ink);
// The line alone, `width` wide just inside `shape`'s outline.
void paintFocusLine(QPainter& painter, const QPainterPath& shape, double width,
                    const mark::RingInk& ink, const QLineF& axis = {});

}  // namespace virirado
