// Any bytes as a parameter profile file: opened as the dialog opens one, read,
// compared with the grid of a four-channel controller and each differing row
// encoded as its write. Nothing
// may crash or read out of bounds; the rows of a profile that was read survive
// being written and read again.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

#include "base/process_state.h"
#include "control/profile_diff.h"
#include "control/profile_file.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"

#include "fuzz_app.h"
#include "fuzz_check.h"

namespace {

struct Harness {
    TFuzzApp<> app;
    TParamGridModel grid;
    TRegisterMap map;
    QTemporaryDir dir;

    Harness() {
        processState().reset();
        processState().setProductKind(13);
        map.build(13, TAnalogOptions{}, grid);
    }
};

// Texts are not compared: a lone surrogate escaped in the input comes back
// as a replacement character.
bool sameRows(const TParamProfile &a, const TParamProfile &b) {
    if (a.rows.size() != b.rows.size()) return false;
    for (qsizetype i = 0; i < a.rows.size(); ++i)
        if (a.rows[i].address != b.rows[i].address || a.rows[i].values.size() != b.rows[i].values.size())
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness h;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The file as the load dialog opens it: a refusal, or the rows compared.
    const QString path = h.dir.filePath(QStringLiteral("profile.json"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    }
    const TProfileFileBytes file = readProfileFile(path);
    FUZZ_CHECK(file.bytes && *file.bytes == bytes);
    const TProfileDiff loaded = loadProfileDiff(path, h.grid, 13);
    for (const TProfileDiffEntry &e : loaded.entries) FUZZ_CHECK(e.row != nullptr);

    const TProfileReadResult read = profileFromJson(bytes);
    if (!read.profile) return 0;
    const TParamProfile &p = *read.profile;

    const TProfileReadResult back = profileFromJson(profileToJson(p));
    FUZZ_CHECK(back.profile.has_value());
    FUZZ_CHECK(back.badRows.isEmpty());
    FUZZ_CHECK(back.profile->productKind == p.productKind);
    FUZZ_CHECK(sameRows(*back.profile, p));

    // The kind is taken as the controller's, so the rows are compared too.
    TParamProfile same = p;
    same.productKind = 13;
    const TProfileDiff diff = diffProfile(same, h.grid, 13);
    FUZZ_CHECK(diff.refusal.isEmpty());
    for (const TProfileDiffEntry &e : diff.entries) {
        FUZZ_CHECK(e.row && e.row->binding());
        QByteArray frame;
        const QString why = checkProfileRow(e.rowName, *e.row->binding(), 1, e.file, &frame);
        // An accepted row is a whole write-multiple-registers request.
        if (why.isEmpty()) FUZZ_CHECK(frame.size() == 2 * e.row->binding()->Len + 7);
        FUZZ_CHECK(why.isEmpty() == !e.refused);
    }
    return 0;
}
