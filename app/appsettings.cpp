/*
 * Reads user-scope INI settings through a fresh QSettings on each call, using a built-in text when
 * a key is absent. The help address puts the configured host into a fixed page URL.
 */
#include "appsettings.h"

#include <QSettings>

namespace tavrel {

namespace {
QString Setting(const char* key, const char* fallback) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "tavrel", "tavrel");
    return settings.value(key, QString::fromUtf8(fallback)).toString();
}
} // namespace

std::string DebugPassword() { return Setting("debug/password", "KDRKDR").toStdString(); }

std::string HelpHost() { return Setting("help/host", "localhost").toStdString(); }

std::string HelpAddress() {
    return "http://" + HelpHost() + "/education/tavrel/tavrelen/tavrelen_01/tavrelen_01.html";
}

} // namespace tavrel
