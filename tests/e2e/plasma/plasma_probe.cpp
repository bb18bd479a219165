// plasma-probe: runs the Plasma wallpaper's QML module outside Plasma, for
// the end-to-end tests.
//
//   plasma-probe view --import DIR --size WxH --png FILE
//     shows the wallpaper item filling a window of WxH (logical pixels) and,
//     once the item has drawn the frame the test aids hold, writes what the
//     window shows (device pixels) to FILE; with --reference PNG, status 2
//     when any pixel differs from that picture. With --item WxH the item
//     has that size in a window of --size; with --seconds S the probe only
//     runs S seconds and prints the frames drawn.
//   plasma-probe rate --import DIR
//     shows the wallpaper item and prints "fps=N" whenever the rate it draws
//     at changes (the battery rule), until stdin closes.
//   plasma-probe page --import DIR --page CONFIG.QML --ini PATH [ACTION...]
//     loads the settings page on the file PATH, performs the actions (each
//     OBJECT:KEY, a key press sent to the control of that object name:
//     Right, Left, PageUp, PageDown, Space), then applies as Plasma's dialogs
//     do (the page's saveConfig) and prints the page's shownTexts.

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <map>

#include <unistd.h>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "plasma-probe: %s\n", what);
    return 1;
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pixels whose red, green or blue differ (the fourth byte is not shown).
qint64 Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) n += (p[col] & 0xFFFFFF) != (q[col] & 0xFFFFFF) ? 1 : 0;
    }
    return n;
}

int View(const QString& importDir, const QSize& size, const QString& png, const QString& reference,
         const QSize& itemSize, int seconds) {
    QQuickView view;
    view.engine()->addImportPath(importDir);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::red);  // where the item is not drawn, the capture shows it
    QTemporaryDir folder;
    QFile scene(folder.filePath(QStringLiteral("view.qml")));
    if (!folder.isValid() || !scene.open(QIODevice::WriteOnly)) return Fail("no temporary file");
    scene.write("import QtQuick\nimport org.flurvane.plasma 1.0\nFlurvaneWallpaper { objectName: \"wallpaper\" }\n");
    scene.close();
    if (!itemSize.isEmpty()) view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setSource(QUrl::fromLocalFile(scene.fileName()));
    if (view.status() != QQuickView::Ready) return Fail("the wallpaper item did not load");
    view.resize(size);
    QQuickItem* item = view.rootObject();
    if (!itemSize.isEmpty()) {
        // An item larger than its window: only the item's own memory is large.
        item->setSize(itemSize);
        view.resize(size);
    }
    view.show();
    if (seconds > 0) {
        Wait(seconds * 1000);
        std::printf("framesDrawn=%lld\n", static_cast<long long>(item->property("framesDrawn").toLongLong()));
        return 0;
    }
    const qint64 hold = qEnvironmentVariableIntValue("FLURVANE_TEST_HOLD_FRAME");
    if (hold <= 0) return Fail("FLURVANE_TEST_HOLD_FRAME is not set");
    for (int i = 0; i < 1200 && item->property("framesDrawn").toLongLong() < hold; ++i) Wait(25);
    if (item->property("framesDrawn").toLongLong() < hold) return Fail("the held frame was not drawn in 30 s");
    // The held frame's own paint: a few more scene-graph frames.
    Wait(300);
    const QImage shot = view.grabWindow();
    if (shot.isNull() || !shot.save(png)) return Fail("no capture");
    std::printf("%dx%d framesDrawn=%lld\n", shot.width(), shot.height(),
                static_cast<long long>(item->property("framesDrawn").toLongLong()));
    if (item->property("framesDrawn").toLongLong() != hold) return Fail("frames went on after the held one");
    if (reference.isEmpty()) return 0;
    const qint64 differing = Differing(shot, QImage(reference));
    std::printf("differing=%lld\n", static_cast<long long>(differing));
    return differing == 0 ? 0 : 2;
}

// The item of that object name among `root`'s items, however deep (a
// Repeater's rows are items of the page, not its QObject children).
QQuickItem* FindItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = FindItem(child, name)) return found;
    return nullptr;
}

// Prints "fps=N" whenever the item's rate changes, until stdin closes.
int Rate(const QString& importDir) {
    QQuickView view;
    view.engine()->addImportPath(importDir);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QTemporaryDir folder;
    QFile scene(folder.filePath(QStringLiteral("rate.qml")));
    if (!folder.isValid() || !scene.open(QIODevice::WriteOnly)) return Fail("no temporary file");
    scene.write("import QtQuick\nimport org.flurvane.plasma 1.0\nFlurvaneWallpaper { }\n");
    scene.close();
    view.setSource(QUrl::fromLocalFile(scene.fileName()));
    if (view.status() != QQuickView::Ready) return Fail("the wallpaper item did not load");
    view.resize(160, 100);
    view.show();
    QObject* item = view.rootObject();
    int shown = -1;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &view, [&input] {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QGuiApplication::quit();
        }
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &view, [&] {
        const int rate = item->property("framesPerSecond").toInt();
        if (!item->property("running").toBool() || rate == shown) return;
        shown = rate;
        std::printf("fps=%d\n", rate);
        std::fflush(stdout);
    });
    poll.start(20);
    return QGuiApplication::exec();
}

int Page(const QString& importDir, const QString& pageFile, const QString& ini, const QStringList& actions) {
    QQuickView view;
    view.engine()->addImportPath(importDir);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(pageFile));
    if (view.status() != QQuickView::Ready) return Fail("the settings page did not load");
    QQuickItem* root = view.rootObject();
    QObject* settings = root->findChild<QObject*>(QStringLiteral("flurvaneSettings"));
    if (settings == nullptr) return Fail("no flurvaneSettings object");
    settings->setProperty("iniPath", ini);
    view.resize(640, 400);
    view.show();
    Wait(100);
    const std::map<QString, int> keys{{QStringLiteral("Right"), Qt::Key_Right}, {QStringLiteral("Left"), Qt::Key_Left},
                                      {QStringLiteral("PageUp"), Qt::Key_PageUp},
                                      {QStringLiteral("PageDown"), Qt::Key_PageDown},
                                      {QStringLiteral("Space"), Qt::Key_Space}};
    for (const QString& action : actions) {
        const QStringList parts = action.split(QLatin1Char(':'));
        if (parts.size() != 2 || keys.count(parts[1]) == 0) return Fail("an action is OBJECT:KEY");
        QQuickItem* control = FindItem(root, parts[0]);
        if (control == nullptr) return Fail("no such control");
        control->forceActiveFocus();
        const int key = keys.at(parts[1]);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QGuiApplication::sendEvent(&view, &press);
        QGuiApplication::sendEvent(&view, &release);
        Wait(10);
    }
    if (!QMetaObject::invokeMethod(root, "saveConfig")) return Fail("the page has no saveConfig");
    std::printf("%s\n%s\n%s\n", root->property("cfg_FlurvaneShown").toString().toUtf8().constData(),
                settings->property("sliderCaptions").toStringList().join(QLatin1Char(';')).toUtf8().constData(),
                settings->property("switchCaptions").toStringList().join(QLatin1Char(';')).toUtf8().constData());
    QObject* failure = root->findChild<QObject*>(QStringLiteral("saveFailed"));
    return failure != nullptr && failure->property("visible").toBool() ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) return Fail("usage: plasma-probe view|page ...");
    const QString mode = args.takeFirst();
    QString importDir, png, page, ini, reference;
    QSize size(320, 200), itemSize;
    int seconds = 0;
    QStringList rest;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--import") && !args.isEmpty()) importDir = args.takeFirst();
        else if (a == QLatin1String("--png") && !args.isEmpty()) png = args.takeFirst();
        else if (a == QLatin1String("--page") && !args.isEmpty()) page = args.takeFirst();
        else if (a == QLatin1String("--ini") && !args.isEmpty()) ini = args.takeFirst();
        else if (a == QLatin1String("--reference") && !args.isEmpty()) reference = args.takeFirst();
        else if (a == QLatin1String("--seconds") && !args.isEmpty()) seconds = args.takeFirst().toInt();
        else if ((a == QLatin1String("--size") || a == QLatin1String("--item")) && !args.isEmpty()) {
            const QStringList wh = args.takeFirst().split(QLatin1Char('x'));
            if (wh.size() == 2) (a == QLatin1String("--size") ? size : itemSize) = QSize(wh[0].toInt(), wh[1].toInt());
        } else rest.append(a);
    }
    if (mode == QLatin1String("view")) return View(importDir, size, png, reference, itemSize, seconds);
    if (mode == QLatin1String("rate")) return Rate(importDir);
    if (mode == QLatin1String("page")) return Page(importDir, page, ini, rest);
    return Fail("usage: plasma-probe view|page ...");
}
