// The cloud's four REST answers and a data-point push, as the cloud window
// reads them: the input holds up to five texts separated by lines "#" (sign-in,
// device page, data points, last values, push). Nothing may crash; what the
// window keeps must stay consistent: one listed device per id sent on, the
// page list matching the page count, unique row names, every point row found
// under its own key, and log lines without line breaks inside. The window
// itself (offscreen) builds its frames from them: every row has its frame,
// and the labels that show the cloud's texts show them as plain text.
#include <QApplication>
#include <QLabel>
#include <QSet>

#include <cstdint>
#include <memory>

#include "cloud/cloud_answers.h"
#include "cloud/cloud_bodies.h"
#include "cloud/cloud_session.h"
#include "cloud/cloud_values.h"
#include "ui/frm_cloud.h"

#include "fuzz_app.h"
#include "fuzz_check.h"

namespace {

struct Harness {
    TFuzzApp<QApplication> app;
};

// Each row of the panel stands in the window, and what came from the cloud
// in it is plain text.
void checkFrames(const TCloudPanel &panel, const TFrmCloud &w) {
    static const QSet<QString> outside{QStringLiteral("DevName"), QStringLiteral("DevId"), QStringLiteral("Value"),
                                       QStringLiteral("Unit")};
    for (int i = 0; i < panel.RowCount(); ++i) {
        const QWidget *frame = w.rowFrame(panel.Row(i)->name);
        FUZZ_CHECK(frame);
        for (const QLabel *l : frame->findChildren<QLabel *>())
            if (outside.contains(l->objectName())) FUZZ_CHECK(l->textFormat() == Qt::PlainText);
    }
}

void checkPanel(const TCloudPanel &panel) {
    QSet<QString> names;
    for (int i = 0; i < panel.RowCount(); ++i) {
        const TCloudRow *r = panel.Row(i);
        FUZZ_CHECK(!names.contains(r->name.toUpper()));
        names.insert(r->name.toUpper());
        if (r->kind == TCloudRow::Title) {
            FUZZ_CHECK(r->name == QStringLiteral("T") + r->FDevId);
            continue;
        }
        FUZZ_CHECK(panel.RowByKey(CloudValue::RowKey(r->FDevId, r->FSlaveIndex, r->FPointId)) == r);
        FUZZ_CHECK(r->name == TCloudPanel::NamePrefix(r->kind) + r->FDevId + r->FSlaveIndex + r->FPointId);
        if (!r->hasUnit()) FUZZ_CHECK(r->unit.isEmpty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness h;
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList parts = input.split(QStringLiteral("\n#\n"));
    const QString login = parts.value(0), devs = parts.value(1), points = parts.value(2), last = parts.value(3),
                  push = parts.value(4);

    const CloudAnswer::TLogin l = CloudAnswer::ReadLogin(login);
    if (l.accepted) FUZZ_CHECK(CloudAnswer::Accepted(login).has_value());
    if (l.token) FUZZ_CHECK(l.accepted);

    TCloudSession s(nullptr);
    s.FormShow();
    TFrmCloud w(&s);
    s.ReadDevs(devs);
    FUZZ_CHECK(s.AiTotalpages >= 1 && s.AiTotalpages <= 10000);
    FUZZ_CHECK(s.AJaDevIds.size() == s.devRows().size());
    FUZZ_CHECK(s.FDevList()->Count() == s.devRows().size());
    for (qsizetype i = 0; i < s.AJaDevIds.size(); ++i) FUZZ_CHECK(s.devRows()[i].id == s.AJaDevIds[i]);
    if (CloudAnswer::ReadDevs(devs).total) FUZZ_CHECK(s.pages().size() == s.AiTotalpages);
    // The request built from what was read is JSON again.
    FUZZ_CHECK(!CloudRest::DataPointInfoBody(s.AJaDevIds, l.token.value_or(QString())).isEmpty());

    QList<CloudRest::TDevDataId> ids;
    s.ReadDataPointInfo(points, &ids);
    checkPanel(s.panel());
    for (const CloudRest::TDevDataId &id : ids) FUZZ_CHECK(s.FDevList()->FindDev(id.devId));

    s.ReadLastValues(last);
    const QString devId = s.AJaDevIds.value(0, QStringLiteral("D"));
    s.DataPointPush(1, devId, push);
    checkPanel(s.panel());
    checkFrames(s.panel(), w);
    for (const QString &line : s.logLines()) FUZZ_CHECK(!line.contains(QStringLiteral("\r\n")));
    return 0;
}
