// Draws the program's icon (a gold V on the kit's near-black) at every size Windows asks for and
// writes it as one .ico file: `varnoke_make_icon <out.ico>`. Run by hand when the drawing changes.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>

namespace {

QImage draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 240, 240), 36, 36);
    p.fillPath(tile, QColor::fromRgba(0xFF0D0D0D));
    p.setPen(QPen(QColor::fromRgba(0xFFFDB913), 6));
    p.drawPath(tile);
    // The V: two strokes meeting at the foot, the right one a little heavier.
    QPainterPath v;
    v.moveTo(52, 58);
    v.lineTo(96, 58);
    v.lineTo(128, 156);
    v.lineTo(160, 58);
    v.lineTo(208, 58);
    v.lineTo(150, 204);
    v.lineTo(106, 204);
    v.closeSubpath();
    p.fillPath(v, QColor::fromRgba(0xFFFDB913));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& b, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 2);
}
void put32(QByteArray& b, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.ico>\n", argv[0]);
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    QList<QByteArray> images;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        draw(size).save(&buffer, "PNG");
        images.append(png);
    }
    QByteArray ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(0));
        ico.append(char(0));
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, quint32(images[i].size()));
        put32(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& png : images) ico.append(png);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size()) return 1;
    return 0;
}
