// Any bytes as the text of Cfg.ini, loaded into the option and system records,
// and as a language file, read as it is (8-bit sections, or the encoding its
// byte-order mark names) and behind each byte-order mark. Nothing may crash or
// read out of bounds; what is read survives being written and read again.
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/ini_file.h"
#include "app/ini_settings.h"
#include "app/language_file.h"
#include "base/process_state.h"

#include "fuzz_check.h"

namespace {

struct Harness {
    int argc = 1;
    char name[16] = "fuzz";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;

    Harness() {
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    }
};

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
    return 0;
}
