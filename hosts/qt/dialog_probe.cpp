// flurvane-dialog-probe: opens the settings dialog directly on a given INI
// file, for the end-to-end tests. While the dialog is open it keeps a JSON
// description of what every control shows (slider values, label texts, box
// states, geometry, the focus, English names and tooltips) in a state file,
// rewritten whenever it changes.

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "settings_dialog.h"

namespace {

// The command line gives an INI path and an optional state path; main loads the settings and runs
// the real dialog through RunSettingsDialogWith, which blocks until it closes. The hook passed
// along starts a timer inside the dialog, and each tick turns the widgets into one JSON text with
// Describe and Quoted. The text goes to the state file only when it differs from the last one
// committed, and the file is removed once the dialog has gone, so its absence afterwards marks the
// end.
void Usage(std::FILE* out) {
    std::fputs("usage: flurvane-dialog-probe --ini PATH [--state FILE]\n"
               "Opens the settings dialog on the INI file PATH; with --state, keeps a JSON\n"
               "description of the controls in FILE while the dialog is open.\n",
               out);
}

QString Quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Builds the whole object as one line of text, so that two snapshots can be compared as strings.
// Rectangles are relative to the dialog and origin is its place on the screen: with origin [100,
// 50], a control at x 12 lies at screen x 112.
QString Describe(QDialog& dialog) {
    QStringList items;
    const QPoint origin = dialog.mapToGlobal(QPoint(0, 0));
    items << QStringLiteral("\"origin\": [%1, %2]").arg(origin.x()).arg(origin.y());
    items << QStringLiteral("\"title\": %1").arg(Quoted(dialog.windowTitle()));
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        // The object name becomes the JSON key, so unnamed widgets are left out, as are those Qt
        // names itself with the qt_ prefix.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        const QRect g(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        QString entry = QStringLiteral("%1: {\"rect\": [%2, %3, %4, %5]")
                            .arg(Quoted(w->objectName()))
                            .arg(g.x())
                            .arg(g.y())
                            .arg(g.width())
                            .arg(g.height());
        if (w->hasFocus()) entry += QStringLiteral(", \"focus\": true");
        if (!w->accessibleName().isEmpty())
            entry += QStringLiteral(", \"accessibleName\": %1").arg(Quoted(w->accessibleName()));
        if (!w->toolTip().isEmpty()) entry += QStringLiteral(", \"toolTip\": %1").arg(Quoted(w->toolTip()));
        if (!w->accessibleDescription().isEmpty())
            entry += QStringLiteral(", \"accessibleDescription\": %1").arg(Quoted(w->accessibleDescription()));
        if (auto* label = qobject_cast<QLabel*>(w)) entry += QStringLiteral(", \"text\": %1").arg(Quoted(label->text()));
        if (auto* button = qobject_cast<QPushButton*>(w))
            entry += QStringLiteral(", \"text\": %1").arg(Quoted(button->text()));
        if (auto* slider = qobject_cast<QAbstractSlider*>(w)) entry += QStringLiteral(", \"value\": %1").arg(slider->value());
        // These numbers are not Qt's own, where partially checked is 1 and checked is 2: here
        // checked is 1 and partially checked is 2.
        if (auto* box = qobject_cast<QCheckBox*>(w))
            entry += QStringLiteral(", \"state\": %1")
                         .arg(box->checkState() == Qt::Checked            ? 1
                              : box->checkState() == Qt::PartiallyChecked ? 2
                                                                          : 0);
        // cursor() on a widget without one of its own gives the inherited cursor, so only widgets
        // that had one set are described.
        if (w->testAttribute(Qt::WA_SetCursor)) {
            const QCursor cursor = w->cursor();
            entry += QStringLiteral(", \"cursor\": [%1, %2, %3, %4, %5]")
                         .arg(cursor.shape() == Qt::BitmapCursor ? QStringLiteral("\"bitmap\"")
                                                                 : QStringLiteral("\"shape\""))
                         .arg(cursor.hotSpot().x())
                         .arg(cursor.hotSpot().y())
                         .arg(cursor.pixmap().width())
                         .arg(cursor.pixmap().height());
        }
        items << entry + QLatin1Char('}');
    }
    // The tooltip on screen, if any (a hover, or the focus brought by Tab).
    if (QToolTip::isVisible()) items << QStringLiteral("\"shownToolTip\": %1").arg(Quoted(QToolTip::text()));
    // A message box the dialog shows (a failed save).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A message box is a window of its own, so it is looked for among the application's
        // top-level widgets.
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        items << QStringLiteral("\"message\": {\"title\": %1, \"text\": %2}")
                     .arg(Quoted(box->windowTitle()), Quoted(box->text()));
    }
    return QStringLiteral("{") + items.join(QStringLiteral(", ")) + QStringLiteral("}\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string ini;
    QString statePath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        // An option given last without its value fails this test and ends in the unknown-argument
        // branch, with status 2.
        if (std::strcmp(argv[i], "--ini") == 0 && i + 1 < argc) {
            ini = argv[++i];
        } else if (std::strcmp(argv[i], "--state") == 0 && i + 1 < argc) {
            statePath = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "flurvane-dialog-probe: unknown argument %s\n", argv[i]);
            Usage(stderr);
            return 2;
        }
    }
    if (ini.empty()) {
        std::fputs("flurvane-dialog-probe: --ini PATH is required\n", stderr);
        return 2;
    }

    flurvane::PosixFileSystem files;
    flurvane::Settings settings;
    flurvane::LoadSettings(settings, files, ini);

    QString last;
    // Called before the dialog is shown. The timer belongs to the dialog and dies with it; the
    // captured locals of main outlive both, because the dialog runs inside the call below.
    auto watch = [&](QDialog& dialog) {
        if (statePath.isEmpty()) return;
        auto* timer = new QTimer(&dialog);
        QObject::connect(timer, &QTimer::timeout, &dialog, [&dialog, &last, &statePath] {
            if (!dialog.isVisible()) return;
            const QString now = Describe(dialog);
            if (now == last) return;
            // QSaveFile replaces the target only on commit, so a reader never sees a half-written
            // description.
            QSaveFile out(statePath);
            if (!out.open(QIODevice::WriteOnly)) return;
            out.write(now.toUtf8());
            // Remembered only after a successful commit: a failed write is tried again at the next
            // tick.
            if (out.commit()) last = now;
        });
        timer->start(30);
    };
    const int result = RunSettingsDialogWith(argc, argv, settings, ini, files, watch);
    // The dialog and its timer are already destroyed here, so no late tick can bring the file
    // back.
    if (!statePath.isEmpty()) QFile::remove(statePath);
    return result;
}
