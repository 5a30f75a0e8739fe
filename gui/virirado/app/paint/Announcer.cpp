#include "Announcer.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <deque>

namespace virirado {

namespace {

// An element of its own for each sentence: a reader that cached the name of
// an earlier one would otherwise speak that again.
class Announcement : public QWidget {
public:
    using QWidget::QWidget;
};

constexpr const char* kName = "viriradoAnnouncement";
constexpr const char* kWaiting = "viriradoWaitingAnnouncements";
// Sentences kept while no window of the app has the keys; older ones go.
constexpr std::size_t kMostWaiting = 4;

QAccessibleInterface* announcementFactory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType() || object->objectName() != kName)
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

void show(QWidget* window, const QString& text) {
    if (window == nullptr || !QAccessible::isActive()) return;
    for (QWidget* old : window->findChildren<QWidget*>(kName, Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* sentence = new Announcement(window);
    sentence->setObjectName(kName);
    sentence->setAccessibleName(text);
    sentence->setFocusPolicy(Qt::NoFocus);
    sentence->setAttribute(Qt::WA_TransparentForMouseEvents);
    // No size: a reader's review of what the window shows passes it by once
    // it has been said.
    sentence->setGeometry(0, 0, 0, 0);
    // Showing it tells tools that it appeared.
    sentence->show();
}

// Whether a window of the app has the keys and is on show: a window that
// becomes active makes a reader stop whatever it says, so a sentence said
// while the keys are on their way (a sheet closing) would be cut off.
bool keysSettled() {
    QWindow* focus = QGuiApplication::focusWindow();
    return focus != nullptr && focus->isVisible();
}

// The sentences that wait, in order, for a window of the app to have the
// keys; kept by the window they are for.
class Waiting : public QObject {
public:
    explicit Waiting(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(kWaiting);
        // After the window's own news of its activation, which the reader
        // speaks first.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                [this] { QTimer::singleShot(0, this, [this] { sayIfSettled(); }); });
    }
    void add(const QString& text) {
        m_texts.push_back(text);
        while (m_texts.size() > kMostWaiting)
            m_texts.pop_front();
    }
    // Says them all once the keys have settled, and goes.
    void sayIfSettled() {
        if (!keysSettled() || m_texts.empty()) return;
        const std::deque<QString> texts = std::move(m_texts);
        m_texts.clear();
        setParent(nullptr);
        deleteLater();
        for (const QString& text : texts)
            show(m_window, text);
    }

    static Waiting* of(QWidget* window) {
        return window->findChild<Waiting*>(kWaiting, Qt::FindDirectChildrenOnly);
    }

private:
    QWidget* m_window;
    std::deque<QString> m_texts;
};

}  // namespace

void announce(QWidget* window, const QString& text) {
    if (window == nullptr || text.isEmpty() || !QAccessible::isActive()) return;
    static const bool installed = [] {
        QAccessible::installFactory(announcementFactory);
        return true;
    }();
    (void)installed;
    Waiting* waiting = Waiting::of(window);
    if (!keysSettled()) {
        if (waiting == nullptr) waiting = new Waiting(window);
        waiting->add(text);
        return;
    }
    if (waiting != nullptr) waiting->sayIfSettled();
    show(window, text);
}

}  // namespace virirado
