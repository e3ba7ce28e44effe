// Run inside a clean root as an ordinary user: whether the fonts the packages
// brought give the tool's Chinese captions real glyphs. Two different
// characters drawn alike (the same empty box) or not at all mean no font has
// them. Prints what it found; exit 0 when the glyphs are real.
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <cstdio>

namespace {

QImage drawn(const QString &text) {
    QLabel label(text);
    label.setTextFormat(Qt::PlainText);
    label.adjustSize();
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int inked(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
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
    return distinct && ink ? 0 : 1;
}
