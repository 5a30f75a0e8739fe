// On X11 the desktop ties a window to its launcher entry (the entry's name,
// icon and place in the dock) by the window's class, which the entry names as
// StartupWMClass: Qt 6.4 tells an X server nothing of the desktop file name the
// app sets (that reaches Wayland only). The real program's windows must carry
// the class its installed entry names, and, for the window managers and task
// bars that show the icon a window carries, the entry's icon.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string entryValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

// The value of a property, up to `words` 32-bit words of it.
std::string property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                     uint32_t words = 1024) {
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr);
    std::string value;
    if (reply != nullptr) {
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
}

// The first top-level window of process `pid` that `wanted` accepts; none
// while there is none.
xcb_window_t windowOf(xcb_connection_t* c, qint64 pid,
                      const std::function<bool(xcb_window_t)>& wanted) {
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = tree != nullptr ? xcb_query_tree_children(tree) : nullptr;
    for (int i = 0; tree != nullptr && i < xcb_query_tree_children_length(tree); ++i) {
        const std::string owner = property(c, children[i], pidAtom);
        uint32_t ownerPid = 0;
        if (owner.size() != sizeof ownerPid) continue;
        std::memcpy(&ownerPid, owner.data(), sizeof ownerPid);
        if (ownerPid == pid && wanted(children[i])) {
            found = children[i];
            break;
        }
    }
    std::free(tree);
    return found;
}

// The class part of WM_CLASS ("instance\0class\0") of the top-level window
// of process `pid` that has one; empty while there is none.
std::string windowClassOf(xcb_connection_t* c, qint64 pid) {
    const auto classOf = [c](xcb_window_t w) {
        const std::string wmClass = property(c, w, XCB_ATOM_WM_CLASS);
        const auto split = wmClass.find('\0');
        if (split == std::string::npos) return std::string();
        const std::string rest = wmClass.substr(split + 1);
        return rest.substr(0, rest.find('\0'));
    };
    const xcb_window_t found =
        windowOf(c, pid, [&](xcb_window_t w) { return !classOf(w).empty(); });
    return found == XCB_WINDOW_NONE ? std::string() : classOf(found);
}

// Whether `window` is mapped and viewable, as the window is once shown.
bool shown(xcb_connection_t* c, xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// The image of `size` pixels square among the icons of _NET_WM_ICON (each its
// width, its height and its pixels as ARGB words); null when there is none.
QImage carriedIcon(const std::string& words, int size) {
    std::vector<uint32_t> v(words.size() / 4);
    std::memcpy(v.data(), words.data(), v.size() * 4);
    for (std::size_t i = 0; i + 2 <= v.size();) {
        const std::size_t w = v[i], h = v[i + 1], n = w * h;
        if (n == 0 || i + 2 + n > v.size()) break;
        if (w == std::size_t(size) && h == std::size_t(size)) {
            QImage image(size, size, QImage::Format_ARGB32);
            std::memcpy(image.bits(), v.data() + i + 2, n * 4);
            return image;
        }
        i += 2 + n;
    }
    return {};
}

// The share of pixels whose premultiplied colour differs by more than `step`
// in any channel.
double differingShare(const QImage& a, const QImage& b, int step) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int most =
                std::max({std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                          std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (most > step) ++differing;
        }
    }
    return double(differing) / (x.width() * x.height());
}

// The real program, as a launcher starts it, on this display.
void startProgram(QProcess& app) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VIRIRADO_ENGINE", "/nonexistent/virirado");
    env.remove("QT_QPA_PLATFORM");
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VIRIRADO_APP_BINARY), {"--no-autoscan"});
}

TEST(DesktopIdentity, WindowsCarryTheClassTheirLauncherEntryNames) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X server here";
    const std::string wanted = entryValue(VIRIRADO_DESKTOP_ENTRY, "StartupWMClass");
    ASSERT_FALSE(wanted.empty()) << "the entry names no StartupWMClass";

    QProcess app;
    startProgram(app);
    ASSERT_TRUE(app.waitForStarted());

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    std::string shown;
    const bool appeared = QTest::qWaitFor(
        [&] {
            shown = windowClassOf(c, app.processId());
            return !shown.empty();
        },
        60'000);
    xcb_disconnect(c);
    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(appeared) << "the program showed no window";
    EXPECT_EQ(shown, wanted);
}

TEST(DesktopIdentity, WindowsCarryTheIconTheirLauncherEntryShows) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X server here";
    const QImage installed(QStringLiteral(VIRIRADO_ICON_48));
    ASSERT_FALSE(installed.isNull()) << "no icon at " << VIRIRADO_ICON_48;

    QProcess app;
    startProgram(app);
    ASSERT_TRUE(app.waitForStarted());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_atom_t iconAtom = atom(c, "_NET_WM_ICON");
    // The main window once shown: its properties are set before it is mapped.
    xcb_window_t window = XCB_WINDOW_NONE;
    const bool appeared = QTest::qWaitFor(
        [&] {
            window = windowOf(c, app.processId(), [&](xcb_window_t w) { return shown(c, w); });
            return window != XCB_WINDOW_NONE;
        },
        60'000);
    const QImage carried =
        appeared ? carriedIcon(property(c, window, iconAtom, 1u << 20), 48) : QImage();
    xcb_disconnect(c);
    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(appeared) << "the program showed no window";
    ASSERT_FALSE(carried.isNull()) << "the window carries no icon of 48 pixels";
    // Drawn by another painter, the two agree but for the smoothing of a few edge pixels.
    EXPECT_LT(differingShare(carried, installed.convertToFormat(QImage::Format_ARGB32), 16), 0.01);
}

}  // namespace
