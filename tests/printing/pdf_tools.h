#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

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

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace varnoke::test
