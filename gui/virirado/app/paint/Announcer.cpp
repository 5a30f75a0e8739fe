#include "Announcer.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QStringList>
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
// Notifications kept shown beside the newest one.
constexpr qsizetype kKeptShown = 2;

QAccessibleInterface* announcementFactory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType() || object->objectName() != kName)
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

void show(QWidget* window, const QString& text) {
    if (window == nullptr || !QAccessible::isActive()) return;
    // A reader reads a notification's words when it comes to its news, which
    // may be after the next one appeared: the last few stay for it.
    const QList<QWidget*> earlier =
        window->findChildren<QWidget*>(kName, Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i + kKeptShown < earlier.size(); ++i)
        earlier[i]->deleteLater();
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
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { sayNextTurn(); });
    }
    void add(const QString& text) {
        m_texts.push_back(text);
        while (m_texts.size() > kMostWaiting)
            m_texts.pop_front();
        // Once what this turn does is done: a sheet that closes in it takes the
        // keys with it, and the window that gets them will be made active.
        sayNextTurn();
    }
    // Says them all, in order, as one sentence once the keys have settled,
    // and goes: a notification shown goes when the next shows, so two shown at
    // once would be one heard.
    void sayIfSettled() {
        if (!keysSettled() || m_texts.empty()) return;
        QStringList texts(m_texts.begin(), m_texts.end());
        m_texts.clear();
        setParent(nullptr);
        deleteLater();
        show(m_window, texts.join(u' '));
    }

    static Waiting* of(QWidget* window) {
        auto* waiting = window->findChild<Waiting*>(kWaiting, Qt::FindDirectChildrenOnly);
        return waiting != nullptr ? waiting : new Waiting(window);
    }

private:
    void sayNextTurn() {
        QTimer::singleShot(0, this, [this] { sayIfSettled(); });
    }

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
    Waiting::of(window)->add(text);
}

}  // namespace virirado
