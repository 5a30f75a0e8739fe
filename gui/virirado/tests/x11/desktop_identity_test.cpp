// On X11 the desktop ties a window to its launcher entry (the entry's name,
// icon and place in the dock) by the window's class, which the entry names as
// StartupWMClass: Qt 6.4 tells an X server nothing of the desktop file name the
// app sets (that reaches Wayland only). The real program's windows must carry
// the class its installed entry names.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

std::string property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::string value;
    if (reply != nullptr) {
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
}

// The class part of WM_CLASS ("instance\0class\0") of the top-level window
// of process `pid` that has one; empty while there is none.
std::string windowClassOf(xcb_connection_t* c, qint64 pid) {
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    std::string found;
    const xcb_window_t* children = tree != nullptr ? xcb_query_tree_children(tree) : nullptr;
    for (int i = 0; tree != nullptr && i < xcb_query_tree_children_length(tree); ++i) {
        const std::string owner = property(c, children[i], pidAtom);
        uint32_t ownerPid = 0;
        if (owner.size() != sizeof ownerPid) continue;
        std::memcpy(&ownerPid, owner.data(), sizeof ownerPid);
        const std::string wmClass = property(c, children[i], XCB_ATOM_WM_CLASS);
        const auto split = wmClass.find('\0');
        if (ownerPid != pid || split == std::string::npos) continue;
        found = wmClass.substr(split + 1);
        found = found.substr(0, found.find('\0'));
        break;
    }
    std::free(tree);
    return found;
}

TEST(DesktopIdentity, WindowsCarryTheClassTheirLauncherEntryNames) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X server here";
    const std::string wanted = entryValue(VIRIRADO_DESKTOP_ENTRY, "StartupWMClass");
    ASSERT_FALSE(wanted.empty()) << "the entry names no StartupWMClass";

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VIRIRADO_ENGINE", "/nonexistent/virirado");
    env.remove("QT_QPA_PLATFORM");
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VIRIRADO_APP_BINARY), {"--no-autoscan"});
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

}  // namespace
