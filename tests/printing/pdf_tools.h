#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace varnoke::test {

// Reads finished PDFs with the poppler tools, so documents are checked by what a reader finds in
// them: text, word boxes, fonts, pictures and pages.
class PdfProbe {
public:
    explicit PdfProbe(const QByteArray& pdf) {
        path_ = dir_.filePath(QStringLiteral("doc.pdf"));
        QFile f(path_);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) throw std::runtime_error("cannot write pdf");
    }
    QString path() const { return path_; }

    static QString run(const QString& tool, QStringList args) {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
            throw std::runtime_error(("tool failed: " + tool).toStdString());
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Text in reading order, one line of the page per line; -layout keeps a line's words on one line.
    QString text(bool layout = false) const {
        QStringList args;
        if (layout) args << QStringLiteral("-layout");
        args << path_ << QStringLiteral("-");
        return run(QStringLiteral("pdftotext"), args);
    }
    // Text in the order it was drawn, joined by blanks: turned text (the stamps) reads whole too.
    QString drawnText() const {
        return run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path_, QStringLiteral("-")}).simplified();
    }
    QStringList lines() const {
        QStringList out;
        for (const QString& l : text(true).split(QLatin1Char('\n'))) {
            const QString t = l.simplified();
            if (!t.isEmpty()) out << t;
        }
        return out;
    }
    struct Word {
        QString text;
        QRectF box;
        int page = 0;
    };
    QList<Word> words() const {
        const QString xml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path_, QStringLiteral("-")});
        QList<Word> out;
        QXmlStreamReader r(xml);
        int page = -1;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement()) continue;
            if (r.name() == QLatin1String("page")) ++page;
            if (r.name() == QLatin1String("word")) {
                const auto a = r.attributes();
                const qreal x0 = a.value("xMin").toDouble(), y0 = a.value("yMin").toDouble();
                const qreal x1 = a.value("xMax").toDouble(), y1 = a.value("yMax").toDouble();
                out.push_back({r.readElementText(), QRectF(QPointF(x0, y0), QPointF(x1, y1)), page});
            }
        }
        return out;
    }
    QList<Word> find(const QString& word) const {
        QList<Word> out;
        for (const Word& w : words())
            if (w.text == word) out << w;
        return out;
    }
    QString fonts() const { return run(QStringLiteral("pdffonts"), {path_}); }
    // One row per picture: page, width, height, encoding.
    struct Image {
        int page = 0;
        int width = 0;
        int height = 0;
        QString type;
        QString encoding;
    };
    QList<Image> images() const {
        QList<Image> out;
        const QStringList rows = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path_}).split(QLatin1Char('\n'));
        for (int i = 2; i < rows.size(); ++i) {
            const QStringList c = rows[i].simplified().split(QLatin1Char(' '));
            if (c.size() < 10) continue;
            out.push_back({c[0].toInt(), c[3].toInt(), c[4].toInt(), c[2], c[8]});
        }
        return out;
    }
    // Page count and the size of every page in points.
    QList<QSizeF> pages() const {
        const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                             QStringLiteral("999"), path_});
        QList<QSizeF> out;
        static const QRegularExpression re(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        auto it = re.globalMatch(info);
        while (it.hasNext()) {
            const auto m = it.next();
            out << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        return out;
    }

    // How far every page is turned when shown, in degrees.
    QList<int> rotations() const {
        const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                             QStringLiteral("999"), path_});
        QList<int> out;
        static const QRegularExpression re(QStringLiteral("Page\\s+\\d+ rot:\\s+(\\d+)"));
        for (auto it = re.globalMatch(info); it.hasNext();) out << it.next().captured(1).toInt();
        return out;
    }

    // Page `page` (from 1) as a reader draws it.
    QImage render(int page, int dpi) const {
        const QString out = dir_.filePath(QStringLiteral("page"));
        const QString p = QString::number(page);
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), p, QStringLiteral("-l"), p,
                                         QStringLiteral("-singlefile"), QStringLiteral("-png"), path_, out});
        return QImage(out + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

// How far two drawings of a page differ: the share of pixels of either whose colour is off by
// more than a quarter of the scale from every pixel at most one away in the other (a reader draws
// text edges a little differently from a finer raster). 1 for pictures of other sizes.
inline double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1;
    auto near = [](const QImage& from, const QImage& in, int x, int y) {
        const QRgb c = from.pixel(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!in.valid(x + dx, y + dy)) continue;
                const QRgb o = in.pixel(x + dx, y + dy);
                if (std::max({std::abs(qRed(c) - qRed(o)), std::abs(qGreen(c) - qGreen(o)), std::abs(qBlue(c) - qBlue(o))}) <= 64)
                    return true;
            }
        return false;
    };
    qint64 off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) off += !near(a, b, x, y) + !near(b, a, x, y);
    return double(off) / (2 * qint64(a.width()) * a.height());
}

} // namespace varnoke::test
