// Run inside a clean root as an ordinary user: whether the fonts the packages
// brought give the tool's Chinese captions real glyphs. Two different
// characters drawn alike (the same empty box) or not at all mean no font has
// them. With the picture `zeqio --grab` took of the window in Chinese, also
// whether the window itself draws "读取参数" (the read button's caption) with
// those glyphs and not as the boxes a missing font gives.
// Prints what it found; exit 0 when the glyphs are real.
//   zeqio-cjk-glyph-probe [WINDOW.png]
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <cstdio>

namespace {

bool dark(QRgb pixel) { return qGray(pixel) < 128; }

// A text as a label of the window draws it, cut to its ink.
QImage drawn(const QString &text) {
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    QImage image(fm.horizontalAdvance(text) + 4, fm.height() + 4, QImage::Format_RGB32);
    image.fill(QApplication::palette().color(QPalette::Window));
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QApplication::palette().color(QPalette::WindowText));
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image.pixel(x, y))) ink |= QRect(x, y, 1, 1);
    return ink.isEmpty() ? QImage() : image.copy(ink);
}

int inked(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += dark(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Whether `picture` holds the ink of `text` somewhere, pixel for pixel but
// for a few where antialiasing lands on the other side of the threshold.
bool shows(const QImage &picture, const QImage &text) {
    if (text.isNull()) return false;
    const int allowed = text.width() * text.height() / 50;
    for (int y = 0; y + text.height() <= picture.height(); ++y)
        for (int x = 0; x + text.width() <= picture.width(); ++x) {
            int wrong = 0;
            for (int ty = 0; ty < text.height() && wrong <= allowed; ++ty)
                for (int tx = 0; tx < text.width() && wrong <= allowed; ++tx)
                    wrong += dark(text.pixel(tx, ty)) != dark(picture.pixel(x + tx, y + ty)) ? 1 : 0;
            if (wrong <= allowed) return true;
        }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // "读" and "取" of "读取参数", the read button's caption; "关" of the auto-refresh switch.
    const QImage a = drawn(QStringLiteral("读")), b = drawn(QStringLiteral("取")), c = drawn(QStringLiteral("关"));
    const bool distinct = a != b && b != c && a != c;
    const bool ink = inked(a) > 8 && inked(b) > 8 && inked(c) > 8;
    std::printf("font %s; 读 %d, 取 %d, 关 %d dark pixels; %s\n",
                qPrintable(QFontInfo(QApplication::font()).family()), inked(a), inked(b), inked(c),
                distinct && ink ? "distinct glyphs" : "the same box or nothing: no CJK font");
    bool ok = distinct && ink;
    if (argc == 2) {
        const QImage window = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
        // Four code points no font has: the boxes a caption without its font shows.
        const QImage caption = drawn(QStringLiteral("读取参数"));
        const QImage boxes = drawn(QString(4, QChar(0x0378)));
        // Without a font the caption's own drawing is those boxes: found, it proves nothing.
        const bool real = caption != boxes && shows(window, caption);
        const bool boxed = shows(window, boxes);
        std::printf("window %s (%dx%d): \"读取参数\" %s; %s\n", argv[1], window.width(), window.height(),
                    real ? "drawn with its glyphs" : "not found", boxed ? "boxes found" : "no boxes");
        ok = ok && real && !boxed;
    }
    return ok ? 0 : 1;
}
