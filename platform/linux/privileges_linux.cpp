#include "platform/privileges.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace privileges {
namespace {

// Linux before 4.11 has no such file and keeps the ports below 1024.
constexpr int FixedFirstOrdinary = 1024;
const char *const FirstOrdinaryFile = "/proc/sys/net/ipv4/ip_unprivileged_port_start";

// Variables that make Qt, a platform theme or the graphics libraries under
// Qt load code from a path or a list the user gives. The Vulkan loader and
// the C library already ignore theirs in secure mode.
constexpr const char *CodeFromPath[] = {
    // Qt's plugins, and the Vulkan library of a window drawn through Vulkan.
    "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH",
    "QT_QPA_GENERIC_PLUGINS",
    "QT_VULKAN_LIB",
    // GTK's modules and input methods, and the modules of GLib and
    // GdkPixbuf under it.
    "GTK_MODULES",
    "GTK3_MODULES",
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_IM_MODULE_FILE",
    "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    // Mesa's drivers and the vendor libraries of GLVND, for a window drawn
    // through OpenGL.
    "LIBGL_DRIVERS_PATH",
    "LIBGL_DRIVERS_DIR",
    "GBM_BACKENDS_PATH",
    "__EGL_VENDOR_LIBRARY_FILENAMES",
    "__EGL_VENDOR_LIBRARY_DIRS",
};

// The platform themes built into Qt. Any other is a plugin, and GTK's, which
// Qt takes on GNOME and the desktops like it, loads the modules that the
// user's GTK settings name (settings.ini, XSETTINGS), which no variable stops.
const char *const OwnThemes[] = {"gnome", "kde", "generic"};
const char *const GtkDesktops[] = {"GNOME", "X-CINNAMON", "PANTHEON", "UNITY", "MATE", "XFCE", "LXDE"};

// Qt's own theme for this desktop, the one Qt falls back on without plugins.
const char *ownTheme()
{
    const QByteArray asked = qgetenv("QT_QPA_PLATFORMTHEME");
    for (const char *theme : OwnThemes) {
        if (asked == theme)
            return theme;
    }
    const QByteArray desktops = qgetenv("XDG_CURRENT_DESKTOP").toUpper();
    for (const QByteArray &desktop : desktops.split(':')) {
        if (desktop == "KDE")
            return "kde";
        for (const char *gtk : GtkDesktops) {
            if (desktop == gtk)
                return "gnome";
        }
    }
    return "generic";
}

const __u32 BindBit = CAP_TO_MASK(CAP_NET_BIND_SERVICE);
const int BindWord = CAP_TO_INDEX(CAP_NET_BIND_SERVICE);

// Straight through the system calls: libcap would be a library more for two calls.
bool capabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

void keepOnlyBindRight()
{
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (!capabilities(data))
        return;
    const bool permitted = data[BindWord].permitted & BindBit;
    for (__user_cap_data_struct &word : data)
        word = {};
    if (permitted) {
        data[BindWord].permitted = BindBit;
        data[BindWord].effective = BindBit;
    }
    // With the inheritable set empty, the ambient one goes too: a program
    // started from here gets no right.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    syscall(SYS_capset, &header, data);
}

} // namespace

bool confine()
{
    const bool secure = getauxval(AT_SECURE);
    if (secure) {
        for (const char *name : CodeFromPath)
            unsetenv(name);
        setenv("QT_QPA_PLATFORMTHEME", ownTheme(), 1);
        // Not every kernel makes a process that gained a file capability
        // undumpable.
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
    keepOnlyBindRight();
    return secure;
}

LowPorts lowPorts()
{
    LowPorts ports{FixedFirstOrdinary, false};
    QFile file(QString::fromLatin1(FirstOrdinaryFile));
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int first = file.readAll().trimmed().toInt(&ok);
        if (ok)
            ports.firstOrdinary = first;
    }
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ports.held = capabilities(data) && (data[BindWord].effective & BindBit);
    return ports;
}

} // namespace privileges
