/*
 * Draws a control's focus ring outside its bounds, in a separate transparent widget laid on a host
 * ancestor: the viewport of the nearest scroll area, or else the window. The helper is the
 * control's child and filters its events. Each focus, move, resize, show, hide or parent change
 * calls follow(), which creates, places or hides the ring. It also filters every ancestor between
 * the control and the host so that their moves place the ring again, and its destructor removes
 * those filters and deletes the ring.
 */
#include "OutsideFocusRing.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "FocusRing.hpp"

namespace virirado {

namespace {

class RingWidget : public QWidget {
public:
    RingWidget(QWidget* host, double radius) : QWidget(host), m_radius(radius) {
        setObjectName(QStringLiteral("focusRing"));
        // Clicks pass through the ring and it never takes the keys, so it hides nothing under it
        // from the mouse.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The ring lies on the host's backdrop, not on the control, so its ink comes from the
        // palette it inherits there.
        paintFocusRing(p, QRectF(rect()), m_radius, ringInkBehind(this));
    }

private:
    double m_radius;
};

// Where the ring is laid: the scrolling view the control sits in, so the ring
// scrolls and is cut with it, else the control's window.
QWidget* hostOf(QWidget* control) {
    QWidget* w = control->parentWidget();
    // The walk stops at the first scroll viewport; if none is found, it ends on the window, and it
    // gives null only for a control with no parent.
    while (w != nullptr && !w->isWindow()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (area != nullptr && area->viewport() == w) return w;
        w = w->parentWidget();
    }
    return w;
}

bool movesTheRing(QEvent::Type type) {
    switch (type) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            return true;
        default:
            return false;
    }
}

}  // namespace

OutsideFocusRing* OutsideFocusRing::attach(QWidget* control, double radius) {
    return new OutsideFocusRing(control, radius);
}

QMargins OutsideFocusRing::outset() {
    // The ring's outset is rounded up to whole pixels on each side.
    const int o = static_cast<int>(std::ceil(mark::kOutset));
    return {o, o, o, o};
}

OutsideFocusRing::OutsideFocusRing(QWidget* control, double radius)
    : QObject(control), m_control(control), m_radius(radius) {
    setObjectName(QStringLiteral("outsideFocusRing"));
    control->installEventFilter(this);
}

OutsideFocusRing::~OutsideFocusRing() {
    unwatch();
    delete m_ring;
}

QWidget* OutsideFocusRing::ring() const {
    // Null while no ring exists or while it is hidden.
    return m_ring != nullptr && m_ring->isVisible() ? m_ring.data() : nullptr;
}

bool OutsideFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (movesTheRing(event->type())) follow();
    return QObject::eventFilter(watched, event);
}

void OutsideFocusRing::follow() {
    QWidget* host = hostOf(m_control);
    // With no ring to show, the ancestors stop being watched, so their events no longer reach
    // follow().
    if (host == nullptr || !showsFocusRing(m_control) || !m_control->isVisible()) {
        unwatch();
        if (m_ring != nullptr) m_ring->hide();
        return;
    }
    // A ring laid on an old host, for a control moved into another view, is replaced.
    if (m_ring == nullptr || m_ring->parentWidget() != host) {
        delete m_ring;
        m_ring = new RingWidget(host, m_radius);
    }
    watchAncestors(host);
    const QRect box(m_control->mapTo(host, QPoint(0, 0)), m_control->size());
    m_ring->setGeometry(box.marginsAdded(outset()));
    // Raised above siblings, so controls added to the host later do not cover it.
    m_ring->raise();
    m_ring->show();
}

void OutsideFocusRing::watchAncestors(QWidget* host) {
    // A control keeps its place in its parent while a layout or a scroll moves
    // the parent: those moves are seen on the way up to the host.
    std::vector<QPointer<QWidget>> now;
    for (QWidget* w = m_control->parentWidget(); w != nullptr && w != host; w = w->parentWidget())
        now.emplace_back(w);
    // An unchanged chain of ancestors keeps its filters, so a move does not install them again.
    if (now == m_watched) return;
    unwatch();
    m_watched = std::move(now);
    for (const QPointer<QWidget>& w : m_watched)
        w->installEventFilter(this);
}

void OutsideFocusRing::unwatch() {
    for (const QPointer<QWidget>& w : m_watched) {
        // Ancestors deleted in the meantime are null here and are skipped.
        if (w != nullptr) w->removeEventFilter(this);
    }
    m_watched.clear();
}

}  // namespace virirado
