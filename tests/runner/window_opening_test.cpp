// The window as the program opens it, on screens of several sizes: a stand-in program with a
// main window opened the program's way, on the offscreen platform given that screen, whose
// windows get a frame as a window manager gives one.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

namespace {

struct Placed {
    QRect screen, free, frame;
    QSize inside;
};

// Opens the stand-in on a `screen` whose layouts need `least`; what it says about its window.
std::optional<Placed> openOn(const QTemporaryDir& dir, QSize screen, QSize least, std::string* said) {
    const QString config = dir.filePath(QStringLiteral("screen-%1x%2.json").arg(screen.width()).arg(screen.height()));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return std::nullopt;
    f.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "shop", "x": 0, "y": 0, "width": %1, "height": %2,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(screen.width())
                .arg(screen.height())
                .toUtf8());
    f.close();
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(VARNOKE_WINDOW_PROBE), {QString::number(least.width()), QString::number(least.height())});
    if (!probe.waitForFinished(20000)) {
        probe.kill();
        probe.waitForFinished();
        return std::nullopt;
    }
    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    *said = out.toStdString();
    const QStringList w = out.split(QLatin1Char(' '));
    if (w.size() != 18 || w[0] != QLatin1String("screen") || w[5] != QLatin1String("free") || w[10] != QLatin1String("frame") ||
        w[15] != QLatin1String("inside"))
        return std::nullopt;
    auto rect = [&](int at) { return QRect(w[at].toInt(), w[at + 1].toInt(), w[at + 2].toInt(), w[at + 3].toInt()); };
    return Placed{rect(1), rect(6), rect(11), QSize(w[16].toInt(), w[17].toInt())};
}

// Wanted 1280x800; never more than the screen's free area with the frame round it, never less than
// what the layouts need (then from the area's top-left corner); the frame stands inside the area.
TEST(WindowOpening, AtMostTheScreensFreeAreaWithItsFrameAndAtLeastWhatTheLayoutsNeed) {
    QTemporaryDir dir;
    struct Case {
        QSize screen, least, inside;
        bool fits;
    };
    // The offscreen platform's frame is 2 px on each side.
    const Case cases[] = {
        {{1280, 800}, {1100, 680}, {1276, 796}, true},   // the shop's laptop: the frame takes its few pixels
        {{1920, 1080}, {1100, 680}, {1280, 800}, true},  // room to spare: the wanted size
        {{1366, 768}, {1100, 680}, {1280, 764}, true},
        {{1024, 600}, {1100, 680}, {1100, 680}, false},  // smaller than the layouts: their least size wins
        {{1024, 600}, {900, 500}, {1020, 596}, true},
    };
    for (const Case& c : cases) {
        std::string said;
        const auto placed = openOn(dir, c.screen, c.least, &said);
        SCOPED_TRACE(QStringLiteral("screen %1x%2: ").arg(c.screen.width()).arg(c.screen.height()).toStdString() + said);
        ASSERT_TRUE(placed);
        auto text = [](QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()).toStdString(); };
        EXPECT_EQ(text(placed->screen.size()), text(c.screen));
        EXPECT_EQ(text(placed->inside), text(c.inside));
        EXPECT_GE(placed->inside.width(), c.least.width());
        EXPECT_GE(placed->inside.height(), c.least.height());
        if (c.fits) {
            EXPECT_TRUE(placed->free.contains(placed->frame));
        } else {
            EXPECT_EQ(placed->frame.topLeft(), placed->free.topLeft());
        }
    }
}

} // namespace
