/*
 * Swaps in a Qt message handler for the lifetime of a guard object. Ordinary messages are queued
 * for replay, complaints from the platform plugins are gathered into one reason string, and a
 * fatal message prints that reason and ends the process. The handler is a plain function, so its
 * state is global and only one guard may live at a time.
 */
#include "platform_start.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace flurvane::qt {
namespace {

struct Held {
    QtMsgType Type;
    const char* Category;  // a string literal of Qt's, or null
    QString Text;
};

QtMessageHandler g_previous = nullptr;
std::vector<Held>* g_held = nullptr;
QString g_reason;  // the platform plugins' complaints, in order

// Compares only the first six characters, so subcategories such as qt.qpa.plugin match too.
bool FromPlatformPlugins(const QMessageLogContext& context) {
    return context.category != nullptr && qstrncmp(context.category, "qt.qpa", 6) == 0;
}

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        // simplified() folds line breaks into spaces, which keeps the final report on one line;
        // complaints "a" and "b" become "a; b".
        if (FromPlatformPlugins(context))
            g_reason += (g_reason.isEmpty() ? "" : "; ") + text.simplified();
        else if (g_held != nullptr)
            g_held->push_back({type, context.category, text});
        return;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::fprintf(stderr, "flurvane: the settings dialog cannot start: no Qt platform plugin of QT_QPA_PLATFORM='%s' "
                         "could start%s%s\n",
                 platform != nullptr ? platform : "", g_reason.isEmpty() ? "" : ": ",
                 g_reason.toLocal8Bit().constData());
    // Nothing of the half-made application may run on: end here, as a
    // failure, not as a crash.
    _exit(1);
}

}  // namespace

PlatformStartGuard::PlatformStartGuard() {
    g_held = new std::vector<Held>();
    g_reason.clear();
    g_previous = qInstallMessageHandler(HoldOrEnd);
}

PlatformStartGuard::~PlatformStartGuard() {
    // The handler goes back first, because qt_message_output calls whichever one is installed.
    qInstallMessageHandler(g_previous);
    std::vector<Held>* held = g_held;
    g_held = nullptr;
    for (const Held& message : *held)
        qt_message_output(message.Type, QMessageLogContext(nullptr, 0, nullptr, message.Category), message.Text);
    delete held;
}

}  // namespace flurvane::qt
