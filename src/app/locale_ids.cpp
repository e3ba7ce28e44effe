/*
 * Maps Windows locale numbers to Qt locales and ANSI code pages, and converts text between those
 * code pages and UTF-16. One constant table answers the lookups in both directions, and a number
 * it lacks gets a fallback. The codec treats code page 0, the answer for an unknown locale, as
 * UTF-8 and hands other pages except 65001 to iconv. Decoding and encoding go on after bad input
 * and report the loss through the optional flag.
 */
#include "app/locale_ids.h"

#include <cerrno>
#include <iconv.h>

namespace {
// One row of the table. AnyScript means that the script plays no part in matching the row.
struct LcidEntry {
    int lcid;
    QLocale::Language language;
    QLocale::Script script;
    QLocale::Territory territory;
    int codePage;
};

// The first entry of a language is its primary locale.
constexpr LcidEntry kLcids[] = {
    {1033, QLocale::English, QLocale::AnyScript, QLocale::UnitedStates, 1252},
    {2057, QLocale::English, QLocale::AnyScript, QLocale::UnitedKingdom, 1252},
    {3081, QLocale::English, QLocale::AnyScript, QLocale::Australia, 1252},
    {4105, QLocale::English, QLocale::AnyScript, QLocale::Canada, 1252},
    {2052, QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China, 936},
    {4100, QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::Singapore, 936},
    {1028, QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan, 950},
    {3076, QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong, 950},
    {5124, QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Macao, 950},
    {1031, QLocale::German, QLocale::AnyScript, QLocale::Germany, 1252},
    {3079, QLocale::German, QLocale::AnyScript, QLocale::Austria, 1252},
    {2055, QLocale::German, QLocale::AnyScript, QLocale::Switzerland, 1252},
    {1036, QLocale::French, QLocale::AnyScript, QLocale::France, 1252},
    {2060, QLocale::French, QLocale::AnyScript, QLocale::Belgium, 1252},
    {3084, QLocale::French, QLocale::AnyScript, QLocale::Canada, 1252},
    {4108, QLocale::French, QLocale::AnyScript, QLocale::Switzerland, 1252},
    {1049, QLocale::Russian, QLocale::AnyScript, QLocale::Russia, 1251},
    {2070, QLocale::Portuguese, QLocale::AnyScript, QLocale::Portugal, 1252},
    {1046, QLocale::Portuguese, QLocale::AnyScript, QLocale::Brazil, 1252},
    {3082, QLocale::Spanish, QLocale::AnyScript, QLocale::Spain, 1252},
    {2058, QLocale::Spanish, QLocale::AnyScript, QLocale::Mexico, 1252},
    {1040, QLocale::Italian, QLocale::AnyScript, QLocale::Italy, 1252},
    {1041, QLocale::Japanese, QLocale::AnyScript, QLocale::Japan, 932},
    {1042, QLocale::Korean, QLocale::AnyScript, QLocale::SouthKorea, 949},
    {1043, QLocale::Dutch, QLocale::AnyScript, QLocale::Netherlands, 1252},
    {2067, QLocale::Dutch, QLocale::AnyScript, QLocale::Belgium, 1252},
    {1025, QLocale::Arabic, QLocale::AnyScript, QLocale::SaudiArabia, 1256},
    {1026, QLocale::Bulgarian, QLocale::AnyScript, QLocale::Bulgaria, 1251},
    {1027, QLocale::Catalan, QLocale::AnyScript, QLocale::Spain, 1252},
    {1029, QLocale::Czech, QLocale::AnyScript, QLocale::CzechRepublic, 1250},
    {1030, QLocale::Danish, QLocale::AnyScript, QLocale::Denmark, 1252},
    {1032, QLocale::Greek, QLocale::AnyScript, QLocale::Greece, 1253},
    {1035, QLocale::Finnish, QLocale::AnyScript, QLocale::Finland, 1252},
    {1037, QLocale::Hebrew, QLocale::AnyScript, QLocale::Israel, 1255},
    {1038, QLocale::Hungarian, QLocale::AnyScript, QLocale::Hungary, 1250},
    {1044, QLocale::NorwegianBokmal, QLocale::AnyScript, QLocale::Norway, 1252},
    {1045, QLocale::Polish, QLocale::AnyScript, QLocale::Poland, 1250},
    {1048, QLocale::Romanian, QLocale::AnyScript, QLocale::Romania, 1250},
    {1050, QLocale::Croatian, QLocale::AnyScript, QLocale::Croatia, 1250},
    {1051, QLocale::Slovak, QLocale::AnyScript, QLocale::Slovakia, 1250},
    {1053, QLocale::Swedish, QLocale::AnyScript, QLocale::Sweden, 1252},
    {1054, QLocale::Thai, QLocale::AnyScript, QLocale::Thailand, 874},
    {1055, QLocale::Turkish, QLocale::AnyScript, QLocale::Turkey, 1254},
    {1057, QLocale::Indonesian, QLocale::AnyScript, QLocale::Indonesia, 1252},
    {1058, QLocale::Ukrainian, QLocale::AnyScript, QLocale::Ukraine, 1251},
    {1060, QLocale::Slovenian, QLocale::AnyScript, QLocale::Slovenia, 1250},
    {1061, QLocale::Estonian, QLocale::AnyScript, QLocale::Estonia, 1257},
    {1062, QLocale::Latvian, QLocale::AnyScript, QLocale::Latvia, 1257},
    {1063, QLocale::Lithuanian, QLocale::AnyScript, QLocale::Lithuania, 1257},
    {1066, QLocale::Vietnamese, QLocale::AnyScript, QLocale::Vietnam, 1258},
};

// Gives null for a number not in the table; the callers turn that into their own fallback.
const LcidEntry *entryOf(int lcid) {
    for (const LcidEntry &e : kLcids)
        if (e.lcid == lcid) return &e;
    return nullptr;
}

// Keeps Simplified and Traditional Chinese apart, while a German row accepts whatever script the
// locale reports.
bool scriptMatches(const LcidEntry &e, QLocale::Script script) {
    return e.script == QLocale::AnyScript || e.script == script;
}

// iconv names to try for a code page, most specific first.
QList<QByteArray> iconvNames(int codePage) {
    // The second name serves an iconv that does not know the first. Pages not listed have one
    // name, so 1252 is tried as CP1252.
    switch (codePage) {
    case 936: return {"CP936", "GBK"};
    case 950: return {"CP950", "BIG5"};
    case 932: return {"CP932", "SHIFT_JIS"};
    case 949: return {"CP949", "EUC-KR"};
    case 874: return {"CP874", "TIS-620"};
    default: return {"CP" + QByteArray::number(codePage)};
    }
}

bool isUtf8(int codePage) { return codePage == 0 || codePage == 65001; }

// iconv_open() takes the target first and the source second, so the flag swaps the two names. A
// descriptor returned here must be closed by the caller; iconv_t(-1) means that no name was
// accepted.
iconv_t openIconv(const char *utf16, int codePage, bool fromCodePage) {
    for (const QByteArray &name : iconvNames(codePage)) {
        iconv_t cd = fromCodePage ? iconv_open(utf16, name.constData()) : iconv_open(name.constData(), utf16);
        if (cd != iconv_t(-1)) return cd;
    }
    return iconv_t(-1);
}
}  // namespace

namespace LocaleIds {

// An exact match of language, script and territory wins, then the first row of the language and
// script, then English. German in Luxembourg matches no territory and gives 1031; Traditional
// Chinese skips the rows 2052 and 4100 and falls back to 1028.
int fromQLocale(const QLocale &locale) {
    const LcidEntry *primary = nullptr;
    for (const LcidEntry &e : kLcids) {
        if (e.language != locale.language() || !scriptMatches(e, locale.script())) continue;
        if (e.territory == locale.territory()) return e.lcid;
        if (!primary) primary = &e;
    }
    return primary ? primary->lcid : English;
}

int systemDefault() { return fromQLocale(QLocale::system()); }

QLocale toQLocale(int lcid) {
    const LcidEntry *e = entryOf(lcid);
    // An unknown number gives the C locale, not the system's.
    return e ? QLocale(e->language, e->script, e->territory) : QLocale::c();
}

bool isKnown(int lcid) { return entryOf(lcid); }

int ansiCodePage(int lcid) {
    const LcidEntry *e = entryOf(lcid);
    return e ? e->codePage : 0;
}

QString displayName(int lcid) {
    // Without this test an unknown number would be shown under the name of the C locale; its
    // digits are shown instead.
    if (!isKnown(lcid)) return QString::number(lcid);
    const QLocale l = toQLocale(lcid);
    return QStringLiteral("%1 (%2)").arg(l.nativeLanguageName(), l.nativeTerritoryName());
}

}  // namespace LocaleIds

namespace AnsiCodec {

// Opens a converter just to see whether iconv has one, and tests only the direction from the code
// page to UTF-16.
bool isSupported(int codePage) {
    if (isUtf8(codePage)) return true;
    iconv_t cd = openIconv("UTF-16LE", codePage, true);
    if (cd == iconv_t(-1)) return false;
    iconv_close(cd);
    return true;
}

// Returns a text in every case; the flag turns false when the bytes were not valid, or when no
// converter exists.
QString decode(const QByteArray &bytes, int codePage, bool *ok) {
    if (isUtf8(codePage)) {
        if (ok) *ok = QByteArrayView(bytes).isValidUtf8();
        return QString::fromUtf8(bytes);
    }
    // Naming the byte order keeps iconv from putting a byte-order mark into its output.
    iconv_t cd = openIconv("UTF-16LE", codePage, true);
    if (cd == iconv_t(-1)) {
        if (ok) *ok = false;
        // Latin-1 gives one character for each byte, so no byte is dropped.
        return QString::fromLatin1(bytes);
    }
    bool sound = true;
    QByteArray out;
    char buffer[1024];
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char *o = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        // Appended before the result is checked: iconv may have converted a good part before it
        // stopped, and that part would be lost otherwise.
        out.append(buffer, qsizetype(o - buffer));
        if (r != size_t(-1)) continue;
        // The buffer is full but the input is sound. iconv has moved the input pointer on, so the
        // next pass continues from there.
        if (errno == E2BIG) continue;
        // An invalid or cut-off sequence: mark it and go on after its first byte.
        sound = false;
        // These two bytes are U+FFFD in little-endian order. One bad byte between A and B thus
        // gives A, U+FFFD, B.
        out.append("\xFD\xFF", 2);
        ++in;
        --inLeft;
        // Puts the converter back into its initial state, so the failed sequence does not affect
        // what follows.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    if (ok) *ok = sound;
    // The length is counted in UTF-16 units, two bytes each.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(out.constData()), out.size() / 2);
}

// The mirror of decode(), with the same loop. What cannot be converted is left out without a mark,
// so the flag is the only sign of a loss.
QByteArray encode(const QString &text, int codePage, bool *ok) {
    if (isUtf8(codePage)) {
        if (ok) *ok = true;
        return text.toUtf8();
    }
    iconv_t cd = openIconv("UTF-16LE", codePage, false);
    if (cd == iconv_t(-1)) {
        if (ok) *ok = false;
        return text.toLatin1();
    }
    bool sound = true;
    QByteArray out;
    char buffer[1024];
    char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
    // iconv counts bytes, and each QChar has two.
    size_t inLeft = size_t(text.size()) * 2;
    while (inLeft > 0) {
        char *o = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buffer, qsizetype(o - buffer));
        if (r != size_t(-1)) continue;
        if (errno == E2BIG) continue;
        // A character the code page lacks (or half a surrogate pair): drop it.
        sound = false;
        // Skips one UTF-16 unit. A character outside the basic plane has two, so its second half
        // fails on the next pass and is dropped as well.
        const size_t skip = qMin<size_t>(2, inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    if (ok) *ok = sound;
    return out;
}

}  // namespace AnsiCodec
