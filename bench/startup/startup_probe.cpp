// Loaded into the real zeqio by the start-up benchmark as a Qt generic plugin
// (QT_QPA_GENERIC_PLUGINS=zeqioprobe[:read]). It leaves the tool unchanged and
// only tells on stdout, one line each, when the main window has first been
// painted ("shown") and, when asked for a read, when a full read has finished
// ("read"). The read is started as an operator would: open the port, press
// the read button.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

void tell(const char *line) {
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

QWidget *mainWindow() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FrmMain")) return w;
    return nullptr;
}

}  // namespace

class TStartupProbe : public QObject {
    Q_OBJECT
public:
    explicit TStartupProbe(bool read) : m_read(read) {
        QCoreApplication::instance()->installEventFilter(this);
        // A read that never ends is reported, not waited for forever.
        m_giveUp.setSingleShot(true);
        connect(&m_giveUp, &QTimer::timeout, this, [] { tell("error the read did not finish"); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Paint:
            if (!m_shown && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == mainWindow()) {
                m_shown = true;
                // After this round of painting has ended.
                QTimer::singleShot(0, this, &TStartupProbe::onShown);
            }
            break;
        case QEvent::ShowToParent:
            if (watched->objectName() == QLatin1String("cxProgressBarRead")) m_readRunning = true;
            break;
        case QEvent::HideToParent:
            if (m_readRunning && watched->objectName() == QLatin1String("cxProgressBarRead")) {
                m_readRunning = false;
                m_giveUp.stop();
                tell("read");
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void onShown() {
        tell("shown");
        if (!m_read) return;
        QWidget *frm = mainWindow();
        auto *open = frm ? frm->findChild<QAction *>(QStringLiteral("ActionUartOpen")) : nullptr;
        auto *query = frm ? frm->findChild<QAbstractButton *>(QStringLiteral("dxBarLargeButtonQuery")) : nullptr;
        if (!open || !query) {
            tell("error the open action or the read button is missing");
            return;
        }
        open->trigger();
        m_giveUp.start(120000);
        query->click();
    }

    bool m_read;
    bool m_shown = false;
    bool m_readRunning = false;
    QTimer m_giveUp;
};

class TStartupProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startup_probe.json")
public:
    QObject *create(const QString &key, const QString &options) override {
        if (key.compare(QLatin1String("zeqioprobe"), Qt::CaseInsensitive) != 0) return nullptr;
        return new TStartupProbe(options == QLatin1String("read"));
    }
};

#include "startup_probe.moc"
