// Any bytes as the text of Cfg.ini, loaded into the option and system records,
// and as a language file, read as it is (8-bit sections, or the encoding its
// byte-order mark names) and behind each byte-order mark. The same bytes also
// go through real files as the tool meets them: Cfg.ini with its [Cloud] and
// [Fleet] sections, the property store "ZeqIO", and Language.ini loaded by the
// localizer and applied, language by language, to the main window's captions.
// Nothing may crash or read out of bounds; what is read survives being written
// and read again.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/cloud_settings.h"
#include "app/fleet_settings.h"
#include "app/ini_file.h"
#include "app/ini_settings.h"
#include "app/language_file.h"
#include "app/localizer.h"
#include "app/main_captions.h"
#include "app/property_store.h"
#include "base/resource_strings.h"
#include "base/process_state.h"

#include "fuzz_app.h"
#include "fuzz_check.h"

namespace {

struct Harness {
    TFuzzApp<> app;
    QTemporaryDir dir;

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

// Cfg.ini as a file: what the file reader gives is what the text gives, and
// the [Fleet] values the tool writes back are read again unchanged.
void cfgFile(const Harness &h, const QByteArray &bytes) {
    const QString cfg = h.path("Cfg.ini");
    put(cfg, bytes);
    TIniFile mem;
    mem.setText(bytes);
    const TIniFile file(cfg);
    FUZZ_CHECK(file.sections() == mem.sections());
    TCloudSettings::fromFile(cfg, h.dir.path());
    const TFleetSettings fleet = TFleetSettings::fromFile(cfg);
    FUZZ_CHECK(fleet.saveToFile(cfg).isEmpty());
    const TFleetSettings back = TFleetSettings::fromFile(cfg);
    FUZZ_CHECK(back.intervalMs == fleet.intervalMs && back.timeoutMs == fleet.timeoutMs);
    FUZZ_CHECK(back.manual.size() == fleet.manual.size());
    for (qsizetype i = 0; i < fleet.manual.size(); ++i) FUZZ_CHECK(back.manual[i].sameAs(fleet.manual[i]));
}

// The property store: restored from the bytes, stored, restored again.
void propertyStore(const Harness &h, const QByteArray &bytes) {
    const QString path = h.path("ZeqIO");
    put(path, bytes);
    TPropertyStore store(path);
    store.restore();
    store.setActive(true);
    FUZZ_CHECK(store.store());
    TPropertyStore again(path);
    again.restore();
    for (const TPropertyStore::Property &p : TPropertyStore::mainWindowProperties()) {
        FUZZ_CHECK(again.has(p.component, p.property) == store.has(p.component, p.property));
        FUZZ_CHECK(again.value(p.component, p.property) == store.value(p.component, p.property).trimmed());
    }
}

// Language.ini through the localizer: every language it holds is applied and
// the window's captions taken from the registry, as the language menu does.
void languageMenu(const Harness &h, const QByteArray &bytes) {
    const QString path = h.path("Language.ini");
    put(path, bytes);
    TLocalizer localizer;
    localizer.setFileName(path);
    localizer.setSystemDefault([] { return 1033; });
    if (!localizer.loadFile()) return;
    // Two languages and English: applying one loads Qt's own translations too.
    const int count = int(qMin<qsizetype>(localizer.languages().size(), 2));
    for (int i = -1; i < count; ++i) {
        localizer.selectByIndex(i);
        for (const TCaptionEntry &e : mainCaptionEntries(TProcessState::KindTR4LW))
            for (const QString &name : e.resNames) resStr(name);
        localizer.hint();
        localizer.menuEntries();
    }
    TResourceStrings::instance().resetAll();
    TResourceStrings::instance().setActiveLocale(0);
}

struct Loaded {
    int uart, udp, resend, locale, logShow, devId, kind;
    quint16 port;
    bool e1, e2, v1, v2;
    QString user;

    bool operator==(const Loaded &) const = default;
};

Loaded load(const TIniFile &ini) {
    processState().reset();
    TIniOpt opt;
    TIniSys sys;
    opt.LoadSettings(&ini);
    sys.LoadSettings(&ini);
    const TProcessState &ps = processState();
    return Loaded{opt.ATUartSendIntervalMs(), opt.ATUdpSendIntervalMs(), opt.ATMaxReSendNum(), sys.SystemLocale(),
                  sys.SystemLogShow(), ps.currentDevId(), ps.productKind(), ps.tcpServerPort(),
                  ps.IsEletric1, ps.IsEletric2, ps.IsVoltage1, ps.IsVoltage2, opt.CloudUserName()};
}

void iniFile(const QByteArray &bytes) {
    TIniFile ini;
    ini.setText(bytes);
    for (const QString &section : ini.sections())
        for (const QString &key : ini.keys(section)) FUZZ_CHECK(ini.hasKey(section, key));

    // What the records took from the file is what they write back.
    const Loaded first = load(ini);
    TIniOpt opt;
    TIniSys sys;
    opt.LoadSettings(&ini);
    sys.LoadSettings(&ini);
    sys.SaveSettings(&ini);
    opt.SaveSettings(&ini);
    TIniFile back;
    back.setText(ini.text());
    FUZZ_CHECK(load(back) == first);
}

void languageFile(const QByteArray &bytes) {
    const TLanguageTable table = LanguageFile::parse(bytes);
    // Every language and name comes back from the written file, in order.
    const TLanguageTable back = LanguageFile::parse(LanguageFile::serialize(table));
    FUZZ_CHECK(back.languages.size() == table.languages.size());
    for (qsizetype i = 0; i < table.languages.size(); ++i) {
        FUZZ_CHECK(back.languages[i].locale() == table.languages[i].locale());
        FUZZ_CHECK(back.languages[i].names() == table.languages[i].names());
    }
    FUZZ_CHECK(back.custom.names() == table.custom.names());
}

// The input read as UTF-8 and written as UTF-16 little-endian with its mark, so
// the sections and lines of a seed reach the UTF-16 path as such.
QByteArray asUtf16(const QByteArray &bytes) {
    const QString text = QString::fromUtf8(bytes);
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness h;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    iniFile(bytes);
    languageFile(bytes);
    languageFile(asUtf16(bytes));
    // The raw bytes as 16-bit units of either order, odd lengths and lone
    // surrogates included.
    languageFile(QByteArray("\xFF\xFE", 2) + bytes);
    languageFile(QByteArray("\xFE\xFF", 2) + bytes);
    languageFile(QByteArray("\xEF\xBB\xBF") + bytes);
    cfgFile(h, bytes);
    propertyStore(h, bytes);
    languageMenu(h, size % 2 ? asUtf16(bytes) : bytes);
    return 0;
}
